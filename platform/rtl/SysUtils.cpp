/*
 * Gives the program's shared runtime helpers: readable type names, errno texts, locale-free number
 * text and parsing, a small printf-like Format, file and path utilities, a guarded opener for log
 * files, and access to the command line and clocks. Each number parser has a Try form that reports
 * success, a Str form that raises EConvertError when it fails, and a Def form that returns a
 * default instead. Whole-file writes go through TAtomicFile by way of WriteFileAtomic, which
 * CopyFile pairs with ReadFileBytes. The command-line state sits behind one mutex and is filled by
 * SetCommandLine or, on first use, from /proc/self/cmdline.
 */
#include "platform/rtl/SysUtils.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

// Demangles the name, falling back to the raw name when demangling fails, then keeps only the bare
// class name: "ns::TList<int>" becomes "ns::TList" and then "TList".
std::string TypeDisplayName(const std::type_info& info) {
  int status = 0;
  // __cxa_demangle returns malloc'd memory, so the pointer is released with std::free.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : info.name();
  // Drop namespaces and template arguments: the class name alone is wanted.
  auto lt = name.find('<');
  if (lt != std::string::npos) name.erase(lt);
  // Template arguments are cut first, so a "::" inside them ("A::B<std::string>") is never the one
  // rfind finds.
  auto colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FolderWalk.h"

namespace fs = std::filesystem;

// strerror_r has two signatures: the GNU one returns a char* (possibly to a static text, not buf),
// the XSI one returns an error code and fills buf.
std::string SysErrorMessage(int errorCode) {
  char buf[256];
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  // The returned pointer is copied into the std::string before buf goes out of scope.
  return strerror_r(errorCode, buf, sizeof buf);
#else
  if (strerror_r(errorCode, buf, sizeof buf) != 0) return "Unknown error " + std::to_string(errorCode);
  return buf;
#endif
}

// ---------------------------------------------------------------------------
// Number text

std::string IntToStr(std::int64_t value) {
  // 32 bytes hold the 19 digits and sign of any int64.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string UIntToStr(std::uint64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// to_chars writes lower-case hex, so it is upper-cased and then left-padded; a longer result is
// never cut: (255, 4) gives "ff", "FF", then "00FF".
std::string IntToHex(std::uint64_t value, int digits) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string s(buf, r.ptr);
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

namespace {
// Digits and decimal exponent of |value| rounded to `precision` significant
// digits: value = 0.d1d2d3... * 10^(exp+1), trailing zeros removed.
void SignificantDigits(double value, int precision, std::string& digits, int& exp) {
  char buf[64];
  // Scientific format with precision-1 digits after the point gives precision significant digits:
  // 1234.5 at 15 gives "1.23450000000000e+03", so exp is 3 and digits are trimmed to "12345".
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  // atoi reads the exponent's own sign, as in "e+03" or "e-07".
  exp = std::atoi(s.c_str() + e + 1);
  digits.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}
}  // namespace

// Plain notation is used for decimal exponents -5 to 14, otherwise a mantissa with "E" and an
// unpadded, unsigned-positive exponent: 1e20 gives "1E20", 1.5e-7 gives "1.5E-7", 0.001234 gives
// "0.001234", 1200 gives "12" plus "00", 12.5 gives "12.5".
std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // -0.0 compares equal to 0, so it also returns "0" rather than "-0".
  if (value == 0) return "0";
  std::string digits;
  int exp;
  SignificantDigits(value, 15, digits, exp);
  std::string out = value < 0 ? "-" : "";
  if (exp < -5 || exp >= 15) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp);
    return out;
  }
  if (exp < 0) {
    out += "0." + std::string(-exp - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exp + 1) {
    out += digits + std::string(exp + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return out;
}

std::string FloatToStrFixed(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // A result too long for buf (very large decimals) falls back to the general format.
  if (r.ec != std::errc()) return FloatToStr(value);
  std::string s(buf, r.ptr);
  // A negative value that rounds to all zeros loses its sign: -0.001 with 2 decimals gives
  // "-0.00", returned as "0.00".
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

namespace {
// Every byte up to 0x20, control characters included, counts as blank; bytes of 0x80 and above are
// kept.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

// The magnitude is parsed as uint64 after a sign and an optional "$" or "0x" prefix, so INT64_MIN
// is reachable; from_chars on an unsigned rejects a second sign ("+-5"), and the text must be
// consumed to its end.
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::string_view s = TrimBlanks(text);
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::uint64_t u = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), u, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (base == 16 && !neg) {  // hexadecimal may name the full 64-bit pattern
    // "$8000000000000000" thus gives INT64_MIN, and "$FFFFFFFFFFFFFFFF" gives -1.
    value = static_cast<std::int64_t>(u);
    return true;
  }
  if (neg) {
    // A negative magnitude may reach 2^63; 0 - u wraps in unsigned arithmetic, so the cast yields
    // -u, and 2^63 yields INT64_MIN.
    if (u > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
    value = static_cast<std::int64_t>(0 - u);
  } else {
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    value = static_cast<std::int64_t>(u);
  }
  return true;
}

// Hex texts up to 0xFFFFFFFF map onto the int bit pattern ("$FFFFFFFF" gives -1); hex is
// recognised by any '$', 'x' or 'X' in the trimmed text, and a negative hex value takes the
// decimal range check.
bool TryStrToInt(std::string_view text, int& value) {
  std::int64_t v;
  if (!TryStrToInt64(text, v)) return false;
  std::string_view s = TrimBlanks(text);
  bool hex = s.find('$') != std::string_view::npos || s.find('x') != std::string_view::npos ||
             s.find('X') != std::string_view::npos;
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
    value = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int v;
  // The message quotes the text as passed, blanks included.
  if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t v;
  if (!TryStrToInt64(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int StrToIntDef(std::string_view text, int defaultValue) {
  int v;
  return TryStrToInt(text, v) ? v : defaultValue;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue) {
  std::int64_t v;
  return TryStrToInt64(text, v) ? v : defaultValue;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string_view s = TrimBlanks(text);
  if (s.empty()) return false;
  // from_chars does not take a leading '+', so one is stripped here and a second one refused.
  if (s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  // from_chars accepts "inf"/"nan"; a number text never is one of them.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double v;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text) {
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view text, double defaultValue) {
  double v;
  return TryStrToFloat(text, v) ? v : defaultValue;
}

std::string BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? "True" : "False";
  return value ? "-1" : "0";
}

bool TryStrToBool(std::string_view text, bool& value) {
  // Case is folded after trimming: "TRUE" gives true, "-1" and "0.5" give true, "0.0" gives false,
  // "yes" fails.
  std::string s(TrimBlanks(text));
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "true") {
    value = true;
    return true;
  }
  if (s == "false") {
    value = false;
    return true;
  }
  double d;
  if (TryStrToFloat(s, d)) {
    value = d != 0;
    return true;
  }
  return false;
}

bool StrToBoolDef(std::string_view text, bool defaultValue) {
  bool v;
  return TryStrToBool(text, v) ? v : defaultValue;
}

// Walks fmt once, copying plain characters; each directive takes the next argument in order, then
// flags, width, precision and the conversion letter are read. Arguments left over after the last
// directive are not checked.
std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  auto fail = [&]() -> EConvertError {
    return EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
  };
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone '%' at the end of fmt fails.
    if (++i >= fmt.size()) throw fail();
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false, zero = false;
    // Flags may repeat in any order; when both are given, "-" decides the padding.
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '0')) {
      if (fmt[i] == '-')
        left = true;
      else
        zero = true;
      ++i;
    }
    int width = 0, precision = -1;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) width = width * 10 + (fmt[i++] - '0');
    if (i < fmt.size() && fmt[i] == '.') {
      precision = 0;
      ++i;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])))
        precision = precision * 10 + (fmt[i++] - '0');
    }
    // A directive running off the end of fmt, or with no argument left, fails.
    if (i >= fmt.size() || next == args.end()) throw fail();
    const TFormatArg& a = *next++;
    char conv = fmt[i];
    std::string piece;
    using K = TFormatArg::TKind;
    switch (conv) {
      case 's':
        if (a.Kind != K::Text) throw fail();
        // Precision cuts a text: "%.3s" of "abcdef" gives "abc".
        piece = precision >= 0 ? a.Text.substr(0, precision) : a.Text;
        break;
      case 'd':
      case 'u':
        if (a.Kind == K::Int)
          piece = IntToStr(a.Int);
        else if (a.Kind == K::UInt)
          piece = UIntToStr(a.UInt);
        else
          throw fail();
        // Precision is a minimum digit count not counting the sign: "%.4d" of -7 gives "-0007"; a
        // precision of 0 changes nothing.
        if (precision > 0) {
          bool neg = !piece.empty() && piece[0] == '-';
          std::string digits = neg ? piece.substr(1) : piece;
          if (static_cast<int>(digits.size()) < precision) digits.insert(0, precision - digits.size(), '0');
          piece = (neg ? "-" : "") + digits;
        }
        break;
      case 'x':
      case 'X': {
        std::uint64_t v;
        if (a.Kind == K::Int)
          v = static_cast<std::uint64_t>(a.Int);
        else if (a.Kind == K::UInt)
          v = a.UInt;
        else
          throw fail();
        // A negative Int is shown as its 64-bit two's complement, -1 giving "FFFFFFFFFFFFFFFF";
        // precision is the minimum digit count.
        piece = IntToHex(v, precision > 0 ? precision : 0);
        if (conv == 'x')
          for (auto& ch : piece) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        break;
      }
      case 'f':
      case 'g':
      case 'e': {
        double v;
        if (a.Kind == K::Float)
          v = a.Float;
        else if (a.Kind == K::Int)
          v = static_cast<double>(a.Int);
        else if (a.Kind == K::UInt)
          v = static_cast<double>(a.UInt);
        else
          throw fail();
        if (conv == 'f') {
          // %f defaults to 2 decimals and %g ignores precision; %e defaults to 15 digits after the
          // point and keeps the exponent sign and two digits: 1.5 with "%.2e" gives "1.50E+00".
          piece = FloatToStrFixed(v, precision >= 0 ? precision : 2);
        } else if (conv == 'g') {
          piece = FloatToStr(v);
        } else {
          char buf[64];
          auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                                 precision >= 0 ? precision : 15);
          piece.assign(buf, r.ptr);
          for (auto& ch : piece)
            if (ch == 'e') ch = 'E';
        }
        break;
      }
      default: throw fail();
    }
    // Width only pads and never cuts; zero padding goes after a leading '-' ("%05d" of -42 gives
    // "-0042"), and %s always pads with spaces.
    if (static_cast<int>(piece.size()) < width) {
      std::size_t pad = width - piece.size();
      if (left)
        piece.append(pad, ' ');
      else if (zero && conv != 's') {
        std::size_t at = (!piece.empty() && piece[0] == '-') ? 1 : 0;
        piece.insert(at, pad, '0');
      } else
        piece.insert(0, pad, ' ');
    }
    out += piece;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files and paths

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  // Errors land in ec and read as false, so nothing throws.
  return !fileName.empty() && fs::is_regular_file(fs::path(fileName), ec);
}

bool DirectoryExists(const std::string& dirName) {
  std::error_code ec;
  return !dirName.empty() && fs::is_directory(fs::path(dirName), ec);
}

// The trailing '/' is stripped before creating; errors are ignored and the answer comes from
// DirectoryExists, so an existing folder gives true.
bool ForceDirectories(const std::string& dirName) {
  if (dirName.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(ExcludeTrailingPathDelimiter(dirName)), ec);
  return DirectoryExists(dirName);
}

// Makes one level only, with 0777 as the umask leaves it; it fails when the name exists.
bool CreateDir(const std::string& dirName) { return ::mkdir(dirName.c_str(), 0777) == 0; }
bool RemoveDir(const std::string& dirName) { return ::rmdir(dirName.c_str()) == 0; }
bool DeleteFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

// The whole source is read into memory and written atomically; the copy gets WriteFileAtomic's
// default mode, not the source's, and any Exception on either side turns into false.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (failIfExists && fs::exists(fs::path(to))) return false;
  try {
    WriteFileAtomic(to, ReadFileBytes(from));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::int64_t FileSize(const std::string& fileName) {
  struct stat st;
  // stat follows a symbolic link, so a link reports the size of its target.
  if (::stat(fileName.c_str(), &st) != 0) return -1;
  return st.st_size;
}

std::string GetCurrentDir() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

std::string ExtractFilePath(const std::string& fileName) {
  auto p = fileName.rfind('/');
  // "a/b/c.txt" gives "a/b/", and a name without '/' gives "".
  return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& fileName) {
  auto p = fileName.rfind('/');
  if (p == std::string::npos) return "";
  // The root keeps its '/': "/etc" gives "/".
  if (p == 0) return "/";
  return fileName.substr(0, p);
}

std::string ExtractFileName(const std::string& fileName) {
  auto p = fileName.rfind('/');
  return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  auto slash = fileName.rfind('/');
  auto dot = fileName.rfind('.');
  // Only a dot after the last '/' counts: "dir.v/file" gives "", "a.tar.gz" gives ".gz",
  // ".profile" gives ".profile".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  std::string ext = ExtractFileExt(fileName);
  // "a.txt" with ".bak" gives "a.bak"; a name without an extension gets it appended.
  return fileName.substr(0, fileName.size() - ext.size()) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string ExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return GetCurrentDir();
  fs::path p(fileName);
  if (p.is_relative()) p = fs::path(GetCurrentDir()) / p;
  // lexically_normal resolves "." and ".." without touching the disk, so symbolic links are not
  // resolved; "a/b/.." normalises to ".../a/", whose trailing '/' is then dropped.
  std::string s = p.lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ReadFileBytes(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(err));
  }
  std::string data;
  struct stat st {};
  // The fstat size is only a reservation; reading goes on to end of file, so a file that grows, or
  // a /proc file reporting 0, is still read whole.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried instead of failing.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw EReadError("Cannot read file \"" + fileName + "\". " + SysErrorMessage(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

void WriteFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode, bool forceMode) {
  // The bytes are handed over as one piece through the callback overload; the view is used within
  // this call only.
  WriteFileAtomic(
      fileName, [bytes](const std::function<void(std::string_view)>& put) { put(bytes); }, mode, forceMode);
}

void WriteFileAtomic(const std::string& fileName,
                     const std::function<void(const std::function<void(std::string_view)>&)>& write, unsigned mode,
                     bool forceMode) {
  try {
    TAtomicFile file(fileName, mode, forceMode);
    // The writer may call put any number of times; each piece is appended to the temporary file,
    // and Commit runs only after write returns.
    write([&file](std::string_view piece) { file.Write(piece.data(), piece.size()); });
    file.Commit();
  } catch (const EInOutError& e) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(e.ErrorCode));
  }
}

std::string FileKindName(unsigned mode) {
  // S_IFMT selects the file-type bits of the mode, leaving the permission bits out.
  switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a symbolic link";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    default: return "not a regular file";
  }
}

std::string NonRegularFileKind(const std::string& path, bool followLinks) {
  struct stat st;
  // Empty for an empty path or a failed stat, as well as for a regular file.
  if (path.empty() || (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
  return S_ISREG(st.st_mode) ? std::string() : FileKindName(st.st_mode);
}

std::string NotRegularFileText(const std::string& kind) { return "It is " + kind + ", not a regular file."; }

std::string NulFileNameText() { return "A file name cannot hold a NUL character."; }

int OpenLogFileNoFollow(const std::string& fileName, unsigned mode) {
  // A name that something other than a regular file takes is never opened
  // (opening a device can act on it); the checks after the open hold against
  // a swap in between.
  // A name cut at a NUL byte would be another file's.
  if (fileName.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // Its folder is walked as FolderWalk.h tells (another user's link in a
  // shared folder is not followed: EACCES), and the file named in it.
  const int dir = OpenFolderGuarded(ExtractFilePath(fileName));
  // A negative result of OpenFolderGuarded is passed on as -1.
  if (dir < 0) return -1;
  const std::string name = ExtractFileName(fileName);
  struct stat st;
  // The name is empty when fileName ends in '/'.
  if (name.empty()) {
    ::close(dir);
    errno = EISDIR;
    return -1;
  }
  // A missing name fails fstatat and falls through to be created by the open.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    ::close(dir);
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTSUP;
    return -1;
  }
  // O_NOFOLLOW answers a link swapped in since the check with ELOOP, O_NONBLOCK keeps a FIFO from
  // blocking the open, and O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::openat(dir, name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    const int err = errno;
    ::close(dir);
    // A FIFO without a reader (ENXIO) is refused as any FIFO is.
    errno = err == ENXIO ? ENOTSUP : err;
    return -1;
  }
  struct stat folder;
  // The folder is examined before its descriptor is closed; a failed fstat skips the sticky-bit
  // test.
  const bool folderKnown = ::fstat(dir, &folder) == 0;
  ::close(dir);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENOTSUP;
    return -1;
  }
  // Another user's file in a folder with the sticky bit is written no more
  // than a target there is replaced.
  if (st.st_uid != ::geteuid() && folderKnown && (folder.st_mode & S_ISVTX) &&
      (::geteuid() == 0 ? (folder.st_mode & S_IWOTH) != 0 : folder.st_uid != ::geteuid())) {
    ::close(fd);
    // Refused when the file is another user's and the sticky folder is world-writable for a root
    // process, or not the process's own folder for any other user.
    errno = EPERM;
    return -1;
  }
  // Writes of the file block as writes of any regular file do.
  const int flags = ::fcntl(fd, F_GETFL);
  // When F_GETFL fails, the flags are left as they are.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Each case checks the name as it is now, in order; when that check no longer shows the cause, the
// next case is tried, ending with the system's text.
std::string LogFileOpenFailureText(const std::string& fileName, int error) {
  if (fileName.find('\0') != std::string::npos) return NulFileNameText();
  if (error == EACCES)
    if (std::string refused = FolderLinkRefusal(ExtractFilePath(fileName)); !refused.empty()) return refused;
  if (error == ELOOP || error == ENOTSUP) {
    const std::string kind = NonRegularFileKind(fileName, false);
    if (!kind.empty()) return NotRegularFileText(kind);
  }
  if (struct stat st;
      error == EPERM && ::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && StickyFolderHolds(fileName, st))
    return "It belongs to another user (uid " + std::to_string(st.st_uid) +
           ") in a folder with the sticky bit, where no run writes another user's file.";
  return SysErrorMessage(error);
}

std::string OtherUsersFileText(const std::string& fileName) {
  struct stat st;
  // lstat looks at the name itself; a missing name or the running user's own gives empty.
  if (::lstat(fileName.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return {};
  return "It belongs to another user (uid " + std::to_string(st.st_uid) + ").";
}

std::string BackupFailureText(const std::string& fileName, const std::string& reason) {
  // "logs/run.txt" gives "Cannot create file "logs/run.txt.bak" (the backup of "run.txt"). "
  // followed by the reason.
  return "Cannot create file \"" + fileName + ".bak\" (the backup of \"" + ExtractFileName(fileName) + "\"). " + reason;
}

// ---------------------------------------------------------------------------
// Process

namespace {
// Guards gParams, gArgc and gArgv.
std::mutex gParamLock;
// Allocated on first use and never deleted.
std::vector<std::string>* gParams = nullptr;
// The process's own argument memory, as main() received it.
int gArgc = 0;
// Points at the argument memory passed to SetCommandLine; HideParamValue writes through it.
char** gArgv = nullptr;

// Arguments in /proc/self/cmdline are NUL-terminated, so "prog\0-v\0" gives {"prog", "-v"} with no
// empty last entry; an unreadable file leaves the list empty.
std::vector<std::string>& Params() {
  std::lock_guard<std::mutex> guard(gParamLock);
  if (!gParams) {
    gParams = new std::vector<std::string>();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
      auto end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      gParams->push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  return *gParams;
}
}  // namespace

// The texts are copied now, so ParamStr keeps a value after HideParamValue changes the argument
// memory; a null entry becomes "".
void SetCommandLine(int argc, char** argv) {
  std::lock_guard<std::mutex> guard(gParamLock);
  if (!gParams) gParams = new std::vector<std::string>();
  gParams->clear();
  for (int i = 0; i < argc; ++i) gParams->push_back(argv[i] ? argv[i] : "");
  gArgc = argc;
  gArgv = argv;
}

void HideParamValue(int index) {
  std::lock_guard<std::mutex> guard(gParamLock);
  if (!gArgv || index < 0 || index >= gArgc || !gArgv[index]) return;
  char* equals = std::strchr(gArgv[index], '=');
  // Without '=' or with an empty value there is nothing to hide.
  if (!equals || !equals[1]) return;
  // The value gives way to one "*", whatever its length, and the arguments
  // after it move up to follow it; the bytes freed at the end of the argument
  // memory become NULs. Where the arguments do not lie one after the other,
  // only the value's own bytes are there to write: "*" and NULs.
  char* value = equals + 1;
  const std::size_t length = std::strlen(value);
  bool contiguous = true;
  // Contiguous means each later argument starts right after the previous one's NUL.
  for (int i = index + 1; i < gArgc && contiguous; ++i)
    contiguous = gArgv[i] && gArgv[i] == gArgv[i - 1] + std::strlen(gArgv[i - 1]) + 1;
  if (!contiguous) {
    std::memset(value + 1, 0, length - 1);
    value[0] = '*';
    return;
  }
  // For "--key=secret\0-v\0": length is 6, rest is the 4 bytes "\0-v\0", the text becomes
  // "--key=*\0-v\0" followed by 5 NULs, and each later pointer moves back 5.
  char* end = value + length + 1;  // past the value's NUL
  for (int i = index + 1; i < gArgc; ++i) end = gArgv[i] + std::strlen(gArgv[i]) + 1;
  char* from = value + length;  // the NUL, then the arguments after
  const std::size_t rest = static_cast<std::size_t>(end - from);
  value[0] = '*';
  std::memmove(value + 1, from, rest);
  std::memset(value + 1 + rest, 0, length - 1);
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(length) - 1;
  for (int i = index + 1; i < gArgc; ++i) gArgv[i] -= shift;
}

int ParamCount() {
  auto& p = Params();
  // The program name is not counted; an empty list gives 0.
  return p.empty() ? 0 : static_cast<int>(p.size()) - 1;
}

std::string ParamStr(int index) {
  // Index 0 comes from /proc/self/exe rather than argv[0]; an index out of range gives "".
  if (index == 0) return GetModuleFileName();
  auto& p = Params();
  if (index < 0 || index >= static_cast<int>(p.size())) return "";
  return p[index];
}

std::string GetModuleFileName() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read.
  return ec ? std::string() : p.string();
}

std::uint64_t GetTickCount64() {
  // The steady clock's starting point is unspecified, so only differences between readings mean
  // anything.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Keeps the low 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::string GetEnvironmentVariable(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // An unset variable and an empty one both give "".
  return v ? v : "";
}
