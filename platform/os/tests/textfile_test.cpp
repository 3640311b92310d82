#include "platform/os/textfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <type_traits>

#include "platform/os/profile.h"
#include "platform/os/streams.h"
#include "platform/os/stringlist.h"
#include "platform/os/sysutils.h"
#include "testsupport/boundedchild.h"
#include "testsupport/locales.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"
#include "testsupport/textfiles.h"

using namespace platform;

namespace {

// The decoder as the program calls it, on a copy of the bytes.
TextFileContent Decoded(std::string bytes) { return DecodeTextTakingBytes(bytes); }

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_TRUE(FitsCp1252(utf8));
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");   // undefined: same code point
  EXPECT_EQ(Cp1252ToUtf8("\x9F"), "\xC5\xB8");
  EXPECT_EQ(Utf8ToCp1252("\xCE\xA9x"), "?x");
  EXPECT_FALSE(FitsCp1252("\xCE\xA9"));
}

TEST(CodePage, Utf8Validation) {
  const std::pair<const char*, bool> cases[] = {
      {"plain", true},       {"\xC2\xB0", true},       {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\xB0", false},       {"\xC2", false},          {"\xC0\x80", false},    {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false}, {"\xFF", false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
  EXPECT_EQ(Decoded("\xB0").encoding, TextEncoding::Windows1252);
  EXPECT_EQ(Decoded("\xC2\xB0").encoding, TextEncoding::Utf8);
}

// Text between UTF-8 and UTF-16 keeps every character, a U+FEFF at the start
// as well (a text is no file); what is no UTF-8 becomes U+FFFD a byte, a lone
// surrogate "?"; the UTF-16 length is known without converting.
TEST(CodePage, Utf16ConversionsKeepEveryCharacter) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case both[] = {
      {"", u""},
      {"\xEF\xBB\xBFx", u"\uFEFFx"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", u"\uFEFF\uFEFF"},
      {"a\xEF\xBB\xBF", u"a\uFEFF"},
      {"K\xC3\xA4lte \xE2\x82\xAC \xE6\xA4\x9C \xF0\x9F\x98\x80", u"K\u00E4lte \u20AC \u691C \U0001F600"},
  };
  for (const Case& c : both) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size()) << c.utf8;
  }
  const Case fromUtf8[] = {
      {"a\xED\xA0\x80z", u"a\uFFFD\uFFFD\uFFFDz"},   // a surrogate's bytes
      {"\xC0\x80", u"\uFFFD\uFFFD"},                   // overlong
      {"\xE2\x82x\xF0\x9F\x98", u"\uFFFD\uFFFDx\uFFFD\uFFFD\uFFFD"},   // cut short
      {"\xE9t\xE9", u"\uFFFDt\uFFFD"},
  };
  for (const Case& c : fromUtf8) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size()) << c.utf8;
  }
  const std::u16string lone[] = {std::u16string(1, char16_t(0xD83D)) + u"x", u"x" + std::u16string(1, char16_t(0xDE00))};
  EXPECT_EQ(Utf16ToUtf8(lone[0]), "?x");
  EXPECT_EQ(Utf16ToUtf8(lone[1]), "x?");
}

// A text cut to a number of characters is never cut inside one.
TEST(CodePage, Utf8PrefixCutsBetweenCharacters) {
  const struct {
    std::string text;
    size_t chars;
    std::string prefix;
  } cases[] = {
      {"abc", 2, "ab"},
      {"ab", 2, "ab"},
      {"abc", 0, ""},
      {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},
      {"a\xE9" "bc", 2, "a\xE9"},   // a byte that starts no sequence is one character
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Prefix(c.text, c.chars), c.prefix) << c.text << " " << c.chars;
}

// A path is bytes: a folder named in Windows-1252 beside UTF-8 ones shows
// its letters, the UTF-8 parts stay as they are, and nothing becomes a
// replacement mark.
TEST(CodePage, ShownTextOfMixedBytes) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"/data/K\xC3\xA4ltedaten/\xE5\x86\xB7.ini", "/data/K\xC3\xA4ltedaten/\xE5\x86\xB7.ini"},
      {"/data/K\xE4lte alt/J\xC3\xBCrgen/K\xFChl\x96raum.ini",
       "/data/K\xC3\xA4lte alt/J\xC3\xBCrgen/K\xC3\xBChl\xE2\x80\x93raum.ini"},
      {"cut \xE5\x86", "cut \xC3\xA5\xE2\x80\xA0"},   // a CJK sequence cut short: two Windows-1252 letters
      {"\x81", "\xC2\x81"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.bytes), c.shown) << c.bytes;
    EXPECT_TRUE(IsValidUtf8(ShownText(c.bytes))) << c.bytes;
  }
}

// The one decoder: a leading mark is set apart whatever follows it, the rest
// is UTF-8 when valid and Windows-1252 otherwise, the bytes are taken over
// where they are UTF-8, and encoding the result gives the bytes back.
TEST(CodePage, DecodingSetsTheMarkApartAndGivesTheBytesBack) {
  struct Case {
    const char* name;
    std::string bytes, text;
    TextEncoding encoding;
    bool mark;
  };
  const std::string ascii(21, 'a');
  const Case cases[] = {
      {"empty", "", "", TextEncoding::Utf8, false},
      {"mark only", "\xEF\xBB\xBF", "", TextEncoding::Utf8, true},
      {"UTF-8", "[S]\r\nk=\xC3\xA9\r\n", "[S]\r\nk=\xC3\xA9\r\n", TextEncoding::Utf8, false},
      {"UTF-8 after a mark", "\xEF\xBB\xBF[S]\nk=\xE2\x82\xAC", "[S]\nk=\xE2\x82\xAC", TextEncoding::Utf8, true},
      {"Windows-1252", "K\xE4lte \x80", "K\xC3\xA4lte \xE2\x82\xAC", TextEncoding::Windows1252, false},
      {"invalid UTF-8 after a mark", "\xEF\xBB\xBFk=\xE9", "k=\xC3\xA9", TextEncoding::Windows1252, true},
      {"a mark cut short", "\xEF\xBBk", "\xC3\xAF\xC2\xBBk", TextEncoding::Windows1252, false},
      {"a mark inside the text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", TextEncoding::Utf8, false},
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF", TextEncoding::Utf8, true},
      // Past the eight-byte steps over ASCII: a sequence across a step, one cut at the end.
      {"long UTF-8", ascii + "\xC3\xA9" + ascii, ascii + "\xC3\xA9" + ascii, TextEncoding::Utf8, false},
      {"long, cut at the end", ascii + "\xC3", ascii + "\xC3\x83", TextEncoding::Windows1252, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string given = c.bytes;
    const TextFileContent taken = DecodeTextTakingBytes(given);
    EXPECT_EQ(taken.text, c.text);
    EXPECT_EQ(taken.encoding, c.encoding);
    EXPECT_EQ(taken.byteOrderMark, c.mark);
    EXPECT_EQ(given, c.encoding == TextEncoding::Utf8 ? std::string() : c.bytes);
    const EncodedText written = EncodeTextFile(taken.text, taken.encoding, taken.byteOrderMark);
    EXPECT_EQ(written.bytes, c.bytes);
    EXPECT_EQ(written.byteOrderMark, c.mark);
  }
}

// The one encoder: the encoding asked for, except that a Windows-1252 text
// is written as UTF-8 where its bytes would not read back as it (a character
// the code page lacks, letters whose bytes form UTF-8, letters whose bytes
// are a mark); the mark whatever the encoding turned out to be, and one more
// before a U+FEFF that begins the text. A text handed over in pieces gives
// the same bytes as the whole, and decoding the bytes gives the text back.
TEST(CodePage, EncodingKeepsTheEncodingUnlessTheTextWouldNotReadBack) {
  struct Case {
    const char* name;
    std::string text;
    TextEncoding asked;
    bool mark;
    std::string bytes;
    TextEncoding written;
  };
  constexpr TextEncoding kUtf8 = TextEncoding::Utf8, kCp1252 = TextEncoding::Windows1252;
  const std::string mark(kUtf8ByteOrderMark);
  const std::string kanji = "[S]\r\nk=K\xC3\xA4lte \xE6\xA4\x9C\r\n";
  const Case cases[] = {
      {"UTF-8", kanji, kUtf8, false, kanji, kUtf8},
      {"UTF-8 with a mark", kanji, kUtf8, true, mark + kanji, kUtf8},
      {"Windows-1252 that fits", "k=K\xC3\xA4lte, 10 \xC2\xB0" "C\n", kCp1252, false, "k=K\xE4lte, 10 \xB0" "C\n", kCp1252},
      {"Windows-1252 that gained the euro sign", "k=5 \xE2\x82\xAC", kCp1252, false, "k=5 \x80", kCp1252},
      {"the same with a mark", "k=5 \xE2\x82\xAC", kCp1252, true, mark + "k=5 \x80", kCp1252},
      {"Windows-1252 that gained a CJK letter", kanji, kCp1252, false, kanji, kUtf8},
      {"the same with a mark", kanji, kCp1252, true, mark + kanji, kUtf8},
      {"bytes the code page leaves undefined", "\xC2\x81\xC2\x9D", kCp1252, false, "\x81\x9D", kCp1252},
      {"empty UTF-8", "", kUtf8, false, "", kUtf8},
      {"empty Windows-1252", "", kCp1252, false, "", kCp1252},
      {"a mark alone", "", kCp1252, true, mark, kCp1252},
      {"Windows-1252 turned ASCII", "k=1\r\n", kCp1252, false, "k=1\r\n", kCp1252},
      // "Ã©" is C3 A9 in Windows-1252: read back, one letter, "é".
      {"Windows-1252 whose bytes read as UTF-8", "k=\xC3\x83\xC2\xA9\r\n", kCp1252, false, "k=\xC3\x83\xC2\xA9\r\n", kUtf8},
      {"the same with a mark", "k=\xC3\x83\xC2\xA9", kCp1252, true, mark + "k=\xC3\x83\xC2\xA9", kUtf8},
      {"the same beside a byte that is no UTF-8", "k=\xC3\x83\xC2\xA9 \xC3\xA9", kCp1252, false, "k=\xC3\xA9 \xE9", kCp1252},
      // "ï»¿" is EF BB BF in Windows-1252: the mark's bytes.
      {"Windows-1252 whose bytes begin as a mark", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9", kCp1252, false,
       "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9", kUtf8},
      {"the same after a mark", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9", kCp1252, true, mark + "\xEF\xBB\xBF\xE9", kCp1252},
      {"UTF-8 that begins with U+FEFF", "\xEF\xBB\xBFk=1", kUtf8, false, mark + "\xEF\xBB\xBFk=1", kUtf8},
      {"the same after a mark", "\xEF\xBB\xBFk=1", kUtf8, true, mark + "\xEF\xBB\xBFk=1", kUtf8},
      {"Windows-1252 that begins with U+FEFF", "\xEF\xBB\xBFk=\xC3\xA9", kCp1252, false,
       mark + "\xEF\xBB\xBFk=\xC3\xA9", kUtf8},
      {"U+FEFF after the start", "k=\xEF\xBB\xBF", kUtf8, false, "k=\xEF\xBB\xBF", kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedText whole = EncodeTextFile(c.text, c.asked, c.mark);
    EXPECT_EQ(whole.bytes, c.bytes);
    EXPECT_EQ(whole.encoding, c.written);
    EXPECT_EQ(whole.byteOrderMark, c.bytes.rfind(mark, 0) == 0);

    // A piece a character, an empty piece after each, and no size known;
    // handed over to the end, or only while the sink wants more.
    for (const bool stopWhenAsked : {false, true}) {
      const EncodedText pieces = EncodeTextFile(
          [&c, stopWhenAsked](const TextPieceSink& sink) {
            const std::string_view text = c.text;
            for (size_t at = 0; at < text.size();) {
              const size_t length = Utf8SequenceAt(text, at);
              ASSERT_GT(length, 0u);
              const bool more = sink(text.substr(at, length)) && sink({});
              if (!more && stopWhenAsked) return;
              at += length;
            }
          },
          c.asked, c.mark, 0);
      EXPECT_EQ(pieces.bytes, c.bytes) << stopWhenAsked;
      EXPECT_EQ(pieces.encoding, c.written) << stopWhenAsked;
      EXPECT_EQ(pieces.byteOrderMark, whole.byteOrderMark) << stopWhenAsked;
    }

    const TextFileContent decoded = Decoded(whole.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.byteOrderMark, whole.byteOrderMark);
  }
}

// Every writer of text files here (the text file itself, the string list,
// the INI writer) writes a file back as it was read, and a line added by the
// one encoder's rule.
TEST(TextFiles, EveryWriterGivesTheFileBackAndAddsLinesByTheOneRule) {
  const std::string dir = testsupport::MakeTempDir("writers");
  using Write = std::function<void(const std::string& path, const std::string* added)>;
  const std::pair<const char*, Write> writers[] = {
      {"WriteTextFile",
       [](const std::string& path, const std::string* added) {
         TextFileContent c = ReadTextFile(path);
         if (added) c.text += "n=" + *added + "\r\n";
         WriteTextFile(path, c.text, c.encoding, c.byteOrderMark);
       }},
      {"TStringList",
       [](const std::string& path, const std::string* added) {
         TStringList list;
         list.LoadFromFile(path);
         if (added) list.Add("n=" + *added);
         list.SaveToFile(path);
       }},
      {"WritePrivateProfileString",
       [](const std::string& path, const std::string* added) {
         const std::string key = added ? "n" : "k";
         const std::string value = added ? *added : GetPrivateProfileString("S", "k", "", path);
         ASSERT_TRUE(WritePrivateProfileString("S", key, value, path));
       }},
  };
  const std::string inCodePage = testsupport::kAddedInCodePage;
  const std::string outside = testsupport::kAddedOutsideCodePage;
  for (const auto& [name, write] : writers) {
    for (const testsupport::TextFileCase& c : testsupport::TextFileCases()) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      const std::string path = dir + "/" + name + ".ini";
      testsupport::WriteAll(path, c.bytes);
      write(path, nullptr);
      EXPECT_EQ(testsupport::ReadAll(path), c.bytes);
      testsupport::WriteAll(path, c.bytes);
      write(path, &inCodePage);
      EXPECT_EQ(testsupport::ReadAll(path), c.withInCodePage);
      testsupport::WriteAll(path, c.bytes);
      write(path, &outside);
      EXPECT_EQ(testsupport::ReadAll(path), c.withOutsideCodePage);
    }
  }
}

// Every writer of text files writes a changed text in bytes that read back
// as that text (the others' lines and keys as they were), and the same file
// written back unchanged keeps its bytes.
TEST(TextFiles, EveryWriterWritesWhatReadsBackAsTheText) {
  const std::string path = testsupport::MakeTempDir("readback") + "/f.ini";
  // A change, or with none the file written back as read; false where the
  // writer cannot make the change.
  using Write = std::function<bool(const testsupport::TextChangeCase* change)>;
  const std::pair<const char*, Write> writers[] = {
      {"WriteTextFile",
       [&path](const testsupport::TextChangeCase* change) {
         TextFileContent c = ReadTextFile(path);
         if (change) c.text = testsupport::WithLine(c.text, change->line, change->newLine);
         WriteTextFile(path, c.text, c.encoding, c.byteOrderMark);
         return true;
       }},
      {"TStringList",
       [&path](const testsupport::TextChangeCase* change) {
         TStringList list;
         list.LoadFromFile(path);
         if (change) list.Put(change->line, change->newLine);
         list.SaveToFile(path);
         return true;
       }},
      {"WritePrivateProfileString",
       [&path](const testsupport::TextChangeCase* change) {
         if (change && !change->key) return false;
         const std::string line = change ? change->newLine : "k=" + GetPrivateProfileString("S", "k", "", path);
         const size_t equals = line.find('=');
         EXPECT_TRUE(WritePrivateProfileString("S", line.substr(0, equals), line.substr(equals + 1), path));
         return true;
       }},
  };
  for (const auto& [name, write] : writers) {
    for (const testsupport::TextChangeCase& c : testsupport::TextChangeCases()) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      testsupport::WriteAll(path, c.bytes);
      write(nullptr);
      EXPECT_EQ(testsupport::ReadAll(path), c.bytes);

      testsupport::WriteAll(path, c.bytes);
      const std::string before = Decoded(c.bytes).text;
      std::vector<std::pair<std::string, std::string>> keys;
      for (const std::string& key : GetPrivateProfileKeys("S", path))
        keys.emplace_back(key, GetPrivateProfileString("S", key, "", path));
      if (!write(&c)) continue;
      EXPECT_EQ(testsupport::ReadAll(path), c.written);
      EXPECT_EQ(ReadTextFile(path).text, testsupport::WithLine(before, c.line, c.newLine));
      if (!c.key) continue;
      const std::string changed = c.newLine.substr(0, c.newLine.find('='));
      for (const auto& [key, value] : keys)
        EXPECT_EQ(GetPrivateProfileString("S", key, "", path), key == changed ? c.newLine.substr(c.newLine.find('=') + 1) : value)
            << key;
    }
  }
}

// A file read and written back keeps its mark and bytes; text added that
// Windows-1252 lacks turns the file to UTF-8 behind the same mark.
TEST(TextFiles, ReadAndWrittenBackWithTheirMark) {
  const std::string dir = testsupport::MakeTempDir("tf");
  const std::string files[] = {"\xEF\xBB\xBF[A]\r\nx=\xC3\xA9\r\n", "\xEF\xBB\xBF[A]\r\nx=\xE9\r\n", "\xEF\xBB\xBF", ""};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    testsupport::WriteAll(dir + "/m.txt", bytes);
    const TextFileContent c = ReadTextFile(dir + "/m.txt");
    EXPECT_EQ(c.text.rfind("\xEF\xBB\xBF", 0), std::string::npos);
    WriteTextFile(dir + "/m.txt", c.text, c.encoding, c.byteOrderMark);
    EXPECT_EQ(testsupport::ReadAll(dir + "/m.txt"), bytes);
  }
  testsupport::WriteAll(dir + "/m.txt", "\xEF\xBB\xBFx=\xE9");
  const TextFileContent c = ReadTextFile(dir + "/m.txt");
  WriteTextFile(dir + "/m.txt", c.text + "\xCE\xA9", c.encoding, c.byteOrderMark);
  EXPECT_EQ(testsupport::ReadAll(dir + "/m.txt"), "\xEF\xBB\xBFx=\xC3\xA9\xCE\xA9");
}

TEST(TextFiles, WrittenBackInTheirEncoding) {
  std::string dir = testsupport::MakeTempDir("tf");
  testsupport::WriteAll(dir + "/a.txt", "25 \xB0" "C");
  TextFileContent c = ReadTextFile(dir + "/a.txt");
  EXPECT_EQ(c.text, "25 \xC2\xB0" "C");
  EXPECT_EQ(c.encoding, TextEncoding::Windows1252);
  WriteTextFile(dir + "/a.txt", c.text + "!", c.encoding);
  EXPECT_EQ(testsupport::ReadAll(dir + "/a.txt"), "25 \xB0" "C!");
  WriteTextFile(dir + "/b.txt", "\xCE\xA9", TextEncoding::Windows1252);
  EXPECT_EQ(testsupport::ReadAll(dir + "/b.txt"), "\xCE\xA9");
}

TEST(TextFiles, FailuresRaiseAndKeepTheOldFile) {
  std::string dir = testsupport::MakeTempDir("tf");
  try {
    ReadFileBytes(dir + "/missing.txt");
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + dir + "/missing.txt\". ", 0), 0u);
  }
  testsupport::WriteAll(dir + "/plain", "x");
  try {
    WriteFileBytes(dir + "/plain/sub.txt", "data");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + dir + "/plain/sub.txt\". ", 0), 0u);
  }
  testsupport::WriteAll(dir + "/keep.txt", "old contents");
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &limit);
  bool raised = false;
  try {
    WriteFileBytes(dir + "/keep.txt", std::string(1000, 'n'));
  } catch (const EFCreateError&) {
    raised = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  EXPECT_EQ(testsupport::ReadAll(dir + "/keep.txt"), "old contents");
  // The temporary file cut short is gone as well.
  EXPECT_EQ(ListFiles(dir, "*"), (std::vector<std::string>{"keep.txt", "plain"}));
}

// Every reader of files opens a name that holds a backslash as it is, and
// still reads a Windows-style text (a stored setting) whose literal name is
// missing; a file that is no regular one is refused at once, never waited on.
TEST(TextFiles, EveryReaderOpensTheNameAsGivenAndOnlyRegularFiles) {
  const std::string dir = testsupport::MakeTempDir("readers");
  ForceDirectories(dir + "/a");
  testsupport::WriteAll(dir + "/a/b.ini", "[S]\r\nK=folder\r\n");
  testsupport::WriteAll(dir + "/a\\b.ini", "[S]\r\nK=literal\r\n");
  ForceDirectories(dir + "/w");
  testsupport::WriteAll(dir + "/w/stored.ini", "[S]\r\nK=stored\r\n");
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> read;
  } readers[] = {
      {"bytes", [](const std::string& p) { return ReadFileBytes(p); }},
      {"text", [](const std::string& p) { return ReadTextFile(p).text; }},
      {"string list", [](const std::string& p) {
         TStringList list;
         list.LoadFromFile(p);
         return list.Text();
       }},
      {"stream", [](const std::string& p) {
         TFileStream stream(p);
         std::string bytes(static_cast<size_t>(stream.Size()), '\0');
         stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
         return bytes;
       }},
      {"INI profile", [](const std::string& p) { return "[S]\r\nK=" + GetPrivateProfileString("S", "K", "", p) + "\r\n"; }},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.read(dir + "/a\\b.ini"), "[S]\r\nK=literal\r\n");
    EXPECT_EQ(r.read(dir + "\\W\\stored.ini"), "[S]\r\nK=stored\r\n");
  }

  // A named pipe, a device and a folder: refused with the reason, at once,
  // by every reader.
  const std::string pipe = dir + "/pipe.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path, reason;
  } refused[] = {
      {pipe, "It is not a regular file."},
      {"/dev/null", "It is not a regular file."},
      {dir + "/a", "Is a directory"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    // In a child, so that a read that waits for a writer ends the child, not the run.
    const testsupport::ChildEnd end = testsupport::RunBounded(
        [&] {
          const std::string message = "Cannot open file \"" + r.path + "\". " + r.reason;
          const int error = r.path == dir + "/a" ? EISDIR : ENODEV;
          // The check before an action, and a copy (Install), refuse it as
          // the reader does.
          if (FileReadFailure(r.path) != message) return 10;
          errno = 0;
          if (CopyFile(r.path, dir + "/copy.ini", false) || errno != error || FileExists(dir + "/copy.ini")) return 11;
          errno = 0;
          try {
            ReadFileBytes(r.path);
            return 1;
          } catch (const EFOpenError& e) {
            return std::string(e.what()) == message && errno == error ? 0 : 2;
          }
        },
        {.cpuSeconds = 2});
    EXPECT_TRUE(end.Normal()) << end.Describe();
  }
}

// The messages of files that cannot be opened or created name the path
// with its letters as they are and give the reason in English, whatever the
// locale: a German session would otherwise mix its language (and a Latin-1
// one its bytes) into the message.
TEST(TextFiles, FailureMessagesNameThePathAndDoNotFollowTheLocale) {
  const std::string dir = testsupport::MakeTempDir("K\xC3\xA4ltedaten") + "/Pr\xC3\xBC" "fstand \xC3\xBC";
  testsupport::WriteAll(dir, "a file where a folder is expected");
  const std::string missing = testsupport::MakeTempDir("\xE5\x86\xB7\xE5\x87\x8D") + "/K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98.ini";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string message;
  };
  const Case cases[] = {
      {"read a missing file", [&] { ReadFileBytes(missing); },
       "Cannot open file \"" + missing + "\". No such file or directory"},
      {"open a missing file as a stream", [&] { TFileStream stream(missing); },
       "Cannot open file \"" + missing + "\". No such file or directory"},
      {"write below a file", [&] { WriteFileBytes(dir + "/Gro\xC3\x9F.ini", "x"); },
       "Cannot create file \"" + dir + "/Gro\xC3\x9F.ini\". Not a directory"},
      {"open below a file as a stream", [&] { TFileStream stream(dir + "/Gro\xC3\x9F.cmp"); },
       "Cannot open file \"" + dir + "/Gro\xC3\x9F.cmp\". Not a directory"},
  };
  for (const char* locale : testsupport::kTestLocales) {
    testsupport::ScopedLocale scoped(locale);
    EXPECT_EQ(SystemErrorMessage(ENOENT), "No such file or directory") << locale;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.what);
      try {
        c.run();
        ADD_FAILURE() << "no error";
      } catch (const EStreamError& e) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The one routine that replaces a user's file.

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry below dir (links as themselves), relative to it.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    names.insert(entry.path().lexically_relative(dir).string());
  return names;
}

std::string LinkText(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))
             ? std::filesystem::read_symlink(path, ec).string()
             : "<not a link>";
}

void MakeLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// Where the bytes land, with what mode, and what stays as it was: a link
// stays a link to the same name, the file it names gets the bytes, and no
// other entry appears (no temporary file, no plain file in the link's place).
TEST(ReplaceFile, LinksAreFollowedModesKeptAndNewFilesTakeTheUmask) {
  struct Case {
    const char* what;
    mode_t umask;
    // Lays out the folder; returns the path written to.
    std::function<std::string(const std::string& dir)> make;
    std::string landed;   // relative to the folder
    mode_t mode;
    std::vector<std::pair<std::string, std::string>> links;   // link, its text afterwards
  };
  const std::string bytes = "[S]\r\nk=new \xC3\xA4\r\n";
  const auto existing = [](const std::string& path, mode_t mode) {
    testsupport::WriteAll(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  const Case cases[] = {
      {"a new file, umask 022", 022, [](const std::string& dir) { return dir + "/new.ini"; }, "new.ini", 0644, {}},
      {"a new file, umask 027", 027, [](const std::string& dir) { return dir + "/new.ini"; }, "new.ini", 0640, {}},
      {"an existing file keeps 0640", 022,
       [&](const std::string& dir) {
         existing(dir + "/a.ini", 0640);
         return dir + "/a.ini";
       },
       "a.ini", 0640, {}},
      {"an existing file keeps 0664 whatever the umask", 077,
       [&](const std::string& dir) {
         existing(dir + "/a.ini", 0664);
         return dir + "/a.ini";
       },
       "a.ini", 0664, {}},
      {"a link to a file in another folder", 022,
       [&](const std::string& dir) {
         ForceDirectories(dir + "/real");
         existing(dir + "/real/data.ini", 0640);
         MakeLink("real/data.ini", dir + "/link.ini");
         return dir + "/link.ini";
       },
       "real/data.ini", 0640, {{"link.ini", "real/data.ini"}}},
      {"a chain of links, relative then absolute", 022,
       [&](const std::string& dir) {
         ForceDirectories(dir + "/b");
         ForceDirectories(dir + "/c d");
         existing(dir + "/c d/K\xC3\xA4lte.ini", 0600);
         MakeLink("b/b.ini", dir + "/a.ini");
         MakeLink(dir + "/c d/K\xC3\xA4lte.ini", dir + "/b/b.ini");
         return dir + "/a.ini";
       },
       "c d/K\xC3\xA4lte.ini", 0600, {{"a.ini", "b/b.ini"}, {"b/b.ini", "<dir>/c d/K\xC3\xA4lte.ini"}}},
      {"a link to a file not yet there makes that file", 027,
       [&](const std::string& dir) {
         ForceDirectories(dir + "/made");
         MakeLink("made/new.ini", dir + "/link.ini");
         return dir + "/link.ini";
       },
       "made/new.ini", 0640, {{"link.ini", "made/new.ini"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testsupport::MakeTempDir("replace");
    std::string path;
    std::set<std::string> before;
    {
      ScopedUmask mask(c.umask);
      path = c.make(dir);
      before = Entries(dir);
      WriteFileBytes(path, bytes);
    }
    EXPECT_EQ(testsupport::ReadAll(dir + "/" + c.landed), bytes);
    EXPECT_EQ(ModeOf(dir + "/" + c.landed), c.mode);
    before.insert(c.landed);
    EXPECT_EQ(Entries(dir), before);
    for (const auto& [link, text] : c.links)
      EXPECT_EQ(LinkText(dir + "/" + link), StringReplaceAll(text, "<dir>", dir)) << link;
    // What the profile functions read back through the link is what was written.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", path), "new \xC3\xA4");
  }
}

// A file that may not be written is refused before anything is made: the
// message callers show, the bytes and mode unchanged, no entry added. The
// read-only file binds root too, by its bits alone.
TEST(ReplaceFile, RefusedFilesStayAsTheyWere) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& dir)> make;   // the path written to
    std::string reason;
  };
  const auto readOnly = [](const std::string& path) {
    testsupport::WriteAll(path, "[S]\r\nk=old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  };
  const Case cases[] = {
      {"a read-only file (0444)",
       [&](const std::string& dir) {
         readOnly(dir + "/ro.ini");
         return dir + "/ro.ini";
       },
       "Permission denied"},
      {"a read-only file behind a link",
       [&](const std::string& dir) {
         readOnly(dir + "/ro.ini");
         MakeLink("ro.ini", dir + "/link.ini");
         return dir + "/link.ini";
       },
       "Permission denied"},
      {"a folder", [](const std::string& dir) {
         ForceDirectories(dir + "/sub.ini");
         return dir + "/sub.ini";
       },
       "Is a directory"},
      {"a loop of links",
       [](const std::string& dir) {
         MakeLink("b.ini", dir + "/a.ini");
         MakeLink("a.ini", dir + "/b.ini");
         return dir + "/a.ini";
       },
       "Too many levels of symbolic links"},
  };
  const std::string source = testsupport::MakeTempDir("refuse") + "/source.bin";
  testsupport::WriteAll(source, "copied");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testsupport::MakeTempDir("refuse");
    const std::string path = c.make(dir);
    const std::set<std::string> before = Entries(dir);
    const std::string target = ReplacementTarget(path);
    const mode_t mode = ModeOf(target);
    const std::string bytes = FileExists(target) ? testsupport::ReadAll(target) : "";
    const std::string message = "Cannot create file \"" + path + "\". " + c.reason;
    try {
      WriteFileBytes(path, "new");
      ADD_FAILURE() << "written";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.what(), message);
    }
    // What stands over the routine meets the same refusal.
    EXPECT_THROW(WriteTextFile(path, "new", TextEncoding::Utf8), EFCreateError);
    TStringList lines;
    lines.Add("new");
    EXPECT_THROW(lines.SaveToFile(path), EFCreateError);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", std::string("new"), path));
    EXPECT_FALSE(WritePrivateProfileStrings({{"S", "k", "new"}, {"S", "j", "new"}}, path));
    errno = 0;
    EXPECT_FALSE(CopyFile(source, path, false));
    EXPECT_EQ(SystemErrorMessage(errno), c.reason);

    EXPECT_EQ(Entries(dir), before);
    EXPECT_EQ(ModeOf(target), mode);
    if (FileExists(target)) {
      EXPECT_EQ(testsupport::ReadAll(target), bytes);
    }
  }
}

// As an ordinary user: a file of another user is refused even where the
// folder would let the rename pass over it; a writable file in a folder the
// user may not write is written in place (a copy too), leaving no temporary
// file; and the user's own new file takes his umask.
TEST(ReplaceFile, AnotherUserMeetsTheFilesPermissions) {
  const std::string dir = testsupport::MakeTempDir("other user");
  testsupport::OpenTheWay way(dir + "/x");
  const std::string open = dir + "/open", closed = dir + "/closed";
  ASSERT_TRUE(ForceDirectories(open));
  ASSERT_TRUE(ForceDirectories(closed));
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
  const std::string others = open + "/root's.ini", writable = closed + "/shared.ini";
  testsupport::WriteAll(others, "[S]\r\nk=root\r\n");
  ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
  testsupport::WriteAll(writable, "[S]\r\nk=shared\r\n");
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  testsupport::WriteAll(dir + "/source.bin", "copied");

  struct Case {
    const char* what;
    std::function<bool()> work;   // run as the other user: true when it met what it should
  };
  const auto refused = [](const std::string& path, const std::string& reason) {
    try {
      WriteFileBytes(path, "new");
    } catch (const EFCreateError& e) {
      return e.what() == "Cannot create file \"" + path + "\". " + reason;
    }
    return false;
  };
  const Case cases[] = {
      {"another user's file in a folder open to all", [&] {
         return refused(others, "Permission denied") && !WritePrivateProfileString("S", "k", std::string("x"), others) &&
                !CopyFile(dir + "/source.bin", others, false);
       }},
      {"a writable file in a folder the user may not write", [&] {
         // The safety copies go to the user's own state folder.
         ::setenv("XDG_STATE_HOME", (open + "/state").c_str(), 1);
         WriteFileBytes(writable, "[S]\r\nk=in place\r\n");
         return testsupport::ReadAll(writable) == "[S]\r\nk=in place\r\n" &&
                WritePrivateProfileString("S", "k", std::string("x"), writable) &&
                CopyFile(dir + "/source.bin", writable, false) && testsupport::ReadAll(writable) == "copied";
       }},
      {"the user's own new file", [&] {
         ::umask(027);
         WriteFileBytes(open + "/mine.ini", "mine");
         struct stat st;
         return ::stat((open + "/mine.ini").c_str(), &st) == 0 && st.st_uid == testsupport::kOtherUser &&
                (st.st_mode & 07777) == 0640;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::OtherUserRun run = testsupport::RunAsOtherUser(open, c.work);
    if (run == testsupport::OtherUserRun::CannotDrop || run == testsupport::OtherUserRun::CannotReach)
      GTEST_SKIP() << testsupport::Describe(run);
    EXPECT_EQ(run, testsupport::OtherUserRun::Passed) << testsupport::Describe(run);
  }
  EXPECT_EQ(testsupport::ReadAll(others), "[S]\r\nk=root\r\n");
  EXPECT_EQ(testsupport::ReadAll(writable), "copied");
  EXPECT_EQ(ListFiles(open, "*"), (std::vector<std::string>{"mine.ini", "root's.ini"}));
  EXPECT_EQ(ListFiles(closed, "*"), std::vector<std::string>{"shared.ini"});
  // Each safety copy went once its write was done.
  EXPECT_EQ(ListFiles(open + "/state/Quillbarrow/Dravlen/Safety copies", "*"), std::vector<std::string>{});
}

TEST(Streams, MemoryAndFile) {
  TMemoryStream m;
  const char data[] = "abcdef";
  m.WriteBuffer(data, 6);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(2);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 10), 4);
  EXPECT_STREQ(buf, "cdef");
  m.SetPosition(4);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  try {
    m.SetPosition(5);
    m.ReadBuffer(buf, 2);
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }

  std::string dir = testsupport::MakeTempDir("st");
  {
    TMemoryStream copy;
    copy.CopyFrom(m, 0);
    EXPECT_EQ(copy.Size(), 6);
    copy.SaveToFile(dir + "/f.bin");
  }
  {
    TFileStream f(dir + "/F.BIN");   // found without regard to case
    EXPECT_EQ(f.Seek(-2, TSeekOrigin::soEnd), 4);
    f.ReadBuffer(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(f.Read(buf, 1), 0);
    // A file opened for reading offers no write that could pass nothing.
    static_assert(!std::is_base_of_v<TStream, TFileStream>);
  }
  EXPECT_THROW(TFileStream(dir + "/none.bin"), EFOpenError);
  EXPECT_THROW(TFileStream{dir}, EFOpenError);
  EXPECT_THROW(m.SaveToFile(dir + "/no/dir.bin"), EFCreateError);
  TMemoryStream loaded;
  loaded.LoadFromFile(dir + "/f.bin");
  EXPECT_EQ(loaded.Bytes().size(), 6u);
}

}  // namespace
