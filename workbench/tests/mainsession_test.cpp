// The main window's session without a window: loading a file of the data
// folder (a source file, one without the marker, one that cannot be read,
// one without models yet), the model that cannot be read, F3/F4 across
// models and files, the file list following the current file, the file
// Save writes, the questions' texts, a reload that keeps the pages, a save
// that fails, the question before a mail, and the Verify page's lines made
// of an action's log. A plain window
// (TMainView) records what the window would show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "core/inifiles.h"
#include "core/refriglib.h"
#include "platform/os/guard.h"
#include "platform/os/stringlist.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "reflib_helpers.h"
#include "source_helpers.h"
#include "testsupport/boundedchild.h"
#include "testsupport/fusemounts.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"
#include "testsupport/unreadablefiles.h"
#include "view_helpers.h"
#include "workbench/mainsession.h"
#include "workbench/reports/pages.h"
#include "workbench/reports/plots.h"
#include "workbench/source/sourcefile.h"
#include "workbench/source/sourcefilelist.h"

using workbench::TMainSession;

namespace {

const std::string kData = DRAVLEN_TEST_DATA "/";
// In name order, as the file list shows them: two source files and one
// without the marker.
const std::string kGood = "A good.ini";
const std::string kModels = "B Kühlraum – Größe.ini";
const std::string kPlain = "C plain.ini";
const std::string kBadCoefficients = "\r\n[Bad]\r\ne=1,2,x,4,5,6,7,8,9\r\np=1,2,3,4,5,6,7,8,9\r\n";

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// What the window shows, as it would draw it.
struct TShownWindow : viewfixture::TPlainView {
  explicit TShownWindow(const workbench::TMainSession& session, const workbench::TSourceFileList& files)
      : session_(session), files_(files) {}

  std::vector<std::string> models;   // the model list box
  int modelRow = -1;
  int fileRow = -1;                  // the file list box's selection
  int fileListFills = 0;
  // Each selection the list box showed without a click, and the file Save
  // would have written then (the editor's).
  std::vector<std::pair<int, std::string>> selections;
  // Viewers emptied, in order; a viewer emptied only to show its page again
  // at once (the pages are rebuilt so) is not counted.
  std::vector<std::string> cleared;
  int plotRepaints = 0;
  std::string status[2];
  std::map<workbench::TMainPage, std::vector<std::string>> pages;
  std::vector<std::string> verifyPage;
  int questions = 0;
  bool answer = true;   // false: the user keeps the unsaved text
  // Answers to the question about unsaved text, given before `answer`.
  std::vector<workbench::TSaveChangesAnswer> saveAnswers;
  // What another program does while the user reads the overwrite question.
  std::function<void()> duringOverwriteQuestion;
  // The folder and file each Save As offered, and the file the user picks.
  std::vector<std::pair<std::string, std::string>> saveAsOffers;
  std::string saveAsChoice;
  // The question before a mail, and the answers to give (Cancel when none
  // are left).
  std::vector<std::string> sendQuestions;
  std::vector<workbench::TSendChangesAnswer> sendAnswers;
  // The editor's text replaced as a reload replaces it (caret and undo kept).
  int reloads = 0;
  // The question before a write over a change on disk: its text, whether
  // it offered Reload, and the answers to give (Cancel once none are left).
  struct TOverwriteQuestion {
    std::string text;
    bool canReload;
  };
  std::vector<TOverwriteQuestion> overwriteQuestions;
  std::vector<workbench::TOverwriteAnswer> overwriteAnswers;

  void ModelListChanged() override {
    models = session_.ModelNames();
    modelRow = -1;
  }
  void ModelRowChanged() override { modelRow = session_.ModelRow(); }
  void FileSelectionChanged() override {
    fileRow = files_.ItemIndex;
    selections.push_back({fileRow, session_.EditorFile()});
  }
  void FileListChanged() override {
    ++fileListFills;
    fileRow = files_.ItemIndex;
  }
  void ClearPage(workbench::TMainPage page) override {
    cleared.push_back(Name(page));
    pages[page].clear();
  }
  void ShowPage(workbench::TMainPage page, const platform::TStringList& lines) override {
    if (!cleared.empty() && cleared.back() == Name(page)) cleared.pop_back();
    pages[page] = lines.Items();
    if (page == workbench::pgVerify) verifyPage = lines.Items();
  }
  void RepaintPlots() override { ++plotRepaints; }
  void StatusChanged(int panel, const std::string& text) override { status[panel] = text; }
  workbench::TSaveChangesAnswer AskSaveChanges(const std::string&, bool) override {
    ++questions;
    if (!saveAnswers.empty()) {
      const workbench::TSaveChangesAnswer next = saveAnswers.front();
      saveAnswers.erase(saveAnswers.begin());
      return next;
    }
    return answer ? workbench::TSaveChangesAnswer::Discard : workbench::TSaveChangesAnswer::Cancel;
  }
  void ReloadEditorBytes(const std::string& bytes) override {
    ++reloads;
    editor = bytes;
  }
  std::string ChooseSaveAsFile(const std::string& folder, const std::string& file) override {
    saveAsOffers.push_back({folder, file});
    return saveAsChoice;
  }
  workbench::TSendChangesAnswer AskSendChanges(const std::string& question) override {
    sendQuestions.push_back(question);
    if (sendAnswers.empty()) return workbench::TSendChangesAnswer::Cancel;
    const workbench::TSendChangesAnswer next = sendAnswers.front();
    sendAnswers.erase(sendAnswers.begin());
    return next;
  }
  workbench::TOverwriteAnswer AskOverwrite(const std::string& question, bool canReload) override {
    overwriteQuestions.push_back({question, canReload});
    if (duringOverwriteQuestion) duringOverwriteQuestion();
    if (overwriteAnswers.empty()) return workbench::TOverwriteAnswer::Cancel;
    const workbench::TOverwriteAnswer next = overwriteAnswers.front();
    overwriteAnswers.erase(overwriteAnswers.begin());
    return next;
  }

  // The viewers by the name of their tab; the others share the Verify one.
  static const char* Name(workbench::TMainPage page) {
    switch (page) {
      case workbench::pgHeader: return "Header";
      case workbench::pgModel: return "Model";
      case workbench::pgRegression: return "Regression";
      default: return "Verify";
    }
  }

 private:

  const workbench::TMainSession& session_;
  const workbench::TSourceFileList& files_;
};

class MainSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reflibfixture::Init(); }
  static void TearDownTestSuite() { reflibfixture::Done(); }

  void SetUp() override {
    dir_ = platform::IncludeTrailingPathDelimiter(testsupport::MakeTempDir("session"));
    testsupport::CopyInto(kData + "good.ini", dir_, kGood);
    testsupport::CopyInto(kData + "read_models.ini", dir_, kModels);
    testsupport::CopyInto(kData + "filetype_wrong.ini", dir_, kPlain);
  }

  // The user types into the editor: its text becomes text, modified.
  void Edit(const std::string& text) {
    shown_.editor = text;
    shown_.modified = true;
    session_.ModifiedChanged();
  }
  void Edit() { Edit(shown_.editor); }
  // The user undoes the edits: the text is as loaded again.
  void Unedit() {
    shown_.modified = false;
    session_.ModifiedChanged();
  }

  // The user picks the file of the list (the list box selected it).
  void Click(const std::string& name) {
    files_.SelectPath(dir_ + name);
    ASSERT_GE(files_.ItemIndex, 0) << name;
    shown_.fileRow = files_.ItemIndex;
    session_.FileListBoxClick();
  }
  // The user picks a model of the list (the list box selected it).
  void ClickModel(int row) {
    shown_.modelRow = row;
    session_.ModelListBoxClick(row);
  }
  // The session, the model object and the window agree on the model shown.
  void ExpectModel(const std::string& file, const std::string& model) {
    EXPECT_EQ(source_.CurrentFile(), dir_ + file);
    EXPECT_EQ(shown_.fileRow, files_.ItemIndex);
    EXPECT_EQ(files_.SelectedPath(), dir_ + file);
    EXPECT_EQ(source_.CompData.Name, model);
    EXPECT_EQ(shown_.modelRow, session_.ModelRow());
    const int row = session_.ModelRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(shown_.models.at(row), model);
    EXPECT_TRUE(Has(shown_.pages[workbench::pgModel], "<h2>" + model + "</h2>"));
  }

  std::string dir_;
  sourcefixture::TTestSourceFile source_;
  workbench::TSourceFileList files_;
  TShownWindow shown_{session_, files_};
  workbench::TReportPages pages_{source_, shown_};
  workbench::TReportPlots plots_{source_};
  TMainSession session_{source_, files_, pages_, plots_, shown_};
};

TEST_F(MainSessionTest, ASourceFileListsItsModelsAndShowsItsHeaderAndFirstModel) {
  session_.OpenFolder(dir_);
  EXPECT_EQ(files_.Names(), (std::vector<std::string>{kGood, kModels, kPlain}));
  EXPECT_EQ(shown_.fileListFills, 1);
  EXPECT_EQ(shown_.fileRow, -1);
  EXPECT_EQ(shown_.cleared, (std::vector<std::string>{"Header", "Model", "Regression", "Verify"}));
  EXPECT_EQ(shown_.status[0], "Ready...");
  shown_.cleared.clear();

  source_.ActionLog.Add("<h2>an earlier log</h2>");
  Edit();
  EXPECT_EQ(shown_.status[0], "Modified...");
  Click(kModels);
  const std::string path = dir_ + kModels;
  EXPECT_EQ(source_.CurrentFile(), path);
  EXPECT_TRUE(source_.IsValidFile);
  // The editor holds the file as saved, and Save writes into it.
  EXPECT_EQ(shown_.editor, testsupport::ReadAll(path));
  EXPECT_EQ(session_.EditorFile(), path);
  EXPECT_FALSE(session_.Modified());
  EXPECT_EQ(shown_.status[0], "Ready...");
  EXPECT_EQ(shown_.status[1], path);
  EXPECT_EQ(session_.Status(0), "Ready...");
  EXPECT_EQ(session_.Status(1), path);
  // The Verify page no longer shows the log of another file.
  EXPECT_EQ(source_.ActionLog.Count(), 0);
  EXPECT_EQ(shown_.cleared.front(), "Verify");
  // The model list and its first model.
  EXPECT_EQ(shown_.models, (std::vector<std::string>{"M1", "M2"}));
  EXPECT_EQ(session_.ModelNames(), shown_.models);
  EXPECT_TRUE(session_.ModelShown());
  ExpectModel(kModels, "M1");
  const auto& header = shown_.pages[workbench::pgHeader];
  EXPECT_TRUE(Has(header, "<tr><td class=\"key\">Manuf</td><td>Acme Compressors</td></tr>"));
  EXPECT_TRUE(Has(header, "<tr><td class=\"key\">Description</td><td>Range text</td></tr>"));
  EXPECT_TRUE(Has(shown_.pages[workbench::pgModel], "<tr><td class=\"key\">Description</td><td>First</td></tr>"));
  EXPECT_TRUE(Has(shown_.pages[workbench::pgRegression], "<h3>" + path + "</h3>"));

  // Another model, and Save's reading of it again from the file.
  ClickModel(1);
  ExpectModel(kModels, "M2");
  const std::string loaded = shown_.editor;
  std::string saved = loaded;
  saved.insert(saved.find("[M2]\r\n") + 6, "Description=Saved\r\n");
  testsupport::WriteAll(path, saved);
  session_.ReloadModel();
  ExpectModel(kModels, "M2");
  EXPECT_TRUE(Has(shown_.pages[workbench::pgModel], "<tr><td class=\"key\">Description</td><td>Saved</td></tr>"));

  // Nothing selected: the editor keeps its file, which stays current, and
  // the list selects it again.
  files_.ItemIndex = -1;
  session_.FileListBoxClick();
  EXPECT_EQ(source_.CurrentFile(), path);
  EXPECT_EQ(files_.SelectedPath(), path);
  EXPECT_EQ(shown_.fileRow, files_.ItemIndex);
  EXPECT_EQ(shown_.models, (std::vector<std::string>{"M1", "M2"}));
  EXPECT_EQ(shown_.editor, loaded);
}

TEST_F(MainSessionTest, AFileWithoutTheMarkerEmptiesTheWindow) {
  session_.OpenFolder(dir_);
  Click(kGood);
  ASSERT_EQ(shown_.models.size(), 2u);
  Edit();
  shown_.cleared.clear();
  shown_.plotRepaints = 0;

  Click(kPlain);
  EXPECT_FALSE(source_.IsValidFile);
  EXPECT_EQ(source_.CurrentFile(), dir_ + kPlain);
  EXPECT_EQ(shown_.status[1], "Invalid data file...");
  EXPECT_EQ(shown_.status[0], "Ready...");
  EXPECT_FALSE(session_.Modified());
  EXPECT_TRUE(shown_.models.empty());
  EXPECT_TRUE(session_.ModelNames().empty());
  EXPECT_EQ(shown_.modelRow, -1);
  EXPECT_EQ(session_.ModelRow(), -1);
  EXPECT_FALSE(session_.ModelShown());
  // The editor is emptied and holds no file: Save has nothing to write.
  EXPECT_TRUE(shown_.editor.empty());
  EXPECT_EQ(session_.EditorFile(), "");
  EXPECT_EQ(session_.SaveChangesQuestion(), "The text in the Edit tab belongs to no file. Save it as a new file?");
  EXPECT_EQ(shown_.cleared, (std::vector<std::string>{"Verify", "Header", "Model", "Regression", "Verify"}));
  EXPECT_EQ(shown_.plotRepaints, 1);
  // Nothing is left to read again.
  session_.ReloadModel();
  EXPECT_EQ(source_.CompData.Name, "AC-100");
  EXPECT_TRUE(shown_.pages[workbench::pgModel].empty());
}

// The current file changes only when the load succeeds: the window keeps
// the file it shows, the list selects it again (Build builds the file the
// window names) and Save goes on writing into it. The error names the file and the system's reason.
TEST_F(MainSessionTest, AFileThatCannotBeReadLeavesTheCurrentFileTheEditorTheListsAndThePagesAsTheyWere) {
  for (const testsupport::UnreadableFileCase& c : testsupport::UnreadableFileCases()) {
    SCOPED_TRACE(c.what);
    const std::string folder = platform::IncludeTrailingPathDelimiter(testsupport::MakeTempDir("unreadable"));
    testsupport::CopyInto(kData + "good.ini", folder, kGood);
    testsupport::CopyInto(kData + "read_models.ini", folder, kModels);
    session_.OpenFolder(folder);
    files_.SelectPath(folder + kGood);
    session_.FileListBoxClick();
    source_.ActionLog.Add("<h3>Good news...</h3>");
    shown_.cleared.clear();
    const std::string text = shown_.editor;
    const auto header = shown_.pages[workbench::pgHeader];
    const auto model = shown_.pages[workbench::pgModel];
    c.spoil(folder + kModels);
    const testsupport::ModeFor restore{folder + kModels, 0644};
    testsupport::PermissionsBind bind;
    if (c.byPermissions && !bind.Binding()) continue;   // root, and the overrides cannot be dropped
    files_.SelectPath(folder + kModels);
    shown_.fileRow = files_.ItemIndex;
    std::string error;
    try {
      session_.FileListBoxClick();
    } catch (const platform::EFOpenError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Cannot open file \"" + folder + kModels + "\". " + c.reason);
    EXPECT_EQ(source_.CurrentFile(), folder + kGood);
    EXPECT_EQ(files_.SelectedPath(), folder + kGood);
    EXPECT_EQ(shown_.fileRow, files_.ItemIndex);
    EXPECT_EQ(shown_.editor, text);
    EXPECT_EQ(shown_.models, (std::vector<std::string>{"AC-100", "AC-200"}));
    EXPECT_EQ(shown_.pages[workbench::pgHeader], header);
    EXPECT_EQ(shown_.pages[workbench::pgModel], model);
    EXPECT_EQ(shown_.status[1], folder + kGood);
    EXPECT_TRUE(shown_.cleared.empty());
    EXPECT_EQ(source_.ActionLog.Count(), 1);
    EXPECT_EQ(session_.EditorFile(), folder + kGood);
  }
}

TEST_F(MainSessionTest, AModelThatCannotBeReadGoesBackToTheModelThePagesShow) {
  testsupport::WriteAll(dir_ + kGood, testsupport::ReadAll(dir_ + kGood) + kBadCoefficients);
  session_.OpenFolder(dir_);
  Click(kGood);
  ASSERT_EQ(shown_.models, (std::vector<std::string>{"AC-100", "AC-200", "Bad"}));
  ClickModel(1);
  const auto model = shown_.pages[workbench::pgModel];
  const auto regression = shown_.pages[workbench::pgRegression];

  // Chosen in the list, or reached by F4: the list and the model object go
  // back to AC-200, the pages keep it.
  for (const char* how : {"click", "F4"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "click") {
      EXPECT_THROW(ClickModel(2), platform::EConvertError);
    } else {
      EXPECT_THROW(session_.NextCompressor(), platform::EConvertError);
    }
    EXPECT_TRUE(session_.ModelShown());
    ExpectModel(kGood, "AC-200");
    EXPECT_EQ(shown_.pages[workbench::pgModel], model);
    EXPECT_EQ(shown_.pages[workbench::pgRegression], regression);
    EXPECT_EQ(source_.Ini, nullptr);
  }
  EXPECT_EQ(shown_.questions, 0);
}

TEST_F(MainSessionTest, AFileWhoseFirstModelCannotBeReadShowsNoModel) {
  const std::string bad = "D first model bad.ini";
  testsupport::CopyInto(kData + "read_e_short.ini", dir_, bad);
  session_.OpenFolder(dir_);
  Click(kGood);
  ClickModel(1);
  shown_.cleared.clear();
  shown_.plotRepaints = 0;

  EXPECT_THROW(Click(bad), platform::EListError);
  // The file is loaded: its text, its models, its header.
  EXPECT_EQ(source_.CurrentFile(), dir_ + bad);
  EXPECT_EQ(shown_.status[1], dir_ + bad);
  EXPECT_EQ(shown_.editor, testsupport::ReadAll(dir_ + bad));
  EXPECT_EQ(shown_.models, std::vector<std::string>{"ShortE"});
  EXPECT_TRUE(Has(shown_.pages[workbench::pgHeader], "<tr><td class=\"key\">Manuf</td><td>Acme Compressors</td></tr>"));
  // No model of the file left behind, nor of this one.
  EXPECT_FALSE(session_.ModelShown());
  EXPECT_EQ(session_.ModelRow(), -1);
  EXPECT_EQ(shown_.modelRow, -1);
  EXPECT_EQ(source_.CompData.Name, "");
  EXPECT_EQ(shown_.cleared, (std::vector<std::string>{"Verify", "Model", "Regression"}));
  EXPECT_TRUE(shown_.pages[workbench::pgModel].empty());
  EXPECT_TRUE(shown_.pages[workbench::pgRegression].empty());
  EXPECT_EQ(shown_.plotRepaints, 1);
}

TEST_F(MainSessionTest, F4AndF3WalkAcrossModelsAndFilesBothWaysAndWrapRound) {
  session_.OpenFolder(dir_);
  struct Step {
    bool next;
    std::string file, model;   // model "": the file shows none
    int questions;             // asked so far
  };
  // From no file selected, F4 starts at the first file, F3 at the last; the
  // file without the marker shows no model and is walked past. The editor
  // holds unsaved text at every step: leaving a file asks about it.
  const Step steps[] = {
      {true, kGood, "AC-100", 1},   {true, kGood, "AC-200", 1},   {true, kModels, "M1", 2},
      {true, kModels, "M2", 2},     {true, kPlain, "", 3},        {true, kGood, "AC-100", 4},
      {false, kPlain, "", 5},       {false, kModels, "M2", 6},    {false, kModels, "M1", 6},
      {false, kGood, "AC-200", 7},  {false, kGood, "AC-100", 7},  {false, kPlain, "", 8},
      {true, kGood, "AC-100", 9},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.next ? "F4 to " : "F3 to ") + step.file + " " + step.model);
    Edit();
    step.next ? session_.NextCompressor() : session_.PreviousCompressor();
    EXPECT_EQ(shown_.questions, step.questions);
    if (step.model.empty()) {
      EXPECT_EQ(source_.CurrentFile(), dir_ + step.file);
      EXPECT_EQ(shown_.fileRow, files_.ItemIndex);
      EXPECT_EQ(shown_.status[1], "Invalid data file...");
      EXPECT_EQ(session_.ModelRow(), -1);
      EXPECT_EQ(shown_.modelRow, -1);
    } else {
      ExpectModel(step.file, step.model);
      EXPECT_EQ(shown_.status[1], dir_ + step.file);
    }
    EXPECT_EQ(session_.Status(1), shown_.status[1]);
  }

  // Declining the question keeps the file and its model.
  ClickModel(1);
  ExpectModel(kGood, "AC-200");
  shown_.answer = false;
  Edit();
  session_.NextCompressor();
  EXPECT_EQ(shown_.questions, 10);
  ExpectModel(kGood, "AC-200");
  ClickModel(0);
  session_.PreviousCompressor();
  EXPECT_EQ(shown_.questions, 11);
  ExpectModel(kGood, "AC-100");

  // A folder without files: nothing to walk to, nothing asked (about the
  // text typed there).
  Unedit();
  session_.OpenFolder(testsupport::MakeTempDir("empty"));
  Edit("; typed");
  session_.NextCompressor();
  session_.PreviousCompressor();
  EXPECT_EQ(shown_.questions, 11);
  EXPECT_TRUE(shown_.models.empty());
}

TEST_F(MainSessionTest, TheFileListFollowsTheCurrentFileAndForgetsItWhenItIsDeleted) {
  session_.OpenFolder(dir_);
  Click(kModels);
  EXPECT_EQ(session_.SaveChangesQuestion(), "Save changes to \"" + kModels + "\"?");

  // A declined question puts the list back on the file the window holds.
  files_.SelectPath(dir_ + kGood);
  shown_.fileRow = files_.ItemIndex;
  session_.SelectCurrentFileInList();
  EXPECT_EQ(files_.SelectedPath(), dir_ + kModels);
  EXPECT_EQ(shown_.fileRow, files_.ItemIndex);
  // A file of another folder is none of the list's.
  const std::string elsewhere = testsupport::MakeTempDir("elsewhere");
  testsupport::CopyInto(kData + "good.ini", elsewhere, kModels);
  source_.SetCurrentFile(platform::IncludeTrailingPathDelimiter(elsewhere) + kModels);
  session_.SelectCurrentFileInList();
  EXPECT_EQ(files_.ItemIndex, -1);
  EXPECT_EQ(shown_.fileRow, -1);
  // Nor at start, when the last run's file lay in another folder than the
  // one listed.
  session_.StartWith(platform::IncludeTrailingPathDelimiter(elsewhere) + kModels);
  EXPECT_EQ(files_.ItemIndex, -1);
  EXPECT_EQ(shown_.fileRow, -1);
  source_.SetCurrentFile(dir_ + kModels);

  // Another file deleted, or the current one still there: nothing changes.
  for (const std::string& path : {std::string(), dir_ + kGood, dir_ + kModels}) {
    if (path == dir_ + kGood) platform::DeleteFile(path);
    session_.SourceFileDeleted(path);
    EXPECT_EQ(source_.CurrentFile(), dir_ + kModels);
    EXPECT_EQ(shown_.models, (std::vector<std::string>{"M1", "M2"}));
  }
  // The current file gone: the window holds no file; the editor keeps its
  // text, which belongs to no file now, and the pages what they show.
  Edit();
  const auto model = shown_.pages[workbench::pgModel];
  platform::DeleteFile(dir_ + kModels);
  session_.SourceFileDeleted(dir_ + kModels);
  EXPECT_EQ(source_.CurrentFile(), "");
  EXPECT_EQ(session_.EditorFile(), "");
  EXPECT_EQ(shown_.status[1], "");
  EXPECT_TRUE(shown_.models.empty());
  EXPECT_FALSE(session_.ModelShown());
  EXPECT_FALSE(shown_.editor.empty());
  EXPECT_TRUE(session_.Modified());
  EXPECT_EQ(shown_.pages[workbench::pgModel], model);
  EXPECT_EQ(session_.SaveChangesQuestion(), "The text in the Edit tab belongs to no file. Save it as a new file?");
}

// The current file is the editor's whenever the editor holds one: the
// actions take no other, a click on nothing keeps it, and a folder change
// (which empties the editor) leaves no file current, so that coming back
// and keeping typed text selects nothing.
TEST_F(MainSessionTest, TheCurrentFileIsTheEditorsFile) {
  EXPECT_TRUE(session_.CurrentFile().empty());
  session_.OpenFolder(dir_);
  Click(kGood);
  EXPECT_EQ(session_.EditorFile(), dir_ + kGood);
  files_.SelectPath(dir_ + kModels);
  EXPECT_FALSE(session_.CurrentFile().empty());
  EXPECT_EQ(session_.CurrentFile(), dir_ + kGood);
  files_.ItemIndex = -1;
  session_.FileListBoxClick();
  EXPECT_EQ(session_.CurrentFile(), dir_ + kGood);
  EXPECT_EQ(files_.SelectedPath(), dir_ + kGood);

  session_.OpenFolder(testsupport::MakeTempDir("elsewhere"));
  session_.OpenFolder(dir_);
  EXPECT_EQ(session_.CurrentFile(), "");
  EXPECT_EQ(session_.EditorFile(), "");
  EXPECT_EQ(shown_.status[1], "");
  EXPECT_TRUE(session_.CurrentFile().empty());
  Edit("; typed\r\n");
  shown_.answer = false;
  Click(kModels);
  EXPECT_EQ(files_.ItemIndex, -1);
  EXPECT_EQ(shown_.fileRow, -1);
  EXPECT_EQ(session_.CurrentFile(), "");
  // Save offers the typed text Save As, in the listed folder.
  shown_.saveAsChoice = dir_ + "Typed.ini";
  session_.Save();
  EXPECT_EQ(shown_.saveAsOffers, (std::vector<std::pair<std::string, std::string>>{{dir_, ""}}));
  EXPECT_EQ(testsupport::ReadAll(dir_ + "Typed.ini"), "; typed\r\n");
  EXPECT_EQ(session_.CurrentFile(), dir_ + "Typed.ini");
  EXPECT_EQ(session_.EditorFile(), dir_ + "Typed.ini");
  EXPECT_EQ(files_.SelectedPath(), dir_ + "Typed.ini");

  // Text typed into the editor a file without the marker emptied is not
  // that file's: kept, it leaves no file current and the list on none.
  shown_.answer = true;
  Click(kPlain);
  EXPECT_EQ(session_.CurrentFile(), dir_ + kPlain);
  Edit("; typed again\r\n");
  shown_.answer = false;
  Click(kGood);
  EXPECT_EQ(files_.ItemIndex, -1);
  EXPECT_EQ(shown_.fileRow, -1);
  EXPECT_EQ(session_.CurrentFile(), "");
  EXPECT_EQ(shown_.status[1], "");
  EXPECT_TRUE(session_.CurrentFile().empty());
  EXPECT_TRUE(shown_.told.empty());
}

// Verify All shows each file of the list as it verifies it, then the file
// the editor holds again, also when an error ends the run; the file Save
// writes stays the editor's all the while.
TEST_F(MainSessionTest, VerifyAllWalksTheListAndLeavesTheEditorsFileCurrent) {
  session_.OpenFolder(dir_);
  Click(kModels);
  const std::string shown = dir_ + kModels;
  const std::vector<std::pair<int, std::string>> walk = {{0, shown}, {1, shown}, {2, shown}, {1, shown}};
  shown_.selections.clear();
  session_.VerifyAll();
  EXPECT_EQ(shown_.selections, walk);
  ASSERT_EQ(shown_.verifyPage.size(), 3u);
  EXPECT_EQ(shown_.verifyPage[0], "<img src=\"tick.png\"> A good<br>");
  EXPECT_EQ(shown_.verifyPage[2], "<img src=\"cross.png\"> C plain<br>");
  EXPECT_EQ(session_.CurrentFile(), shown);
  EXPECT_EQ(files_.SelectedPath(), shown);

  shown_.selections.clear();
  core::DoneRefrigLib();   // the refrigerant check now raises
  EXPECT_THROW(session_.VerifyAll(), platform::Exception);
  SetUpTestSuite();
  EXPECT_EQ(shown_.selections, (std::vector<std::pair<int, std::string>>{{0, shown}, {1, shown}}));
  EXPECT_EQ(session_.CurrentFile(), shown);
  EXPECT_EQ(session_.EditorFile(), shown);
}

// ---------------------------------------------------------------------------
// The file on disk changes underneath the window.

using workbench::TFollowReason;
using workbench::TOverwriteAnswer;

// Another copy of the program, in a process of its own, changes the file
// through the INI functions: each key written into its section.
void AnotherCopyWrites(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& sectionAndDescription) {
  const testsupport::ChildEnd end = testsupport::RunBounded([&] {
    core::TIniFile ini(path);
    for (const auto& [section, description] : sectionAndDescription) ini.WriteString(section, "Description", description);
    return 0;
  });
  ASSERT_TRUE(end.Normal()) << end.Describe();
}

// What another program does to the file while the window holds its text.
struct TDiskChange {
  const char* what;
  std::function<void(const std::string& path)> change;
  bool exists;   // a file stands at the path afterwards
};

const TDiskChange kDiskChanges[] = {
    {"another copy adds a model",
     [](const std::string& path) { AnotherCopyWrites(path, {{"AC-300", "Added by another copy"}}); }, true},
    {"another editor changes a value, puts a byte-order mark and makes the line ends LF",
     [](const std::string& path) {
       std::string text = testsupport::ReadAll(path);
       text.replace(text.find("Make=AC"), 7, "Make=AX");
       testsupport::WriteAll(path, "\xEF\xBB\xBF" + platform::StringReplaceAll(text, "\r\n", "\n"));
     },
     true},
    {"deleted", [](const std::string& path) { platform::DeleteFile(path); }, false},
    {"its folder's drive taken away, another file at its path",
     [](const std::string& path) {
       const std::string folder = platform::ExtractFilePath(path);
       ASSERT_EQ(::rename(folder.c_str(), (folder.substr(0, folder.size() - 1) + " unmounted").c_str()), 0);
       platform::ForceDirectories(folder);
       testsupport::CopyInto(kData + "read_models.ini", folder, platform::ExtractFileName(path));
     },
     true},
};

std::string ChangedQuestion(const std::string& path) {
  return "\"" + path + "\" has changed on disk since it was loaded or last saved.\r\n\r\n"
         "Overwrite: write the text of the Edit tab over it.\r\n"
         "Reload: load the file as it is now; the changes in the Edit tab are lost.\r\n"
         "Cancel: write nothing.";
}

// Save writes over no change it did not load without asking: Overwrite
// writes the editor's text, Reload shows the file as it is now (and loses
// the typed text), Cancel leaves both as they are and asks again next time.
TEST_F(MainSessionTest, SaveAsksBeforeWritingOverAChangeOnDiskAndKeepsToTheAnswer) {
  const std::string typed = "; typed in the Edit tab\r\n";
  for (const TDiskChange& change : kDiskChanges) {
    for (TOverwriteAnswer answer : {TOverwriteAnswer::Overwrite, TOverwriteAnswer::Reload, TOverwriteAnswer::Cancel}) {
      if (!change.exists && answer == TOverwriteAnswer::Reload) continue;   // not offered
      SCOPED_TRACE(std::string(change.what) + ", answered " +
                   (answer == TOverwriteAnswer::Overwrite ? "Overwrite" : answer == TOverwriteAnswer::Reload ? "Reload" : "Cancel"));
      const std::string folder = platform::IncludeTrailingPathDelimiter(testsupport::MakeTempDir("save"));
      const std::string path = folder + kGood;
      testsupport::CopyInto(kData + "good.ini", folder, kGood);
      session_.OpenFolder(folder);
      files_.SelectPath(path);
      session_.FileListBoxClick();
      shown_.editor = typed + shown_.editor;
      Edit();
      const std::string mine = shown_.editor;
      change.change(path);
      const std::string disk = change.exists ? testsupport::ReadAll(path) : std::string();
      shown_.overwriteQuestions.clear();
      shown_.overwriteAnswers = {answer};

      const bool saved = session_.SaveEditor();
      ASSERT_EQ(shown_.overwriteQuestions.size(), 1u);
      EXPECT_EQ(shown_.overwriteQuestions[0].canReload, change.exists);
      EXPECT_EQ(shown_.overwriteQuestions[0].text,
                change.exists ? ChangedQuestion(path)
                              : "\"" + path + "\" is no longer on disk: it was deleted or moved, or the drive it was "
                                "on is gone.\r\n\r\nSave: write the text of the Edit tab there as a new file.\r\n"
                                "Cancel: write nothing.");
      EXPECT_EQ(saved, answer == TOverwriteAnswer::Overwrite);
      switch (answer) {
        case TOverwriteAnswer::Overwrite:
          EXPECT_EQ(testsupport::ReadAll(path), mine);
          EXPECT_FALSE(session_.Modified());
          EXPECT_EQ(shown_.status[0], "Ready...");
          break;
        case TOverwriteAnswer::Reload:
          EXPECT_EQ(testsupport::ReadAll(path), disk);
          EXPECT_EQ(shown_.editor, disk);
          EXPECT_FALSE(session_.Modified());
          EXPECT_EQ(shown_.status[0], "Reloaded...");
          // The model list and the pages are the file's as it is now.
          EXPECT_EQ(shown_.models, source_.ReadModelList().Items());
          EXPECT_TRUE(Has(shown_.pages[workbench::pgHeader],
                          "<tr><td class=\"key\">Make</td><td>" + core::TIniFile(path).ReadString("Header", "Make", "") +
                              "</td></tr>"));
          break;
        case TOverwriteAnswer::Cancel:
          EXPECT_EQ(platform::FileExists(path), change.exists);
          if (change.exists) {
            EXPECT_EQ(testsupport::ReadAll(path), disk);
          }
          EXPECT_EQ(shown_.editor, mine);
          EXPECT_TRUE(session_.Modified());
          break;
      }
      // Once written or reloaded, the file is the window's again: Save asks
      // nothing. After Cancel the change still stands, and Save asks again.
      shown_.overwriteAnswers = {TOverwriteAnswer::Cancel};
      session_.SaveEditor();
      EXPECT_EQ(shown_.overwriteQuestions.size(), answer == TOverwriteAnswer::Cancel ? 2u : 1u);
      EXPECT_TRUE(shown_.told.empty());
    }
  }
}

// A file rewritten with the bytes it had, or touched, has not changed: Save
// writes without a question.
TEST_F(MainSessionTest, AFileWithTheSameBytesIsNoChange) {
  session_.OpenFolder(dir_);
  Click(kGood);
  const std::string loaded = shown_.editor;
  testsupport::WriteAll(dir_ + kGood + ".copy", loaded);
  ASSERT_EQ(::rename((dir_ + kGood + ".copy").c_str(), (dir_ + kGood).c_str()), 0);
  session_.FollowFile(TFollowReason::Activation);
  EXPECT_EQ(shown_.status[0], "Ready...");
  shown_.editor = "; mine\r\n" + loaded;
  Edit();
  EXPECT_TRUE(session_.SaveEditor());
  EXPECT_TRUE(shown_.overwriteQuestions.empty());
  EXPECT_EQ(testsupport::ReadAll(dir_ + kGood), "; mine\r\n" + loaded);
}

// An unmodified window follows the file: the editor, the model list, the
// Header page and the model shown, and the status line says so. A modified
// one keeps its text and is told, once for each state the file takes,
// whichever look at the disk finds it; Save's question, once answered, is
// told enough.
TEST_F(MainSessionTest, AnUnmodifiedWindowFollowsTheFileAndAModifiedOneIsToldOnceForEachChange) {
  session_.OpenFolder(dir_);
  Click(kGood);
  ClickModel(1);
  const std::string path = dir_ + kGood;

  // Nothing changed: nothing happens.
  session_.FollowFile(TFollowReason::Activation);
  EXPECT_EQ(shown_.status[0], "Ready...");

  AnotherCopyWrites(path, {{"AC-200", "Changed by another copy"}, {"AC-300", "Added by another copy"}});
  session_.FollowFile(TFollowReason::Activation);
  EXPECT_EQ(shown_.editor, testsupport::ReadAll(path));
  EXPECT_EQ(shown_.models, (std::vector<std::string>{"AC-100", "AC-200", "AC-300"}));
  ExpectModel(kGood, "AC-200");
  EXPECT_TRUE(Has(shown_.pages[workbench::pgModel],
                  "<tr><td class=\"key\">Description</td><td>Changed by another copy</td></tr>"));
  EXPECT_EQ(shown_.status[0], "Reloaded...");
  EXPECT_FALSE(session_.Modified());
  EXPECT_TRUE(shown_.told.empty());

  // With unsaved text: told, and the text stays.
  shown_.editor = "; mine\r\n" + shown_.editor;
  Edit();
  const std::string mine = shown_.editor;
  const std::string notice = "\"" + path + "\" has changed on disk since it was loaded or last saved.\r\n\r\n"
                             "Your changes stay in the Edit tab; Save asks before it writes over the file.";
  struct Look {
    const char* what;
    std::function<void()> look;
    size_t told;   // notices so far
  };
  const Look looks[] = {
      {"another copy changes the file", [&] { AnotherCopyWrites(path, {{"AC-100", "Second change"}}); }, 0},
      {"the window becomes active", [&] { session_.FollowFile(TFollowReason::Activation); }, 1},
      {"and again", [&] { session_.FollowFile(TFollowReason::Activation); }, 1},
      {"a model is chosen", [&] { ClickModel(0); }, 1},
      {"an action", [&] { session_.FollowFile(TFollowReason::Action); }, 1},
      {"another change", [&] { AnotherCopyWrites(path, {{"AC-100", "Third change"}}); }, 1},
      {"an action after it", [&] { session_.FollowFile(TFollowReason::Action); }, 2},
      {"a third change", [&] { AnotherCopyWrites(path, {{"AC-100", "Fourth change"}}); }, 2},
      {"Save, cancelled", [&] { EXPECT_FALSE(session_.SaveEditor()); }, 2},
      {"the window becomes active after the question", [&] { session_.FollowFile(TFollowReason::Activation); }, 2},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.what);
    l.look();
    ASSERT_EQ(shown_.told.size(), l.told);
    if (l.told > 0) {
      EXPECT_EQ(shown_.told.back().text, notice);
    }
    EXPECT_EQ(shown_.editor, mine);
    EXPECT_TRUE(session_.Modified());
  }
  // The model chosen was read from the file as it is on disk.
  ExpectModel(kGood, "AC-100");
  EXPECT_TRUE(Has(shown_.pages[workbench::pgModel], "<tr><td class=\"key\">Description</td><td>Second change</td></tr>"));
  EXPECT_EQ(shown_.overwriteQuestions.size(), 1u);
}

// The file or its folder gone, or a folder in the file's place: a model step
// (a click in the model list, F3 or F4) is told as a click on the file is,
// every time, and the window keeps the model it shows; the window becoming
// active tells it once; an action finds it itself.
TEST_F(MainSessionTest, AFileGoneIsToldAsAClickOnItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& path)> remove;
  };
  const Case cases[] = {
      {"the file deleted", [](const std::string&, const std::string& path) { platform::DeleteFile(path); }},
      {"its folder deleted",
       [](const std::string& folder, const std::string&) { std::filesystem::remove_all(std::filesystem::u8path(folder)); }},
      {"a folder in its place",
       [](const std::string&, const std::string& path) {
         platform::DeleteFile(path);
         platform::ForceDirectories(path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = platform::IncludeTrailingPathDelimiter(testsupport::MakeTempDir("gone"));
    dir_ = folder;
    const std::string path = folder + kGood;
    testsupport::CopyInto(kData + "good.ini", folder, kGood);
    session_.OpenFolder(folder);
    files_.SelectPath(path);
    session_.FileListBoxClick();
    ClickModel(1);
    const auto model = shown_.pages[workbench::pgModel];
    c.remove(folder, path);
    // What a click on the file in the list tells.
    std::string clicked;
    try {
      files_.SelectPath(path);
      session_.FileListBoxClick();
    } catch (const platform::EFOpenError& e) {
      clicked = e.what();
    }
    ASSERT_EQ(clicked.rfind("Cannot open file \"" + path + "\". ", 0), 0u) << clicked;
    const std::function<void()> steps[] = {
        [&] { session_.PreviousCompressor(); },   // within the file
        [&] { session_.NextCompressor(); },       // on to the next file, the same one here
        [&] { ClickModel(0); },
        [&] { session_.PreviousCompressor(); },
    };
    for (const auto& step : steps) {
      std::string told;
      try {
        step();
      } catch (const platform::EFOpenError& e) {
        told = e.what();
      }
      EXPECT_EQ(told, clicked);
      ExpectModel(kGood, "AC-200");
      EXPECT_EQ(shown_.pages[workbench::pgModel], model);
    }
    EXPECT_THROW(session_.FollowFile(TFollowReason::Activation), platform::EFOpenError);
    EXPECT_NO_THROW(session_.FollowFile(TFollowReason::Activation));
    EXPECT_NO_THROW(session_.FollowFile(TFollowReason::Action));
    EXPECT_TRUE(shown_.told.empty());
  }
}

// Build reads the file's model list again into the source file's list (a
// deleted file's as empty); the window's model list keeps its own, and its
// models are read by their names: no "List index out of bounds", and never
// another model under the row.
TEST_F(MainSessionTest, TheWindowsModelsAreReadByNameWhateverAnotherActionReadIntoTheModelList) {
  session_.OpenFolder(dir_);
  Click(kGood);
  for (const std::vector<std::string>& list : {std::vector<std::string>{}, std::vector<std::string>{"AC-200", "AC-100"}}) {
    source_.ModelList.Clear();
    for (const std::string& name : list) source_.ModelList.Add(name);
    ClickModel(0);
    ExpectModel(kGood, "AC-100");
    session_.NextCompressor();
    ExpectModel(kGood, "AC-200");
    session_.ReloadModel();
    ExpectModel(kGood, "AC-200");
    session_.PreviousCompressor();
    ExpectModel(kGood, "AC-100");
  }
}

// A has unsaved edits; the user clicks B and answers Save, another program
// has rewritten A, and the user answers Reload just as A is away for a
// moment: the reload fails, and A stays the window's file throughout. The
// list, the status line and Build name A, Save As offers A, Save writes the
// edits to A (after the question about the change), and B never gets them.
TEST_F(MainSessionTest, AFailedReloadLeavesTheEditorsFileCurrentAndOnlyItGetsItsText) {
  session_.OpenFolder(dir_);
  Click(kGood);
  const std::string a = dir_ + kGood;
  const std::string b = dir_ + kModels;
  const std::string bBytes = testsupport::ReadAll(b);
  Edit("; mine\r\n" + shown_.editor);
  const std::string mine = shown_.editor;
  testsupport::WriteAll(a, testsupport::ReadAll(a) + "; theirs\r\n");
  shown_.saveAnswers = {workbench::TSaveChangesAnswer::Save};
  shown_.overwriteAnswers = {TOverwriteAnswer::Reload};
  shown_.duringOverwriteQuestion = [&] { ASSERT_EQ(::rename(a.c_str(), (a + ".away").c_str()), 0); };
  EXPECT_THROW(Click(kModels), platform::EFOpenError);
  shown_.duringOverwriteQuestion = nullptr;
  ASSERT_EQ(::rename((a + ".away").c_str(), a.c_str()), 0);

  EXPECT_EQ(files_.SelectedPath(), a);
  EXPECT_EQ(shown_.fileRow, files_.ItemIndex);
  EXPECT_EQ(session_.CurrentFile(), a);
  EXPECT_EQ(session_.EditorFile(), a);
  EXPECT_EQ(shown_.status[1], a);
  EXPECT_EQ(shown_.editor, mine);
  EXPECT_TRUE(session_.Modified());
  EXPECT_FALSE(session_.CurrentFile().empty());
  EXPECT_EQ(session_.CurrentFile(), a);

  session_.SaveAs();   // cancelled
  EXPECT_EQ(shown_.saveAsOffers, (std::vector<std::pair<std::string, std::string>>{{dir_, a}}));
  shown_.overwriteQuestions.clear();
  shown_.overwriteAnswers = {TOverwriteAnswer::Overwrite};
  session_.Save();
  ASSERT_EQ(shown_.overwriteQuestions.size(), 1u);
  EXPECT_EQ(shown_.overwriteQuestions[0].text, ChangedQuestion(a));
  EXPECT_EQ(testsupport::ReadAll(a), mine);
  EXPECT_EQ(testsupport::ReadAll(b), bBytes);
  EXPECT_FALSE(session_.Modified());
  EXPECT_TRUE(shown_.told.empty());
}

// A reload after an outside change, on activation or as the answer to the
// overwrite question, replaces the editor's text as a reload does (the
// window keeps caret, scroll and undo), keeps the model shown, and leaves
// the Verify page and the actions' log with their report.
TEST_F(MainSessionTest, AReloadKeepsTheModelShownTheVerifyPageAndTheLog) {
  session_.OpenFolder(dir_);
  Click(kGood);
  ClickModel(1);
  const std::string path = dir_ + kGood;
  session_.Verify();
  const std::vector<std::string> verify = shown_.pages[workbench::pgVerify];
  ASSERT_FALSE(verify.empty());
  const std::vector<std::string> log = source_.ActionLog.Items();
  struct Case {
    const char* what;
    std::function<void()> follow;
  };
  const Case cases[] = {
      {"the window becomes active", [&] { session_.FollowFile(TFollowReason::Activation); }},
      {"Save answered Reload",
       [&] {
         Edit("; mine\r\n" + shown_.editor);
         shown_.overwriteAnswers = {TOverwriteAnswer::Reload};
         EXPECT_FALSE(session_.SaveEditor());
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown_.cleared.clear();
    shown_.reloads = 0;
    AnotherCopyWrites(path, {{"AC-200", "Change " + std::to_string(++n)}});
    c.follow();
    EXPECT_EQ(shown_.reloads, 1);
    EXPECT_EQ(shown_.editor, testsupport::ReadAll(path));
    EXPECT_FALSE(session_.Modified());
    EXPECT_EQ(shown_.status[0], "Reloaded...");
    ExpectModel(kGood, "AC-200");
    EXPECT_TRUE(Has(shown_.pages[workbench::pgModel],
                    "<tr><td class=\"key\">Description</td><td>Change " + std::to_string(n) + "</td></tr>"));
    EXPECT_EQ(shown_.pages[workbench::pgVerify], verify);
    EXPECT_EQ(source_.ActionLog.Items(), log);
    EXPECT_EQ(std::count(shown_.cleared.begin(), shown_.cleared.end(), "Verify"), 0);
  }
  // A click on a file is a full load: the log and the Verify page start afresh.
  Click(kGood);
  EXPECT_EQ(source_.ActionLog.Count(), 0);
  EXPECT_TRUE(shown_.pages[workbench::pgVerify].empty());
}

// A new range: its [Header] and no models yet. It loads as a source file
// with an empty model list; the Model and Regression pages say there are no
// models, F3 and F4 pass over it, and a reload of it raises nothing.
TEST_F(MainSessionTest, AHeaderWithoutModelsLoadsWithAnEmptyModelList) {
  const std::string good = testsupport::ReadAll(kData + "good.ini");
  const std::string name = "D new range.ini";
  const std::string path = dir_ + name;
  testsupport::WriteAll(path, good.substr(0, good.find("[AC-100]")));
  session_.OpenFolder(dir_);
  Click(name);
  EXPECT_TRUE(source_.IsValidFile);
  EXPECT_EQ(session_.CurrentFile(), path);
  EXPECT_EQ(shown_.status[1], path);
  EXPECT_TRUE(shown_.models.empty());
  EXPECT_EQ(session_.ModelRow(), -1);
  EXPECT_FALSE(session_.ModelShown());
  EXPECT_TRUE(Has(shown_.pages[workbench::pgHeader],
                  "<tr><td class=\"key\">Manuf</td><td>Acme Compressors</td></tr>"));
  for (workbench::TMainPage page : {workbench::pgModel, workbench::pgRegression}) {
    EXPECT_TRUE(Has(shown_.pages[page], "<p>No models in this file yet...</p>")) << TShownWindow::Name(page);
  }
  EXPECT_TRUE(shown_.told.empty());

  session_.NextCompressor();   // on to the first file, wrapping round
  ExpectModel(kGood, "AC-100");
  session_.PreviousCompressor();   // back over the wrap to the new range
  EXPECT_EQ(session_.CurrentFile(), path);
  EXPECT_TRUE(shown_.models.empty());
  AnotherCopyWrites(path, {{"Header", "Still no models"}});
  EXPECT_NO_THROW(session_.FollowFile(TFollowReason::Activation));
  EXPECT_EQ(shown_.status[0], "Reloaded...");
  EXPECT_TRUE(Has(shown_.pages[workbench::pgModel], "<p>No models in this file yet...</p>"));
}

// A save that fails (a file and folder the user may not write) is told
// through the window as an error, with the system's reason, and nowhere
// else; the text stays modified.
TEST_F(MainSessionTest, AFailedSaveIsToldThroughTheWindowAsAnError) {
  session_.OpenFolder(dir_);
  Click(kGood);
  const std::string path = dir_ + kGood;
  Edit("; mine\r\n" + shown_.editor);
  const std::string before = testsupport::ReadAll(path);
  platform::TakeReportedErrors();
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const testsupport::ModeFor writable{path, 0644};
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  const testsupport::ModeFor restore{dir_, 0755};
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
  EXPECT_FALSE(session_.SaveEditor());
  ASSERT_EQ(shown_.told.size(), 1u);
  EXPECT_EQ(shown_.told[0].icon, workbench::TNoticeIcon::Error);
  EXPECT_NE(shown_.told[0].text.find(path), std::string::npos) << shown_.told[0].text;
  EXPECT_NE(shown_.told[0].text.find("Permission denied"), std::string::npos) << shown_.told[0].text;
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  EXPECT_TRUE(session_.Modified());
  EXPECT_EQ(testsupport::ReadAll(path), before);
}

// The file's folder closed to the user (permissions changed, a share
// dropped): the question before Save says the file cannot be read, with the
// system's reason, and offers no Reload; a file truly gone is still "no
// longer on disk".
TEST_F(MainSessionTest, AFileThatCannotBeReadNowIsAskedAboutAsUnreadable) {
  const std::string folder = dir_ + "Closed/";
  platform::ForceDirectories(folder);
  dir_ = folder;
  testsupport::CopyInto(kData + "good.ini", folder, kGood);
  const std::string path = folder + kGood;
  session_.OpenFolder(folder);
  Click(kGood);
  Edit("; mine\r\n" + shown_.editor);
  ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
  const testsupport::ModeFor restore{folder, 0755};
  {
    testsupport::PermissionsBind bind;
    if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
    EXPECT_FALSE(session_.SaveEditor());
  }
  ASSERT_EQ(shown_.overwriteQuestions.size(), 1u);
  EXPECT_EQ(shown_.overwriteQuestions[0].text,
            "Cannot open file \"" + path + "\". Permission denied\r\n\r\n"
            "The file cannot be read now, so it cannot be seen whether it changed since it was loaded or last "
            "saved.\r\n\r\nSave: write the text of the Edit tab over it.\r\n"
            "Cancel: write nothing; the text stays in the Edit tab.");
  EXPECT_FALSE(shown_.overwriteQuestions[0].canReload);
  EXPECT_TRUE(session_.Modified());
  ::chmod(folder.c_str(), 0755);
  platform::DeleteFile(path);
  EXPECT_FALSE(session_.SaveEditor());
  ASSERT_EQ(shown_.overwriteQuestions.size(), 2u);
  EXPECT_EQ(shown_.overwriteQuestions[1].text.rfind("\"" + path + "\" is no longer on disk", 0), 0u);
}

// Send with unsaved edits asks first: Save saves them and sends the saved
// file, Send sends the file as it is on disk and keeps them, Cancel sends
// nothing. Without edits nothing is asked.
TEST_F(MainSessionTest, SendWithUnsavedEditsAsksToSaveFirst) {
  using workbench::TSendChangesAnswer;
  session_.OpenFolder(dir_);
  Click(kModels);
  const std::string path = dir_ + kModels;
  EXPECT_TRUE(session_.PrepareSend());
  EXPECT_TRUE(shown_.sendQuestions.empty());
  const std::string disk = testsupport::ReadAll(path);
  for (TSendChangesAnswer answer : {TSendChangesAnswer::Cancel, TSendChangesAnswer::Send, TSendChangesAnswer::Save}) {
    SCOPED_TRACE(static_cast<int>(answer));
    Edit("; mine\r\n" + disk);
    shown_.sendQuestions.clear();
    shown_.sendAnswers = {answer};
    EXPECT_EQ(session_.PrepareSend(), answer != TSendChangesAnswer::Cancel);
    ASSERT_EQ(shown_.sendQuestions.size(), 1u);
    EXPECT_EQ(shown_.sendQuestions[0], "The Edit tab has changes that are not saved in \"" + kModels +
                                           "\".\r\n\r\nSave: save them, then send the file.\r\n"
                                           "Send: send the file as it is on disk, without them.\r\n"
                                           "Cancel: send nothing.");
    EXPECT_EQ(testsupport::ReadAll(path), answer == TSendChangesAnswer::Save ? "; mine\r\n" + disk : disk);
    EXPECT_EQ(session_.Modified(), answer != TSendChangesAnswer::Save);
    EXPECT_EQ(shown_.editor, "; mine\r\n" + disk);
  }
  EXPECT_TRUE(shown_.told.empty());
}

// Headings and paragraphs are lines of their own on a page; every other
// line of the log gets a break. Only the closing tag at the very end counts,
// written as the log writes it.
TEST(LogPageTest, EachLogLineThatEndsNoBlockGetsABreak) {
  struct Case {
    std::string line, shown;
  };
  const Case cases[] = {
      {"C:/data/A.cmp compressor data file created...", "C:/data/A.cmp compressor data file created...<br>"},
      {"<h2>A.cmp installed...</h2>", "<h2>A.cmp installed...</h2>"},
      {"<h1>x</h1>", "<h1>x</h1>"},
      {"<h3>Good news...</h3>", "<h3>Good news...</h3>"},
      {"<h4>x</h4>", "<h4>x</h4>"},
      {"<h5>x</h5>", "<h5>x</h5>"},
      {"<h6>x</h6>", "<h6>x</h6>"},
      {"<p>Error in Tc data for compressor Kühlraum – Ø</p>", "<p>Error in Tc data for compressor Kühlraum – Ø</p>"},
      {"<img src=\"tick.png\"> Prüfstand", "<img src=\"tick.png\"> Prüfstand<br>"},
      {"<li>a fault</li>", "<li>a fault</li><br>"},
      {"<h2>x</h2> and more", "<h2>x</h2> and more<br>"},
      {"<p>x</p> ", "<p>x</p> <br>"},
      {"<H2>x</H2>", "<H2>x</H2><br>"},
      {"", "<br>"},
  };
  platform::TStringList log;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    log.Add(c.line);
    expected.push_back(c.shown);
  }
  EXPECT_EQ(workbench::LogPage(log).Items(), expected);
  EXPECT_EQ(workbench::LogPage(platform::TStringList()).Count(), 0);
}

// On a share or a stick a read may come before another machine's whole
// change: the window follows no such change silently, even with its text
// unmodified; it tells the user once, and a click on the file loads it.
TEST_F(MainSessionTest, AnUnmodifiedFileOnAShareIsToldNotReloadedWhenItChanges) {
  testsupport::FuseMount share;
  share.MountBind(dir_, testsupport::MakeTempDir("share"), 0);
  if (!share.Mounted()) GTEST_SKIP() << share.Why();
  dir_ = platform::IncludeTrailingPathDelimiter(share.Path());
  session_.OpenFolder(dir_);
  Click(kGood);
  const std::string path = dir_ + kGood;
  const std::string loaded = shown_.editor;
  AnotherCopyWrites(path, {{"Header", "Changed on another machine"}});

  session_.FollowFile(TFollowReason::Activation);
  EXPECT_EQ(shown_.editor, loaded);
  EXPECT_NE(shown_.status[0], "Reloaded...");
  ASSERT_EQ(shown_.told.size(), 1u);
  EXPECT_NE(shown_.told[0].text.find("\"" + path + "\" has changed on disk"), std::string::npos) << shown_.told[0].text;
  EXPECT_NE(shown_.told[0].text.find("Click the file in the list"), std::string::npos) << shown_.told[0].text;
  session_.FollowFile(TFollowReason::Activation);
  EXPECT_EQ(shown_.told.size(), 1u);   // told once for this state of the file

  Click(kGood);
  EXPECT_NE(shown_.editor.find("Changed on another machine"), std::string::npos);
  session_.FollowFile(TFollowReason::Activation);
  EXPECT_EQ(shown_.told.size(), 1u);
}


// Two workstations on one share (two mounts that cache names and
// attributes for long, as network clients do): B saves a same-size edit in
// place and its time stamp stays (as some drivers keep it), then A saves
// its own; A is asked before it writes over B's, and B's stays on the share.
TEST_F(MainSessionTest, ASaveOnAShareAsksBeforeItWritesOverAnotherMachinesSave) {
  const std::string base = testsupport::MakeTempDir("machines");
  testsupport::FuseMount a, b;
  a.MountBind(dir_, base, 600);
  b.MountBind(dir_, base, 600);
  if (!a.Mounted() || !b.Mounted()) GTEST_SKIP() << (a.Mounted() ? b.Why() : a.Why());
  const std::string onB = platform::IncludeTrailingPathDelimiter(b.Path()) + kGood;
  const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, onB.c_str(), past, 0), 0);
  // On a local disk the status alone vouches for the bytes of a file whose
  // last change lies this far back.
  testsupport::AwaitSafelyPast(onB);
  dir_ = platform::IncludeTrailingPathDelimiter(a.Path());
  session_.OpenFolder(dir_);
  Click(kGood);
  Edit("; A's edit\r\n" + shown_.editor);

  std::string saved = testsupport::ReadAll(onB);
  saved.replace(saved.find("Make=AC"), 7, "Make=BC");
  testsupport::WriteAll(onB, saved);
  ASSERT_EQ(::utimensat(AT_FDCWD, onB.c_str(), past, 0), 0);

  EXPECT_FALSE(session_.SaveEditor());   // the question is answered Cancel
  ASSERT_EQ(shown_.overwriteQuestions.size(), 1u);
  EXPECT_NE(shown_.overwriteQuestions[0].text.find("has changed on disk"), std::string::npos);
  EXPECT_EQ(testsupport::ReadAll(onB), saved);
  EXPECT_TRUE(session_.Modified());
}
}  // namespace
