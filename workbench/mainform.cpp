#include "workbench/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/comp.h"
#include "core/environment.h"
#include "core/widgets/graphpanel.h"
#include "core/refriglib.h"
#include "core/verinfo.h"
#include "editor/inihighlighter.h"
#include "editor/textedit.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/dialogform.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/fonts.h"
#include "platform/os/guard.h"
#include "platform/widgets/itemviews.h"
#include "platform/os/qtext.h"
#include "platform/widgets/keys.h"
#include "platform/os/profile.h"
#include "platform/widgets/progressdialog.h"
#include "platform/os/registry.h"
#include "platform/os/scopeguard.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "platform/widgets/textcolour.h"
#include "platform/os/timers.h"
#include "workbench/actionimages.h"
#include "workbench/coloredform.h"
#include "workbench/coloursfile.h"
#include "workbench/compform.h"
#include "workbench/folderlists.h"
#include "workbench/installedform.h"
#include "workbench/keypreview.h"
#include "workbench/mail/emailform.h"
#include "workbench/mail/smtpsettingsform.h"
#include "workbench/pageview.h"
#include "workbench/source/verify.h"

namespace workbench {

namespace {

// Design size of the client area.
constexpr int kDesignWidth = 709;
constexpr int kDesignHeight = 592;
constexpr int kFolderListWidth = 153;
constexpr int kDefaultPanelHeight = 154;
constexpr int kMinPanelHeight = 120;
constexpr int kMinPageHeight = 100;
constexpr int kStatusPanel0Width = 120;
constexpr int kStatusPanel1Width = 280;
// The editor's designed colours, laid over the INI highlighter's own
// defaults (which stay the remembered defaults); the colours file replaces
// them at start.
struct TDesignedColours {
  editor::TEdHighlighterAttributes* (editor::TIniHighlighter::*attribute)() const;
  platform::Colour foreground;
  platform::Colour background;
};
constexpr TDesignedColours kDesignedColours[] = {
    {&editor::TIniHighlighter::CommentAttri, platform::clSilver, platform::clNone},
    {&editor::TIniHighlighter::SectionAttri, platform::clWhite, platform::Rgb(0x59, 0x84, 0x3E)},
    {&editor::TIniHighlighter::KeyAttri, platform::Rgb(0x00, 0x80, 0xC0), platform::clNone},
    {&editor::TIniHighlighter::SymbolAttri, platform::clGray, platform::clNone},
};

using platform::Q;

// A picture that runs its handler when the mouse goes down on it, or when
// Space or Enter press it.
class TClickImage : public platform::ClickLabel {
 public:
  TClickImage(const QImage& image, const char* name, const char* hint, QWidget* parent)
      : platform::ClickLabel(parent) {
    setObjectName(name);
    setPixmap(QPixmap::fromImage(image));
    setToolTip(hint);
    setFixedSize(kActionImageSize + 4, kActionImageSize + 4);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Creation (FormCreate) and destruction

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent),
      pages_(source_, *this),
      plots_(source_),
      session_(source_, files_, pages_, plots_, *this),
      curveFit_(source_, *this, session_),
      builder_(source_, files_, *this, session_) {
  setObjectName("MainForm");
  source_.IsValidFile = false;
  settingsKey_ = core::ProgramSettingsKey();
  std::string caption = "Dravlen";
  try {
    caption = core::GetVersionCaption(platform::ProgramFilePath());
  } catch (const std::exception&) {
    // A program file without version information keeps the plain title.
  }
  setWindowTitle(Q(caption));
  resize(kDesignWidth, kDesignHeight);

  BuildControls();
  BuildActions();
  BuildMenus();
  plots_.Attach(*QPlot, *PPlot);

  LastPage = 0;
  LastPath = core::ApplicationDir() + "Data Files/";
  LastFile.clear();
  LoadSettings();

  if (platform::DirectoryExists(LastPath)) DirectoryListBox->SetDirectory(LastPath);
  session_.StartWith(LastFile);
  SetModified(false);
  TextEdit1Change();   // the status line says so from the start

  InstallKeyPreview(this, [this](int& key) { FormKeyDown(key); });
}

TMainForm::~TMainForm() {
  // A work still running is dropped between two files: what it wrote is whole.
  work_.reset();
  // The panels' callbacks refer to the plots object, which dies first.
  if (QPlot) QPlot->OnPaint = nullptr;
  if (PPlot) PPlot->OnPaint = nullptr;
  if (TextEdit1) {
    TextEdit1->OnStatusChange = nullptr;
    TextEdit1->SetHighlighter(nullptr);
  }
}

void TMainForm::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  BuildTopPanel();

  auto* lower = new QWidget;
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  QWidget* navigation = BuildNavigationPanel();
  BuildPageControl();
  lowerLayout->addWidget(navigation);
  lowerLayout->addWidget(PageControl, 1);

  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName("Splitter1");
  Splitter1->addWidget(TopPanel);
  Splitter1->addWidget(lower);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setChildrenCollapsible(false);
  outer->addWidget(Splitter1, 1);

  BuildStatusBar();
  BuildFilePopup();
  ConnectLists();
}

void TMainForm::BuildTopPanel() {
  TopPanel = new QWidget;
  TopPanel->setObjectName("TopPanel");
  TopPanel->setMinimumHeight(kMinPanelHeight);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(2);
  DirectoryListBox = new TDirectoryListBox(TopPanel);
  DirectoryListBox->setFixedWidth(kFolderListWidth);
  FileListBox = new TFileListBox(files_);
  ModelListBox = new QListWidget;
  ModelListBox->setObjectName("ModelListBox");
  platform::GiveRowsRoomForAccents(*ModelListBox);
  Splitter2 = new QSplitter(Qt::Horizontal);
  Splitter2->setObjectName("Splitter2");
  Splitter2->addWidget(FileListBox);
  Splitter2->addWidget(ModelListBox);
  Splitter2->setChildrenCollapsible(false);
  Splitter2->setSizes({300, 250});
  top->addWidget(DirectoryListBox);
  top->addWidget(Splitter2, 1);
}

QWidget* TMainForm::BuildNavigationPanel() {
  auto* navigation = new QWidget;
  navigation->setObjectName("NavPanel");
  auto* nav = new QHBoxLayout(navigation);
  nav->setContentsMargins(4, 2, 4, 2);
  auto* image1 = new TClickImage(NavigationImage(TNavigationImage::Previous), "Image1", "Previous compressor (F3)", navigation);
  auto* image2 = new TClickImage(NavigationImage(TNavigationImage::Next), "Image2", "Next compressor (F4)", navigation);
  auto* image3 = new TClickImage(NavigationImage(TNavigationImage::Verify), "Image3", "Verify current file...", navigation);
  image1->OnMouseDown = [this] { Image1MouseDown(); };
  image2->OnMouseDown = [this] { Image2MouseDown(); };
  image3->OnMouseDown = [this] { Image3MouseDown(); };
  Image1 = image1;
  Image2 = image2;
  Image3 = image3;
  NoticeLabel = new QLabel("...");
  NoticeLabel->setObjectName("NoticeLabel");
  QFont noticeFont = NoticeLabel->font();
  noticeFont.setPixelSize(16);
  NoticeLabel->setFont(noticeFont);
  platform::SetTextColour(NoticeLabel, platform::clMaroon);
  nav->addWidget(Image1);
  nav->addWidget(Image2);
  nav->addSpacing(8);
  nav->addWidget(Image3);
  nav->addSpacing(12);
  nav->addWidget(NoticeLabel, 1);
  return navigation;
}

void TMainForm::BuildPageControl() {
  PageControl = new QTabWidget;
  PageControl->setObjectName("PageControl");
  PageControl->setMinimumHeight(kMinPageHeight);
  auto makeView = [](const char* name) {
    auto* view = new TPageView;
    view->setObjectName(name);
    return view;
  };
  hView = makeView("hView");
  mView = makeView("mView");
  rView = makeView("rView");
  eView = makeView("eView");
  PlotSheet = new QWidget;
  PlotSheet->setObjectName("PlotSheet");
  QPlot = new core::TGraphPanel(PlotSheet);
  QPlot->setObjectName("QPlot");
  PPlot = new core::TGraphPanel(PlotSheet);
  PPlot->setObjectName("PPlot");
  PlotSheet->installEventFilter(this);
  TextEdit1 = new editor::TTextEdit;
  TextEdit1->setObjectName("TextEdit1");
  platform::Font editorFont;
  editorFont.name = "Courier New";
  editorFont.height = -13;
  TextEdit1->SetFont(editorFont);
  highlighter_ = std::make_unique<editor::TIniHighlighter>();
  IniHighlighter1 = highlighter_.get();
  SetDesignedColours();
  TextEdit1->SetHighlighter(IniHighlighter1);
  // Modified is the editor's: an edit, an undo back to the text last loaded
  // or saved, a redo away from it.
  TextEdit1->OnStatusChange = [this](editor::TCustomTextEdit*, editor::TEdStatusChanges changes) {
    if (changes & editor::scModified) platform::guarded([this] { TextEdit1Change(); });
  };

  PageControl->addTab(hView, "Header");
  PageControl->addTab(mView, "Model");
  PageControl->addTab(rView, "Regression");
  PageControl->addTab(PlotSheet, "Plot");
  PageControl->addTab(eView, "Verify");
  PageControl->addTab(TextEdit1, "Edit");
}

void TMainForm::BuildStatusBar() {
  statusPanel0_ = new QLabel;
  statusPanel0_->setObjectName("StatusPanel0");
  statusPanel0_->setFixedWidth(kStatusPanel0Width);
  statusPanel1_ = new QLabel;
  statusPanel1_->setObjectName("StatusPanel1");
  // The panel shows the current file's path, which may hold "<" or "&":
  // shown as it is, never taken for markup.
  statusPanel1_->setTextFormat(Qt::PlainText);
  statusPanel1_->setMinimumWidth(kStatusPanel1Width);
  statusBar()->addWidget(statusPanel0_);
  statusBar()->addWidget(statusPanel1_, 1);
  statusBar()->setSizeGripEnabled(true);
}

void TMainForm::BuildFilePopup() {
  FilePopup = new QMenu(this);
  FilePopup->setObjectName("PopupMenu1");
  Deletecompressor1 = FilePopup->addAction("Delete compressor source file");
  Deletecompressor1->setObjectName("Deletecompressor1");
  connect(Deletecompressor1, &QAction::triggered, this, platform::GuardedSlot([this] { Deletecompressor1Click(); }));
  FileListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FileListBox, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { FilePopup->popup(FileListBox->viewport()->mapToGlobal(pos)); });
}

void TMainForm::ConnectLists() {
  DirectoryListBox->OnChange = [this] { DirectoryListBoxChange(); };
  FileListBox->OnClick = [this] { FileListBoxClick(); };
  connect(ModelListBox, &QListWidget::currentRowChanged, this, platform::GuardedSlot([this] {
            if (!fillingModels_) ModelListBoxClick();
          }));
}

void TMainForm::SetDesignedColours() {
  for (const TDesignedColours& colours : kDesignedColours) {
    editor::TEdHighlighterAttributes* attribute = (IniHighlighter1->*colours.attribute)();
    attribute->SetForeground(colours.foreground);
    attribute->SetBackground(colours.background);
  }
}

QAction* TMainForm::MakeAction(const char* name, const char* caption, const char* hint,
                               std::optional<TActionImage> image, const char* shortcut,
                               void (TMainForm::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (hint) action->setToolTip(hint);
  if (image) action->setIcon(QIcon(QPixmap::fromImage(ActionImage(*image))));
  if (shortcut) {
    action->setShortcut(QKeySequence(shortcut));
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);   // the short cut works while the menu is closed
  }
  connect(action, &QAction::triggered, this, platform::GuardedSlot([this, handler] { (this->*handler)(); }));
  return action;
}

void TMainForm::BuildActions() {
  ActionSave = MakeAction("ActionSave", "&Save", "save source file", TActionImage::Save, "Ctrl+S",
                          &TMainForm::ActionSaveExecute);
  ActionSaveAs = MakeAction("ActionSaveAs", "Save &As", nullptr, std::nullopt, nullptr,
                            &TMainForm::ActionSaveAsExecute);
  ActionManageDB = MakeAction("ActionManageDB", "Manage database...", nullptr, TActionImage::Database, nullptr,
                              &TMainForm::ActionManageDBExecute);
  ActionEditHilight = MakeAction("ActionEditHilight", "Editor Color Settings", nullptr, std::nullopt, nullptr,
                                 &TMainForm::ActionEditHilightExecute);
  ActionAddCoeff = MakeAction("ActionAddCoeff", "Add Coeff", "add curve fit", TActionImage::AddFit, nullptr,
                              &TMainForm::ActionAddCoeffExecute);
  ActionRemoveCoeff = MakeAction("ActionRemoveCoeff", "Remove Coeff", "remove curve fit", TActionImage::RemoveFit,
                                 nullptr, &TMainForm::ActionRemoveCoeffExecute);
  ActionVerify = MakeAction("ActionVerify", "Verify source file", "verify source file", TActionImage::Verify, nullptr,
                            &TMainForm::ActionVerifyExecute);
  ActionBuild = MakeAction("ActionBuild", "Build catalog file", "build catalog file", TActionImage::Build, nullptr,
                           &TMainForm::ActionBuildExecute);
  ActionInstall = MakeAction("ActionInstall", "Install to database", "install to database", TActionImage::Install,
                             nullptr, &TMainForm::ActionInstallExecute);
  ActionVerifyAll = MakeAction("ActionVerifyAll", "Verify All...", nullptr, std::nullopt, nullptr,
                               &TMainForm::ActionVerifyAllExecute);
  ActionBuildAll = MakeAction("ActionBuildAll", "Build All...", nullptr, std::nullopt, nullptr,
                              &TMainForm::ActionBuildAllExecute);
  ActionInstallAll = MakeAction("ActionInstallAll", "Install All...", nullptr, std::nullopt, nullptr,
                                &TMainForm::ActionInstallAllExecute);
  ActionTry = MakeAction("ActionTry", "Try", "try wth compressor editor", TActionImage::Try, nullptr,
                         &TMainForm::ActionTryExecute);
  ActionHelp = MakeAction("ActionHelp", "Help", "open help page", TActionImage::Help, "F1",
                          &TMainForm::ActionHelpExecute);
  ActionSend = MakeAction("ActionSend", "Send for checking", "email for checking", TActionImage::Send, nullptr,
                          &TMainForm::ActionSendExecute);
  Exit1 = MakeAction("Exit1", "E&xit", nullptr, std::nullopt, nullptr, &TMainForm::Exit1Click);
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("File1");
  file->addAction(ActionSave);
  file->addAction(ActionSaveAs);
  file->addSeparator();
  file->addAction(ActionManageDB);
  file->addAction(ActionEditHilight);
  file->addSeparator();
  file->addAction(Exit1);

  QMenu* curve = bar->addMenu("&Curve");
  curve->setObjectName("Curve1");
  curve->addAction(ActionAddCoeff);
  curve->addAction(ActionRemoveCoeff);

  QMenu* process = bar->addMenu("&Process");
  process->setObjectName("Process1");
  process->addAction(ActionVerify);
  process->addSeparator();
  QAction* build = process->addAction(ActionBuild->icon(), "Build compressor file");
  build->setObjectName("Buildcompressorfile1");
  build->setToolTip(ActionBuild->toolTip());
  connect(build, &QAction::triggered, ActionBuild, &QAction::trigger);
  process->addAction(ActionInstall);
  process->addSeparator();
  process->addAction(ActionVerifyAll);
  process->addAction(ActionBuildAll);
  process->addAction(ActionInstallAll);
  process->addSeparator();
  process->addAction(ActionTry);

  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("Help1");
  help->addAction(ActionHelp);
  help->addSeparator();
  help->addAction(ActionSend);

  for (QMenu* menu : {file, curve, process, help}) menu->setToolTipsVisible(true);
}

TPageView* TMainForm::Viewer(TMainPage page) const {
  switch (page) {
    case pgHeader: return hView;
    case pgModel: return mView;
    case pgRegression: return rView;
    case pgVerify: return eView;
    case pgPlot:
    case pgEdit: break;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Settings

void TMainForm::LoadSettings() {
  core::RestoreFormState(*this, false, true);
  // All from one look at the values: never one copy's folder beside another
  // copy's file.
  const platform::TRegistryGroup stored = core::ReadSettingsGroup(settingsKey_);
  const std::string path = stored.ReadString("LastPath").value_or(LastPath);
  if (platform::DirectoryExists(path)) LastPath = path;
  LastFile = stored.ReadString("LastFile").value_or(LastFile);
  LastPage = platform::ReadIntegerEitherWay(stored, "LastPage").value_or(LastPage);
  panelHeight_ = platform::ReadIntegerEitherWay(stored, "PanelHeight").value_or(kDefaultPanelHeight);
  if (panelHeight_ < kMinPanelHeight) panelHeight_ = kMinPanelHeight;
  const std::string colours = ColoursFileToRead();
  if (platform::FileExists(colours)) IniHighlighter1->LoadFromFile(colours);
}

void TMainForm::SaveSettings() {
  core::SaveFormState(*this);
  // Together: of two copies closing at once, the next start meets one
  // copy's folder with that copy's file, not one's folder with the other's
  // file.
  platform::TRegistryGroup values;
  values.WriteString("LastPath", LastPath);
  values.WriteString("LastFile", LastFile);
  values.WriteInteger("LastPage", LastPage);
  values.WriteInteger("PanelHeight", PanelHeight());
  core::WriteSettingsGroup(settingsKey_, values);
  SaveColours(*IniHighlighter1);
}

int TMainForm::PanelHeight() const { return panelHeightApplied_ ? TopPanel->height() : panelHeight_; }

void TMainForm::ApplyPanelHeight() {
  const int total = Splitter1->height() - Splitter1->handleWidth();
  if (total <= 0) return;
  const int top = std::max(kMinPanelHeight, std::min(panelHeight_, total - kMinPageHeight));
  Splitter1->setSizes({top, total - top});
  panelHeightApplied_ = true;
}

// ---------------------------------------------------------------------------
// Window events

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (activated_) return;
  activated_ = true;
  // The layout has its sizes once the window is shown.
  if (QLayout* layout = centralWidget()->layout()) layout->activate();
  ApplyPanelHeight();
  FormResize();
  // Only the first activation runs the handler: later ones (after every
  // dialog and message box) would reload the file and drop unsaved edits.
  // They look at the disk instead (event).
  platform::guarded([this] { FormActivate(); });
}

bool TMainForm::event(QEvent* event) {
  // Not while a box or dialog of a handler is up (the handler goes on once
  // it closes), nor again for the box this look shows.
  // Nor while a long work loads file after file: the window follows its
  // file when the work is done.
  if (event->type() == QEvent::WindowActivate && activated_ && !followingDisk_ && !Busy() &&
      QApplication::activeModalWidget() == nullptr) {
    followingDisk_ = true;
    platform::ScopeGuard done([this] { followingDisk_ = false; });
    platform::guarded([this] { FollowDisk(); });
  }
  return QMainWindow::event(event);
}

// The user comes back from another program, which may have changed the
// data folder or the file the window shows: the file list and the file
// follow the disk.
void TMainForm::FollowDisk() {
  session_.FollowFolder();
  session_.FollowFile(TFollowReason::Activation);
}

void TMainForm::FormActivate() {
  plots_.Attach(*QPlot, *PPlot);
  PageControl->setCurrentIndex(LastPage >= 0 && LastPage < PageControl->count() ? LastPage : 0);
  FileListBoxClick();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A long work stops between two files first; within one (a box of it up)
  // the window stays.
  if (Busy()) {
    CancelLongWork();
    if (Busy()) {
      event->ignore();
      return;
    }
  }
  bool mayClose = false;
  platform::guarded([this, &mayClose] { mayClose = session_.AskSaveChanges(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  if (saveSettingsOnClose_) platform::guarded([this] { FormClose(); });
  event->accept();
}

void TMainForm::FormClose() {
  LastPage = PageControl->currentIndex();
  LastFile = session_.CurrentFile();
  LastPath = DirectoryListBox->Directory();
  if (!LastPath.empty()) LastPath = platform::IncludeTrailingPathDelimiter(LastPath);
  SaveSettings();
}

void TMainForm::EndWithoutSaving() {
  saveSettingsOnClose_ = false;
  // Kept open for the editor's text: a later close saves the settings again.
  if (!close()) saveSettingsOnClose_ = true;
}

void TMainForm::Exit1Click() { close(); }

void TMainForm::FormKeyDown(int& key) {
  if (Busy()) {
    // The file walk waits for the work; Escape stops it.
    if (key == platform::VK_ESCAPE) CancelLongWork();
    if (key == platform::VK_ESCAPE || key == platform::VK_F3 || key == platform::VK_F4) key = 0;
    return;
  }
  if (key == platform::VK_F3) {
    key = 0;
    PreviousCompressor();
  } else if (key == platform::VK_F4) {
    key = 0;
    NextCompressor();
  }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PlotSheet && event->type() == QEvent::Resize) FormResize();
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormResize() {
  const int width = PlotSheet->width();
  const int height = PlotSheet->height();
  const int half = width / 2;
  QPlot->setGeometry(0, 0, half, height);
  PPlot->setGeometry(half, 0, width - half, height);
}

// ---------------------------------------------------------------------------
// Browsing

void TMainForm::ClearView(TPageView* view) {
  view->Clear();
  view->Repaint();
}

void TMainForm::DirectoryListBoxChange() {
  if (revertingFolder_) return;
  const std::string folder = DirectoryListBox->Directory();
  if (!session_.OpenFolder(folder)) {
    // The folder list goes back to the folder whose files the window lists.
    revertingFolder_ = true;
    platform::ScopeGuard reverted([this] { revertingFolder_ = false; });
    DirectoryListBox->SetDirectory(files_.Folder());
    return;
  }
  LastPath = folder;
}

void TMainForm::FileListBoxClick() {
  // Kept on the current file when the user keeps unsaved text, or a load
  // or a save fails: a mouse press selects the entry it went down on once
  // this handler has returned, and the list shows the current file again
  // after it.
  bool loaded = false;
  platform::ScopeGuard reshown([this, &loaded] {
    if (!loaded) platform::Post(FileListBox, [this] { FileListBox->ShowSelection(); });
  });
  loaded = session_.FileListBoxClick();
}

void TMainForm::ModelListBoxClick() { session_.ModelListBoxClick(ModelListBox->currentRow()); }

void TMainForm::NextCompressor() { session_.NextCompressor(); }

void TMainForm::PreviousCompressor() { session_.PreviousCompressor(); }

void TMainForm::Image1MouseDown() { PreviousCompressor(); }
void TMainForm::Image2MouseDown() { NextCompressor(); }
void TMainForm::Image3MouseDown() { ActionVerifyExecute(); }

void TMainForm::TextEdit1Change() { session_.ModifiedChanged(); }

void TMainForm::SetModified(bool flag) { TextEdit1->SetModified(flag); }

std::string TMainForm::StatusText(int panel) const {
  return (panel == 0 ? statusPanel0_ : statusPanel1_)->text().toStdString();
}

std::string TMainForm::EditorText() const { return TextEdit1->Lines().TextUtf8(); }

// ---------------------------------------------------------------------------
// Actions

void TMainForm::ActionSaveExecute() { session_.Save(); }
void TMainForm::ActionSaveAsExecute() { session_.SaveAs(); }
void TMainForm::ActionVerifyExecute() { session_.Verify(); }
void TMainForm::ActionVerifyAllExecute() { session_.VerifyAll(); }
void TMainForm::ActionAddCoeffExecute() { curveFit_.ActionAddCoeffExecute(); }
void TMainForm::ActionRemoveCoeffExecute() { curveFit_.ActionRemoveCoeffExecute(); }
// Build works from the file on disk, which the window follows first.
void TMainForm::ActionBuildExecute() {
  // One operation: the build reads the bytes the look at the file compared.
  platform::TProfileSnapshot operation;
  session_.FollowFile(TFollowReason::Action);
  builder_.ActionBuildExecute();
}
void TMainForm::ActionBuildAllExecute() { builder_.ActionBuildAllExecute(); }
void TMainForm::ActionInstallExecute() { builder_.ActionInstallExecute(); }
void TMainForm::ActionInstallAllExecute() { builder_.ActionInstallAllExecute(); }
void TMainForm::Deletecompressor1Click() {
  const std::string deleted = files_.SelectedPath();
  builder_.Deletecompressor1Click();
  session_.SourceFileDeleted(deleted);
}

void TMainForm::ActionTryExecute() {
  core::RefrigLib().SelectByNumber(source_.Header.RefrigNumber);
  // Another copy of the program may have installed or deleted catalogs
  // since the list was searched.
  core::RefreshInstalledCatalogs();
  core::EnsureComp().SetModel(source_.CompData.Name);
  if (TCompForm* form = CompForm()) form->ShowModal(true);
}

void TMainForm::ActionManageDBExecute() {
  if (TInstalledForm* form = InstalledForm()) form->ShowModal();
}

void TMainForm::ActionEditHilightExecute() {
  if (TColorEdForm* form = ColorEdForm()) {
    form->SetHighlighter(IniHighlighter1);
    form->ShowModal();
  }
}

void TMainForm::ActionHelpExecute() {
  const std::string page = core::ApplicationDir() + "Help/index.htm";
  if (!platform::ShellOpen(page)) platform::MessageBox("Cannot open the help page " + page);
}

void TMainForm::ActionSendExecute() {
  if (!session_.PrepareSend() || !EmailForm) return;
  SetupCheckingMessage(*EmailForm, session_.CurrentFile());
  EmailForm->exec();
}

// ---------------------------------------------------------------------------
// The window as the logic sees it

void TMainForm::LoadEditorBytes(const std::string& bytes) { TextEdit1->Lines().LoadFromBytes(bytes); }

void TMainForm::ReloadEditorBytes(const std::string& bytes) { TextEdit1->ReplaceTextWithBytes(bytes); }

void TMainForm::ClearEditorLines() { TextEdit1->Lines().Clear(); }

platform::EncodedText TMainForm::EditorFileText() const { return TextEdit1->Lines().Encoded(); }

void TMainForm::EditorSaved(const platform::EncodedText& file) { TextEdit1->Lines().Saved(file); }

bool TMainForm::EditorEmpty() const { return EditorText().empty(); }

bool TMainForm::EditorModified() const { return TextEdit1->Modified(); }

void TMainForm::ModelListChanged() {
  fillingModels_ = true;
  ModelListBox->clear();
  for (const std::string& name : session_.ModelNames()) ModelListBox->addItem(Q(name));
  fillingModels_ = false;
}

void TMainForm::ModelRowChanged() {
  fillingModels_ = true;
  ModelListBox->setCurrentRow(session_.ModelRow());
  fillingModels_ = false;
}

void TMainForm::FileSelectionChanged() { FileListBox->ShowSelection(); }

void TMainForm::FileListChanged() { FileListBox->Refill(); }

void TMainForm::ShowTab(TMainPage page) { PageControl->setCurrentIndex(page); }

void TMainForm::ClearPage(TMainPage page) { ClearView(Viewer(page)); }

void TMainForm::SetPageBase(TMainPage page, const std::string& folder) { Viewer(page)->SetBase(folder); }

void TMainForm::ShowPage(TMainPage page, const platform::TStringList& lines) {
  Viewer(page)->LoadLines(lines);
  Viewer(page)->Repaint();
}

void TMainForm::RepaintPlots() {
  QPlot->update();
  PPlot->update();
}

void TMainForm::SetNotice(const std::string& text) { NoticeLabel->setText(Q(text)); }

// The notice is painted at once; no messages are let through.
void TMainForm::ProcessMessages() { NoticeLabel->repaint(); }

void TMainForm::StatusChanged(int panel, const std::string& text) {
  (panel == 0 ? statusPanel0_ : statusPanel1_)->setText(Q(text));
}

TSaveChangesAnswer TMainForm::AskSaveChanges(const std::string& question, bool hasFile) {
  const unsigned flags = platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON3;
  switch (hasFile ? platform::MessageBox(question, "", flags)
                  : platform::MessageBox(question, "", flags, {"Save &As...", "&Don't Save", "Cancel"})) {
    case platform::IDYES: return TSaveChangesAnswer::Save;
    case platform::IDNO: return TSaveChangesAnswer::Discard;
    default: return TSaveChangesAnswer::Cancel;
  }
}

TOverwriteAnswer TMainForm::AskOverwrite(const std::string& question, bool canReload) {
  // Anything but the answers offered (Escape, a closed box) writes nothing.
  if (!canReload)
    return platform::MessageBox(question, "", platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2,
                                {"&Save", "Cancel"}) == platform::IDYES
               ? TOverwriteAnswer::Overwrite
               : TOverwriteAnswer::Cancel;
  const unsigned flags = platform::MB_YESNOCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON3;
  switch (platform::MessageBox(question, "", flags, {"&Overwrite", "&Reload", "Cancel"})) {
    case platform::IDYES: return TOverwriteAnswer::Overwrite;
    case platform::IDNO: return TOverwriteAnswer::Reload;
    default: return TOverwriteAnswer::Cancel;
  }
}

TSendChangesAnswer TMainForm::AskSendChanges(const std::string& question) {
  // Enter and Escape, or a closed box, send and write nothing: the file is
  // saved, or mailed without the edits, only when the user says so.
  const unsigned flags = platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON3;
  switch (platform::MessageBox(question, "", flags, {"&Save", "Se&nd", "Cancel"})) {
    case platform::IDYES: return TSendChangesAnswer::Save;
    case platform::IDNO: return TSendChangesAnswer::Send;
    default: return TSendChangesAnswer::Cancel;
  }
}

std::string TMainForm::ChooseSaveAsFile(const std::string& folder, const std::string& file) {
  if (ChooseSaveFile) return ChooseSaveFile(folder, file);
  QFileDialog dialog(this, "Save As", Q(folder), "Dravlen data file (*.ini)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("ini");
  if (!file.empty()) dialog.selectFile(Q(file));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    return dialog.selectedFiles().first().toStdString();
  return "";
}

void TMainForm::Tell(const std::string& text, TNoticeIcon icon) {
  unsigned flags = platform::MB_OK;
  switch (icon) {
    case TNoticeIcon::None: break;
    case TNoticeIcon::Warning: flags |= platform::MB_ICONWARNING; break;
    case TNoticeIcon::Error: flags |= platform::MB_ICONERROR; break;
  }
  platform::MessageBox(text, "", flags);
}

// ---------------------------------------------------------------------------
// Long work

// Work that ends within about a second runs as any action does, at once.
// Beyond that the window shows the progress and runs the rest a step at a
// time, each from an event of its own: between two files the window paints,
// its pages scroll, and the user may stop the work. The first step always
// runs here, so that a stop never meets an empty log.
void TMainForm::RunLongWork(std::unique_ptr<TLongWork> work) {
  if (Busy() || inWorkStep_) {
    // A work within a step of another (Build within Build All), or one a
    // box of a running step let start: it runs at once, as part of it.
    RunToEnd(*work);
    return;
  }
  const int count = work->Count();
  const int64_t start = platform::TickCount();
  int done = 0;
  while (done < count && (done == 0 || platform::TickCount() - start < ProgressDelayMs)) {
    inWorkStep_ = true;
    platform::ScopeGuard stepped([this] { inWorkStep_ = false; });
    RunStep(*work, done++);
  }
  if (done == count) {
    work->End(count, TWorkEnd::Complete);
    return;
  }
  work_ = std::move(work);
  workDone_ = done;
  cancelAsked_ = false;
  SetBusy(true);
  progress_ = new platform::ProgressDialog(this);
  progress_->OnCancel = [this] { CancelLongWork(); };
  ShowWorkProgress();
  progress_->show();
  if (workPulse_ == nullptr) {
    // A timer, not a posted call: the window's loop runs it once per turn,
    // after the input and the paints that came meanwhile.
    workPulse_ = new QTimer(this);
    workPulse_->setSingleShot(true);
    workPulse_->setInterval(0);
    QObject::connect(workPulse_, &QTimer::timeout, this, [this] { platform::guarded([this] { NextWorkStep(); }); });
  }
  workPulse_->start();
}

void TMainForm::NextWorkStep() {
  if (!work_) return;
  if (cancelAsked_) {
    EndWork(TWorkEnd::Cancelled);
    return;
  }
  inWorkStep_ = true;
  try {
    work_->Step(workDone_);
  } catch (...) {
    inWorkStep_ = false;
    EndWork(TWorkEnd::Failed);
    throw;
  }
  inWorkStep_ = false;
  ++workDone_;
  if (workDone_ == work_->Count()) {
    EndWork(TWorkEnd::Complete);
    return;
  }
  if (cancelAsked_) {
    EndWork(TWorkEnd::Cancelled);
    return;
  }
  ShowWorkProgress();
  workPulse_->start();
}

void TMainForm::ShowWorkProgress() {
  const int count = work_->Count();
  progress_->SetProgress(work_->Title() + ": " + DoneOfCount(*work_, workDone_) + " done", work_->StepName(workDone_),
                         workDone_, count);
}

void TMainForm::CancelLongWork() {
  if (!work_) return;
  cancelAsked_ = true;
  // Within a step (a box of it is up) the stop waits for the step's end.
  // An end that raises (Add Coeff tells a model it could not read) is
  // reported here: a stop also comes from the window's close.
  if (!inWorkStep_) platform::guarded([this] { EndWork(TWorkEnd::Cancelled); });
}

// The window is the user's again before the work's end shows its page.
void TMainForm::EndWork(TWorkEnd how) {
  std::unique_ptr<TLongWork> work = std::move(work_);
  const int done = workDone_;
  workPulse_->stop();
  SetBusy(false);
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  work->End(done, how);
}

// While a work loads file after file, nothing may load, save, build, delete
// or walk to another file, nor may the editor take text that the next file
// would replace; the pages, the plots and the tabs stay for reading, and
// Help and Exit (which stops the work first) stay too.
void TMainForm::SetBusy(bool busy) {
  if (busy) {
    for (QAction* action : {ActionSave, ActionSaveAs, ActionManageDB, ActionEditHilight, ActionAddCoeff,
                            ActionRemoveCoeff, ActionVerify, ActionBuild, ActionInstall, ActionVerifyAll,
                            ActionBuildAll, ActionInstallAll, ActionTry, ActionSend, Deletecompressor1}) {
      heldActions_.emplace_back(action, action->isEnabled());
      action->setEnabled(false);
    }
    for (QWidget* control : {TopPanel, static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2),
                             static_cast<QWidget*>(Image3)}) {
      heldControls_.emplace_back(control, control->isEnabled());
      control->setEnabled(false);
    }
    editorWasReadOnly_ = TextEdit1->ReadOnly();
    TextEdit1->SetReadOnly(true);
    return;
  }
  for (const auto& [action, enabled] : heldActions_) action->setEnabled(enabled);
  for (const auto& [control, enabled] : heldControls_) control->setEnabled(enabled);
  heldActions_.clear();
  heldControls_.clear();
  TextEdit1->SetReadOnly(editorWasReadOnly_);
}

// ---------------------------------------------------------------------------

std::unique_ptr<TMainForm> CreateApplicationWindows() {
  auto main = std::make_unique<TMainForm>();
  auto* comp = new TCompForm(main.get());
  SetCompForm(comp);
  auto* smtp = new TSMTPSettingsForm(main.get());
  auto* email = new TEmailForm(smtp, main.get());
  main->EmailForm = email;
  auto* installed = new TInstalledForm(main.get());
  SetInstalledForm(installed);
  auto* colours = new TColorEdForm(main.get());
  SetColorEdForm(colours);
  // Declining the catalog search only closes the dialog (OnEndApplication
  // stays unset): ending the program there would drop the editor's unsaved
  // text and the window's settings.
  return main;
}

}  // namespace workbench
