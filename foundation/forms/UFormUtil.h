#pragma once
// Small helpers every form uses: finding a control by its name, the fixed
// dialog frame, centring, and moving text between std::string and Qt.
//
// A control's objectName is its component name; a form's objectName is its
// class name without the leading "T" ("SelectDestFileTypeDlg").
#include <QDialog>
#include <QString>
#include <QWidget>

#include <string>

#include "foundation/URttiUtil.h"

inline QString QStr(const std::string& s) { return QString::fromStdString(s); }
inline std::string StdStr(const QString& s) { return s.toStdString(); }

// The control of that name among the owner's descendants, or null.
QObject* FindComponentByName(QObject* owner, const std::string& name);
// The same; a missing control raises Exception
// "Can not find '<name>' in '<owner name>'".
QObject* FindComponentOrRaise(QObject* owner, const std::string& name);

// The named control as T: null when missing; a control of another class raises
// ECastError "Cast Error: QObject to <T>, Real type: <class>".
template <class T>
T* FindControl(QObject* owner, const std::string& name);
// The named control as T; missing raises as FindComponentOrRaise, another class
// as FindControl.
template <class T>
T* FindControlOrRaise(QObject* owner, const std::string& name);

// A dialog frame that cannot be resized (the platform's "fixed dialog" border);
// call after the layout is set.
void SetFixedDialogFrame(QWidget* form);
// Centres the window on the screen it will show on, or over another window;
// a window not shown yet and never resized first takes the size its layout
// asks for. Call when the window is filled, before it shows.
void CenterOnScreen(QWidget* form);
void CenterOnWindow(QWidget* form, QWidget* owner);
// A viewer window: Escape closes it (rejects) also while its editor has the
// keys (an editor may take Escape for itself), and when it shows it takes the
// keys into the editor.
void CloseOnEscape(QDialog* viewer, QWidget* editor);

// ---------------------------------------------------------------------------
std::string ControlCastErrorText(QObject* control, const char* target);

template <class T>
T* FindControl(QObject* owner, const std::string& name) {
  QObject* found = FindComponentByName(owner, name);
  if (!found) return nullptr;
  if (T* t = qobject_cast<T*>(found)) return t;
  throw ECastError(ControlCastErrorText(found, T::staticMetaObject.className()));
}

template <class T>
T* FindControlOrRaise(QObject* owner, const std::string& name) {
  FindComponentOrRaise(owner, name);
  return FindControl<T>(owner, name);
}
