/*
 * Loads the window module at run time from the executable's folder, finds its start and stop entry
 * points, and runs the start. Stop calls the module's stop at most once, and the destructor calls
 * Stop.
 */
#include "app/WindowedProgram.h"

#include <dlfcn.h>

#include "platform/rtl/SysUtils.h"

bool TWindowedProgram::Start(int& argc, char** argv, std::string& error) {
  const std::string path = ExtractFilePath(GetModuleFileName()) + "kestrix-gui.so";
  FModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FModule) {
    const char* reason = dlerror();
    // dlerror can return null, and the path is then given as the reason.
    error = "Can not load the windows of the program: " + std::string(reason ? reason : path);
    return false;
  }
  using TStart = int (*)(int*, char**, char*, unsigned long);
  auto start = reinterpret_cast<TStart>(dlsym(FModule, "kestrix_gui_start"));
  FStop = reinterpret_cast<void (*)()>(dlsym(FModule, "kestrix_gui_stop"));
  if (!start || !FStop) {
    error = "Can not start the windows of the program: " + path + " is not the program's window module";
    // FStop is cleared so that neither a later Stop nor the destructor calls into a module whose
    // start did not run.
    FStop = nullptr;
    return false;
  }
  char message[1024] = {0};
  if (start(&argc, argv, message, sizeof message) != 0) {
    error = message;
    FStop = nullptr;
    return false;
  }
  return true;
}

void TWindowedProgram::Stop() {
  if (FStop) FStop();
  FStop = nullptr;
  // The module stays loaded: objects it registered may be referenced until exit.
}
