#include "tabsnap/script/script_reader.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/signals.h"
#include "tabsnap/command_line.h"
#include "tabsnap/run.h"
#include "tabsnap/script/commands.h"
#include "tabsnap/table/tables.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/numbers.h"
#include "tabsnap/text/tokenizer.h"

namespace tabsnap {

namespace {

// A script line is read whole up to this many characters, its line end counted; the memory a
// script takes does not grow with the length of its lines.
constexpr std::size_t kMaxScriptLine = 32 * 1024;

// The keywords in the order in which they are tried: the first whose first letters match wins,
// so the order decides what a short form means ("#D" is DELIM, "#DA" is DATE).
struct Keyword {
  std::string_view name;
  ScriptCommand command;
};
constexpr Keyword kKeywords[] = {
    {"DELIM", ScriptCommand::Delim}, {"RUN", ScriptCommand::Run},         {"ECHO", ScriptCommand::Echo},
    {"FILE", ScriptCommand::File},   {"CLOSE", ScriptCommand::Close},     {"INPUT", ScriptCommand::Input},
    {"WAIT", ScriptCommand::Wait},   {"QUIT", ScriptCommand::Quit},       {"HELP", ScriptCommand::Help},
    {"EMPTY", ScriptCommand::Empty}, {"VERBOSE", ScriptCommand::Verbose}, {"SAFE", ScriptCommand::Safe},
    {"DETAB", ScriptCommand::Detab}, {"PIPE", ScriptCommand::Pipe},       {"OPEN", ScriptCommand::Open},
    {"LIST", ScriptCommand::List},   {"DATE", ScriptCommand::Date},       {"SKIP", ScriptCommand::Skip},
    {"INLINE", ScriptCommand::Inline},
};

// Separators of keywords, words and the tokens of field lines.
const Separators& script_separators() {
  static const Separators kSeparators(",; \t\n\r");
  return kSeparators;
}

std::string_view without_leading_controls(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && static_cast<unsigned char>(token[i]) >= 1 && static_cast<unsigned char>(token[i]) < ' ')
    ++i;
  return token.substr(i);
}

enum class ArgumentKind { UpToQuote, RestOfLine, Word };

ArgumentKind argument_kind(ScriptCommand command) {
  switch (command) {
    case ScriptCommand::Delim: return ArgumentKind::UpToQuote;
    case ScriptCommand::Run:
    case ScriptCommand::Echo:
    case ScriptCommand::Pipe: return ArgumentKind::RestOfLine;
    default: return ArgumentKind::Word;
  }
}

std::string_view take_argument(std::string_view rest, ArgumentKind kind) {
  std::size_t start = 0;
  std::size_t end = 0;
  switch (kind) {
    case ArgumentKind::UpToQuote:
      while (start < rest.size() && rest[start] == '"') ++start;
      end = rest.find('"', start);
      break;
    case ArgumentKind::RestOfLine:
      while (start < rest.size() && (rest[start] == '\n' || rest[start] == '\r')) ++start;
      end = rest.find('\r', start);
      break;
    case ArgumentKind::Word:
      while (start < rest.size() && script_separators().contains(rest[start])) ++start;
      end = start;
      while (end < rest.size() && !script_separators().contains(rest[end])) ++end;
      break;
  }
  if (end == std::string_view::npos) end = rest.size();
  return rest.substr(start, end - start);
}

void command_line(Run& run, std::string_view line) {
  std::string_view after_hash = line.substr(1);
  std::size_t start = 0;
  while (start < after_hash.size() && script_separators().contains(after_hash[start])) ++start;
  std::size_t end = start;
  while (end < after_hash.size() && !script_separators().contains(after_hash[end])) ++end;
  std::string keyword(after_hash.substr(start, end - start));
  platform::ascii_upper(keyword);
  std::string_view rest = after_hash.substr(end < after_hash.size() ? end + 1 : end);
  std::optional<ScriptCommand> command = lookup_command(keyword);
  if (!command) return;  // a keyword that names no command
  execute_command(run, *command, take_argument(rest, argument_kind(*command)));
}

void field_line(Run& run, std::string_view line) {
  Tokenizer tokens(line, script_separators());
  std::string_view token;
  if (!tokens.next_part(token)) return;
  token = without_leading_controls(token);
  if (token.empty()) return;
  if (read_int16(token) != 0) {  // a field number: skipped
    if (tokens.next_part(token))
      token = without_leading_controls(token);
    else
      token = std::string_view();
  }
  PendingField field = run.state.previous_field.value_or(PendingField{.width = run.settings.field_width});
  field.name = std::string(token);
  platform::ascii_upper(field.name);
  if (tokens.next_part(token)) {
    field.type = platform::ascii_upper(token[0]);
  } else {
    field.type = 0;
  }
  // Only C and N fields take a width, only N fields decimals; other types keep what the
  // previous field left.
  if (field.type == 'C' || field.type == 'N') {
    field.width = tokens.next_part(token) ? read_int16(token) : 0;
    if (field.type == 'N') field.decimals = tokens.next_part(token) ? read_int16(token) : 0;
  }
  add_field(run, std::move(field));
}

void open_script(Run& run) {
  ScriptState& script = run.script;
  script.name = run.settings.script_name;
  script.from_standard_input = names_standard_input(script.name);
  if (!script.from_standard_input) {
    if (script.name.find('.') == std::string::npos) script.name += ".DEF";
    // On a file system where case matters, "invoice" still finds invoice.def.
    if (run.files.kind(script.name) == platform::FileKind::Missing) {
      std::string found = run.files.find_ignoring_case(script.name);
      if (!found.empty()) script.name = found;
    }
  }
  script.stream = &open_named_stream(run, script.name, script.file, ErrorCode::CantOpenDefinition);
  script.identity = script.stream->identity();
}

}  // namespace

std::optional<ScriptCommand> lookup_command(std::string_view keyword) {
  std::size_t length = keyword.size() < 4 ? keyword.size() : 4;
  for (const Keyword& candidate : kKeywords) {
    std::string_view name = candidate.name;
    if (length <= name.size() && keyword.substr(0, length) == name.substr(0, length)) return candidate.command;
  }
  return std::nullopt;
}

void carry_out_script_line(Run& run, std::string_view line) {
  line = skip_blanks(line);
  std::int16_t& script_line = run.state.script_line;
  script_line = static_cast<std::int16_t>(script_line + 1);  // 16 bits: wraps past 32767
  if (line.empty() || line[0] == '&' || line[0] == '*') return;
  if (line[0] == '#')
    command_line(run, line);
  else
    field_line(run, line);
}

void run_script(Run& run) {
  open_script(run);
  platform::TextInput& stream = *run.script.stream;
  platform::Line line;
  std::string long_line;
  while (stream.read_line(line, kMaxScriptLine)) {
    // An interrupt during a command that read no input (#RUN) stops the script too.
    if (platform::interrupted()) throw Interrupted{};
    std::string_view text(line.data, line.size);
    if (!line.has_newline && line.size == kMaxScriptLine) {
      // A longer line keeps its start; the rest is passed over before the line is carried out,
      // so that a command reading the script itself starts on the next line.
      long_line.assign(text);
      while (!line.has_newline && stream.read_line(line, kMaxScriptLine)) {
      }
      text = long_line;
    }
    carry_out_script_line(run, text);
  }
  check_input_end(run, stream);
  stream.close();
  if (run.state.pipe_used) run.files.remove(kPipeFile);  // gone already, or never made: nothing to do
}

}  // namespace tabsnap
