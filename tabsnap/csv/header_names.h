// Field names from the column names of a header line: each made a valid field name of its own,
// distinct from the others, so that the table accepts every one of them without a warning.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"

namespace tabsnap {

// One name per header value, in order. Blanks around a value are dropped; letters become upper
// case, Latin letters with marks their base letters (PRÉNOM is PRENOM, Straße STRASSE), and any
// other character but a digit or '_' becomes one '_' (a UTF-8 character too); a name that does not start with a
// letter gets an 'F' before it, an empty one is FIELD and its column number; names are cut to
// ten characters; a single letter A to J, which dBase reads as a work area, gets a '_' after it;
// a name that a column before it already has gets the first free suffix _2, _3, ..., its stem cut
// so that the whole stays within ten characters.
std::vector<std::string> names_from_header(std::span<const std::string_view> header);
// The same for a header already recoded into the table's encoding `table` (none: as read): in a
// code page its bytes are read back as the characters they stand for, so that PRÉNOM is PRENOM
// there too.
std::vector<std::string> names_from_header(std::span<const std::string_view> header, const platform::Encoding* table);

}  // namespace tabsnap
