#pragma once
#include <string>

// What describes one kind of session file.
struct TSessionFileSetting {
  // Sub-key of the kind's recent-files list under "Software\Quorvell\Kestrix" ("TableSessions").
  std::string RegistryKey;
  // File-dialog filter ("Export From Table Session(*.uld)|*.uld").
  std::string Filter;
  // Default extension without full stop ("uld").
  std::string DefaultExt;
  // INI section the session's models write into ("Unload").
  std::string SectionName;
};
