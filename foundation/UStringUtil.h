#pragma once
// String routines shared by the whole program. Where a rule looks unusual,
// callers rely on exactly that rule. "Characters" are code points of the UTF-8
// text; no routine splits a character.
//
// The file and folder routines are in UFileUtil, the version and system texts
// in UVersionUtil, the registry strings in URegUtil; this header includes the
// first two for callers that use them together.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UFileUtil.h"
#include "foundation/UVersionUtil.h"
#include "platform/rtl/Classes.h"

// Clears the list; trims the whole text (blanks and control characters at both
// ends); then adds the part before each occurrence of the separator and finally
// what is left, also when it is empty. Items are not trimmed.
// " a|b| " split at "|" gives "a", "b", "".
void SplitToList(const std::string& text, const std::string& separator, TStrings& list);

// The standard dequoting, then a lone quote at the start or at the end is
// removed, and a result of two quotes becomes empty.
std::string DequoteText(const std::string& text, char quote);

// Non-overlapping occurrences, left to right; 0 for an empty substring.
int CountOccurrences(const std::string& substring, const std::string& text);
// A value as a log line shows it: whole up to 256 characters; a longer one is
// cut there and followed by "... (" + its full length + " characters)".
std::string LogValueText(const std::string& value);
// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::string_view bytes);
// The same digits into out, replacing its text and reusing its storage.
void AssignBytesAsHex(std::string& out, std::string_view bytes);
std::string BytesToHex(const std::vector<unsigned char>& bytes);
// The text after / before the first occurrence of the marker; empty when the
// marker does not occur.
std::string TextAfter(const std::string& text, const std::string& marker);
std::string TextBefore(const std::string& text, const std::string& marker);
// TextBefore(TextAfter(text, startMarker), endMarker).
std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker);
// The character repeated (width - length) times in front of the text.
std::string PadLeft(const std::string& text, int width, char c);
// Every CR and every LF becomes one blank.
std::string LineBreaksToSpaces(const std::string& text);
// The last n characters; the text without its last n characters.
std::string RightChars(const std::string& text, int n);
std::string DropRightChars(const std::string& text, int n);
// Removes the last character when it is c.
std::string TrimTrailingChar(const std::string& text, char c);
// The text and then the sentence, each its own sentence: one blank between
// them, after a "." where the text does not end with ".", "!", "?" or ":"
// (a server's message often ends without one). Blanks and line ends at the
// text's end go; an empty text gives the sentence, an empty sentence the text.
// "Lock wait timeout exceeded; try restarting transaction" and "The server
// rolled back ..." give "Lock wait timeout exceeded; try restarting
// transaction. The server rolled back ...".
std::string JoinSentences(const std::string& text, const std::string& sentence);
// Column names told apart, as a record must name its fields, so that a
// reader that looks a column up by its own name finds that column. A name
// the format takes as it is (`own`, by default every name but the empty one)
// stays the column's own wherever no column before it holds it; every other
// name is made up from the one given (an empty one is "_"), with "_2", "_3"
// ... added where that is in use, and avoids every name in use, those of the
// columns after it included ("x", "x", "x_2", "" gives "x", "x_3", "x_2",
// "_"). Letter case counts. With `readAs`, names are told apart as that reads
// them (as a file's encoding holds them, say); it must keep ASCII digits and
// "_" as they are, and a name it changes is made up.
std::vector<std::string> UniqueNames(const std::vector<std::string>& names,
                                     const std::function<std::string(const std::string&)>& readAs = {},
                                     const std::vector<bool>& own = {});

// Replacement with the flags below (replace-all 1, ignore-case 2); only the
// first match without replace-all.
constexpr unsigned frReplaceAll = 1;
constexpr unsigned frIgnoreCase = 2;
std::string FastStringReplace(const std::string& text, const std::string& oldPattern, const std::string& newPattern,
                              unsigned flags);
// True when every character is 0-9 or A-F (upper case) and at least one is a letter.
bool IsHexLetterString(const std::string& text);
