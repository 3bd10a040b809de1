#include "tabsnap/text/separators.h"

#include "tabsnap/text/numbers.h"

namespace tabsnap {

bool DelimiterSet::add(char c) {
  if (characters_.size() >= kCapacity) return false;
  characters_.push_back(c);
  separators_.add(c);
  return true;
}

namespace {

// The character that a #DELIM piece beginning with an escape letter stands for, or 0.
char escape_character(char letter) {
  switch (letter) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    case '"': return '"';
    case '\'': return '\'';
    default: return 0;
  }
}

}  // namespace

void change_delimiters(DelimiterSet& delimiters, std::string_view argument) {
  if (!argument.empty() && (argument[0] == 'D' || argument[0] == 'd')) {
    delimiters.clear();
    argument.remove_prefix(1);
  }
  // The pieces between backslashes; runs of them separate one piece from the next.
  for (std::size_t at = argument.find_first_not_of('\\'); at != std::string_view::npos;
       at = argument.find_first_not_of('\\', at)) {
    std::string_view piece = argument.substr(at, argument.find('\\', at) - at);
    at += piece.size();
    char c = escape_character(piece[0]);
    if (c == 0) c = static_cast<char>(read_int16(piece) & 0xFF);
    // A piece that reads as 0 adds nothing; the set cannot hold a NUL either.
    if (c != 0) delimiters.add(c);
  }
}

}  // namespace tabsnap
