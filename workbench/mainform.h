#pragma once
// The main window: the data-folder and source-file browser, the model list,
// the tabs with the report pages, plots, Verify page and source text, the
// status line, the settings kept between runs, the actions with their menus,
// and the handlers that tie the source-file logic (TSourceFile, TVerifier,
// TCurveFit, TCatalogBuilder, TReportPages, TReportPlots) to the widgets.
// The window is the TActionHost of the file actions. Loading a file, walking
// across models and files and keeping the shown model are its TMainSession's,
// which the window's lists, editor, viewers and status line mirror.
//
// Every handler runs through platform::guarded: an error raised in it ends
// the handler with a message box and the window keeps what it showed.
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/stringlist.h"
#include "workbench/actionhost.h"
#include "workbench/actionimages.h"
#include "workbench/catalogbuild.h"
#include "workbench/curvefit.h"
#include "workbench/mainsession.h"
#include "workbench/pages.h"
#include "workbench/plots.h"
#include "workbench/sourcefile.h"
#include "workbench/sourcefilelist.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;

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

// The tabs of the page control, by index (LastPage stores the index).
enum TMainPage : int { pgHeader = 0, pgModel = 1, pgRegression = 2, pgPlot = 3, pgVerify = 4, pgEdit = 5 };

class TMainForm : public QMainWindow {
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
  bool CheckFileLoaded();
  void SetModified(bool flag);
  // Asked before anything replaces or empties the editor's text (another
  // file, another folder, the curve fit's reload, Build All and Install All,
  // closing the window). With unsaved changes a question names the file:
  // Yes saves them (a save that fails or is cancelled stops), No drops
  // them, Cancel stops. Text that belongs to no file is offered Save As
  // instead. True when the caller may go on; nothing is asked without
  // changes.
  bool AskSaveChanges();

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
  void BindHost();
  void SetDesignedColours();
  QAction* MakeAction(const char* name, const char* caption, const char* hint, std::optional<TActionImage> image,
                      const char* shortcut, void (TMainForm::*handler)());
  TPageView* View(TActionPage page) const;
  TPageView* View(TReportView view) const;
  void BindSession();
  void ClearView(TPageView* view);
  bool SaveEditor();
  bool SaveEditorAs();
  void FollowDisk();
  void ApplyPanelHeight();

  TSourceFile source_;
  TSourceFileList files_;
  TActionHost host_;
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
