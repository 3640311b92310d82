// A user's source files and catalogs as the workbench replaces them: a file
// the user made read-only is refused with the message the action shows and
// keeps its bytes, and a file reached through a symbolic link is written
// where the link points while the link stays a link. Root passes every
// permission check, so the read-only files here bind by their bits alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/inifiles.h"
#include "editor/texteditstringlist.h"
#include "fit_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"

namespace {

namespace fs = std::filesystem;
using fitfixture::GeneratedModel;
using fitfixture::SourceText;

const std::vector<double> kTe = {-30.3, -20.2, -10.4, 0.6, 10.1};
const std::vector<double> kTc = {30.7, 40.2, 50.9};

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsLinkTo(const std::string& link, const std::string& target) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(link, ec)) && fs::read_symlink(link, ec).string() == target;
}

class ProtectedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fitfixture::StartModules();
    folder_ = testsupport::MakeTempDir("protected files");
    text_ = SourceText({"Manufacturer=Test"}, {GeneratedModel("G1", kTe, kTc)});
  }
  void TearDown() override { fitfixture::FinishModules(); }

  std::string Open(const std::string& path) {
    wb_.OpenFolder(folder_);
    wb_.Open(path);
    return path;
  }
  std::string Key(const std::string& file, const std::string& key) {
    core::TIniFile ini(file);
    return ini.ReadString("G1", key, "");
  }
  const std::vector<std::string>& Log() { return wb_.shown[workbench::pgVerify]; }

  std::string folder_, text_;
  fitfixture::Workbench wb_;
  platform::MessageCapture boxes_;
};

TEST_F(ProtectedFilesTest, ReadOnlySourceIsRefusedByAddCoeffAndSave) {
  const std::string path = folder_ + "/Gr\xC3\xB6\xC3\x9F" "e R22.ini";
  testsupport::WriteAll(path, text_);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  Open(path);

  // Add Coeff: the INI layer's error with its reason, above the fits the
  // file does not hold.
  wb_.fit.ActionAddCoeffExecute();
  const std::vector<std::string>& page = wb_.shown[workbench::pgRegression];
  const auto body = std::find(page.begin(), page.end(), "<body>");
  ASSERT_LE(body + 2, page.end());
  EXPECT_EQ(body[1], "<p><b>" + platform::HtmlEscape("Unable to write to " + path + ". Permission denied") + "</b></p>");
  EXPECT_EQ(body[2], "<p>Curve fit coefficients NOT written.</p>");
  EXPECT_EQ(testsupport::ReadAll(path), text_);

  // Save from the editor: the file error, as the main window shows it.
  editor::TTextEditStringList lines;
  lines.SetTextUtf8(text_ + "; typed\r\n");
  try {
    lines.SaveToFile(path);
    ADD_FAILURE() << "saved";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path + "\". Permission denied");
  }
  EXPECT_EQ(testsupport::ReadAll(path), text_);
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(platform::ListFiles(folder_, "*"), std::vector<std::string>{"Gr\xC3\xB6\xC3\x9F" "e R22.ini"});
}

TEST_F(ProtectedFilesTest, LinkedSourceAndCatalogAreWrittenWhereTheLinksPoint) {
  const std::string real = folder_ + "/kept elsewhere";
  ASSERT_TRUE(platform::ForceDirectories(real));
  testsupport::WriteAll(real + "/G.ini", text_);
  ASSERT_EQ(::chmod((real + "/G.ini").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("kept elsewhere/G.ini", (folder_ + "/G.ini").c_str()), 0);
  const std::string path = Open(folder_ + "/G.ini");

  wb_.fit.ActionAddCoeffExecute();
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
  EXPECT_TRUE(IsLinkTo(path, "kept elsewhere/G.ini"));
  EXPECT_FALSE(Key(real + "/G.ini", "e").empty());
  EXPECT_EQ(ModeOf(real + "/G.ini"), 0640u);

  editor::TTextEditStringList lines;
  lines.SetTextUtf8(testsupport::ReadAll(path) + "; typed");
  lines.SaveToFile(path);
  EXPECT_TRUE(IsLinkTo(path, "kept elsewhere/G.ini"));
  EXPECT_EQ(testsupport::ReadAll(real + "/G.ini").substr(testsupport::ReadAll(real + "/G.ini").size() - 7), "; typed");

  // The catalog beside the link is a link too: the build lands where it points.
  testsupport::WriteAll(real + "/G.cmp", "an older catalog");
  ASSERT_EQ(::symlink("kept elsewhere/G.cmp", (folder_ + "/G.cmp").c_str()), 0);
  wb_.builder.ActionBuildExecute();
  EXPECT_EQ(Log().back(), folder_ + "/G.cmp compressor data file created...<br>");
  EXPECT_TRUE(IsLinkTo(folder_ + "/G.cmp", "kept elsewhere/G.cmp"));
  EXPECT_NE(testsupport::ReadAll(real + "/G.cmp"), "an older catalog");
  EXPECT_EQ(platform::ListFiles(real, "*"), (std::vector<std::string>{"G.cmp", "G.ini"}));
  EXPECT_EQ(platform::ListFiles(folder_, "*"), (std::vector<std::string>{"G.cmp", "G.ini"}));
}

TEST_F(ProtectedFilesTest, ReadOnlyCatalogIsKeptAndTheLogSaysSo) {
  const std::string path = folder_ + "/G.ini";
  testsupport::WriteAll(path, text_);
  Open(path);
  wb_.fit.ActionAddCoeffExecute();
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/G.cmp";
  ASSERT_EQ(Log().back(), catalog + " compressor data file created...<br>");
  const std::string built = testsupport::ReadAll(catalog);

  ASSERT_EQ(::chmod(catalog.c_str(), 0444), 0);
  wb_.builder.ActionBuildExecute();
  // The log's lines are HTML: the quotes as entities, each line ending in a
  // break on the page.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Cannot create file &quot;" + catalog + "&quot;. Permission denied<br>",
                       catalog + " compressor data file not written; the earlier one is unchanged...<br>",
                   }));
  EXPECT_EQ(testsupport::ReadAll(catalog), built);
  EXPECT_EQ(ModeOf(catalog), 0444u);
  EXPECT_EQ(platform::ListFiles(folder_, "*"), (std::vector<std::string>{"G.cmp", "G.ini"}));
}

}  // namespace
