#pragma once
// Rows per round trip of the database reader, from the per-user "config.ini".
#include <string>

class TDBReadSettings {
public:
  TDBReadSettings() = delete;
  // 50; else [DBRead] ReadBuffer of config.ini in the per-user folder
  // "Kestrix"; when that is 50, [Unload] ReadBuffer.
  static int ReadBuffer;
  // Reads the file again (done once at start-up).
  static void Load();
  // The per-user "config.ini": <application data>/Kestrix/config.ini.
  static std::string ConfigFileName();
};
