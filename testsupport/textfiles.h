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

}  // namespace testsupport
