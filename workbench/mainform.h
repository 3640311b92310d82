#pragma once
// The main window: the data-folder and source-file browser, the model list,
// the tabs with the report pages, plots, Verify page and source text, the
// status line, the settings kept between runs, the actions with their menus,
// and the handlers that hand the user's requests to the workbench's logic.
// The loaded file and everything decided about it are its TMainSession's;
// the curve fit, the catalog builder and the report pages do the work. The
// window is the TMainView through which all of them show what they decide
// and ask what they must.
//
// Every handler runs through platform::guarded: an error raised in it ends
// the handler with a message box and the window keeps what it showed.
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/stringlist.h"
#include "workbench/actionimages.h"
#include "workbench/source/catalogbuild.h"
#include "workbench/source/curvefit.h"
#include "workbench/mainsession.h"
#include "workbench/mainview.h"
#include "workbench/reports/pages.h"
#include "workbench/reports/plots.h"
#include "workbench/source/sourcefile.h"
#include "workbench/source/sourcefilelist.h"

class QAction;
namespace platform {
class ProgressDialog;
}
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;

namespace core {
class TGraphPanel;
}
namespace editor {
class TTextEdit;
class TIniHighlighter;
}

namespace workbench {

class TDirectoryListBox;
class TFileListBox;
class TPageView;
class TEmailForm;

class TMainForm : public QMainWindow, public TMainView {
 public:
  // FormCreate: settings, folder list, file list selection, model object.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;   // FormDestroy

  // ---- Controls (for the program's dialogs and the tests).
  TDirectoryListBox* DirectoryListBox = nullptr;
  TFileListBox* FileListBox = nullptr;
  QListWidget* ModelListBox = nullptr;
  QWidget* TopPanel = nullptr;
  QSplitter* Splitter1 = nullptr;   // between the top panel and the rest
  QSplitter* Splitter2 = nullptr;   // between the file list and the model list
  QLabel* Image1 = nullptr;         // previous compressor
  QLabel* Image2 = nullptr;         // next compressor
  QLabel* Image3 = nullptr;         // verify current file
  QLabel* NoticeLabel = nullptr;
  QTabWidget* PageControl = nullptr;
  TPageView* hView = nullptr;
  TPageView* mView = nullptr;
  TPageView* rView = nullptr;
  TPageView* eView = nullptr;
  QWidget* PlotSheet = nullptr;
  core::TGraphPanel* QPlot = nullptr;
  core::TGraphPanel* PPlot = nullptr;
  editor::TTextEdit* TextEdit1 = nullptr;
  editor::TIniHighlighter* IniHighlighter1 = nullptr;
  QMenu* FilePopup = nullptr;       // the file list's pop-up menu

  QAction* ActionSave = nullptr;
  QAction* ActionSaveAs = nullptr;
  QAction* ActionManageDB = nullptr;
  QAction* ActionEditHilight = nullptr;
  QAction* ActionAddCoeff = nullptr;
  QAction* ActionRemoveCoeff = nullptr;
  QAction* ActionVerify = nullptr;
  QAction* ActionBuild = nullptr;
  QAction* ActionInstall = nullptr;
  QAction* ActionVerifyAll = nullptr;
  QAction* ActionBuildAll = nullptr;
  QAction* ActionInstallAll = nullptr;
  QAction* ActionTry = nullptr;
  QAction* ActionHelp = nullptr;
  QAction* ActionSend = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Deletecompressor1 = nullptr;

  // The status bar's panels: 0 "Ready..." / "Modified...", 1 the file.
  std::string StatusText(int panel) const;
  bool Modified() const { return session_.Modified(); }
  int PanelHeight() const;

  TSourceFile& Source() { return source_; }
  TSourceFileList& Files() { return files_; }
  TReportPlots& Plots() { return plots_; }
  // The editor's whole text (UTF-8, lines joined by CR LF).
  std::string EditorText() const;

  // The dialog "Send for checking" shows (created by CreateApplicationWindows).
  TEmailForm* EmailForm = nullptr;
  // Save As asks for the file here: folder and file name to start with; ""
  // when cancelled. The default is the platform's save dialog.
  std::function<std::string(const std::string& folder, const std::string& file)> ChooseSaveFile;

  // Settings values as read at creation and written at close.
  std::string LastPath, LastFile;
  int LastPage = 0;

  // ---- Handlers.
  void FormActivate();
  void FormClose();
  void FormKeyDown(int& key);
  void FormResize();
  void DirectoryListBoxChange();
  void FileListBoxClick();
  void ModelListBoxClick();
  void TextEdit1Change();
  void Image1MouseDown();
  void Image2MouseDown();
  void Image3MouseDown();
  void Exit1Click();
  void Deletecompressor1Click();

  void ActionSaveExecute();
  void ActionSaveAsExecute();
  void ActionManageDBExecute();
  void ActionEditHilightExecute();
  void ActionAddCoeffExecute();
  void ActionRemoveCoeffExecute();
  void ActionVerifyExecute();
  void ActionVerifyAllExecute();
  void ActionBuildExecute();
  void ActionBuildAllExecute();
  void ActionInstallExecute();
  void ActionInstallAllExecute();
  void ActionTryExecute();
  void ActionHelpExecute();
  void ActionSendExecute();

  // ---- Internal operations.
  void LoadSettings();
  void SaveSettings();
  void NextCompressor();
  void PreviousCompressor();
  // Modified := flag, in the editor's undo history: false makes the text as
  // it is now its clean point. Status panel 0 follows (TextEdit1Change).
  void SetModified(bool flag) override;

  // ---- Long work (Build, Build All, Install All, Verify All).
  // Whether a long work runs a step at a time; actions that would interfere
  // with it are disabled meanwhile.
  bool Busy() const { return work_ != nullptr; }
  // Its progress dialog while shown, else null.
  platform::ProgressDialog* Progress() const { return progress_; }
  // Stops it between two steps (the dialog's Cancel, Escape).
  void CancelLongWork();
  // How long a work runs before the window shows its progress and runs the
  // rest a step at a time.
  int ProgressDelayMs = 1000;

  // Closes the window without saving the settings (the compressor selection
  // dialog ends the application this way).
  void EndWithoutSaving();

 protected:
  void showEvent(QShowEvent* event) override;
  // The window becoming active again: FollowDisk.
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildTopPanel();
  QWidget* BuildNavigationPanel();
  void BuildPageControl();
  void BuildStatusBar();
  void BuildFilePopup();
  void ConnectLists();
  void BuildActions();
  void BuildMenus();
  void SetDesignedColours();
  QAction* MakeAction(const char* name, const char* caption, const char* hint, std::optional<TActionImage> image,
                      const char* shortcut, void (TMainForm::*handler)());
  TPageView* Viewer(TMainPage page) const;
  void ClearView(TPageView* view);
  void FollowDisk();
  void ApplyPanelHeight();

  // ---- The window as the logic sees it (TMainView).
  void LoadEditorBytes(const std::string& bytes) override;
  void ReloadEditorBytes(const std::string& bytes) override;
  void ClearEditorLines() override;
  platform::EncodedText EditorFileText() const override;
  void EditorSaved(const platform::EncodedText& file) override;
  bool EditorEmpty() const override;
  bool EditorModified() const override;
  void ModelListChanged() override;
  void ModelRowChanged() override;
  void FileSelectionChanged() override;
  void FileListChanged() override;
  void ShowTab(TMainPage page) override;
  void ClearPage(TMainPage page) override;
  void SetPageBase(TMainPage page, const std::string& folder) override;
  void ShowPage(TMainPage page, const platform::TStringList& lines) override;
  void RepaintPlots() override;
  void SetNotice(const std::string& text) override;
  void ProcessMessages() override;
  void StatusChanged(int panel, const std::string& text) override;
  TSaveChangesAnswer AskSaveChanges(const std::string& question, bool hasFile) override;
  TOverwriteAnswer AskOverwrite(const std::string& question, bool canReload) override;
  TSendChangesAnswer AskSendChanges(const std::string& question) override;
  std::string ChooseSaveAsFile(const std::string& folder, const std::string& file) override;
  void Tell(const std::string& text, TNoticeIcon icon) override;
  void RunLongWork(std::unique_ptr<TLongWork> work) override;

  void NextWorkStep();
  void ShowWorkProgress();
  void EndWork(TWorkEnd how);
  void SetBusy(bool busy);

  TSourceFile source_;
  TSourceFileList files_;
  TReportPages pages_;
  TReportPlots plots_;
  TMainSession session_;
  TCurveFit curveFit_;
  TCatalogBuilder builder_;
  std::unique_ptr<editor::TIniHighlighter> highlighter_;

  QLabel* statusPanel0_ = nullptr;
  QLabel* statusPanel1_ = nullptr;
  std::string settingsKey_;
  int panelHeight_ = 154;
  bool panelHeightApplied_ = false;
  bool activated_ = false;
  bool saveSettingsOnClose_ = true;
  bool fillingModels_ = false;
  bool revertingFolder_ = false;
  bool followingDisk_ = false;
  // The long work running a step at a time: the steps made, whether one
  // runs now (a box it shows lets events through) and whether the user
  // asked to stop.
  std::unique_ptr<TLongWork> work_;
  int workDone_ = 0;
  bool inWorkStep_ = false;
  bool cancelAsked_ = false;
  platform::ProgressDialog* progress_ = nullptr;
  QTimer* workPulse_ = nullptr;
  // What the work disabled, with whether it was enabled before.
  std::vector<std::pair<QAction*, bool>> heldActions_;
  std::vector<std::pair<QWidget*, bool>> heldControls_;
  bool editorWasReadOnly_ = false;
};

// The main window and the five dialogs, created in this order: TMainForm,
// TCompForm, TSMTPSettingsForm, TEmailForm, TInstalledForm, TColorEdForm.
// The dialogs are children of the main window and die with it; the
// process-wide references (CompForm(), InstalledForm(), ColorEdForm()) are
// set. When the compressor selection dialog finds no catalog and the user
// declines to look for one, only the dialog closes: the window keeps its
// unsaved text and saves its settings at its close as always.
std::unique_ptr<TMainForm> CreateApplicationWindows();

}  // namespace workbench
