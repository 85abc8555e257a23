// Implements TRegex over PCRE2's 8-bit API. The constructor compiles the pattern once into a code
// object owned by TImpl. Match runs it from a byte offset and copies the subject and each group's
// offset and length into a TRegexMatch, so groups stay readable after the caller's subject is
// gone. MatchAll calls Match again from the end of each match, and ReplaceAll splices the literal
// replacement between the spans MatchAll returns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/rtl/Regex.h"

#include <pcre2.h>

struct TRegex::TImpl {
  pcre2_code* Code = nullptr;
  ~TImpl() {
    if (Code) pcre2_code_free(Code);
  }
};

std::string TRegexMatch::Group(int index) const {
  if (!GroupMatched(index)) return std::string();
  const TGroup& g = FGroups[static_cast<size_t>(index)];
  return FSubject.substr(static_cast<size_t>(g.Offset), static_cast<size_t>(g.Length));
}

bool TRegexMatch::GroupMatched(int index) const {
  // A group that took no part keeps the -1 offset of TGroup's default, which is how unset groups
  // are told apart from empty ones.
  return index >= 0 && index < GroupCount() && FGroups[static_cast<size_t>(index)].Offset >= 0;
}

long long TRegexMatch::GroupOffset(int index) const {
  return (index >= 0 && index < GroupCount()) ? FGroups[static_cast<size_t>(index)].Offset : -1;
}

long long TRegexMatch::GroupLength(int index) const {
  return GroupMatched(index) ? FGroups[static_cast<size_t>(index)].Length : 0;
}

TRegex::TRegex(std::string_view pattern) : FPattern(pattern), FImpl(std::make_unique<TImpl>()) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // With PCRE2_MATCH_INVALID_UTF, subjects holding invalid UTF-8 are searched rather than
  // rejected; invalid sequences simply never match.
  FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FPattern.data()), FPattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr);
  if (!FImpl->Code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    throw ERegexError("Invalid regular expression \"" + FPattern + "\" at offset " + std::to_string(errorOffset) +
                      ": " + reinterpret_cast<const char*>(buffer));
  }
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

int TRegex::CaptureCount() const {
  uint32_t count = 0;
  pcre2_pattern_info(FImpl->Code, PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<int>(count);
}

TRegexMatch TRegex::Match(std::string_view subject, size_t startOffset) const {
  TRegexMatch result;
  // A start past the end gives a failed match with no groups.
  if (startOffset > subject.size()) return result;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
  int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), startOffset,
                       PCRE2_NOTEMPTY, data, nullptr);
  if (rc > 0) {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    int groups = CaptureCount() + 1;
    result.FSubject.assign(subject);
    result.FGroups.resize(static_cast<size_t>(groups));
    // rc counts only up to the highest group that was set, so trailing groups keep -1; for
    // "(a)|(b)" on "b", rc is 3 and group 1 is skipped as unset.
    for (int i = 0; i < groups && i < rc; ++i) {
      PCRE2_SIZE start = ovector[2 * i];
      PCRE2_SIZE end = ovector[2 * i + 1];
      if (start == PCRE2_UNSET) continue;
      result.FGroups[static_cast<size_t>(i)].Offset = static_cast<long long>(start);
      result.FGroups[static_cast<size_t>(i)].Length = static_cast<long long>(end - start);
    }
  }
  pcre2_match_data_free(data);
  return result;
}

bool TRegex::IsMatch(std::string_view subject) const { return Match(subject).Success(); }

std::vector<TRegexMatch> TRegex::MatchAll(std::string_view subject) const {
  std::vector<TRegexMatch> result;
  size_t offset = 0;
  while (offset <= subject.size()) {
    TRegexMatch m = Match(subject, offset);
    if (!m.Success()) break;
    // PCRE2_NOTEMPTY makes every match at least one byte long, so the offset always advances; for
    // "ab" in "abab", the second search starts at 2.
    offset = static_cast<size_t>(m.GroupOffset(0) + m.GroupLength(0));
    result.push_back(std::move(m));
  }
  return result;
}

std::string TRegex::ReplaceAll(std::string_view subject, std::string_view replacement) const {
  std::string result;
  size_t last = 0;
  for (const TRegexMatch& m : MatchAll(subject)) {
    size_t start = static_cast<size_t>(m.GroupOffset(0));
    result.append(subject.substr(last, start - last));
    result.append(replacement);
    last = start + static_cast<size_t>(m.GroupLength(0));
  }
  // Copies the text after the last match, or the whole subject when nothing matched.
  result.append(subject.substr(last));
  return result;
}
