#pragma once
// Base object, exception classes and type names shared by every layer.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// The readable name of a C++ type: the class name as declared ("TConvertSession").
std::string TypeDisplayName(const std::type_info& info);

// Root of every class that is created by name, cast with a checked cast or
// asked for its class name.
class TObject {
public:
  virtual ~TObject() = default;
  // The class name of the object's dynamic type.
  std::string ClassName() const { return TypeDisplayName(typeid(*this)); }
};

// Base of all exceptions of the system; the message is shown and logged as it stands.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }

private:
  std::string FMessage;
};

class EInOutError : public Exception {
public:
  EInOutError(std::string message, int errorCode = 0) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};
class EFOpenError : public Exception {
  using Exception::Exception;
};
class EFCreateError : public Exception {
  using Exception::Exception;
};
class EConvertError : public Exception {
  using Exception::Exception;
};
class EInvalidCast : public Exception {
  using Exception::Exception;
};
class EAbort : public Exception {
  using Exception::Exception;
};
class EArgumentError : public Exception {
  using Exception::Exception;
};
class EOSError : public Exception {
public:
  EOSError(std::string message, int errorCode = 0) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};
class EStreamError : public Exception {
  using Exception::Exception;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};
class EListError : public Exception {
  using Exception::Exception;
};
class EStringListError : public EListError {
  using EListError::EListError;
};
class EInvalidOperation : public Exception {
  using Exception::Exception;
};
class ENotImplemented : public Exception {
  using Exception::Exception;
};

// The text of an errno value ("No such file or directory").
std::string SysErrorMessage(int errorCode);

// ---------------------------------------------------------------------------
// Number text. Locale-free: the decimal separator is always "." and no digit
// grouping is used, whatever the process locale is (fixed English settings).

std::string IntToStr(std::int64_t value);
std::string UIntToStr(std::uint64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits` digits.
std::string IntToHex(std::uint64_t value, int digits = 0);
// Shortest text that reads back to the same double ("0.1", "1E20" style
// exponents as the fixed English settings give them: "1E20", "1.5E-7").
// Up to 15 significant digits, as the general float format does.
std::string FloatToStr(double value);
// Fixed notation with exactly `decimals` digits after ".".
std::string FloatToStrFixed(double value, int decimals);

// Parses a whole text (blanks around allowed) as a decimal integer; "$FF" and
// "0x1F" are hexadecimal. StrToInt raises EConvertError
// "'<text>' is not a valid integer value".
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
int StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue);
// Parses a floating-point text with "." (blanks around allowed, exponent
// allowed). StrToFloat raises EConvertError "'<text>' is not a valid floating point value".
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double defaultValue);
// "True"/"False" (useBoolStrs) or "-1"/"0".
std::string BoolToStr(bool value, bool useBoolStrs = false);
// Accepts "true"/"false" in any letter case, or a number (non-zero is true).
bool TryStrToBool(std::string_view text, bool& value);
bool StrToBoolDef(std::string_view text, bool defaultValue);

// One argument of Format: a text, an integer or a floating-point number.
class TFormatArg {
public:
  enum class TKind { Text, Int, UInt, Float };
  TFormatArg(const std::string& v) : Kind(TKind::Text), Text(v) {}
  TFormatArg(std::string_view v) : Kind(TKind::Text), Text(v) {}
  TFormatArg(const char* v) : Kind(TKind::Text), Text(v ? v : "") {}
  TFormatArg(char v) : Kind(TKind::Text), Text(1, v) {}
  TFormatArg(int v) : Kind(TKind::Int), Int(v) {}
  TFormatArg(long v) : Kind(TKind::Int), Int(v) {}
  TFormatArg(long long v) : Kind(TKind::Int), Int(v) {}
  TFormatArg(unsigned v) : Kind(TKind::UInt), UInt(v) {}
  TFormatArg(unsigned long v) : Kind(TKind::UInt), UInt(v) {}
  TFormatArg(unsigned long long v) : Kind(TKind::UInt), UInt(v) {}
  TFormatArg(double v) : Kind(TKind::Float), Float(v) {}
  TKind Kind;
  std::string Text;
  std::int64_t Int = 0;
  std::uint64_t UInt = 0;
  double Float = 0;
};

// printf-like formatting, locale-free. Directives: %s %d %u %x %X %f %g %e %%,
// with optional "-" (left-align), "0" (zero pad), width and ".precision"
// (%.2f, %5d, %-10s, %.3s). Raises EConvertError "Format '<fmt>' invalid or
// incompatible with argument" on a mismatch or a missing argument.
std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args);

// ---------------------------------------------------------------------------
// Files and paths. Paths use "/". Texts are UTF-8 file names.

bool FileExists(const std::string& fileName);  // a regular file (or link to one)
bool DirectoryExists(const std::string& dirName);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& dirName);
bool CreateDir(const std::string& dirName);
bool RemoveDir(const std::string& dirName);
bool DeleteFile(const std::string& fileName);
// Renames (moves) a file; replaces an existing target. False on failure.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Copies a file; with failIfExists an existing target makes it fail.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists = false);
std::int64_t FileSize(const std::string& fileName);  // -1 when missing
std::string GetCurrentDir();

std::string ExtractFilePath(const std::string& fileName);  // folder with trailing "/"
std::string ExtractFileDir(const std::string& fileName);   // folder without trailing "/"
std::string ExtractFileName(const std::string& fileName);  // after the last "/"
std::string ExtractFileExt(const std::string& fileName);   // ".txt" or ""
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
// Absolute, normalised path ("." and ".." resolved lexically) relative to the
// current folder.
std::string ExpandFileName(const std::string& fileName);
constexpr char PathDelim = '/';

// Reads a whole file as bytes; raises EFOpenError "Cannot open file \"<name>\". <reason>".
std::string ReadFileBytes(const std::string& fileName);
// Writes bytes to a file atomically through TAtomicFile (AtomicFile.h). `mode`
// is the permission of a new file as the umask leaves it (an existing target
// keeps its mode; with forceMode the file gets `mode` exactly).
// Raises EFCreateError "Cannot create file \"<name>\". <reason>".
void WriteFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode = 0644, bool forceMode = false);

// Keeps the file also as "<file>.bak" (an older backup of the user's own replaced: another user's is left,
// EPERM) while the file itself stays in place: a hard link of the user's own file, a copy of another user's file
// (never a link to it) or where links are impossible. A symbolic link is kept as a link (to the same place), never
// read through, and anything else that is not a regular file is not kept. A copy has the permission bits of the file
// it copies (no set-id or sticky bits), so a private file gives a private copy; a copy of another user's file has
// them as the umask leaves them. The backup is made under a temporary name (AtomicFile.h), then renamed to
// "<file>.bak": an older backup stays whole until the new one takes its place (TAtomicFile::CommitWithBackup keeps
// a replaced target the same way).
// Answers 0, also when there is no file, else the system's error number.
int BackUpFile(const std::string& fileName);
// BackUpFile for a target about to be replaced: when the backup cannot be
// made, raises EFCreateError "Cannot create file \"<file>.bak\" (the backup
// of \"<name>\"). <reason>", and the caller leaves the target as it is.
void BackUpTarget(const std::string& fileName);
// "It belongs to another user (uid <n>)." when the name itself (a link not
// followed) is another user's; empty when it is the running user's or absent.
std::string OtherUsersFileText(const std::string& fileName);
// "Cannot create file "<name>.bak" (the backup of "<name>"). <reason>"
std::string BackupFailureText(const std::string& fileName, const std::string& reason);

// "a regular file", "a folder", "a symbolic link", "a character device",
// "a block device", "a FIFO" or "a socket", by the type bits of a mode.
std::string FileKindName(unsigned mode);
// What the path names when that is not a regular file (FileKindName): with
// followLinks false a symbolic link is itself what the path names. Empty
// when nothing has the name, or it is a regular file.
std::string NonRegularFileKind(const std::string& path, bool followLinks);
// "It is <kind>, not a regular file."
std::string NotRegularFileText(const std::string& kind);
// "A file name cannot hold a NUL character." (a name cut at its NUL byte
// would name another file: such a name is refused wherever a file is made).
std::string NulFileNameText();

// Opens a log file for appending (O_APPEND, close-on-exec), created with
// `mode` when missing, and never through a symbolic link: a link in its place,
// a dangling one too, is refused with ELOOP and nothing is created where it
// points. Only a regular file is taken: a device, FIFO or socket of the name is
// refused with ENOTSUP without being opened, and a FIFO never blocks; a name
// holding a NUL byte is refused with EINVAL; another user's file in a folder
// with the sticky bit (StickyFolderHolds of AtomicFile.h) with EPERM, as a
// target there is. Answers the descriptor (for writing), or -1 with errno set.
int OpenLogFileNoFollow(const std::string& fileName, unsigned mode = 0644);
// Why OpenLogFileNoFollow failed, as a message gives it: "It is a symbolic
// link, not a regular file." (ELOOP for a link), "It is a FIFO, not a regular
// file." (ENOTSUP), NulFileNameText for a name with a NUL byte, "It belongs
// to another user (uid <n>) in a folder with the sticky bit, where no run
// writes another user's file." (EPERM), else the system's text of the error.
std::string LogFileOpenFailureText(const std::string& fileName, int error);

// ---------------------------------------------------------------------------
// Process.

// Command-line parameters. SetCommandLine is called from main(); without it the
// parameters are read from /proc/self/cmdline. ParamStr(0) is the executable's
// full path; ParamCount does not count it.
void SetCommandLine(int argc, char** argv);
int ParamCount();
std::string ParamStr(int index);
// Replaces the value of the argument (what follows its first "=") with one
// "*" in the process's own argument memory, whatever its length, the later
// arguments moved up to follow it: the process list shows neither the value
// nor how long it is. ParamStr keeps the value. Nothing happens without
// SetCommandLine.
void HideParamValue(int index);
// Full path of the running executable.
std::string GetModuleFileName();
// Milliseconds from a fixed point, monotonic (wraps like a 32-bit tick count).
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(unsigned milliseconds);
// Environment variable, empty when unset.
std::string GetEnvironmentVariable(const std::string& name);
