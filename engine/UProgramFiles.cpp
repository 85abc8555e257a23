/*
 * Lists the program's own files by name and role. ProgramFileOf compares the identity of a given
 * name with that of each listed file.
 */
#include "engine/UProgramFiles.h"

#include "database/UDBReadSettings.h"
#include "foundation/UFileUtil.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SpecialFolders.h"

std::vector<TProgramFile> ProgramFiles() {
  // Per-user data folder of the program; holds the error log and the SSH host keys.
  const std::string data = GetAppDataFolder() + "/Kestrix/";
  const std::string store = TRegistry::StoreFileName();
  return {
      {store, "program's settings"},
      {store + ".lock", "program's settings lock"},
      {TDBReadSettings::ConfigFileName(), "program's configuration"},
      {data + "exception.log", "program's error log"},
      {data + "ssh_known_hosts", "program's SSH host key"},
      {"/proc/self/exe", "program's executable"},
  };
}

TProgramFile ProgramFileOf(const std::string& fileName) {
  // An empty name matches nothing and is not looked up.
  if (fileName.empty()) return {};
  const TFileIdentity identity = FileIdentity(fileName);
  for (const TProgramFile& file : ProgramFiles())
    if (FileIdentity(file.Name) == identity) return file;
  return {};
}
