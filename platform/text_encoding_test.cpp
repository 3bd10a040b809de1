// The code page names and the recoding. The expected texts come from Python's codecs, a reader
// of its own, and must come out byte for byte alike natively and, cross-built, under Windows.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using platform::EncodingUse;

// Checks the name lookup, the recoding and the two UTF-8 cutting helpers against tables of literal
// cases. The recoding tests go through one helper, which looks up both encodings, opens a fresh
// converter and returns the text together with the count of replaced characters. Its failures come
// back as texts in angle brackets, so they show up as a mismatch in the caller's comparison. The
// tests share no state and can run in any order, but the code page tests need a system that
// supplies the pages.
struct Converted {
  std::string text;
  std::uint64_t replaced = 0;
};

// Converts one line into a buffer of exactly max_output bytes, followed by a guard that must
// stay untouched.
Converted convert(const char* from, const char* to, std::string_view line) {
  const platform::Encoding* input = platform::find_encoding(from, EncodingUse::Input);
  const platform::Encoding* table = platform::find_encoding(to, EncodingUse::Table);
  // The input is looked up for Input and the target for Table, so latin1 can stand only on the
  // left of a case.
  if (!input || !table) return {"<unknown encoding>"};
  platform::TextConverter converter;
  if (!converter.open(*input, *table)) return {"<the system cannot convert>"};
  const std::string guard = "GUARD";
  // Three bytes for each input byte when a code page becomes UTF-8, otherwise the input's size.
  // Two euro signs in cp1252, 0x80 0x80, fill their 6 bytes exactly.
  std::size_t room = converter.max_output(line.size());
  std::string out(room, '\0');
  out += guard;
  std::uint64_t replaced = 0;
  std::size_t written = converter.convert(line.data(), line.size(), out.data(), replaced);
  // Both checks are needed: the count could be right while bytes past the room were written, or
  // the guard whole while the count is too high.
  if (written > room || out.substr(room) != guard) return {"<wrote past max_output>"};
  // Drops the guard and the unused room, so that the comparison sees only the bytes written.
  out.resize(written);
  return {out, replaced};
}

std::string upper_half_bytes() {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

}  // namespace

// Names match whole, apart from letter case: cp12520 does not pass for cp1252, and "1252 " fails
// because the alias list is split at its blanks. The same name can be known for one use and not
// for the other, as latin1 is.
TEST(FindEncoding, KnowsTheCodePagesByTheirUsualNamesInAnyCase) {
  struct Case {
    const char* name;
    EncodingUse use;
    const char* found;  // null: unknown for that use
    unsigned header_mark;
    const char* cpg_text;
  };
  const Case cases[] = {
      {"cp1252", EncodingUse::Table, "cp1252", 0x03, "1252"},
      {"1252", EncodingUse::Table, "cp1252", 0x03, "1252"},
      {"Windows-1252", EncodingUse::Table, "cp1252", 0x03, "1252"},
      {"CP-1252", EncodingUse::Table, "cp1252", 0x03, "1252"},
      {"CP437", EncodingUse::Table, "cp437", 0x01, "437"},
      {"ibm850", EncodingUse::Table, "cp850", 0x02, "850"},
      {"852", EncodingUse::Table, "cp852", 0x64, "852"},
      {"IBM866", EncodingUse::Table, "cp866", 0x65, "866"},
      {"windows-1250", EncodingUse::Table, "cp1250", 0xC8, "1250"},
      {"win1251", EncodingUse::Table, "cp1251", 0xC9, "1251"},
      {"cp1253", EncodingUse::Table, "cp1253", 0xCB, "1253"},
      {"1254", EncodingUse::Table, "cp1254", 0xCA, "1254"},
      {"UTF-8", EncodingUse::Table, "utf-8", 0x00, "UTF-8"},
      {"utf8", EncodingUse::Input, "utf-8", 0x00, "UTF-8"},
      {"latin1", EncodingUse::Input, "latin1", 0x00, ""},
      {"ISO-8859-1", EncodingUse::Input, "latin1", 0x00, ""},
      {"latin1", EncodingUse::Table, nullptr, 0, nullptr},
      {"cp1255", EncodingUse::Table, nullptr, 0, nullptr},
      {"cp12520", EncodingUse::Table, nullptr, 0, nullptr},
      {"1252 ", EncodingUse::Table, nullptr, 0, nullptr},
      {"", EncodingUse::Input, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Encoding* found = platform::find_encoding(c.name, c.use);
    if (!c.found) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    // An assertion, not an expectation, since the next lines read through the pointer; a failure
    // here ends the test and skips the cases after it.
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, c.found);
    EXPECT_EQ(found->header_mark, c.header_mark);
    EXPECT_STREQ(found->cpg_text, c.cpg_text);
  }
}

// The order is that of the encoding table, so a new or moved entry there changes these texts.
// latin1 appears only for Input, its entry being barred from tables.
TEST(FindEncoding, ListsTheNamesAllowedForEachUse) {
  EXPECT_EQ(platform::encoding_names(EncodingUse::Table),
            "cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp1253, cp1254, utf-8");
  EXPECT_EQ(platform::encoding_names(EncodingUse::Input),
            "cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp1253, cp1254, utf-8, latin1");
}

// Each code page's bytes 0x80 to 0xFF as UTF-8, '?' where the page defines no character.
TEST(TextConverter, EveryCodePageReadsAndWritesItsUpperHalf) {
  struct Case {
    const char* code_page;
    const char* upper_half;
    // How many '?' the reading must count, e.g. 5 for cp1252: bytes 0x81, 0x8D, 0x8F, 0x90 and
    // 0x9D.
    std::uint64_t holes;
  };
  const Case cases[] = {
      {"cp437", "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0", 0},
      {"cp850", "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
                "ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0", 0},
      {"cp852", "ÇüéâäůćçłëŐőîŹÄĆÉĹĺôöĽľŚśÖÜŤťŁ×čáíóúĄąŽžĘę¬źČş«»░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐└┴┬├─┼Ăă╚╔╩╦╠═╬¤đĐĎËďŇÍÎě┘┌█▄ŢŮ▀"
                "ÓßÔŃńňŠšŔÚŕŰýÝţ´\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0", 0},
      {"cp866", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0", 0},
      {"cp1250", "€?‚?„…†‡?‰Š‹ŚŤŽŹ?‘’“”•–—?™š›śťžź\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľżŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎ"
                 "ĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢßŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙", 5},
      {"cp1251", "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—?™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕїАБВГДЕЖЗИЙКЛМНОП"
                 "РСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя", 1},
      {"cp1252", "€?‚ƒ„…†‡ˆ‰Š‹Œ?Ž??‘’“”•–—˜™š›œ?žŸ\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
                 "ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ", 5},
      {"cp1253", "€?‚ƒ„…†‡?‰?‹?????‘’“”•–—?™?›????\u00A0΅Ά£¤¥¦§¨©?«¬\u00AD®―°±²³΄µ¶·ΈΉΊ»Ό½ΎΏΐΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟ"
                 "ΠΡ?ΣΤΥΦΧΨΩΪΫάέήίΰαβγδεζηθικλμνξοπρςστυφχψωϊϋόύώ?", 17},
      {"cp1254", "€?‚ƒ„…†‡ˆ‰Š‹Œ????‘’“”•–—˜™š›œ??Ÿ\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
                 "ĞÑÒÓÔÕÖ×ØÙÚÛÜİŞßàáâãäåæçèéêëìíîïğñòóôõö÷øùúûüışÿ", 7},
  };
  const std::string bytes = upper_half_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    Converted read = convert(c.code_page, "utf-8", bytes);
    EXPECT_EQ(read.text, c.upper_half);
    EXPECT_EQ(read.replaced, c.holes);
    // Written back, every character comes home to its byte, and a hole's '?' stays '?'.
    std::string expected = bytes;
    // Finds the holes by converting each byte alone. No byte here is below 0x80, so a "?" can only
    // come from a hole, never from a real question mark.
    for (char& byte : expected)
      if (convert(c.code_page, "utf-8", std::string(1, byte)).text == "?") byte = '?';
    Converted written = convert("utf-8", c.code_page, c.upper_half);
    EXPECT_EQ(written.text, expected);
    // None are counted, since the holes arrive as plain ASCII question marks, which are copied and
    // not replaced.
    EXPECT_EQ(written.replaced, 0u);
  }
}

TEST(TextConverter, RecodesLinesAndReplacesWhatCannotBeWritten) {
  struct Case {
    const char* from;
    const char* to;
    // A view with its own length, not a C string, so that a line can hold a NUL; such a row needs
    // the sv suffix, or the text would end at the NUL.
    std::string_view line;
    std::string_view expected;
    std::uint64_t replaced;
  };
  using namespace std::string_view_literals;
  // In "\xFF\x80\xE9t\xE9" the first two bytes can start nothing, the first 0xE9 is cut off by the
  // t and the last by the end of the line: four '?' around one t. In "\xE0\x80\xAF" the second
  // byte is below the 0xA0 that must follow 0xE0, so each byte counts alone.
  const Case cases[] = {
      {"utf-8", "cp1252", "café ü ß €", "caf\xE9 \xFC \xDF \x80", 0},
      {"utf-8", "cp850", "café ü ß €", "caf\x82 \x81 \xE1 ?", 1},
      {"utf-8", "cp437", "café ü ß €", "caf\x82 \x81 \xE1 ?", 1},
      {"utf-8", "cp1251", "Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", 0},
      {"utf-8", "cp866", "Привет, мир", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0", 0},
      {"utf-8", "cp1253", "Καλημέρα κόσμε", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 \xEA\xFC\xF3\xEC\xE5", 0},
      {"utf-8", "cp1250", "Żółć", "\xAF\xF3\xB3\xE6", 0},
      {"utf-8", "cp852", "Żółć", "\xBD\xA2\x88\x86", 0},
      {"utf-8", "cp1254", "İstanbul ğ", "\xDDstanbul \xF0", 0},
      // One '?' for a whole character the code page lacks, of two, three or four bytes.
      {"utf-8", "cp1252", "Ж日😀.", "???.", 3},
      {"utf-8", "cp1251", "e\u0301", "e?", 1},
      // ASCII, NUL and control characters included, passes as it is, also after a long ASCII run.
      {"utf-8", "cp1252", "tab\there\0nul\x7F"sv, "tab\there\0nul\x7F"sv, 0},
      {"utf-8", "cp866", "0123456789abcdef ж 0123456789abcdef", "0123456789abcdef \xA6 0123456789abcdef", 0},
      // Invalid UTF-8: one '?' per maximal subpart.
      {"utf-8", "cp1252", "a\xC3", "a?", 1},
      {"utf-8", "cp1252", "\xE2\x82x", "?x", 1},
      {"utf-8", "cp1252", "\xF0\x9F\x98!", "?!", 1},
      {"utf-8", "cp1252", "\xC0\xAF", "??", 2},
      {"utf-8", "cp1252", "\xE0\x80\xAF", "???", 3},
      {"utf-8", "cp1252", "\xED\xA0\x80", "???", 3},
      {"utf-8", "cp1252", "\xF4\x90\x80\x80", "????", 4},
      {"utf-8", "cp1252", "\xFF\x80\xE9t\xE9", "???t?", 4},
      // UTF-8 kept as UTF-8 is checked the same way.
      {"utf-8", "utf-8", "café €😀", "café €😀", 0},
      {"utf-8", "utf-8", "caf\xE9 \xE2\x82x", "caf? ?x", 2},
      // Other inputs.
      {"cp1252", "utf-8", "caf\xE9 \x80\x80", "café €€", 0},
      {"cp1252", "utf-8", "\x81", "?", 1},
      {"cp850", "cp1252", "caf\x82 \xD5", "caf\xE9 ?", 1},
      {"latin1", "cp1252", "\xE9\xA4\x80", "\xE9\xA4?", 1},
      {"latin1", "utf-8", "\xE9\xFF", "éÿ", 0},
      {"cp866", "cp1251", "\x8F\xE0\xA8\xA2\xA5\xE2", "\xCF\xF0\xE8\xE2\xE5\xF2", 0},
      {"cp1253", "cp1253", "\xCA\xE1\xAA", "\xCA\xE1?", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + std::string(c.line));
    Converted done = convert(c.from, c.to, c.line);
    EXPECT_EQ(done.text, c.expected);
    EXPECT_EQ(done.replaced, c.replaced);
  }
}

// A cut moves back to the lead byte of the character it would split. For "é€😀" in 8, byte 8 is the
// emoji's last, and three steps back reach its lead at 5. A width of at least the size returns the
// size.
TEST(Utf8Fit, CutsAtTheWidthButNeverInsideACharacter) {
  struct Case {
    const char* text;
    std::size_t width;
    std::size_t fit;
  };
  const Case cases[] = {
      {"abc", 5, 3}, {"abcdef", 3, 3}, {"abc", 0, 0},
      {"aé", 2, 1},  {"aé", 3, 3},     {"aéb", 3, 3},
      {"a€", 2, 1},  {"a€", 3, 1},     {"a€", 4, 4},
      {"😀x", 3, 0}, {"😀x", 4, 4},    {"é€😀", 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
    // The size is in bytes, not characters: "aé" is 3.
    EXPECT_EQ(platform::utf8_fit(c.text, std::char_traits<char>::length(c.text), c.width), c.fit);
  }
}

// The scan goes back from the end to the nearest byte that is no continuation, and compares the
// length that byte promises with the bytes present. "\xe2\x82" promises 3 and has 2, so 2 are
// unfinished; "\xc3\xa9\xa9" promises 2 and has 3, so none are.
TEST(Utf8Unfinished, CountsTheFirstBytesOfACharacterThatTheTextCuts) {
  struct Case {
    const char* text;
    std::size_t size;
    std::size_t unfinished;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 0},
      {"a\xc3\xa9", 3, 0},
      {"a\xc3", 2, 1},
      {"\xe2\x82", 2, 2},
      {"\xe2", 1, 1},
      {"a\xe2\x82\xac", 4, 0},
      {"\xf0\x9f\x98", 3, 3},
      {"\xf0\x9f\x98\x80", 4, 0},
      // Bytes that begin no character, or continue none, are no unfinished character.
      {"a\xff", 2, 0},
      {"\x80\x80", 2, 0},
      {"\xc3\xa9\xa9", 3, 0},
  };
  for (const Case& c : cases) {
    // Printed with escapes, since these cut sequences are not valid text for a message.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text, c.size)));
    EXPECT_EQ(platform::utf8_unfinished(c.text, c.size), c.unfinished);
  }
}
