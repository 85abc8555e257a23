#pragma once
// File and folder routines and the per-user folders. Paths use "/".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Utf.h"

class TTargetFolder;

// With a non-empty file name: creates or replaces the file (atomically) with the
// text followed by CR LF, as UTF-8. Failures raise EFCreateError.
void WriteTextFile(const std::string& text, const std::string& fileName);
// Whether the file can be written before it is needed (a destination, a log
// file, a session file): the empty text when it can, else the system's reason
// ("No such file or directory", "Permission denied", "Is a directory"; a
// device, FIFO or socket of the name, also behind a link: "It is a FIFO, not a
// regular file."). An existing file must be writable and replaceable
// (TargetReplaceErrorText of AtomicFile.h: not immutable, not another user's
// in a shared folder with the sticky bit, not in an append-only or immutable
// folder); the folder must take a new file. Nothing is created, truncated or
// left behind.
std::string TryCreateFile(const std::string& fileName);
// Checks that a file of that name can be created or replaced, without touching
// an existing one: a new file beside it is created and removed again; where
// its folder is missing, nothing is made, and the nearest existing folder must
// take new folders (their names no longer than it takes). Raises
// EFCreateError "Cannot create file \"<name>\". <reason>" (a file that could
// not be replaced, or a folder where no file can take another's name, as
// TryCreateFile; a folder in its place, or a name ending in "/": "Is a
// directory"; a file on the way: "Not a directory"; a device,
// FIFO, socket or symbolic link: "It is a symbolic link, not a regular file.";
// a name holding a NUL byte: "A file name cannot hold a NUL character.").
void CheckCreateFile(const std::string& fileName);
// The same for a target whose folder was opened before (`folder`, the folder
// of fileName's path): every look is made in that folder, whatever its path
// leads to meanwhile, and the name is never followed but to tell a folder.
void CheckCreateFile(const std::shared_ptr<const TTargetFolder>& folder, const std::string& fileName);
// Which file a name reaches, as the system resolves the name (links and ".."
// followed): the device and inode of an existing file; for a name that no file
// has yet, those of its nearest existing folder and the rest of the path, so
// two names of one file still to be made are the same file too.
struct TFileIdentity {
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  std::string Rest;  // the part of the path below that folder; empty for an existing file
  bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentity(const std::string& fileName);
// True when the two names reach the same file (FileIdentity): links, ".."
// and hard links are seen through. False when either name is empty.
bool SameFile(const std::string& a, const std::string& b);
// The file's lines (encoding from a BOM, else UTF-8 when valid, else
// Windows-1252), each followed by CR LF. A missing file raises EFOpenError.
std::string ReadTextFile(const std::string& fileName);
// A text file as an editor holds it: the text exactly as the file gives it
// (its line ends as they are, none added) and the encoding of its bytes,
// which saving writes again (EditableTextBytes).
struct TEditableText {
  std::string Text;
  TTextEncodingKind Encoding = TTextEncodingKind::Utf8;
};
// Reads a file for a text editor, which shows a file only when it shows all
// of it: a file holding a NUL character, or bytes its encoding does not give
// back as they are (an odd byte or a lone surrogate of UTF-16), raises
// EFOpenError saying so, naming the file. A file without a byte order mark
// whose bytes are no UTF-8 is read as Windows-1252 only when
// readAsWindows1252, given the question that names the file, the first byte
// that is no UTF-8 and its line (and the first UTF-8 character, which would
// show as others), answers true; otherwise (also without it) EAbort is raised
// and nothing is read.
TEditableText ReadEditableTextFile(const std::string& fileName,
                                   const std::function<bool(const std::string& question)>& readAsWindows1252);
// The bytes of the editor's text for its file, in the encoding the file was
// read in (EncodeTextBytes). A character that Windows-1252 cannot hold raises
// Exception naming it and its line, so that nothing is written in place of it.
std::string EditableTextBytes(const std::string& text, TTextEncodingKind encoding);
// The file-name part without its extension.
std::string ExtractFileNameNoExt(const std::string& path);
// Deletes the first occurrence, anywhere in the name, of the extension text of
// the file-name part (letter case exact): "a.txt.b.txt" gives "a.b.txt".
std::string RemoveFileExt(const std::string& name);
// Creates every missing folder along the path; a folder that cannot be
// created is skipped silently.
void CreateDirectories(const std::string& path);

// The per-user application data folder ($XDG_DATA_HOME, default ~/.local/share)
// and documents folder, without a trailing "/"; empty when there is none.
std::string GetAppDataFolder();
std::string GetMyDocumentsFolder();
// GetAppDataFolder + "/" + name, created when missing, with a trailing "/".
// Raises Exception "Cannot create \"<folder>\"" when it cannot be created, and
// when it lies in another user's folders (OtherUsersFolderText, which says
// why after it).
std::string GetAppDataSubFolder(const std::string& name);
// GetAppDataSubFolder for a name a window proposes: where the folder cannot
// be made, the same name, unmade (what is saved there later tells why).
std::string ProposedAppDataSubFolder(const std::string& name);
// Makes the folder (with the folders above it) that is one of the program's
// own in the user's folders (the documents folder's "Kestrix", a folder it
// proposes), only where the folders are the running user's
// (OtherUsersFolderText): answers why it is not there, empty when it is.
std::string ForceOwnFolder(const std::string& folder);
// GetAppDataSubFolder(name) + "exception.log".
std::string GetExceptionLogFile(const std::string& name);

// Runs a program without a shell: arguments[0] is looked up on PATH; standard
// output and standard error are joined; returns everything they wrote (UTF-8
// kept, other bytes read as Windows-1252) after the program has ended. The
// working folder is used when not empty. Empty when the program cannot start.
std::string RunCommand(const std::vector<std::string>& arguments, const std::string& workingFolder);
// Runs the user's own command line through /bin/sh -c, otherwise as above.
// Only for text that the user typed as a command; build an argument list for
// anything else.
std::string RunCommand(const std::string& commandLine, const std::string& workingFolder);

// True when a program listens on the TCP port of 127.0.0.1: probed by binding
// the port, which fails while it is taken.
bool IsPortListening(int port);
