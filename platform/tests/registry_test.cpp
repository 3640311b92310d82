/*
 * Tests the emulated registry. User keys become folders under RegistryUserFolder, each holding a
 * values.ini whose lines tag every value with its type ("dword:", "sz:"). Key and value names
 * match without regard to case. The machine root answers a few built-in values and refuses writes.
 * The fixture deletes the test's key tree and clears the program path after each test, so no test
 * sees another's keys. The shell tests check the special folders and the URLs that ShellOpen hands
 * the desktop, seen through a capture object.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/profile.h"
#include "platform/shell.h"
#include "platform/sysutils.h"
#include "testsupport/locales.h"
#include "testsupport/shellopen.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

// Returns the message of the ERegistryException that fn throws, or "no error" when it throws
// nothing; any other exception passes through.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ERegistryException& e) {
    return e.what();
  }
  return "no error";
}

class Registry : public ::testing::Test {
 protected:
  // Runs even when a test stops midway, so the next test's OpenKey with create false finds no key.
  void TearDown() override {
    TRegistry reg;
    reg.DeleteKey("Software\\Quillbarrow\\RegTest");
    SetProgramFilePath("");
  }
};

TEST_F(Registry, UserKeysAreSettingsFilesUnderTheConfigFolder) {
  EXPECT_EQ(RegistryUserFolder().rfind(testsupport::TestHome(), 0), 0u) << RegistryUserFolder();
  TRegistry reg;
  // With create false a missing key is not made; the call with true then creates it.
  EXPECT_FALSE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\MainForm", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\MainForm", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillbarrow\\RegTest\\MainForm");
  reg.WriteInteger("Left", 120);
  reg.WriteString("Visible", "1");
  std::string file = RegistryUserFolder() + "/RegTest/MainForm/values.ini";
  // The stored layout: one [Values] section, CRLF line ends, each value as name=type:data, in the
  // order written.
  EXPECT_EQ(testsupport::ReadAll(file), "[Values]\r\nLeft=dword:120\r\nVisible=sz:1\r\n");

  TRegistry other;
  // A second object, with the path and names cased differently, still finds the key and its
  // values.
  ASSERT_TRUE(other.OpenKeyReadOnly("software\\QUILLBARROW\\regtest\\mainform"));
  EXPECT_EQ(other.ReadInteger("LEFT"), 120);
  EXPECT_EQ(other.GetDataType("left"), TRegDataType::rdInteger);
  EXPECT_EQ(other.GetDataType("Visible"), TRegDataType::rdString);
  EXPECT_EQ(other.GetDataType("none"), TRegDataType::rdUnknown);
  // Names come back in the case they were written in, not the case they were asked for.
  EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"Left", "Visible"}));
}

TEST_F(Registry, TextsSurviveAsWritten) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  // Each text is one an ini line could mangle: blanks at either end, a backslash, a line break,
  // quotes, non-ASCII letters, nothing at all, '=' and ';', and a text that looks like a type tag.
  const std::string texts[] = {"trailing blank ", "  leading", "back\\slash", "two\r\nlines", "\"quoted\"",
                               "caf\xC3\xA9 \xE2\x82\xAC", "", "a=b;c", "sz:nested"};
  for (const auto& t : texts) {
    reg.WriteString("v", t);
    EXPECT_EQ(reg.ReadString("v"), t);
  }
  // The empty name is the key's default value and is stored like any other.
  reg.WriteString("", "default value");
  EXPECT_EQ(reg.ReadString(""), "default value");
  reg.WriteInteger("n", -5);
  EXPECT_EQ(reg.ReadInteger("n"), -5);
  // INT32_MIN checks that the lowest dword survives both the write and the read.
  reg.WriteInteger("n", INT32_MIN);
  EXPECT_EQ(reg.ReadInteger("n"), INT32_MIN);
}

// A last folder and a last file named with umlauts, a dash outside Latin-1
// or CJK come back as written, from a fresh registry object (the next
// start), in every locale; a settings file written by hand in Windows-1252
// reads as the same text, and keeps its other values when a value it cannot
// hold is written into it.
TEST_F(Registry, PathsWithNonAsciiLettersComeBackAtTheNextStart) {
  const std::string paths[] = {
      "/home/j\xC3\xBCrgen/K\xC3\xA4ltedaten/",
      "/data/Pr\xC3\xBC" "fstand \xC3\xBC/K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98 Gro\xC3\x9F.ini",
      "/data/\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.ini",
      "/data/caf\xC3\xA9 \xE2\x82\xAC ",
      // A folder named in Windows-1252 on disk, beside a UTF-8 one: its bytes are the path.
      "/data/K\xE4ltedaten alt/J\xC3\xBCrgen/K\xFChl\x96raum.ini",
  };
  // Each path is written by one object and read by a fresh one, in every test locale, so the round
  // trip cannot rest on memory or on the locale's encoding.
  for (const char* locale : testsupport::kTestLocales) {
    SCOPED_TRACE(locale);
    testsupport::ScopedLocale scoped(locale);
    for (const std::string& path : paths) {
      {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\Main", true));
        reg.WriteString("LastPath", path);
      }
      TRegistry again;
      ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Quillbarrow\\RegTest\\Main"));
      EXPECT_EQ(again.ReadString("LastPath"), path);
    }
  }

  const std::string file = RegistryUserFolder() + "/RegTest/Hand/values.ini";
  ASSERT_TRUE(ForceDirectories(ExtractFilePath(file)));
  // A file written by hand: LastPath carries the sz: tag and LastFile carries none, and both hold
  // bytes that are not valid UTF-8.
  testsupport::WriteAll(file, "[Values]\r\nLastPath=sz:/data/K\xE4ltedaten/\r\nLastFile=/data/K\xFChlraum \x96 \xD8.ini\r\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\Hand", false));
  EXPECT_EQ(reg.ReadString("LastPath"), "/data/K\xC3\xA4ltedaten/");
  EXPECT_EQ(reg.ReadString("LastFile"), "/data/K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98.ini");
  // This path has characters that Windows-1252 cannot hold. The fresh read after the write shows
  // that LastPath is still in the file.
  reg.WriteString("LastFile", paths[2]);
  TRegistry again;
  ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Quillbarrow\\RegTest\\Hand"));
  EXPECT_EQ(again.ReadString("LastPath"), "/data/K\xC3\xA4ltedaten/");
  EXPECT_EQ(again.ReadString("LastFile"), paths[2]);
}

TEST_F(Registry, TypesAreChecked) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  reg.WriteString("text", "12");
  reg.WriteInteger("number", 12);
  // A value's type tag is checked against the read: an integer read of text raises, a string read
  // of a dword raises, and a missing integer raises its own message. A missing string reads as "".
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("text"); }), "Invalid data type for 'text'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("number"); }), "Invalid data type for 'number'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("missing"); }), "Failed to get data for 'missing'");
  EXPECT_EQ(reg.ReadString("missing"), "");
}

// Every setting read as an integer takes a DWORD or text that reads as an
// integer; anything else reads as nothing, so the caller keeps its default.
TEST_F(Registry, IntegersReadEitherWay) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  reg.WriteInteger("dword", -7);
  reg.WriteString("decimal", "12");
  reg.WriteString("hex", "$1F");
  reg.WriteString("word", "Fahrenheit");
  reg.WriteString("empty", "");
  reg.WriteString("huge", "99999999999");
  // dword gives its own value; decimal text gives 12; "$1F" is read as hex, giving 31. Non-numeric
  // text, empty text, text past 32 bits and a missing name all give nullopt.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"dword", -7}, {"decimal", 12}, {"hex", 31}, {"word", std::nullopt},
      {"empty", std::nullopt}, {"huge", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(ReadIntegerEitherWay(reg, name), value) << name;
  reg.CloseKey();
  // With no key open the helper gives nullopt rather than raising.
  EXPECT_EQ(ReadIntegerEitherWay(reg, "dword"), std::nullopt);   // no key open
}

TEST_F(Registry, KeysAndValuesAreListedAndDeleted) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  // A path without a leading backslash is taken below the open key; one with a leading backslash
  // starts again from the root.
  ASSERT_TRUE(reg.OpenKey("Sub B", true));   // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillbarrow\\RegTest\\Sub B");
  reg.WriteString("x", "1");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillbarrow\\RegTest\\Sub A", true));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", false));
  // "Sub B" was made first yet is listed second: the listing is not in creation order.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Sub A", "Sub B"}));
  EXPECT_TRUE(reg.KeyExists("sub b"));
  EXPECT_TRUE(reg.DeleteKey("Sub B"));
  EXPECT_FALSE(reg.KeyExists("Sub B"));
  reg.WriteString("gone", "x");
  EXPECT_TRUE(reg.ValueExists("GONE"));
  EXPECT_TRUE(reg.DeleteValue("gone"));
  EXPECT_FALSE(reg.ValueExists("gone"));
  // Deleting a value that is no longer there reports false.
  EXPECT_FALSE(reg.DeleteValue("gone"));
}

TEST_F(Registry, MachineScopeAnswersAndIsReadOnly) {
  // Here the machine's ProgramFilesDir is the folder two levels above the program's own folder; a
  // program under /usr/bin gives /opt instead.
  SetProgramFilePath("/srv/apps/QuillBarrow/Dravlen/Dravlen");
  TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion"));
  EXPECT_EQ(reg.ReadString("ProgramFilesDir"), "/srv/apps");
  EXPECT_EQ(reg.ReadString("CommonFilesDir"), "/srv/apps/Common Files");
  // The machine root is read-only: writes raise, and creating or deleting keys fails.
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("ProgramFilesDir", "x"); }), "Failed to set data for 'ProgramFilesDir'");
  EXPECT_EQ(SpecialFolderPath(TSpecialFolder::ProgramFiles), "/srv/apps");

  SetProgramFilePath("/usr/bin/dravlen");
  EXPECT_EQ(reg.ReadString("ProgramFilesDir"), "/opt");

  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Microsoft\\Windows NT\\CurrentVersion"));
  EXPECT_FALSE(reg.ReadString("RegisteredOwner").empty());
  EXPECT_EQ(reg.ReadString("RegisteredOrganization"), "");
  EXPECT_FALSE(reg.OpenKey("Software\\Nothing", true));
  EXPECT_FALSE(reg.DeleteKey("Software\\Microsoft"));

  // A configured machine value wins over the built-in one.
  std::string folder = RegistryUserFolder() + "/HKEY_LOCAL_MACHINE/Software/Microsoft/Windows NT/CurrentVersion";
  ForceDirectories(folder);
  // A values.ini under the HKEY_LOCAL_MACHINE folder inside the user folder overrides just the
  // value it names; the built-in RegisteredOwner still answers.
  ASSERT_TRUE(WritePrivateProfileString("Values", "RegisteredOrganization", "sz:Acme Cooling", folder + "/values.ini"));
  EXPECT_EQ(reg.ReadString("RegisteredOrganization"), "Acme Cooling");
  EXPECT_FALSE(reg.ReadString("RegisteredOwner").empty());
  // Removed here because TearDown deletes only the user test key.
  std::filesystem::remove_all(RegistryUserFolder() + "/HKEY_LOCAL_MACHINE");
}

// The special folders are fixed paths under the test home and the system. SetProgramFilePath
// overrides the program path until it is set back to "".
TEST(Shell, FoldersAndProgram) {
  EXPECT_EQ(SpecialFolderPath(TSpecialFolder::Personal), testsupport::TestHome() + "/Documents");
  EXPECT_EQ(SpecialFolderPath(TSpecialFolder::Desktop), testsupport::TestHome() + "/Desktop");
  EXPECT_EQ(SpecialFolderPath(TSpecialFolder::Windows), "/etc");
  EXPECT_EQ(SpecialFolderPath(TSpecialFolder::System), "/usr/lib");
  EXPECT_FALSE(ProgramFilePath().empty());
  SetProgramFilePath("/x/Quillbarrow/Dravlen/Dravlen");
  EXPECT_EQ(ProgramFilePath(), "/x/Quillbarrow/Dravlen/Dravlen");
  SetProgramFilePath("");
}

// The desktop gets a file as a URL, ASCII and fully encoded, that names the
// same file whatever blanks, letters and signs its path holds; a web address
// stays one; a file that is not there, or nothing, opens nothing.
TEST(Shell, OpenHandsTheDesktopAUrlThatNamesTheFileAsWritten) {
  // The folder and file names hold blanks, a trailing blank, non-ASCII letters, '#' and '%', all
  // of which a URL has to encode.
  const std::string dir = testsupport::MakeTempDir("Hilfe Kältedaten 検査 #1 ");
  const std::string name = "Prüfstand ü – Größe #2 100%.htm";
  const std::string page = dir + "/" + name;
  testsupport::WriteAll(page, "<p>Hilfe</p>");
  const QString before = QDir::currentPath();
  // Changed so the bare name below resolves in this folder; the old current folder is put back
  // right after the opens.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir)));
  testsupport::ShellOpenCapture capture;
  EXPECT_TRUE(ShellOpen(page));
  EXPECT_TRUE(ShellOpen(name));   // relative to the current folder
  EXPECT_TRUE(ShellOpen("https://example.org/Kältedaten?q=ü"));
  EXPECT_FALSE(ShellOpen(dir + "/fehlt ü.htm"));
  EXPECT_FALSE(ShellOpen(""));
  QDir::setCurrent(before);
  // Both file opens name the same page, the web address gives an empty entry, and the missing file
  // and the empty string open nothing, so there are three URLs in all.
  EXPECT_EQ(capture.Files(), (std::vector<std::string>{page, page, ""}));
  ASSERT_EQ(capture.urls.size(), 3u);
  for (const std::string& url : capture.urls)
    EXPECT_TRUE(std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 127; })) << url;
  EXPECT_EQ(capture.urls[0].substr(0, 8), "file:///");
  // The web address is percent-encoded byte by byte from its UTF-8 text.
  EXPECT_EQ(capture.urls[2], "https://example.org/K%C3%A4ltedaten?q=%C3%BC");
}

}  // namespace
