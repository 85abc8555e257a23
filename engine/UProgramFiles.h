#pragma once
// The files the running program itself writes for its user: a run never takes
// one of them as its target or its log, which would put an export in place of
// the program's settings (or the settings' save at exit in place of the
// export).
#include <string>
#include <vector>

struct TProgramFile {
  std::string Name;
  // What the file is to the program: "settings" for "the settings file".
  std::string Role;
};

// The per-user settings (registry.ini, with its lock file), the configuration
// (config.ini), the error log, the SSH host-key store and the executable.
// The names only: nothing is created or opened.
std::vector<TProgramFile> ProgramFiles();
// The program file that the name reaches (by device and inode, links and
// ".." seen through, FileIdentity); an empty Name when none.
TProgramFile ProgramFileOf(const std::string& fileName);
