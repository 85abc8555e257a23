#pragma once
// The steps of TAtomicFile's commits, for the units beside it that make, keep
// and put back files the same way (CompanionFiles). Names are relative to the
// folder `dir`; every call that gives a file a name or takes one away is told
// to the step hook first (SetFileStepHook), as the commits' own are.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace AtomicSteps {

int RenameAt(int dir, const std::string& from, const std::string& to);
int UnlinkAt(int dir, const std::string& name);
// Makes a new file of the name (O_EXCL), open for reading and writing.
int CreateAt(int dir, const std::string& name, mode_t mode);
// Keeps what `name` holds (`st`, as lstat tells it: a regular file or a
// link) under the new name `as`, as a commit keeps a backup: a link as a
// link of the same text, the user's own file as a hard link of it (a copy
// where there are none), another user's as a copy. Answers 0 or the system's
// error number, with nothing made.
int KeepAs(int dir, const std::string& name, const struct stat& st, const std::string& as);
// Whether two names hold the same: one file, links of one text, or regular
// files of the same bytes.
bool SameContent(int dir, const std::string& a, const struct stat& sa, const std::string& b, const struct stat& sb);
// A new name of the target's temporary names (see AtomicFile.h) that ends
// in `suffix` (not made).
std::string NewTempName(const std::string& target, std::string_view suffix);
// Removes the temporary files (".kxtmp", ".kxold") that the process `pid`
// left in the folder, of any target: only the user's own regular files and
// links, where they lie.
void RemoveTempFilesOf(int dir, int pid);

}  // namespace AtomicSteps
