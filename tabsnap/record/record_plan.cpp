#include "tabsnap/record/record_plan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/layout.h"
#include "platform/cpu.h"
#include "platform/line_recoder.h"
#include "platform/text_encoding.h"
#include "tabsnap/record/fast_paths.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/tokenizer.h"

namespace tabsnap {

using namespace fast;

RecordPlan plan_record(const RecordRules& rules) {
  RecordPlan plan;
  const std::vector<FieldDef>& fields = rules.fields.entries;
  plan.date_order = rules.date_order;
  plan.whole_line = fields.size() == 1 && fields[0].type == 'C';
  plan.rest_of_line = rules.rest_of_line && !plan.whole_line && !fields.empty();
  plan.years = rules.years;
  for (const FieldDef& field : fields) {
    RecordPlan::Step step = RecordPlan::Step::Text;
    switch (field.type) {
      case 'N':
        step = rules.empty_numeric_not_zero ? RecordPlan::Step::NumberOrStars
               : rules.empty_is_null        ? RecordPlan::Step::NumberOrNull
                                            : RecordPlan::Step::Number;
        break;
      case 'D': step = RecordPlan::Step::Date; break;
      case 'L': step = rules.empty_is_null ? RecordPlan::Step::LogicalOrNull : RecordPlan::Step::Logical; break;
      case 'M': step = RecordPlan::Step::Memo, plan.line_by_line = true; break;
      default: break;
    }
    plan.fields.push_back({step, static_cast<std::uint16_t>(field.width), static_cast<std::uint8_t>(field.decimals)});
    plan.record_length += static_cast<std::size_t>(field.width);
  }
  if (rules.recoder) {
    plan.text_converter = &rules.recoder->converter();
    plan.whole_utf8_characters = rules.whole_utf8_characters;
    plan.pieces_between_characters = plan.text_converter->reads_utf8();
  } else if (rules.whole_utf8_characters) {
    plan.line_by_line = true;
  }
  plan.separators = rules.delimiters.separators();
  plan.one_pass = !plan.whole_line && plan.scanner.set_delimiters(rules.delimiters);
  return plan;
}

namespace {

// One value into its field by the field's step, what it loses counted: build_record's
// conversions, with their fast paths first. kRecoded for a value of a recoded line, whose text
// may have to be cut between UTF-8 characters.
template <bool kRecoded = false>
[[gnu::always_inline]] inline void convert_value(const RecordPlan& plan, const RecordPlan::Field& field,
                                                 const char* value, std::size_t size, char* out, LossCounts& losses) {
  // Tests in turn rather than a switch: the fields' steps repeat from record to record, and
  // predicted tests cost less than a jump through a table.
  using Step = RecordPlan::Step;
  std::string_view text(value, size);
  if (field.step == Step::Text) {
    if (put_text_wide(out, field.width, value, size)) ++losses.values_cut;
    if constexpr (kRecoded) {
      if (plan.whole_utf8_characters && size > field.width) {
        std::size_t fit = platform::utf8_fit(value, size, field.width);
        std::memset(out + fit, ' ', field.width - fit);
      }
    }
  } else if (field.step == Step::Number || field.step == Step::NumberOrStars || field.step == Step::NumberOrNull) {
    if (field.step != Step::Number && skip_blanks(text).empty()) {
      std::memset(out, field.step == Step::NumberOrStars ? '*' : ' ', field.width);
      return;
    }
    NumberFate fate = NumberFate::Stored;
    if (!integer_in_place(text, field.width, field.decimals, out, fate) &&
        !decimal_in_place(text, field.width, field.decimals, out, fate))
      fate = format_numeric(text, field.width, field.decimals, out);
    if (fate != NumberFate::Stored) count_number(fate, losses);
  } else if (field.step == Step::Date) {
    bool stored = false;
    if (!date_fast(value, size, plan.date_order, plan.years, out, stored))
      count_date(format_date(text, plan.date_order, plan.years, out), text, losses);
    else if (!stored)
      ++losses.dates_empty;
  } else if (field.step == Step::Logical || field.step == Step::LogicalOrNull) {
    *out = field.step == Step::LogicalOrNull && skip_blanks(text).empty() ? dbf::kLogicalNotSet
                                                                          : logical_in_place(value, size);
  } else {
    std::memset(out, ' ', field.width);  // a memo field
  }
}

// The one-pass split reads this many bytes of a line at most; a line whose line feed lies
// further on takes the general split.
constexpr unsigned kShortLine = 64;

// The fields of the line at `at`, when its line feed lies among its first kShortLine bytes and
// within `available`: the delimiters and the line feed found together, 16 bytes at a time,
// and every value's start and end taken from the masks. False leaves the line to the general
// split; otherwise `taken` is the line's length with its line feed.
template <std::size_t kDelimiters>
[[gnu::always_inline]] inline bool convert_short_line(const RecordPlan& plan, const char* at, std::size_t available,
                                                      char* out, std::size_t& taken, LossCounts& losses) {
  // The first 32 bytes at once (most lines end there), then 16 more at a time.
  const LineScanner& scanner = plan.scanner;
  LineScanner::Masks low = scanner.scan_with<kDelimiters>(at), high = scanner.scan_with<kDelimiters>(at + 16);
  std::uint64_t delimiters = low.delimiters | std::uint64_t{high.delimiters} << 16;
  std::uint64_t line_feeds = low.line_feeds | std::uint64_t{high.line_feeds} << 16;
  for (unsigned block = 2; block < kShortLine / 16 && line_feeds == 0; ++block) {
    LineScanner::Masks masks = scanner.scan_with<kDelimiters>(at + 16 * block);
    delimiters |= std::uint64_t{masks.delimiters} << (16 * block);
    line_feeds |= std::uint64_t{masks.line_feeds} << (16 * block);
  }
  if (line_feeds == 0) return false;
  auto line_end = static_cast<unsigned>(std::countr_zero(line_feeds));
  if (line_end >= available) return false;  // a line feed beyond the bytes given
  unsigned size = line_end;
  if (size > 0 && at[size - 1] == '\r') --size;           // dropped, as text input drops it
  std::uint64_t inside = (std::uint64_t{1} << size) - 1;  // size < 64
  // A bit for every byte that ends a value: the delimiters in the line, and all from its end on.
  std::uint64_t ends = (delimiters & inside) | ~inside;
  // A bit for every byte that starts a value, and one at the line's end that stays: the start
  // of every missing value, which is empty there.
  const std::uint64_t line_end_start = std::uint64_t{1} << size;
  std::uint64_t starts = (~ends & ((ends << 1) | 1)) | line_end_start;
  const RecordPlan::Field* field = plan.fields.data();
  const RecordPlan::Field* split_end = field + plan.fields.size() - (plan.rest_of_line ? 1 : 0);
  for (; field < split_end; ++field) {
    auto start = static_cast<unsigned>(std::countr_zero(starts));
    auto length = static_cast<unsigned>(std::countr_zero(ends >> start));
    starts = (starts & (starts - 1)) | line_end_start;
    convert_value(plan, *field, at + start, length, out, losses);
    out += field->width;
  }
  if (plan.rest_of_line) {  // from the next value's start to the line's end, blanks at its end dropped
    auto start = static_cast<unsigned>(std::countr_zero(starts));
    unsigned last = size;
    while (last > start && (at[last - 1] == ' ' || at[last - 1] == '\t')) --last;
    convert_value(plan, *field, at + start, last - start, out, losses);
  } else {
    losses.values_ignored += static_cast<unsigned>(std::popcount(starts)) - 1;  // the line's end aside
  }
  taken = line_end + 1;
  return true;
}

// The fields of a line already cut, split with the tokenizer.
template <bool kRecoded = false>
void convert_split_line(const RecordPlan& plan, std::string_view line, char* out, LossCounts& losses) {
  Tokenizer values(line, plan.separators);
  const RecordPlan::Field* field = plan.fields.data();
  const RecordPlan::Field* split_end = field + plan.fields.size() - (plan.rest_of_line ? 1 : 0);
  for (; field < split_end; ++field) {
    std::string_view value(line.data() + line.size(), 0);
    values.next_part(value);
    convert_value<kRecoded>(plan, *field, value.data(), value.size(), out, losses);
    out += field->width;
  }
  if (plan.rest_of_line) {
    std::string_view rest = values.rest();
    convert_value<kRecoded>(plan, *field, rest.data(), rest.size(), out, losses);
  } else {
    for (std::string_view ignored; values.next_part(ignored);) ++losses.values_ignored;
  }
}

// The loop of convert_lines, for a plan whose scanner has kDelimiters delimiters (the one-pass
// split) or for one that takes the general split (kDelimiters 0). It is the body of every
// capture into a table, worth a second build for the processors that have wider instructions.
template <std::size_t kDelimiters>
PLATFORM_ALSO_FOR_NEWER_PROCESSORS std::size_t convert_lines_with(const RecordPlan& plan, platform::LineBytes& lines,
                                                                  std::size_t max_chars, char* out,
                                                                  std::size_t max_records, LossCounts& losses) {
  const char* at = lines.data;
  const char* end = at + lines.size;
  bool in_piece = lines.within_line;  // a line split into pieces counts once
  std::size_t made = 0;
  for (; at < end && made < max_records; ++made, out += plan.record_length) {
    auto available = static_cast<std::size_t>(end - at);
    *out = dbf::kNotDeleted;
    std::size_t taken = 0;
    if (kDelimiters > 0 && convert_short_line<kDelimiters>(plan, at, available, out + 1, taken, losses)) {
      at += taken;
      in_piece = false;
      continue;
    }
    platform::LineExtent line = platform::line_extent(at, available, max_chars, lines.end);
    if (!line.whole && !in_piece) ++losses.lines_split;
    in_piece = !line.whole;
    if (plan.whole_line) {
      if (put_text_wide(out + 1, plan.fields[0].width, at, line.chars)) ++losses.values_cut;
    } else {
      convert_split_line(plan, std::string_view(at, line.chars), out + 1, losses);
    }
    at += line.taken;
  }
  lines.data = at;
  lines.size = static_cast<std::size_t>(end - at);
  lines.within_line = in_piece;
  return made;
}

std::size_t convert_plain_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                                std::size_t max_records, LossCounts& losses) {
  // The one-pass split takes lines shorter than it looks at; max_chars is far beyond that.
  std::size_t delimiters = plan.one_pass && max_chars > kShortLine ? plan.scanner.count() : 0;
  switch (delimiters) {
    case 1: return convert_lines_with<1>(plan, lines, max_chars, out, max_records, losses);
    case 2: return convert_lines_with<2>(plan, lines, max_chars, out, max_records, losses);
    case 3: return convert_lines_with<3>(plan, lines, max_chars, out, max_records, losses);
    case 4: return convert_lines_with<4>(plan, lines, max_chars, out, max_records, losses);
    case 5: return convert_lines_with<5>(plan, lines, max_chars, out, max_records, losses);
    case 6: return convert_lines_with<6>(plan, lines, max_chars, out, max_records, losses);
    case 7: return convert_lines_with<7>(plan, lines, max_chars, out, max_records, losses);
    case 8: return convert_lines_with<8>(plan, lines, max_chars, out, max_records, losses);
    default: return convert_lines_with<0>(plan, lines, max_chars, out, max_records, losses);
  }
}

// Where the last line feed of the text stands, or npos; 16 bytes at a time from the end.
std::size_t last_line_feed(const char* text, std::size_t size) {
  std::size_t end = size;
#if defined(__SSE2__)
  auto line_feeds_at = [text](std::size_t at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  };
  for (; end >= 16; end -= 16)
    if (unsigned line_feeds = line_feeds_at(end - 16))
      return end - 16 + static_cast<std::size_t>(std::bit_width(line_feeds)) - 1;
  // The first bytes left, with those seen already again.
  if (end > 0 && size >= 16) {
    unsigned line_feeds = line_feeds_at(0) & ((1u << end) - 1);
    return line_feeds ? static_cast<std::size_t>(std::bit_width(line_feeds)) - 1 : std::string_view::npos;
  }
#endif
  while (end > 0)
    if (text[--end] == '\n') return end;
  return std::string_view::npos;
}

// convert_lines for a plan with a text_converter. Every encoding here keeps ASCII as it is, so
// the lines that hold only ASCII go to the plain loop as they are, as many together as come in
// a row; a line that holds any other byte is recoded first, by a recoder of the call's own (the
// call may run on any thread), then split.
std::size_t convert_recoded_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                                  std::size_t max_records, LossCounts& losses) {
  platform::LineRecoder recoder(*plan.text_converter);
  std::size_t made = 0;
  while (lines.size > 0 && made < max_records) {
    char* record = out + made * plan.record_length;
    // The lines that end before the first byte above 0x7F (all of them when there is none),
    // looked for a few KiB at a time: a caller may take one record at a time, and no byte should
    // be looked at again for each.
    constexpr std::size_t kAsciiWindow = 4096;
    std::size_t ascii = platform::ascii_length(lines.data, std::min(lines.size, kAsciiWindow));
    std::size_t plain = ascii;
    if (ascii < lines.size) {
      std::size_t line_feed = last_line_feed(lines.data, ascii);
      plain = line_feed == std::string_view::npos ? 0 : line_feed + 1;
    }
    if (plain > 0) {
      platform::LineBytes run{lines.data, plain, lines.end, lines.within_line};
      made += convert_plain_lines(plan, run, max_chars, record, max_records - made, losses);
      lines.size -= static_cast<std::size_t>(run.data - lines.data);
      lines.data = run.data;
      lines.within_line = run.within_line;
      continue;
    }
    platform::LineExtent line =
        platform::line_extent(lines.data, lines.size, max_chars, lines.end, plan.pieces_between_characters);
    if (!line.whole && !lines.within_line) ++losses.lines_split;
    lines.within_line = !line.whole;
    std::string_view text = recoder.recode(std::string_view(lines.data, line.chars), std::min(ascii, line.chars));
    *record = dbf::kNotDeleted;
    if (plan.whole_line)
      convert_value<true>(plan, plan.fields[0], text.data(), text.size(), record + 1, losses);
    else
      convert_split_line<true>(plan, text, record + 1, losses);
    lines.data += line.taken;
    lines.size -= line.taken;
    ++made;
  }
  losses.characters_replaced += recoder.replaced();
  return made;
}

}  // namespace

void convert_values(const RecordPlan& plan, std::span<const std::string_view> values, char* out, LossCounts& losses) {
  static constexpr char kNoValue[platform::TextInput::kReadSpare] = {};  // what a missing value reads ahead
  *out++ = dbf::kNotDeleted;
  std::size_t given = values.size();
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    const RecordPlan::Field& field = plan.fields[i];
    if (i < given)
      convert_value(plan, field, values[i].data(), values[i].size(), out, losses);
    else
      convert_value(plan, field, kNoValue, 0, out, losses);
    out += field.width;
  }
  if (given > plan.fields.size()) losses.values_ignored += given - plan.fields.size();
}

std::size_t convert_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                          std::size_t max_records, LossCounts& losses) {
  if (plan.converter) return plan.converter->convert(plan, lines, out, max_records, losses);
  return plan.text_converter ? convert_recoded_lines(plan, lines, max_chars, out, max_records, losses)
                             : convert_plain_lines(plan, lines, max_chars, out, max_records, losses);
}

}  // namespace tabsnap
