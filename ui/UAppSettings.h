#pragma once
// Program settings read once at start-up.
class TAppSettings {
public:
  TAppSettings() = delete;
  // Whether the start-task dialog opens with the main window.
  static bool ShowLaunch;
  // ShowLaunch := not "NotShowLaunch" (under "Software\Quorvell\Kestrix") read
  // as a Boolean with the default false.
  static void Load();
  // "NotShowLaunch" := "-1" or "0" for (not ShowLaunch).
  static void Save();
};
