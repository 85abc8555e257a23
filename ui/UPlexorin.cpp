#include "ui/UPlexorin.h"

#include <cstdio>

#include "ui/UPlexorinSessionObjectFactory.h"

namespace {

TRunGUIProc& RunGUIProc() {
  static auto* proc = new TRunGUIProc();
  return *proc;
}

}  // namespace

void SetRunGUIProc(TRunGUIProc proc) { RunGUIProc() = std::move(proc); }

void TPlexorin::RunGUI() {
  auto& run = RunGUIProc();
  if (run) {
    FGUIResult = run();
    return;
  }
  const std::string line = "Usage: " + FAppName +
                           " session=<session file> logfile=<log file> [mysql_server=<host> mysql_port=<port>"
                           " mysql_username=<user> mysql_password=<password> mysql_database=<schema>]\n";
  std::fputs(line.c_str(), stderr);
  FGUIResult = 1;
}

std::unique_ptr<TConvertSessionObjectFactory> TPlexorin::CreateSessionObjectFactory() {
  return TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
}

void TPlexorin::InitTargetDBType() { FTargetDBType.clear(); }
