// The classes of characters that tabsnap reads text by, named once: digits, letters and the
// blanks. Every module that looks at a character asks here; the characters of a field's name are
// the table format's (dbf::is_name_character, dbf/layout.h).
#pragma once

#include <string_view>

namespace tabsnap {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A space or a tab: what numbers, values and names are trimmed of.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
// A space or a control character 1 to 31: what a line's text starts after.
constexpr bool is_space_or_control(char c) {
  return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= ' ';
}
// A name of one letter from A to J, which dBase reads as a work area's and no field may have.
constexpr bool is_work_area_name(std::string_view name) { return name.size() == 1 && name[0] >= 'A' && name[0] <= 'J'; }

// The text from its first character that is neither a space nor a control character 1 to 31.
constexpr std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space_or_control(text[i])) ++i;
  return text.substr(i);
}

// The text without the spaces and tabs at its start and its end.
constexpr std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace tabsnap
