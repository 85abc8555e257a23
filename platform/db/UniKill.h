#pragma once
// Ending a statement that another connection runs on the server.
class TUniConnection;

// Sends KILL QUERY <threadId> from a thread of its own over a connection of
// its own made from the settings (a clone, opened with a short timeout):
// nothing waits for it, and it ends within that timeout whatever the server
// does. A statement that has ended already is left as it is.
void KillQueryDetached(const TUniConnection& settings, unsigned long threadId);
