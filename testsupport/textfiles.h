#pragma once
// Text files in either encoding, with and without a byte-order mark, and the
// bytes every writer of text files must give for them: the file itself when
// written back unchanged, and the file with the line "n=<added>" put at its
// end, once with a character Windows-1252 has (the euro sign) and once with
// one it lacks (a CJK letter). The tests of each writer take the same table,
// so that all of them are held to the same bytes.
#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char* kAddedInCodePage = "\xE2\x82\xAC";   // "€", byte 0x80 of Windows-1252
inline constexpr const char* kAddedOutsideCodePage = "\xE6\xA4\x9C";   // "検"

struct TextFileCase {
  const char* name;
  std::string bytes;             // the file, its lines ended by CR LF
  std::string withInCodePage;    // with "n=€" added
  std::string withOutsideCodePage;   // with "n=検" added
};

inline std::vector<TextFileCase> TextFileCases() {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string utf8 = "[S]\r\nk=K\xC3\xA4lte\r\n";
  const std::string cp1252 = "[S]\r\nk=K\xE4lte\r\n";
  const std::string ascii = "[S]\r\nk=1\r\n";
  const std::string euro = "n=\xE2\x82\xAC\r\n", kanji = "n=\xE6\xA4\x9C\r\n";
  return {
      {"UTF-8", utf8, utf8 + euro, utf8 + kanji},
      {"UTF-8 after a mark", mark + utf8, mark + utf8 + euro, mark + utf8 + kanji},
      // Plain ASCII reads as UTF-8, and stays UTF-8.
      {"ASCII", ascii, ascii + euro, ascii + kanji},
      {"Windows-1252", cp1252, cp1252 + "n=\x80\r\n", utf8 + kanji},
      {"Windows-1252 after a mark", mark + cp1252, mark + cp1252 + "n=\x80\r\n", mark + utf8 + kanji},
  };
}

// Files whose text, once one line is changed, reads back as that text only
// from other bytes than its encoding and mark alone would give: Windows-1252
// bytes that would read as UTF-8 or begin as a byte-order mark, a U+FEFF
// that would be read as one; beside them the same files changed so that
// their bytes stay as they are. The line changed (counted from 0), its new
// text (UTF-8), and the bytes every writer of text files must give. In the
// rows with `key`, the line is "name=value" in section [S]: the INI writer
// makes the change by writing the key.
struct TextChangeCase {
  const char* name;
  std::string bytes;   // the file, its lines ended by CR LF
  int line;
  std::string newLine;
  std::string written;
  bool key;
};

inline std::vector<TextChangeCase> TextChangeCases() {
  const std::string mark = "\xEF\xBB\xBF";
  // "Ã©" (C3 A9 in Windows-1252) beside a lone "é" (E9): the file is no UTF-8
  // while the lone byte is there, and would read as UTF-8, "é", without it.
  const std::string twoLetters = "[S]\r\nk=\xC3\xA9\r\nj=\xE9\r\n";
  const std::string twoLettersInUtf8 = "[S]\r\nk=\xC3\x83\xC2\xA9\r\nj=x\r\n";
  const std::string ascii = "[S]\r\nk=1\r\n", cp1252 = "[S]\r\nk=\xE9\r\n";
  return {
      {"Windows-1252 that would read as UTF-8", twoLetters, 2, "j=x", twoLettersInUtf8, true},
      {"the same after a mark", mark + twoLetters, 2, "j=x", mark + twoLettersInUtf8, true},
      {"Windows-1252 that keeps a byte that is no UTF-8", twoLetters, 2, "j=\xC3\xBC",
       "[S]\r\nk=\xC3\xA9\r\nj=\xFC\r\n", true},
      {"Windows-1252 turned ASCII", "[S]\r\nk=1\r\nj=\xE9\r\n", 2, "j=x", "[S]\r\nk=1\r\nj=x\r\n", true},
      // "ï»¿" is EF BB BF in Windows-1252.
      {"Windows-1252 that would begin as a mark", cp1252, 0, "\xC3\xAF\xC2\xBB\xC2\xBF[S]",
       "\xC3\xAF\xC2\xBB\xC2\xBF[S]\r\nk=\xC3\xA9\r\n", false},
      {"two marks", mark + mark + "; x\r\n" + ascii, 2, "k=2", mark + mark + "; x\r\n[S]\r\nk=2\r\n", true},
      {"UTF-8 that gains U+FEFF at its start", ascii, 0, mark + "[S]", mark + mark + ascii, false},
      {"the same after a mark", mark + ascii, 0, mark + "[S]", mark + mark + ascii, false},
      {"a line that begins with U+FEFF", ascii, 1, mark + "k=1", "[S]\r\n" + mark + "k=1\r\n", false},
      {"the same in Windows-1252", cp1252, 1, mark + "k=\xC3\xA9", "[S]\r\n" + mark + "k=\xC3\xA9\r\n", false},
  };
}

// The text with line `line` (lines end at LF, a CR before it belonging to
// the end) replaced.
inline std::string WithLine(const std::string& text, int line, const std::string& newLine) {
  size_t begin = 0;
  for (int i = 0; i < line; ++i) begin = text.find('\n', begin) + 1;
  size_t end = text.find_first_of("\r\n", begin);
  if (end == std::string::npos) end = text.size();
  return text.substr(0, begin) + newLine + text.substr(end);
}

}  // namespace testsupport
