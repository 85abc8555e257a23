/*
 * Finds controls by objectName anywhere below an owner, sizes and centres windows, and adds an
 * event filter that makes Escape close a viewer dialog.
 */
#include "foundation/forms/UFormUtil.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

QObject* FindComponentByName(QObject* owner, const std::string& name) {
  if (!owner || name.empty()) return nullptr;
  // findChild searches recursively, so the first descendant of that name at any depth answers.
  return owner->findChild<QObject*>(QStr(name));
}

QObject* FindComponentOrRaise(QObject* owner, const std::string& name) {
  QObject* found = FindComponentByName(owner, name);
  if (!found)
    throw Exception("Can not find '" + name + "' in '" + (owner ? StdStr(owner->objectName()) : std::string()) + "'");
  return found;
}

std::string ControlCastErrorText(QObject* control, const char* target) {
  return TRttiUtil::CastErrorText("QObject", target, control->metaObject()->className());
}

void SetFixedDialogFrame(QWidget* form) {
  form->adjustSize();
  // In each dimension the larger of the layout's hint and the current size is fixed, so a form
  // already grown past its hint keeps its size.
  form->setFixedSize(form->sizeHint().expandedTo(form->size()));
  form->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
}

void CenterOnScreen(QWidget* form) {
  // Only a window never shown and never sized by code is shrunk to its layout, so the frame
  // centred below already has its final size.
  if (!form->isVisible() && !form->testAttribute(Qt::WA_Resized)) form->adjustSize();
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = form->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  form->move(frame.topLeft());
}

void CenterOnWindow(QWidget* form, QWidget* owner) {
  if (!owner) {
    CenterOnScreen(form);
    return;
  }
  if (!form->isVisible() && !form->testAttribute(Qt::WA_Resized)) form->adjustSize();
  QRect frame = form->frameGeometry();
  frame.moveCenter(owner->frameGeometry().center());
  form->move(frame.topLeft());
}

namespace {
class TEscapeCloser : public QObject {
public:
  TEscapeCloser(QDialog* viewer, QWidget* editor) : QObject(viewer), FViewer(viewer), FEditor(editor) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FViewer && event->type() == QEvent::Show) {
      FViewer->activateWindow();
      FEditor->setFocus();
      return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    // Accepting ShortcutOverride keeps any shortcut from taking Escape, so the KeyPress that
    // follows reaches this filter and rejects the dialog.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // the key itself comes next, and is ours
      return true;
    }
    FViewer->reject();
    return true;
  }

private:
  QDialog* FViewer;
  QWidget* FEditor;
};
}  // namespace

void CloseOnEscape(QDialog* viewer, QWidget* editor) {
  // The closer is the viewer's child and is deleted with it; one object filters both the dialog
  // and the editor.
  auto* closer = new TEscapeCloser(viewer, editor);
  viewer->installEventFilter(closer);
  editor->installEventFilter(closer);
}
