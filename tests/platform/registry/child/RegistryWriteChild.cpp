// Writes numbered values into the key store; started twice at once by the
// store tests to show that concurrent writers lose nothing.
//   kx_registry_write_child <tag> <count>
#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string tag = argv[1];
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    TRegistry reg;
    if (!reg.OpenKey("Software\\Quorvell\\Race\\" + tag, true)) return 1;
    reg.WriteInteger("v" + std::to_string(i), i);
    reg.CloseKey();
    if (!reg.OpenKey("Software\\Quorvell\\Race", true)) return 1;
    reg.WriteString(tag + std::to_string(i), "shared " + tag);
  }
  return 0;
}
