#pragma once
// Hooks the query window, the create-table dialog (new table and a table's
// structure), the log viewer and the recent SQL files menu into the main
// window's dialog factory. Runs once when the windowed module loads; calling
// it again changes nothing.
void RegisterSqlWindows();
