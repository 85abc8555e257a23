#pragma once
// Stream contents for the compound-file tests: bytes that differ per stream and
// per position, so a misplaced sector shows.
#include <cstdint>
#include <string>

inline std::string CfbPattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 23);
  }
  return s;
}

// Sizes around the mini-stream and sector edges.
inline const std::size_t kCfbSizes[] = {0, 1, 63, 64, 4095, 4096, 4097, 70000};
