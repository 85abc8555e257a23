#pragma once
// Number-format cases: a code, a value and the text the mask renderer gives
// (the program's fixed settings: "." and ",", English names). Where LibreOffice
// shows the same text for the same format, the case says so and the interop
// test checks it.
#include <string>
#include <vector>

namespace maskcases {

struct TCase {
  const char* Code;
  double Value;
  const char* Want;
  bool LibreOffice;  // LibreOffice shows the same
};

inline const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      // numbers, thousands, scaling
      {"0.00", 3.14159, "3.14", true},
      {"0", 2.5, "3", true},
      {"#,##0", 7654321, "7,654,321", true},
      {"#,##0.00", -1234.5, "-1,234.50", true},
      {"#,##0,", 7654321, "7,654", true},
      {"0.0,,", 7654321, "7.7", true},
      {"000", 7, "007", true},
      {"#", 0, "0", false},
      {"0.000", 0.0005, "0.001", true},
      // percent
      {"0%", 0.5, "50%", true},
      {"0.00%", 0.12345, "12.35%", true},
      // sections and literals
      {"0.00;(0.00);\"zero\"", -2, "(2.00)", true},
      {"0.00;(0.00);\"zero\"", 0, "zero", true},
      {"0.00;(0.00);\"zero\"", 2, "2.00", true},
      {"\"Total: \"0", 42, "Total: 42", true},
      {"0\" kg\"", 12, "12 kg", true},
      {"\\$#,##0", 1234, "$1,234", true},
      // the first bracket of the whole code is dropped, a later one is read
      {"[$EUR] #,##0.00", 1234.5, " 1,234.50", false},
      {"[Blue]0.00;[$EUR] -0.00", -1.5, "$EUR -1.50", false},
      {"[Blue]0.00;[$EUR-407] -0.00", -1.5, "EUR -1.50", true},
      {"0_);(0)", 5, "5 ", true},
      {"General", 1.5, "1.5", true},
      {"General", 123456789012, "123456789012", false},
      // colours (the leading bracket of the whole code is dropped; a later one colours)
      {"0;[Red]-0", -3, "-3", true},
      // exponents
      {"0.00E+00", 12345, "1.23E+04", true},
      {"0.0E+0", 0.00012, "1E-04", false},
      // dates and times
      {"yyyy-mm-dd", 45292, "2024-01-01", true},
      {"dd/mm/yyyy", 45292.5, "01/01/2024", true},
      {"d-mmm-yy", 45323, "1-Feb-24", true},
      {"dddd mmmm d yyyy", 45292, "Monday January 1 2024", true},
      {"dddd, mmmm d", 45292, "Monday January 1", false},
      {"ddd mmm", 45293, "Tue Jan", true},
      {"mmmmm", 45323, "F", true},
      {"h:mm AM/PM", 0.75, "6:00 PM", true},
      {"h:mm AM/PM", 0.5, "12:00 PM", true},
      {"hh:mm", 1.5, "12:00", true},
      {"hh:mm:ss", 0.25 + 1.0 / 86400 * 7, "06:00:07", true},
      {"h:mm a/p", 0.1, "2:24 a", false},
      {"mm:ss.00", 0.0001, "00:08.64", true},
      {"yyyy-mm-dd hh:mm", 45292.75, "2024-01-01 18:00", true},
      {"[h]:mm", 1.75, ":12", false},
      {"0;[h]:mm", 1.75, "2", false},
      {"mm:ss", 0.0025, "03:36", true},
  };
  return cases;
}

}  // namespace maskcases
