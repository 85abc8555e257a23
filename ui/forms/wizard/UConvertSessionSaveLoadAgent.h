#pragma once
// The wizard's bridge between its pages and its session: close with the
// save question, save with the save dialog, and load a session file into
// the pages.
//
// The question and the save dialog belong to the session manager
// (USessionManager.h), which the windowed program installs with
// SetSessionSaveHandler. Without it, a plain handler asks "Save changed
// session now?" and saves through the file dialog of the session kind.
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"

class TConvertSession;
class TConvertSessionFormMapper;
class TTaskSession;

class TSessionSaveHandler {
public:
  virtual ~TSessionSaveHandler() = default;
  // Whether the session is to be saved before the wizard closes: not empty,
  // modified, and the user answers Yes to "Save changed session now?".
  virtual bool QuerySave(TTaskSession* session);
  // Saves with a file dialog; true when the session was saved (false when
  // the dialog was cancelled).
  virtual bool SaveSession(TTaskSession* session);
};
// The handler in use (not owned); null puts the plain one back.
void SetSessionSaveHandler(TSessionSaveHandler* handler);
TSessionSaveHandler& SessionSaveHandler();

class TConvertSessionSaveLoadAgent : public TObject {
public:
  // May the wizard close: the pages are saved into the models; when they
  // hold what they held as the session file was opened (or last saved),
  // nothing is asked. Otherwise a session the user wants saved is checked (a
  // page that fails keeps the wizard open) and saved; a save the user cancels
  // or that fails (its message shown) keeps the wizard open with the session
  // as it was. Failures of the pages are swallowed (they logged theirs).
  bool CloseQuery();
  // The pages checked and saved into the models, then the session saved.
  bool Save();
  // The session opened from the file, then the models shown on the pages,
  // and what the pages then hold kept (as a save would write it). A source
  // the pages can not show (NotShownText) is not shown: its text is
  // answered, and empty when the session was shown.
  std::string Load(const std::string& fileName);
  // Runs the export of the session (its pages saved into it). What the run
  // leaves in the models (the item a many-item run ended on) is no change
  // of the pages: a session that held what its file held before the run
  // still does after it.
  bool Run(const std::function<bool()>& run);

  TConvertSession* FSession = nullptr;
  TConvertSessionFormMapper* FFormMapper = nullptr;

private:
  // What the pages held when the session file was opened or saved; empty for
  // a session that has no file yet.
  std::string FFilePages;
};
