#pragma once
// Regular expressions in the PCRE syntax over UTF-8 text (PCRE2, 8-bit).
// Patterns are compiled with no options beyond UTF mode: matching is
// case-sensitive, "^" and "$" anchor the whole subject, and "." matches one
// character (not one byte). An empty match never counts as a match.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class ERegexError : public Exception {
  using Exception::Exception;
};

// One successful match: group 0 is the whole match, groups 1.. the captures.
class TRegexMatch {
public:
  bool Success() const { return !FGroups.empty(); }
  // Number of groups including group 0 (0 when the match failed).
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  // The text of a group; empty for a group that took no part or is out of range.
  std::string Group(int index) const;
  bool GroupMatched(int index) const;
  // Byte offset and length of a group in the subject; -1 offset when unset.
  long long GroupOffset(int index) const;
  long long GroupLength(int index) const;

private:
  friend class TRegex;
  struct TGroup {
    long long Offset = -1;
    long long Length = 0;
  };
  std::string FSubject;
  std::vector<TGroup> FGroups;
};

class TRegex {
public:
  // Compiles the pattern; raises ERegexError with PCRE2's message when it is invalid.
  explicit TRegex(std::string_view pattern);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;

  const std::string& Pattern() const { return FPattern; }
  // The number of capture groups of the pattern.
  int CaptureCount() const;

  // True when the pattern matches somewhere in the subject (non-empty match).
  bool IsMatch(std::string_view subject) const;
  // The first non-empty match at or after the byte offset.
  TRegexMatch Match(std::string_view subject, size_t startOffset = 0) const;
  // Every non-overlapping non-empty match, left to right.
  std::vector<TRegexMatch> MatchAll(std::string_view subject) const;
  // Every non-overlapping non-empty match replaced by the literal text.
  std::string ReplaceAll(std::string_view subject, std::string_view replacement) const;

  static bool IsMatch(std::string_view subject, std::string_view pattern) { return TRegex(pattern).IsMatch(subject); }

private:
  struct TImpl;
  std::string FPattern;
  std::unique_ptr<TImpl> FImpl;
};
