/*
 * Tests of the environment module: where the maker's root, data and shared folders are found, and
 * which values it reads from the registry. These cover company details, shared Common values, the
 * owner and the default mail sender, together with address checks, file-name helpers and file
 * search. The start-up tests call InitEnvironment before they query folders or company data, and
 * DoneEnvironment afterwards. SaveFormState and RestoreFormState keep a window's geometry and
 * state under a key built from the program path and the window's object name. Each test deletes
 * the registry keys and values it creates, so it does not affect the next one.
 */
#include "core/environment.h"
#include "core/mailaddress.h"
#include "core/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"

using namespace core;
using platform::TRegistry;

namespace {

// Each case gives the program folder, the fallback program-files folder and the expected root.
TEST(Environment, MakerRootKeepsThePathsOwnCase) {
  // The root is cut after the first path component that is the maker's name or the short code, and
  // it keeps that component's own case. With neither present, the maker's name is added under the
  // fallback folder, with a slash put in first where needed. When both appear, the full name wins
  // even if the code comes first. A component that only starts with the name, as in the last case,
  // gives a root ending in the name itself.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/d/Apps/quillbarrow/Tool/", "/opt/", "/d/Apps/quillbarrow/"},
      {"/d/Apps/QuillBarrow/Tool/", "/opt/", "/d/Apps/QuillBarrow/"},
      {"/home/u/7qb/Tool/", "/opt/", "/home/u/7qb/"},
      {"/home/u/7QB/Tool/", "/opt/", "/home/u/7QB/"},
      {"/usr/local/bin/", "/opt/", "/opt/Quillbarrow/"},
      {"/usr/bin/", "/opt/", "/opt/Quillbarrow/"},
      {"/usr/local/bin/", "/srv", "/srv/Quillbarrow/"},
      {"/a/QUILLBARROW/b/7QB/", "/opt/", "/a/QUILLBARROW/"},
      {"/a/7qb/Quillbarrow/", "/opt/", "/a/7qb/Quillbarrow/"},
      {"/x/Quillbarrow Tools/bin/", "/opt/", "/x/Quillbarrow/"},
  };
  // The app path is printed with a failure, to show which case broke.
  for (const auto& [app, pf, root] : cases) EXPECT_EQ(MakerRootFor(app, pf), root) << app;
}

// Runs InitEnvironment against a fake install in a temporary folder, with the program path set so
// that the folders are derived from it.
TEST(Environment, StartUpComputesFoldersAndCreatesTheDataFolder) {
  std::string base = testsupport::MakeTempDir("install");
  platform::ForceDirectories(base + "/Quillbarrow/Dravlen");
  platform::SetProgramFilePath(base + "/Quillbarrow/Dravlen/Dravlen");
  std::string documents = testsupport::TestHome() + "/Documents/";
  // The data folder is removed first, so the DirectoryExists check below proves InitEnvironment
  // created it.
  platform::DeleteFile(documents + "Quillbarrow/Dravlen");
  InitEnvironment();
  EXPECT_EQ(ProgramName(), "Dravlen");
  EXPECT_EQ(ApplicationDir(), base + "/Quillbarrow/Dravlen/");
  EXPECT_EQ(MyDocumentsDir(), documents);
  EXPECT_EQ(DataDir(), documents + "Quillbarrow/Dravlen/");
  EXPECT_TRUE(platform::DirectoryExists(DataDir()));
  EXPECT_EQ(MakerRootDir(), base + "/Quillbarrow/");
  EXPECT_EQ(SharedDir(), base + "/Quillbarrow/Common Files/");
  EXPECT_EQ(ProgramFilesDir(), base + "/");
  EXPECT_EQ(CommonFilesDir(), base + "/Common Files/");
  EXPECT_EQ(DesktopDir(), testsupport::TestHome() + "/Desktop/");
  // On this platform the Windows and system folders map to fixed Unix paths.
  EXPECT_EQ(WindowsDir(), "/etc");
  EXPECT_EQ(SystemDir(), "/usr/lib");
  EXPECT_EQ(ProgramRegistryKey(), "Software\\Quillbarrow\\Dravlen");
  EXPECT_EQ(ProgramSettingsKey(), "Software\\Quillbarrow\\Dravlen\\Settings");
  // With an explicit path, the key is taken from the file name without its extension.
  EXPECT_EQ(ProgramRegistryKey("/x/y/Tool.bin"), "Software\\Quillbarrow\\Tool");
  // The logo is looked up in the common-files folder beside the program-files root, not in the
  // maker's own shared folder.
  EXPECT_EQ(Company().logo, base + "/Common Files/Quillbarrow/ReportLogo.gif");
  EXPECT_EQ(Company().user, "");
  EXPECT_FALSE(Company().company.empty());
  EXPECT_EQ(platform::Format("%0.1f", {1.5}), "1.5");
  // DoneEnvironment closes this run, and the empty path removes the program-path override for the
  // tests that follow.
  DoneEnvironment();
  platform::SetProgramFilePath("");
}

// The values are written before InitEnvironment, because the company details are read when the
// environment starts.
TEST(Environment, CompanyInformationFromTheRegistry) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(CompanyRegistryKey, true));
    reg.WriteString("company", "Acme Cooling");
    reg.WriteString("user", "J. Smith");
    reg.WriteInteger("tel", 5);   // not a text: the default stays
  }
  InitEnvironment();
  EXPECT_EQ(Company().company, "Acme Cooling");
  EXPECT_EQ(Company().user, "J. Smith");
  EXPECT_FALSE(Company().tel.empty());
  // The integer 5 is not read as text, so the telephone keeps its non-empty default.
  EXPECT_NE(Company().tel, "5");
  DoneEnvironment();
  // Only the three values written are removed; the key itself stays.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(CompanyRegistryKey, false));
  reg.DeleteValue("company");
  reg.DeleteValue("user");
  reg.DeleteValue("tel");
}

// The shared settings under the Common key: integers stored either way
// read by the one rule, a DWORD read as text gives its decimal text, and a
// missing value or section gives the fallback.
TEST(Environment, CommonValuesReadEitherWay) {
  // The section is deleted first, so the fallback checks start with no section present.
  const std::string section = "environment test";
  {
    TRegistry reg;
    reg.DeleteKey(CommonSectionKey(section));
  }
  EXPECT_EQ(CommonSectionKey(section), "Software\\Quillbarrow\\Common\\environment test");
  EXPECT_EQ(ReadCommonInteger(section, "dword", -1), -1);   // no section yet
  EXPECT_EQ(ReadCommonString(section, "text", "none"), "none");

  platform::TRegistryGroup values;
  values.WriteInteger("dword", 250);
  values.WriteString("text", "250");
  values.WriteString("blanks", " 250 ");
  // A leading $ is read as hexadecimal: $FA = 250.
  values.WriteString("hex", "$FA");
  // Texts that do not parse as integers give the fallback -1, while ReadCommonString returns them
  // unchanged.
  values.WriteString("word", "wide");
  values.WriteString("name", "M\xC3\xBCller");
  WriteCommonValues(section, values);

  struct Case { const char* key; int integer; const char* text; };
  const Case cases[] = {
      {"dword", 250, "250"},   {"text", 250, "250"},        {"blanks", 250, " 250 "},
      {"hex", 250, "$FA"},     {"word", -1, "wide"},        {"name", -1, "M\xC3\xBCller"},
      {"missing", -1, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Every key is read both ways, because the integer and text readers handle a stored DWORD
    // differently.
    EXPECT_EQ(ReadCommonInteger(section, c.key, -1), c.integer);
    EXPECT_EQ(ReadCommonString(section, c.key, "none"), c.text);
  }
  WriteCommonString(section, "name", "Ann");
  EXPECT_EQ(ReadCommonString(section, "name", ""), "Ann");
  EXPECT_EQ(ReadCommonInteger(section, "dword", -1), 250);   // the others stay
  TRegistry reg;
  reg.DeleteKey(CommonSectionKey(section));
}

// The owner comes from the system and must not be empty; the organisation is empty here.
TEST(Environment, RegisteredOwnerAndMailAccount) {
  RegisteredOwnerInfo owner = GetRegisteredOwner();
  EXPECT_FALSE(owner.owner.empty());
  EXPECT_EQ(owner.organisation, "");
  EXPECT_EQ(DefaultMailAddress(), "");   // none configured
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Internet Account Manager", true));
  // The default account number selects the subkey under accounts where the addresses are looked
  // up.
  reg.WriteString("default mail account", "00000001");
  ASSERT_TRUE(reg.OpenKey("accounts\\00000001", true));
  reg.WriteString("SMTP Email Address", "not an address");
  // One the mail would refuse as a sender is passed over too.
  reg.WriteString("SMTP Reply To Email Address", "j\xC3\xB6rg@cooling.example");
  reg.WriteString("POP3 Email Address", "jo@cooling.example");
  // The addresses are tried in a fixed order: the first is not an address and the reply-to has a
  // non-ASCII letter, so the POP3 address is returned.
  EXPECT_EQ(DefaultMailAddress(), "jo@cooling.example");
  reg.WriteInteger("SMTP Email Address", 7);   // a value of another type ends the search
  // Here the first address value is an integer, and the search returns empty instead of going on
  // to the later values.
  EXPECT_EQ(DefaultMailAddress(), "");
  reg.CloseKey();
  reg.DeleteKey("Software\\Microsoft");
  // After the whole tree is deleted, the lookup finds no account and returns empty.
  EXPECT_EQ(DefaultMailAddress(), "");
}

// The default sender is judged by the mail's own address reader: what it
// accepts is an address the mail can be sent from as it stands, nothing
// more (no name, no quoted local part, no letters outside ASCII).
TEST(Environment, EmailAddresses) {
  // A domain label may start with a digit or hold a double hyphen, but it may not end with a
  // hyphen. Bracketed domain literals and all the special characters allowed in a local part are
  // accepted. Quoted local parts, display names, comments, surrounding blanks, lists and misplaced
  // dots are refused.
  const std::pair<const char*, bool> cases[] = {
      {"a@b.com", true},
      {"first.last@mail.example.org", true},
      {"a@localhost", true},
      {"a@b-.com", false},
      {"a@b.1com", true},
      {"a@b--c.de", true},
      {"a@b.c-", false},
      {"a/b@x.org", true},
      {"a@[192.0.2.1]", true},
      {"\"john\\\"q\"@x.org", false},
      {"\"a b\"@x.org", false},
      {"\"a\rb\"@x.org", false},
      {"\"ab\".c@x.org", false},
      {"\"ab\"c@x.org", false},
      {"Ann <a@b.com>", false},
      {"a@b.com (Ann)", false},
      {" a@b.com", false},
      {"a@b.com, c@d.com", false},
      {"", false},
      {"@x.org", false},
      {"a..b@x.org", false},
      {"a.@x.org", false},
      {"a@x..org", false},
      {"a@x.org.", false},
      {"a b@x.org", false},
      {"!#$%&'*+-=?^_`{|}~@x.org", true},
      {"caf\xC3\xA9@x.org", false},
      {"a@caf\xC3\xA9.org", false},
      {"a@b.c", true},
      {"a@@b.c", false},
  };
  // The text is printed with a failure, so the failing address is named.
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidEmailAddress(text), valid) << text;
}

// Only the last path component's last extension is removed: a dot in a folder name is ignored and
// "x.tar.gz" keeps ".tar".
TEST(Environment, FileNameRoutines) {
  EXPECT_EQ(ExtractFileNameNoExt("/a/b/R22.ini"), "R22");
  EXPECT_EQ(ExtractFileNameNoExt("/a.b/R22"), "R22");
  EXPECT_EQ(ExtractFileNameNoExt("x.tar.gz"), "x.tar");
  // AddBackslash adds "/" on this platform, leaves an empty text empty and never doubles a
  // trailing separator.
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("/a"), "/a/");
  EXPECT_EQ(AddBackslash("/a/"), "/a/");
  EXPECT_EQ(JoinPath("/a", "b.ini"), "/a/b.ini");
  EXPECT_EQ(JoinPath("/a/", "b.ini"), "/a/b.ini");
}

// The files mix the case of their extensions and sit in nested folders, with one file that does
// not match the pattern.
TEST(Environment, FindFilesInStableOrder) {
  std::string dir = testsupport::MakeTempDir("find");
  for (const char* f : {"b.CMP", "A.cmp", "c.ini", "sub2/z.cmp", "sub1/Y.Cmp", "sub1/deep/x.cmp", "sub1/deep/w.txt"}) {
    platform::ForceDirectories(platform::ExtractFilePath(dir + "/" + f));
    testsupport::WriteAll(dir + "/" + f, "");
  }
  platform::TStringList list;
  std::vector<std::string> folders;
  FindFiles(dir, "*.cmp", list, [&](const std::string& folder) {
    folders.push_back(folder);
    // On the first call, for the top folder, the list must still be empty, so the callback fires
    // before that folder's files are added.
    EXPECT_EQ(list.Count(), static_cast<int>(folders.size() == 1 ? 0 : list.Count()));
  }, true);
  // The pattern ignores case. Files are ordered by name without regard to case, and a folder's own
  // files come before those of its subfolders.
  EXPECT_EQ(list.Items(), (std::vector<std::string>{dir + "/A.cmp", dir + "/b.CMP", dir + "/sub1/Y.Cmp",
                                                    dir + "/sub1/deep/x.cmp", dir + "/sub2/z.cmp"}));
  EXPECT_EQ(folders, (std::vector<std::string>{dir, dir + "/sub1", dir + "/sub1/deep", dir + "/sub2"}));
  platform::TStringList flat;
  // With recursion off, only the top folder is searched, and its trailing slash does not double
  // the separator in the results.
  FindFiles(dir + "/", "*.CMP", flat, nullptr, false);
  EXPECT_EQ(flat.Items(), (std::vector<std::string>{dir + "/A.cmp", dir + "/b.CMP"}));
  platform::TStringList none;
  // An empty folder name and a folder that does not exist both add nothing and do not throw.
  FindFiles("", "*.*", none, nullptr, true);
  FindFiles(dir + "/missing", "*.*", none, nullptr, true);
  EXPECT_EQ(none.Count(), 0);
  // A link back up the tree does not make the search endless.
  std::filesystem::create_directory_symlink(dir, dir + "/sub2/loop");
  platform::TStringList looped;
  FindFiles(dir, "*.cmp", looped, nullptr, true);
  // The link leads back to the top, yet each of the five files is listed once.
  EXPECT_EQ(looped.Count(), 5);
}

// The program path gives the registry key that SaveFormState uses, and the object name gives its
// subkey. TearDown deletes that key and clears the path so that no state carries over.
class FormState : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProgramFilePath("/x/Quillbarrow/FormTest/FormTest");
    window.setObjectName("TestForm");
  }
  void TearDown() override {
    TRegistry reg;
    reg.DeleteKey("Software\\Quillbarrow\\FormTest");
    platform::SetProgramFilePath("");
  }
  QWidget window;
};

// RestoreFormState's two flags are whether to restore visibility and whether to restore the size.
TEST_F(FormState, SavedAndRestored) {
  window.move(40, 50);
  window.resize(300, 200);
  SaveFormState(window);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Quillbarrow\\FormTest\\TestForm"));
  EXPECT_EQ(reg.ReadInteger("Left"), 40);
  EXPECT_EQ(reg.ReadInteger("Width"), 300);
  // Visibility is stored as the text "0" or "1", and WinState 0 is a normal, unmaximised window.
  EXPECT_EQ(reg.ReadString("Visible"), "0");
  EXPECT_EQ(reg.ReadInteger("WinState"), 0);

  QWidget other;
  other.setObjectName("TestForm");
  other.resize(10, 10);
  // Both flags are set, so position, size and the hidden state all come back.
  RestoreFormState(other, true, true);
  EXPECT_EQ(other.x(), 40);
  EXPECT_EQ(other.y(), 50);
  EXPECT_EQ(other.width(), 300);
  EXPECT_EQ(other.height(), 200);
  EXPECT_FALSE(other.isVisible());
  QWidget sizeKept;
  sizeKept.setObjectName("TestForm");
  sizeKept.resize(10, 10);
  // With the size flag off, only the position is restored and the 10 by 10 size stays.
  RestoreFormState(sizeKept, false, false);
  EXPECT_EQ(sizeKept.width(), 10);
  EXPECT_EQ(sizeKept.x(), 40);
}

// A saved frame that does not fit inside the available screen is moved onto it, and its size is
// reduced where it is too large.
TEST_F(FormState, WholeFrameRestoredWithinTheScreen) {
  // The offscreen platform's screen is the virtual screen here; until the
  // window is shown its frame is taken to be kAssumedFrameMargins.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const core::FrameMargins m = core::kAssumedFrameMargins;
  struct Case {
    const char* what;
    int left, top, width, height;
  };
  const Case cases[] = {
      {"saved larger than the screen", 0, 0, 4000, 3000},
      {"saved beyond the screen", 5000, 3000, 300, 200},
      {"saved above and left of it", -500, -30, 300, 200},
      {"saved half off its bottom right", area.width() - 100, area.height() - 50, 400, 300},
  };
  for (const Case& c : cases) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\FormTest\\TestForm", true));
    reg.WriteInteger("Left", c.left);
    reg.WriteInteger("Top", c.top);
    reg.WriteInteger("Width", c.width);
    reg.WriteInteger("Height", c.height);
    QWidget shown;
    shown.setObjectName("TestForm");
    RestoreFormState(shown, false, true);
    // Before the window is shown, its frame is the client rectangle grown by the assumed margins.
    const QRect frame(shown.x(), shown.y(), shown.width() + m.left + m.right, shown.height() + m.top + m.bottom);
    EXPECT_TRUE(area.contains(frame)) << c.what;
    // The size is kept where it fits, else reduced to the screen's.
    EXPECT_EQ(shown.width(), std::min(c.width, area.width() - m.left - m.right)) << c.what;
    EXPECT_EQ(shown.height(), std::min(c.height, area.height() - m.top - m.bottom)) << c.what;
    // Shown, the window's own frame (title bar included) is on the screen.
    shown.show();
    EXPECT_TRUE(area.contains(shown.frameGeometry())) << c.what;
  }
  // The size kept as it is: only moved.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\FormTest\\TestForm", true));
  reg.WriteInteger("Left", 5000);
  reg.WriteInteger("Top", -30);
  window.resize(300, 200);
  RestoreFormState(window, false, false);
  // The right edge is clamped: x = area.right() + 1 - 300 - the margins, and the top of -30 is
  // raised to 0.
  EXPECT_EQ(window.pos(), QPoint(area.right() + 1 - 300 - m.left - m.right, 0));
  EXPECT_EQ(window.size(), QSize(300, 200));
}

// Saving a maximised window stores the geometry it returns to, and WinState 2 marks it as
// maximised.
TEST_F(FormState, MaximisedWindowKeepsTheGeometryItReturnsTo) {
  window.move(60, 70);
  window.resize(320, 240);
  window.show();
  const QRect normalFrame = window.frameGeometry();
  window.showMaximized();
  ASSERT_TRUE(window.isMaximized());
  SaveFormState(window);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Quillbarrow\\FormTest\\TestForm"));
  // Left and Top are the normal frame's corner, title bar included, while Width and Height are the
  // client size.
  EXPECT_EQ(reg.ReadInteger("Left"), normalFrame.x());
  EXPECT_EQ(reg.ReadInteger("Top"), normalFrame.y());
  EXPECT_EQ(reg.ReadInteger("Width"), 320);
  EXPECT_EQ(reg.ReadInteger("Height"), 240);
  // Saved again after the restore, the values stay the same, so the window does not creep by the
  // frame size at each start.
  EXPECT_EQ(reg.ReadInteger("WinState"), 2);

  // Started again: maximised, and un-maximising gives the user's own size.
  QWidget again;
  again.setObjectName("TestForm");
  RestoreFormState(again, false, true);
  again.show();
  EXPECT_TRUE(again.isMaximized());
  // Closed again without being un-maximised: the same values, not moved
  // by the frame's width or its title bar at every start.
  SaveFormState(again);
  EXPECT_EQ(reg.ReadInteger("Left"), normalFrame.x());
  EXPECT_EQ(reg.ReadInteger("Top"), normalFrame.y());
  EXPECT_EQ(reg.ReadInteger("Width"), 320);
  again.showNormal();
  EXPECT_EQ(again.size(), QSize(320, 240));
  EXPECT_EQ(again.frameGeometry().topLeft(), normalFrame.topLeft());
}

// Integers saved as text are read if they parse, and anything else leaves the current value.
TEST_F(FormState, IntegersStoredAsTextAreReadAndKeptAsText) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\FormTest\\TestForm", true));
  reg.WriteString("Left", "30");
  // "abc" does not parse, so y keeps 8.
  reg.WriteString("Top", "abc");
  window.move(7, 8);
  RestoreFormState(window, false, false);
  EXPECT_EQ(window.x(), 30);
  EXPECT_EQ(window.y(), 8);
  // WinState 2 is restored as a maximised window, even with both flags off.
  reg.WriteInteger("WinState", 2);
  RestoreFormState(window, false, false);
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  window.setWindowState(Qt::WindowNoState);
  window.move(60, 70);
  SaveFormState(window);
  // Left existed as text and is written back as text. Width did not exist and is written as an
  // integer.
  EXPECT_EQ(reg.GetDataType("Left"), platform::TRegDataType::rdString);
  EXPECT_EQ(reg.ReadString("Left"), "60");
  EXPECT_EQ(reg.GetDataType("Width"), platform::TRegDataType::rdInteger);
  EXPECT_EQ(reg.ReadInteger("WinState"), 0);
}

// Visibility follows the saved "1" or "0" only when the first flag is set.
TEST_F(FormState, VisibilityRestoredWhenAsked) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\FormTest\\TestForm", true));
  reg.WriteString("Visible", "1");
  RestoreFormState(window, true, false);
  EXPECT_TRUE(window.isVisible());
  reg.WriteString("Visible", "0");
  RestoreFormState(window, true, false);
  EXPECT_FALSE(window.isVisible());
  // No saved state: nothing changes.
  QWidget unsaved;
  unsaved.setObjectName("NeverSaved");
  unsaved.move(3, 4);
  // No key exists for this object name, so nothing is read and the window stays at 3, 4.
  RestoreFormState(unsaved, true, true);
  EXPECT_EQ(unsaved.x(), 3);
}

}  // namespace
