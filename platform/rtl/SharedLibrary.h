#pragma once

#include <initializer_list>
#include <string>

// A shared library opened when first needed instead of by the loader at
// start-up, so a run that never uses it never pays for it (or for what it
// pulls in). Each entry names a symbol and the function pointer that receives
// its address.
struct TLibrarySymbol {
  const char* Name;
  void* Target;  // the address of a function pointer
};

// Opens the library by its file name (its SONAME) and resolves every entry.
// Returns the empty text on success, else why it failed; the library stays
// open for the life of the process.
std::string LoadSharedLibrary(const char* fileName, std::initializer_list<TLibrarySymbol> symbols);
