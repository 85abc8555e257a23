#pragma once
// String operations on UTF-8 texts, in the manner of the classic run-time
// library. Letter-case operations touch ASCII letters only unless the name says
// "Ansi" (then Latin-1, Latin Extended-A, Greek and Cyrillic letters are folded too).
// Positions are 1-based where the name comes from that library (Pos, Copy,
// Delete, Insert, PosEx) and count bytes; 0 means "not found".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// <0, 0, >0 like strcmp. CompareText ignores ASCII letter case.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// Trim removes characters <= ' ' (blanks and control characters) at the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Replacement. Without rfReplaceAll only the first occurrence is replaced.
enum TReplaceFlag : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern, unsigned flags);
std::string ReplaceAll(std::string_view s, std::string_view oldPattern, std::string_view newPattern);
std::string ReplaceFirst(std::string_view s, std::string_view oldPattern, std::string_view newPattern);
std::string ReplaceText(std::string_view s, std::string_view oldPattern, std::string_view newPattern);  // all, any case

// 1-based position of sub in s at or after offset; 0 when absent or sub is empty.
std::size_t Pos(std::string_view sub, std::string_view s, std::size_t offset = 1);
std::size_t PosEx(std::string_view sub, std::string_view s, std::size_t offset = 1);
// Same, ignoring ASCII letter case.
std::size_t PosText(std::string_view sub, std::string_view s, std::size_t offset = 1);
// 1-based substring; out-of-range parts are clipped.
std::string Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count);
void Delete(std::string& s, std::ptrdiff_t index, std::ptrdiff_t count);
void Insert(std::string_view sub, std::string& s, std::ptrdiff_t index);
// Position (1-based) of the last character of s that is one of delimiters; 0 when none.
std::size_t LastDelimiter(std::string_view delimiters, std::string_view s);

bool StartsStr(std::string_view prefix, std::string_view s);
bool EndsStr(std::string_view suffix, std::string_view s);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsStr(std::string_view s, std::string_view sub);
bool ContainsText(std::string_view s, std::string_view sub);

std::string LeftStr(std::string_view s, std::size_t count);
std::string RightStr(std::string_view s, std::size_t count);
std::string MidStr(std::string_view s, std::size_t start1, std::size_t count);
std::string StringOfChar(char c, std::size_t count);
std::string DupeString(std::string_view s, std::size_t count);

// Index of the first entry equal to s (IndexText ignores ASCII case); -1 when absent.
int IndexStr(std::string_view s, const std::vector<std::string>& values);
int IndexText(std::string_view s, const std::vector<std::string>& values);

// Splits at every occurrence of the separator text (empty items kept; an empty
// text gives one empty item). A separator "" gives the whole text.
std::vector<std::string> Split(std::string_view s, std::string_view separator);
// Splits at any one of the delimiter characters.
std::vector<std::string> SplitString(std::string_view s, std::string_view delimiters);
std::string Join(const std::vector<std::string>& items, std::string_view separator);

// s between quote characters with every quote inside doubled ('it''s').
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
// The standard dequoting: a text that starts with the quote loses its
// enclosing quotes and has doubled quotes inside reduced to one; a text that
// does not start with the quote is returned unchanged. Reading stops at the
// closing quote (what follows it is dropped).
std::string AnsiDequotedStr(std::string_view s, char quote);
// Extracts a quoted text at s[pos] (which must be the quote), advancing pos
// past the closing quote (or to the end when it is missing).
std::string AnsiExtractQuotedStr(std::string_view s, std::size_t& pos, char quote);

bool IsAsciiLetter(char c);
bool IsAsciiDigit(char c);
char UpCase(char c);
char LoCase(char c);
