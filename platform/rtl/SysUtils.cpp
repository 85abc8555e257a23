#include "platform/rtl/SysUtils.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string TypeDisplayName(const std::type_info& info) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : info.name();
  // Drop namespaces and template arguments: the class name alone is wanted.
  auto lt = name.find('<');
  if (lt != std::string::npos) name.erase(lt);
  auto colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}
