// tabsnap's long options: the settings they give and the one table of them, in option_table.cpp.
// A new option is a row of that table and, if it needs one, a field here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "options/long_options.h"
#include "options/program_start.h"
#include "platform/text_encoding.h"
#include "tabsnap/text/calendar.h"

namespace tabsnap {

// What the long options of the command line ask for: the part of Settings (settings.h) they set;
// the short options and the script commands set RunSettings.
// (--help, --version, --summary, --strict, --quiet and the encodings are those of both programs.)
struct OptionSettings : options::SharedSettings {
  bool rest_of_line = false;            // --rest
  std::optional<DateOrder> date_order;  // --date-order, and a script's #DATE: dates are read so alone
  int threads = 0;                      // --threads: converting threads; 0, the cores (at most 8)

  // Delimited data, for every capture of the run.
  bool csv = false;  // records are read with quotes, every separator separating
  char csv_separator = ',';
  bool header_line = false;  // the first line of each capture names the fields, or is skipped
  enum class Inference : unsigned char { Default, On, Off } inference = Inference::Default;
  bool dry_run = false;  // the structure is printed, and nothing is written
  bool json = false;     // --json: records are JSON objects, for every capture of the run
  bool append = false;   // --append: records go after those of an existing table
  bool memo = false;     // --memo: a memo field's value goes into the memo file
};

// The structure comes from the data: asked for, or by default with a header line or JSON. It is
// made only for a table that has no fields yet.
inline bool infers_structure(const OptionSettings& settings) {
  return settings.inference == OptionSettings::Inference::On ||
         (settings.inference == OptionSettings::Inference::Default && (settings.header_line || settings.json));
}

// A capture reads delimited records: with quotes, under a header, or to infer the structure.
inline bool reads_delimited(const OptionSettings& settings) {
  return !settings.json && (settings.csv || settings.header_line || infers_structure(settings));
}

// The rows of tabsnap's long options, in the order that --help lists them.
std::span<const options::OptionRow<OptionSettings>> long_option_rows();

// What stands in the way of the long options given together, or "".
std::string check_long_options(const OptionSettings& settings);

}  // namespace tabsnap
