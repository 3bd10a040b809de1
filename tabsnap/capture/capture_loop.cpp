#include "tabsnap/capture/capture_loop.h"

#include <cstring>
#include <string>

#include "tabsnap/capture/record.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/table_file.h"

namespace tabsnap {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Every tab becomes detab_width spaces wherever it stands (no tab stops); the result is cut
// when it is full, also in the middle of a tab's spaces.
std::string_view expand_tabs(std::string_view line, int width, std::string& expanded) {
  if (std::memchr(line.data(), '\t', line.size()) == nullptr) return line;
  expanded.clear();
  for (char c : line) {
    if (c == '\t') {
      for (int i = 0; i < width && expanded.size() < kMaxExpandedLine; ++i) expanded.push_back(' ');
    } else if (expanded.size() < kMaxExpandedLine) {
      expanded.push_back(c);
    }
    if (expanded.size() >= kMaxExpandedLine) break;
  }
  return expanded;
}

}  // namespace

bool is_end_line(std::string_view line) {
  if (line.size() < 4 || line[0] != '#' || upper(line[1]) != 'E' || upper(line[2]) != 'N' || upper(line[3]) != 'D')
    return false;
  if (line.size() == 4) return true;
  char fifth = line[4];
  return fifth == '\t' || fifth == '\r' || fifth == '\n' || fifth == ' ';
}

void capture_loop(Run& run, platform::TextInput& input) {
  RunSettings& settings = run.settings;
  platform::Line line;
  bool filtered = settings.trim_blank_lines || settings.detab || settings.verbose || settings.skip_lines ||
                  settings.safe_mode || settings.ignore_lines;
  if (!filtered) {
    while (input.read_line(line, kMaxLine)) build_record(run, line.data, line.size);
    settings.capture_done = true;
    require(run, !input.failed(), ErrorCode::CantReadFile);
    return;
  }

  long long line_number = 0;
  std::string expanded;
  while (input.read_line(line, kMaxLine)) {
    ++line_number;
    if (settings.skip_lines && line_number <= settings.skip_count) continue;
    std::string_view text(line.data, line.size);
    if (is_end_line(text)) {
      settings.inline_line_count = static_cast<std::int16_t>(line_number - 1 - settings.skip_count);
      // The whole "#END" line ends the block, also when it is longer than one piece, so that
      // a script read on after it starts at the next line.
      while (!line.has_newline && input.read_line(line, kMaxLine)) {
      }
      break;
    }
    if (settings.trim_blank_lines && line.has_newline && text.empty()) continue;
    if (settings.ignore_lines && text.find(settings.ignore_string) != std::string_view::npos) continue;
    if (settings.verbose) {
      run.console.write(text);
      run.console.put('\n');
    }
    if (settings.detab) text = expand_tabs(text, settings.detab_width, expanded);
    build_record(run, text.data(), text.size());
    if (settings.safe_mode && run.table.header.record_count % 8 == 0) safe_flush(run);
  }
  settings.capture_done = true;
  // A read that failed is no end of the input: the lines after it are missing from the table.
  require(run, !input.failed(), ErrorCode::CantReadFile);
}

platform::TextInput& open_input_file(Run& run, platform::TextInput& file, const platform::FileIdentity& table) {
  platform::TextInput& input = open_named_stream(run, run.settings.input_name, file, ErrorCode::CantOpenInput);
  require(run, !platform::same_file(input.identity(), table), ErrorCode::CantOpenInput);
  return input;
}

void capture_from_file(Run& run) {
  require(run, run.table.table_open, ErrorCode::InputWithoutTable);
  platform::TextInput file;
  capture_from_file(run, open_input_file(run, file, run.table.stream.identity()));
}

void capture_from_file(Run& run, platform::TextInput& input) {
  capture_loop(run, input);
  input.close();
}

}  // namespace tabsnap
