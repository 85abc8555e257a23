#pragma once
// Steps of the windowed program that the real-input tests against the
// sandbox share: the program started as a user starts it, the logon typed.
#include <string>

#include "tests/support/TestEnv.h"

class QWidget;

namespace kxtest {

class TXRig;

// Prepares TKestrix::Instance()->Run() to run the windowed program (no
// parameters, no update check).
void StartWindowedProgram();
// Types the server, the port, the user, the password and (when not empty)
// the database into the logon dialog and, when connect is set, clicks Connect
// and waits for the dialog to close. False (a failure reported) when a step
// fails.
bool LogOnWithKeys(TXRig& r, const MysqlServer& s, int port, const std::string& database, bool connect = true);
// Closes the start-task dialog that follows the logon.
bool CloseStartTask(TXRig& r);
// A widget of that name in any top-level window (GUI thread only); null when none.
QWidget* FindTopLevelChild(const std::string& name);

}  // namespace kxtest
