#pragma once
// The windowed half of the program, loaded on demand: the module
// "kestrix-gui.so" beside the executable (see app/CMakeLists.txt). Loaded only
// for a start without parameters, so a command-line run never loads Qt.
#include <string>

class TWindowedProgram {
public:
  TWindowedProgram() = default;
  ~TWindowedProgram() { Stop(); }
  TWindowedProgram(const TWindowedProgram&) = delete;
  TWindowedProgram& operator=(const TWindowedProgram&) = delete;

  // Loads the module and starts its windowing application. False with a
  // message when the module is missing or cannot start (no display).
  bool Start(int& argc, char** argv, std::string& error);
  // Ends the windowing application; call after the application object is freed.
  void Stop();

private:
  void* FModule = nullptr;
  void (*FStop)() = nullptr;
};
