#include "tabsnap/csv/header_names.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "dbf/layout.h"
#include "platform/platform.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/latin_letters.h"

namespace tabsnap {

namespace {

std::string clean_name(std::string_view header_value, std::size_t column) {
  // One character of the name for every character of the text: Latin letters with marks as
  // their base letters, any other that is no ASCII one '_'.
  std::string letters = ascii_letters(trim_blanks(header_value), '_');
  std::string_view text = letters;
  std::string name;
  if (text.empty()) return name.append("FIELD").append(std::to_string(column));
  if (!is_letter(text.front())) name.push_back('F');
  for (char c : text) {
    if (name.size() == dbf::kMaxNameLength) break;
    if (dbf::is_name_character(c))
      name.push_back(platform::ascii_upper(c));
    else
      name.push_back('_');
  }
  if (is_work_area_name(name)) name.push_back('_');
  return name;
}

}  // namespace

std::vector<std::string> names_from_header(std::span<const std::string_view> header) {
  std::vector<std::string> names;
  names.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) names.push_back(clean_name(header[i], i + 1));
  // A suffix must not make the name of a column further on either.
  std::unordered_set<std::string> given(names.begin(), names.end());
  std::unordered_set<std::string> taken;
  for (std::string& name : names) {
    if (taken.insert(name).second) continue;
    for (std::size_t n = 2;; ++n) {
      std::string suffix = std::to_string(n);
      // The stem comes from the cleaned name at each try, not from the last candidate: CUSTOMER_N
      // with suffix 2 keeps 10 - 1 - 1 = 8 characters, giving CUSTOMER_2.
      std::string candidate = name.substr(0, dbf::kMaxNameLength - 1 - suffix.size());
      candidate.append(1, '_').append(suffix);
      if (!given.count(candidate) && taken.insert(candidate).second) {
        name = candidate;
        break;
      }
    }
  }
  return names;
}

std::vector<std::string> names_from_header(std::span<const std::string_view> header, const platform::Encoding* table) {
  platform::TextConverter back;
  if (!table || table->is_utf8() || !back.open(*table, *platform::find_encoding("utf-8", platform::EncodingUse::Table)))
    return names_from_header(header);
  std::vector<std::string> texts;
  texts.reserve(header.size());
  std::uint64_t replaced = 0;  // only the names' text: nothing that the table loses
  for (std::string_view value : header) {
    std::string& text = texts.emplace_back(back.max_output(value.size()), '\0');
    text.resize(back.convert(value.data(), value.size(), text.data(), replaced));
  }
  return names_from_header(std::vector<std::string_view>(texts.begin(), texts.end()));
}

}  // namespace tabsnap
