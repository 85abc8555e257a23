#pragma once
// The windowed program. The Kestrix executable loads the module that holds
// every forms library ("kestrix-gui.so", see app/) only when it starts
// without parameters, and calls kestrix_gui_start before it creates the
// application object: that makes the QApplication and installs the windowed
// program into the core (InstallWindowedProgram). The run itself is the
// core's TApp::Run; its RunGUI shows the main window and runs the event loop.
// kestrix_gui_stop ends it all after the application object is freed.
//
// The main window is TMainForm (UMainForm.h) unless another creator is set
// with SetMainFormCreator (tests set one).
#include <QApplication>

#include <functional>
#include <memory>
#include <string>

// The windowing application: an exception that escapes an event handler goes
// to the application object's HandleException (logged, then the exception
// report), and the event loop goes on. A connection the server ended, or a
// server that cannot be reached, is said in a message box instead
// (ConnectionFailureText), logged as a warning.
class TKxApplication : public QApplication {
public:
  TKxApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  static void HandleUnhandled(const std::exception& e);
};

class EDatabaseError;
// "The server ended the program's connection to it (<message>). A new
// connection is opened when one is next needed.", or "The server could not
// be reached: <message>".
std::string ConnectionFailureText(const EDatabaseError& error);

// Makes the main window of a windowed run; the caller owns it. Null puts
// TMainForm back.
using TMainFormCreator = std::function<std::unique_ptr<QWidget>()>;
void SetMainFormCreator(TMainFormCreator creator);

// Installs the windowed program into the core: the exception report (with the
// password filter of its log), the automatic update check, the windowed run,
// and the handling of pending window messages during an export.
void InstallWindowedProgram();
// The windowed run: title, main window, event loop; the loop's exit code.
int RunWindowedProgram();

extern "C" {
// Starts the windowing application; 0 on success, otherwise 1 with a message
// (at most errorSize bytes, NUL-terminated) in error. argc must outlive it.
int kestrix_gui_start(int* argc, char** argv, char* error, unsigned long errorSize);
// Waits for the update check and frees the windowing application.
void kestrix_gui_stop();
}
