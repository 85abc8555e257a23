/*
 * Splits text into parameters the way a command line is split. ParameterCount and GetParameter
 * each start ExtractParameter again from offset 0.
 */
#include "ui/forms/query/UParameterUtil.h"

namespace {
bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes 1 to 32 separate parameters. Byte 0 neither separates nor belongs to a parameter.
  return u >= 1 && u <= 32;
}
}  // namespace

std::string ExtractParameter(const std::string& text, std::size_t& position) {
  std::size_t p = position;
  const std::size_t n = text.size();
  for (;;) {
    while (p < n && IsSeparator(text[p])) ++p;
    // An empty pair "" is skipped like a blank, so it never yields an empty parameter that would
    // end counting.
    if (p + 1 < n && text[p] == '"' && text[p + 1] == '"')
      p += 2;
    else
      break;
  }
  std::string param;
  while (p<n&& static_cast<unsigned char>(text[p])> 32) {
    if (text[p] == '"') {
      ++p;
      while (p < n && text[p] != '"') param += text[p++];
      // A quote that is never closed takes the rest of the text.
      if (p < n) ++p;
    } else {
      param += text[p++];
    }
  }
  position = p;
  return param;
}

int ParameterCount(const std::string& text) {
  std::size_t position = 0;
  ExtractParameter(text, position);
  int count = 0;
  while (!ExtractParameter(text, position).empty()) ++count;
  return count;
}

std::string GetParameter(const std::string& text, int index) {
  std::size_t position = 0;
  std::string param;
  for (int i = 0; i <= index; ++i) {
    param = ExtractParameter(text, position);
    if (param.empty()) return param;
  }
  return param;
}
