// The one rule for the numbers that tabsnap reads from text: arguments, scripts and input.
#pragma once

#include <cstdint>
#include <string_view>

#include "tabsnap/text/characters.h"

namespace tabsnap {

// Every number tabsnap reads from text: spaces and tabs skipped, one optional sign, decimal
// digits up to the first other character. The value is held in 16 bits and wraps on purpose,
// so that large values behave the same wherever they are read; no digits read as 0.
inline std::int16_t read_int16(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint16_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

}  // namespace tabsnap
