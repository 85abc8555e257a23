#pragma once
// The per-user folders, without a trailing "/". Empty only when neither the
// variable nor HOME is set.
#include <string>

// $HOME (else the password database's home folder).
std::string GetHomeFolder();
// The home folder the password database gives the user running the program
// (its effective user), whatever $HOME says; empty when it gives none.
std::string GetOwnHomeFolder();
// Application data: $XDG_DATA_HOME, default ~/.local/share.
std::string GetAppDataPath();
// Documents: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of
// ~/.config/user-dirs.dirs, default ~/Documents.
std::string GetDocumentsPath();
// The documents folder, made (with every folder above it) when it is missing,
// so that a file proposed in it can be created there. When it cannot be made,
// the home folder.
std::string ForceDocumentsPath();
// Configuration: $XDG_CONFIG_HOME, default ~/.config.
std::string GetConfigPath();
// Cache: $XDG_CACHE_HOME, default ~/.cache.
std::string GetCachePath();
// Temporary files: $TMPDIR, default /tmp.
std::string GetTempPath();

// Why the program makes or writes none of its own files (its settings, its
// data and documents folders and what they hold) at the path, a folder of
// its own or one to be made: a folder on the way that belongs to another
// user than the one running it (root's folders aside), a symbolic link on
// the way that another user made, or, for the deepest folder of the path
// that is there (the one made in, or written in), any owner but the user.
// Empty when the path is the running user's. So a run as root with another
// user's HOME makes nothing in that home and follows no link of it.
std::string OtherUsersFolderText(const std::string& path);
