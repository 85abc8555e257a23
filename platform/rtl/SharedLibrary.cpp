/*
 * Opens a shared library with dlopen and writes into each caller's function pointer the address
 * dlsym finds for its name. It stops at the first failure and returns that failure's text.
 */
#include "platform/rtl/SharedLibrary.h"

#include <dlfcn.h>

#include <cstring>

std::string LoadSharedLibrary(const char* fileName, std::initializer_list<TLibrarySymbol> symbols) {
  static_assert(sizeof(void (*)()) == sizeof(void*), "function pointers are stored as object pointers");
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return why ? why : std::string(fileName) + " cannot be opened";
  }
  for (const TLibrarySymbol& s : symbols) {
    // Clears any earlier error so that the dlerror below reports this lookup alone.
    dlerror();
    void* address = dlsym(handle, s.Name);
    if (!address) {
      const char* why = dlerror();
      return why ? why : std::string(fileName) + " has no " + s.Name;
    }
    std::memcpy(s.Target, &address, sizeof address);
  }
  return {};
}
