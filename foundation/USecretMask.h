#pragma once
// Secrets kept out of logs and reports.
#include <string>

// The text with every secret replaced by "******": the values of keys whose
// name holds "password" or "pwd" (any case), and the password of an address
// "scheme://user:password@host". Whatever is logged of a session goes
// through it.
std::string MaskSecrets(const std::string& text);
