#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "platform/os/profile.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "testsupport/abandoned.h"
#include "testsupport/copies.h"
#include "testsupport/locales.h"
#include "testsupport/replacements.h"
#include "testsupport/shellopen.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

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
  void TearDown() override {
    TRegistry reg;
    reg.DeleteKey("Software\\Quillbarrow\\RegTest");
    SetProgramFilePath("");
  }
};

TEST_F(Registry, UserKeysAreSettingsFilesUnderTheConfigFolder) {
  EXPECT_EQ(RegistryUserFolder().rfind(testsupport::TestHome(), 0), 0u) << RegistryUserFolder();
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\MainForm", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\MainForm", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillbarrow\\RegTest\\MainForm");
  reg.WriteInteger("Left", 120);
  reg.WriteString("Visible", "1");
  std::string file = RegistryUserFolder() + "/RegTest/MainForm/values.ini";
  EXPECT_EQ(testsupport::ReadAll(file), "[Values]\r\nLeft=dword:120\r\nVisible=sz:1\r\n");

  TRegistry other;
  ASSERT_TRUE(other.OpenKeyReadOnly("software\\QUILLBARROW\\regtest\\mainform"));
  EXPECT_EQ(other.ReadInteger("LEFT"), 120);
  EXPECT_EQ(other.GetDataType("left"), TRegDataType::rdInteger);
  EXPECT_EQ(other.GetDataType("Visible"), TRegDataType::rdString);
  EXPECT_EQ(other.GetDataType("none"), TRegDataType::rdUnknown);
  EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"Left", "Visible"}));
}

TEST_F(Registry, TextsSurviveAsWritten) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  const std::string texts[] = {"trailing blank ", "  leading", "back\\slash", "two\r\nlines", "\"quoted\"",
                               "caf\xC3\xA9 \xE2\x82\xAC", "", "a=b;c", "sz:nested"};
  for (const auto& t : texts) {
    reg.WriteString("v", t);
    EXPECT_EQ(reg.ReadString("v"), t);
  }
  reg.WriteString("", "default value");
  EXPECT_EQ(reg.ReadString(""), "default value");
  reg.WriteInteger("n", -5);
  EXPECT_EQ(reg.ReadInteger("n"), -5);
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
  testsupport::WriteAll(file, "[Values]\r\nLastPath=sz:/data/K\xE4ltedaten/\r\nLastFile=/data/K\xFChlraum \x96 \xD8.ini\r\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\Hand", false));
  EXPECT_EQ(reg.ReadString("LastPath"), "/data/K\xC3\xA4ltedaten/");
  EXPECT_EQ(reg.ReadString("LastFile"), "/data/K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98.ini");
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
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"dword", -7}, {"decimal", 12}, {"hex", 31}, {"word", std::nullopt},
      {"empty", std::nullopt}, {"huge", std::nullopt}, {"missing", std::nullopt},
  };
  const TRegistryGroup group = reg.ReadGroup();
  for (const auto& [name, value] : cases) EXPECT_EQ(ReadIntegerEitherWay(group, name), value) << name;
  reg.CloseKey();
  EXPECT_EQ(ReadIntegerEitherWay(reg.ReadGroup(), "dword"), std::nullopt);   // no key open
}

TEST_F(Registry, KeysAndValuesAreListedAndDeleted) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  ASSERT_TRUE(reg.OpenKey("Sub B", true));   // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillbarrow\\RegTest\\Sub B");
  reg.WriteString("x", "1");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillbarrow\\RegTest\\Sub A", true));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Sub A", "Sub B"}));
  EXPECT_TRUE(reg.KeyExists("sub b"));
  EXPECT_TRUE(reg.DeleteKey("Sub B"));
  EXPECT_FALSE(reg.KeyExists("Sub B"));
  reg.WriteString("gone", "x");
  EXPECT_TRUE(reg.ValueExists("GONE"));
  EXPECT_TRUE(reg.DeleteValue("gone"));
  EXPECT_FALSE(reg.ValueExists("gone"));
  EXPECT_FALSE(reg.DeleteValue("gone"));
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The settings hold the mail password under a cipher every copy of the
// program shares: only the owner may read them. Folders 0700 and files 0600
// whatever the umask, and ones left open by an older version or by hand
// closed when next written; a file the user made read-only stays refused.
TEST_F(Registry, SettingsFilesAndFoldersAreTheOwnersAlone) {
  const std::string root = RegistryUserFolder(), key = root + "/RegTest", folder = key + "/Mail";
  const std::string file = folder + "/values.ini";
  const mode_t saved = ::umask(022);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\Mail", true));
  reg.WriteString("nsc", "secret");
  struct Step {
    const char* what;
    std::function<void()> loosen, write;
  };
  const auto loosenAll = [&] {
    for (const std::string& f : {root, key, folder}) ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  };
  const Step steps[] = {
      {"made new", [] {}, [] {}},
      {"a text written into open ones", loosenAll, [&] { reg.WriteString("prm", "mail.example.com"); }},
      {"an integer", loosenAll, [&] { reg.WriteInteger("npc", 587); }},
      {"a group", loosenAll,
       [&] {
         TRegistryGroup group;
         group.WriteString("sec", "ann");
         group.WriteString("nsc", "other secret");
         reg.WriteGroup(group);
       }},
      {"a value deleted", loosenAll, [&] { EXPECT_TRUE(reg.DeleteValue("sec")); }},
      {"a value the same as before", [&] { ASSERT_EQ(::chmod(file.c_str(), 0664), 0); },
       [&] { reg.WriteString("prm", "mail.example.com"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.loosen();
    step.write();
    EXPECT_EQ(ModeOf(file), 0600u);
    for (const std::string& f : {root, key, folder}) EXPECT_EQ(ModeOf(f), 0700u) << f;
  }
  EXPECT_EQ(reg.ReadString("nsc"), "other secret");

  // Read-only by the user's choice: it stays so (and private), the write is refused.
  const std::string before = testsupport::ReadAll(file);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("prm", "other.example.com"); }), "Failed to set data for 'prm'");
  EXPECT_EQ(testsupport::ReadAll(file), before);
  EXPECT_EQ(ModeOf(file), 0400u);
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{"values.ini"});
  ::chmod(file.c_str(), 0600);
  ::umask(saved);
}

// A settings write cut short long ago left its temporary file beside the
// settings: the next write removes it; a fresh one (another copy writing
// now) stays.
TEST_F(Registry, AWriteRemovesTheLeftoversOfAWriteCutShort) {
  const std::string folder = RegistryUserFolder() + "/RegTest/Cut";
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\Cut", true));
  reg.WriteString("first", "1");
  const std::string old = folder + "/.values.ini.~dravlen-Ab12CdAb12Cd",
                    fresh = folder + "/.values.ini.~dravlen-Xy34ZwXy34Zw";
  testsupport::WriteAll(old, "[Values]\r\nfir");
  testsupport::AbandonedUntilNow aged;
  testsupport::WriteAll(fresh, "[Values]\r\nfirst=sz:1\r\nsec");
  reg.WriteString("second", "2");
  EXPECT_FALSE(FileExists(old));
  EXPECT_TRUE(FileExists(fresh));
  EXPECT_EQ(reg.ReadString("second"), "2");
}

// Two copies of the program writing settings at once, 300 values each into
// the same key: every value arrives. Without the lock both read the file
// before either replaced it, and each replacement dropped the other's value.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kValues = 300;
  const std::string key = "Software\\Quillbarrow\\RegTest\\Shared";
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      ::close(start[1]);
      char go;
      const bool started = ::read(start[0], &go, 1) == 0;   // both start when the pipe closes
      int code = started ? 0 : 2;
      try {
        TRegistry reg;
        if (!reg.OpenKey(key, true)) code = 3;
        for (int i = 0; i < kValues && code == 0; ++i) {
          const std::string n = std::to_string(i);
          if (w == 0) reg.WriteString("Text" + n, "value " + n + " of the first");
          else reg.WriteInteger("Number" + n, 1000 + i);
        }
      } catch (...) {
        code = 4;
      }
      ::_exit(code);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t writer : writers) {
    int status = -1;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  AwaitProfileChangeReports();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kValues);
  int lost = 0;
  for (int i = 0; i < kValues; ++i) {
    const std::string n = std::to_string(i);
    lost += reg.ReadString("Text" + n) != "value " + n + " of the first";
    lost += !reg.ValueExists("Number" + n) || reg.ReadInteger("Number" + n) != 1000 + i;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(ModeOf(RegistryUserFolder() + "/RegTest/Shared/values.ini"), 0600u);
}

// A group of values reaches the file in one replacement, with the bytes the
// values written one by one give; a group that cannot be written leaves the
// file as it was, not half written.
TEST_F(Registry, AGroupIsOneReplacement) {
  const std::string folder = RegistryUserFolder() + "/RegTest";
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest", true));
  reg.WriteString("kept", "before");
  const auto values = [](auto& target) {
    target.WriteString("prm", "mail.example.com");
    target.WriteInteger("npc", 587);
    target.WriteString("sec", "Ann M\xC3\xBCller");
    target.WriteString("nsc", "back\\slash ");
    target.WriteString("kept", "after");
  };
  testsupport::ReplacementCount count(folder, "values.ini");
  ASSERT_TRUE(count.Watching());
  values(reg);
  EXPECT_EQ(count.Take(), 5);
  const std::string oneByOne = testsupport::ReadAll(folder + "/values.ini");

  reg.WriteString("kept", "before");
  for (const char* name : {"prm", "npc", "sec", "nsc"}) reg.DeleteValue(name);
  count.Take();
  TRegistryGroup group;
  values(group);
  reg.WriteGroup(group);
  EXPECT_EQ(count.Take(), 1);
  EXPECT_EQ(testsupport::ReadAll(folder + "/values.ini"), oneByOne);

  // A name the file cannot hold, in the middle: nothing of the group is written.
  TRegistryGroup refused;
  refused.WriteString("prm", "changed.example.com");
  refused.WriteString("bad=name", "x");
  refused.WriteString("nsc", "changed");
  EXPECT_EQ(ErrorOf([&] { reg.WriteGroup(refused); }), "Failed to set data for 'prm'");
  EXPECT_EQ(count.Take(), 0);
  EXPECT_EQ(testsupport::ReadAll(folder + "/values.ini"), oneByOne);
}

// A key's values read as a group: each as its own reader gives it, found
// without regard to case, of the type it was written with.
TEST_F(Registry, AGroupReadsBackWhatWasWritten) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\RegTest\\Read", true));
  TRegistryGroup written;
  written.WriteString("Path", "/home/ann/Pr\xC3\xBC" "fdaten/back\\slash ");
  written.WriteInteger("Left", -12);
  written.WriteString("Visible", "1");
  written.WriteString("", "unnamed");
  reg.WriteGroup(written);
  const std::string file = RegistryUserFolder() + "/RegTest/Read/values.ini";
  ASSERT_TRUE(WritePrivateProfileString("Values", "Raw", "hex:0A0B", file));   // bytes, as only a hand can store them

  const TRegistryGroup read = reg.ReadGroup();
  struct Case {
    const char* name;
    TRegDataType type;
    std::optional<std::string> text;
    std::optional<int32_t> number;
  };
  const Case cases[] = {
      {"path", TRegDataType::rdString, "/home/ann/Pr\xC3\xBC" "fdaten/back\\slash ", std::nullopt},
      {"LEFT", TRegDataType::rdInteger, std::nullopt, -12},
      {"Visible", TRegDataType::rdString, "1", std::nullopt},
      {"", TRegDataType::rdString, "unnamed", std::nullopt},
      {"Raw", TRegDataType::rdBinary, std::nullopt, std::nullopt},
      {"Missing", TRegDataType::rdUnknown, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read.GetDataType(c.name), c.type);
    EXPECT_EQ(read.GetDataType(c.name), reg.GetDataType(c.name));
    EXPECT_EQ(read.ReadString(c.name), c.text);
    EXPECT_EQ(read.ReadInteger(c.name), c.number);
  }
  TRegistry missing;
  EXPECT_FALSE(missing.OpenKeyReadOnly("Software\\Quillbarrow\\RegTest\\None"));
  EXPECT_TRUE(missing.ReadGroup().Empty());
}

// A reader meets a group as one copy of the program wrote it, while another
// copy writes its groups: never one group's value beside another's.
TEST_F(Registry, AGroupIsReadAsItStoodAtOneMoment) {
  const std::string key = "Software\\Quillbarrow\\RegTest\\Moment";
  constexpr int kRounds = 200;
  auto write = [&](int round) {
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return false;
    TRegistryGroup group;
    group.WriteInteger("Left", round);
    group.WriteString("Path", "folder " + std::to_string(round));
    group.WriteInteger("Width", round);
    reg.WriteGroup(group);
    return true;
  };
  ASSERT_TRUE(write(0));
  int reads = 0, mixed = 0;
  const std::vector<int> ends = testsupport::RunCopiesAtOnce(
      1,
      [&](int) {
        for (int round = 1; round <= kRounds; ++round)
          if (!write(round)) return 1;
        return 0;
      },
      [&] {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(key)) return;
        const TRegistryGroup values = reg.ReadGroup();
        const std::optional<int32_t> left = values.ReadInteger("Left"), width = values.ReadInteger("Width");
        ++reads;
        if (!left || width != left || values.ReadString("Path") != "folder " + std::to_string(*left)) ++mixed;
      });
  EXPECT_EQ(ends, std::vector<int>{0});
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mixed, 0);
}

TEST_F(Registry, MachineScopeAnswersAndIsReadOnly) {
  SetProgramFilePath("/srv/apps/QuillBarrow/Dravlen/Dravlen");
  TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion"));
  EXPECT_EQ(reg.ReadString("ProgramFilesDir"), "/srv/apps");
  EXPECT_EQ(reg.ReadString("CommonFilesDir"), "/srv/apps/Common Files");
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
  ASSERT_TRUE(WritePrivateProfileString("Values", "RegisteredOrganization", "sz:Acme Cooling", folder + "/values.ini"));
  EXPECT_EQ(reg.ReadString("RegisteredOrganization"), "Acme Cooling");
  EXPECT_FALSE(reg.ReadString("RegisteredOwner").empty());
  std::filesystem::remove_all(RegistryUserFolder() + "/HKEY_LOCAL_MACHINE");
}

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
  const std::string dir = testsupport::MakeTempDir("Hilfe Kältedaten 検査 #1 ");
  const std::string name = "Prüfstand ü – Größe #2 100%.htm";
  const std::string page = dir + "/" + name;
  testsupport::WriteAll(page, "<p>Hilfe</p>");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir)));
  testsupport::ShellOpenCapture capture;
  EXPECT_TRUE(ShellOpen(page));
  EXPECT_TRUE(ShellOpen(name));   // relative to the current folder
  EXPECT_TRUE(ShellOpen("https://example.org/Kältedaten?q=ü"));
  EXPECT_FALSE(ShellOpen(dir + "/fehlt ü.htm"));
  EXPECT_FALSE(ShellOpen(""));
  QDir::setCurrent(before);
  EXPECT_EQ(capture.Files(), (std::vector<std::string>{page, page, ""}));
  ASSERT_EQ(capture.urls.size(), 3u);
  for (const std::string& url : capture.urls)
    EXPECT_TRUE(std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 127; })) << url;
  EXPECT_EQ(capture.urls[0].substr(0, 8), "file:///");
  EXPECT_EQ(capture.urls[2], "https://example.org/K%C3%A4ltedaten?q=%C3%BC");
}

}  // namespace
