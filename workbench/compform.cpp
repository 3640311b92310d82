/*
 * Dialog for choosing a compressor: it lists the installed catalogs for the current refrigerant,
 * the models of the chosen catalog, the chosen model's data, and its cooling and heat rejection
 * duty at the suction and discharge temperatures. A selection runs from the file list to
 * FileNamesClick, which loads the catalog into the shared core::Comp and lists its models, then to
 * CompNamesClick, which loads one model, evaluates the duty and fills the memo and the status
 * line. Activation refreshes the installed catalogs, asks for a catalog folder when there are
 * none, and restores the lists to what core::Comp holds; deactivation commits a focused edit and
 * saves the temperatures and units. autoSelect_ decides whether a refill picks rows by itself;
 * RestoreSelection turns it off so it can pick rows by path and model name.
 */
#include "workbench/compform.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "core/comp.h"
#include "core/environment.h"
#include "core/widgets/fmtedit.h"
#include "core/widgets/folderdialog.h"
#include "core/widgets/navigation.h"
#include "core/refriglib.h"
#include "core/units.h"
#include "platform/widgets/dialogform.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"
#include "platform/widgets/itemviews.h"
#include "platform/os/qtext.h"
#include "platform/os/registry.h"
#include "platform/os/scopeguard.h"
#include "platform/os/sysutils.h"
#include "workbench/compselection.h"
#include "workbench/keypreview.h"
#include "workbench/refrigtypeform.h"

namespace workbench {

namespace {

// The destructor clears this only while it still points at the dialog being destroyed.
TCompForm* gCompForm = nullptr;

// This section holds both the units and the catalog folder ("DataPath").
const char* const kCompressorSection = "Compressor";

// Stored as the shortest text that reads back as the same double.
std::string FloatText(double value) {
  // Sixty-four characters hold any double that to_chars writes; 5.0 is stored as "5" and 48.5 as
  // "48.5".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A stored temperature, when it is a finite number inside [lo, hi]; a value
// stored as an integer is taken too.
std::optional<double> ReadTemperature(const platform::TRegistryGroup& stored, const std::string& name, double lo,
                                      double hi) {
  double value = 0.0;
  // An integer value is tried first; a string value is accepted only when the whole trimmed text
  // parses, so "12x" is rejected.
  if (std::optional<int32_t> number = stored.ReadInteger(name)) {
    value = *number;
  } else if (std::optional<std::string> stringValue = stored.ReadString(name)) {
    const std::string text = platform::Trim(*stringValue);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Anything outside the range gives nullopt and the caller uses its default: a stored Tc of "95"
  // exceeds 90 and becomes 48.0; "nan" or "inf" parse but fail isfinite.
  if (!std::isfinite(value) || value < lo || value > hi) return std::nullopt;
  return value;
}

// These ranges both check the stored values in LoadSettings and bound the temperature edits, so a
// loaded value always fits its edit.
constexpr double kTeLo = -40.0, kTeHi = 30.0;
constexpr double kTcLo = 20.0, kTcHi = 90.0;

// The words for a search that found no catalogs, after the reason when the
// folder itself could not be read (a share gone): not an empty folder.
std::string NoCatalogsText(const std::string& text) {
  const std::string problem = core::CatalogFolderProblem();
  // The folder problem, when there is one, comes first on its own line before the question.
  return problem.empty() ? text : problem + "\r\n" + text;
}

}  // namespace

TCompForm* CompForm() { return gCompForm; }
void SetCompForm(TCompForm* form) { gCompForm = form; }

// ---------------------------------------------------------------------------
// Creation

TCompForm::TCompForm(QWidget* parent) : platform::Dialog(parent) {
  setObjectName("CompForm");
  setWindowTitle("Select Compressor");
  BuildControls();
  WireHandlers();

  // The key is set before LoadSettings reads from it.
  settingsKey_ = core::ProgramSettingsKey();
  refrigEnabled_ = true;
  LoadSettings();
  if (core::RefrigLibExists()) SetRefrigLabel(CurrentDesignation(core::RefrigLib()));
  // Puts the loaded temperatures into the edits, replacing the "5.0" and "48.0" texts set while
  // building them.
  SetTemperatures(te_, tc_);
  // The compressor object must exist before FillFileList, whose FileNamesClick loads catalogs into
  // it; with no catalogs the list stays empty until FormActivate offers the folder search.
  core::EnsureComp();
  if (core::CatalogList().Count() > 0) FillFileList();
}

TCompForm::~TCompForm() {
  if (gCompForm == this) gCompForm = nullptr;
}

void TCompForm::BuildControls() {
  BuildRefrigerantRow();
  BuildLists();
  BuildValueEdits();
  BuildDataMemo();
  BuildToolButtons();
  BuildStatusBar();
  LayOutControls();
  OrderTabStops();
  // Escape presses Cancel.
  SetCancelButton(toolButton2_);
}

void TCompForm::BuildRefrigerantRow() {
  auto* refrigLabel = new platform::ClickLabel(this);
  refrigLabel_ = refrigLabel;
  refrigLabel_->setObjectName("RefrigLabel");
  QFont bold = refrigLabel_->font();
  bold.setBold(true);
  bold.setUnderline(true);
  refrigLabel_->setFont(bold);
  refrigLabel_->setCursor(Qt::PointingHandCursor);
  refrigLabel_->setToolTip("Choose the refrigerant");
  image1_ = new platform::ClickLabel(this);
  image1_->setObjectName("Image1");
  // Standard style arrows, so no image files are needed.
  image1_->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(16, 16));
  image1_->setToolTip("Previous refrigerant");
  image2_ = new platform::ClickLabel(this);
  image2_->setObjectName("Image2");
  image2_->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
  image2_->setToolTip("Next refrigerant");
}

void TCompForm::BuildLists() {
  fileNames_ = new QListWidget(this);
  fileNames_->setObjectName("FileNames");
  compNames_ = new QListWidget(this);
  compNames_->setObjectName("CompNames");
  for (QListWidget* list : {fileNames_, compNames_}) {
    // Single selection matters: SelectedIndex treats the current row as chosen only while it is
    // selected.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    platform::GiveRowsRoomForAccents(*list);
  }
}

void TCompForm::BuildValueEdits() {
  auto makeEdit = [this](const char* name) {
    auto* edit = new core::TFmtEdit(this);
    edit->setObjectName(name);
    return edit;
  };
  dutyFactorEdit_ = makeEdit("DutyFactorEdit");
  edEvapTemp_ = makeEdit("EdEvapTemp");
  edCondTemp_ = makeEdit("EdCondTemp");
  edQe_ = makeEdit("EdQe");
  edQc_ = makeEdit("EdQc");
  evapUnits_ = new core::TFmtEditLabel(this);
  condUnits_ = new core::TFmtEditLabel(this);
  qeUnits_ = new core::TFmtEditLabel(this);
  qcUnits_ = new core::TFmtEditLabel(this);

  dutyFactorEdit_->SetFormatStr("%0.3f");
  dutyFactorEdit_->SetRangeLo(0.1);
  // The duty factor is limited to 0.1 to 10 and starts at 1.000.
  dutyFactorEdit_->SetRangeHi(10);
  dutyFactorEdit_->SetText("1.000");
  struct TempSetup {
    core::TFmtEdit* edit;
    core::TFmtEditLabel* label;
    double lo, hi;
    const char* text;
  };
  for (const TempSetup& s : {TempSetup{edEvapTemp_, evapUnits_, kTeLo, kTeHi, "5.0"},
                             TempSetup{edCondTemp_, condUnits_, kTcLo, kTcHi, "48.0"}}) {
    s.edit->SetFormatStr("%0.1f");
    s.edit->SetUnitsType(core::utTemperature);
    s.edit->SetUnitsLabel(s.label);
    s.edit->SetRangeLo(s.lo);
    s.edit->SetRangeHi(s.hi);
    s.edit->SetText(s.text);
  }
  // Cooling and heat rejection are outputs only: read-only and empty until a model is evaluated.
  for (auto [edit, label] : {std::pair{edQe_, qeUnits_}, std::pair{edQc_, qcUnits_}}) {
    edit->SetFormatStr("%0.3f");
    edit->SetUnitsType(core::utDutyPrim);
    edit->SetUnitsLabel(label);
    edit->SetReadOnly(true);
    edit->SetText("");
  }
}

void TCompForm::BuildDataMemo() {
  dataMemo_ = new QPlainTextEdit(this);
  dataMemo_->setObjectName("DataMemo");
  dataMemo_->setReadOnly(true);
  // Lines are not wrapped, so each row of model data stays on one line.
  dataMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TCompForm::BuildToolButtons() {
  // As tool buttons on a tool bar: a click leaves the focus (and any
  // pending edit) where it was; Tab reaches them, Space and Enter press them.
  toolButton1_ = new platform::ToolButton(this);
  toolButton1_->setObjectName("ToolButton1");
  toolButton1_->setText("Accept");
  toolButton2_ = new platform::ToolButton(this);
  toolButton2_->setObjectName("ToolButton2");
  toolButton2_->setText("Cancel");
}

void TCompForm::BuildStatusBar() {
  statusBar_ = new QStatusBar(this);
  // Without a grip, since the window's size belongs to the layout and the saved form state.
  statusBar_->setSizeGripEnabled(false);
  statusLabel_ = new QLabel(statusBar_);
  statusLabel_->setObjectName("StatusText");
  // It shows catalog paths, which may hold "<" or "&": as they are, not as markup.
  statusLabel_->setTextFormat(Qt::PlainText);
  statusBar_->addWidget(statusLabel_, 1);
  statusLabel_->setText("Select compressor and press accept");
}

void TCompForm::LayOutControls() {
  auto* tools = new QHBoxLayout;
  tools->addWidget(toolButton1_);
  tools->addWidget(toolButton2_);
  tools->addStretch(1);
  QLayout* left = LayOutRefrigerantAndLists();
  QLayout* right = LayOutValuesAndData();

  auto* body = new QHBoxLayout;
  // The two halves stretch equally; the model list gets twice the height of the catalog list.
  body->addLayout(left, 1);
  body->addLayout(right, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(tools);
  outer->addLayout(body, 1);
  outer->addWidget(statusBar_);
  // Only a starting size; LoadSettings, which runs later in the constructor, restores the saved
  // form state.
  resize(560, 420);
}

QLayout* TCompForm::LayOutRefrigerantAndLists() {
  auto* refrigRow = new QHBoxLayout;
  refrigRow->addWidget(image1_);
  refrigRow->addWidget(refrigLabel_, 1, Qt::AlignCenter);
  refrigRow->addWidget(image2_);
  auto* left = new QVBoxLayout;
  left->addLayout(refrigRow);
  left->addWidget(fileNames_, 1);
  left->addWidget(compNames_, 2);
  return left;
}

QLayout* TCompForm::LayOutValuesAndData() {
  auto* values = new QGridLayout;
  int row = 0;
  auto addRow = [&](const char* caption, QWidget* edit, QWidget* units) {
    values->addWidget(new QLabel(caption, this), row, 0);
    values->addWidget(edit, row, 1);
    if (units) values->addWidget(units, row, 2);
    ++row;
  };
  addRow("Duty Factor", dutyFactorEdit_, nullptr);
  addRow("Suction", edEvapTemp_, evapUnits_);
  addRow("Discharge", edCondTemp_, condUnits_);
  addRow("Cooling", edQe_, qeUnits_);
  addRow("Heat Rejection", edQc_, qcUnits_);
  auto* right = new QVBoxLayout;
  right->addLayout(values);
  right->addWidget(dataMemo_, 1);
  return right;
}

void TCompForm::OrderTabStops() {
  // Tab follows the meaning: the refrigerant, the lists, the values, the
  // data, then Accept and Cancel.
  QWidget* order[] = {refrigLabel_, image1_, image2_, fileNames_, compNames_,   dutyFactorEdit_, edEvapTemp_,
                      edCondTemp_,  edQe_,   edQc_,   dataMemo_,  toolButton1_, toolButton2_};
  // Thirteen widgets give twelve pairs, each linking one widget to the next.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TCompForm::WireHandlers() {
  using platform::GuardedSlot;
  // SelectRow blocks these signals, so rows selected in code do not run the handlers; callers run
  // FileNamesClick or CompNamesClick themselves.
  connect(fileNames_, &QListWidget::itemSelectionChanged, this, GuardedSlot([this] { FileNamesClick(); }));
  connect(compNames_, &QListWidget::itemSelectionChanged, this, GuardedSlot([this] { CompNamesClick(); }));
  // These run when focus leaves the edit; each handler returns at once unless the text was
  // changed.
  edEvapTemp_->OnExit = GuardedSlot([this] { EdEvapTempExit(); });
  edCondTemp_->OnExit = GuardedSlot([this] { EdCondTempExit(); });
  dutyFactorEdit_->OnExit = GuardedSlot([this] { DutyFactorEditExit(); });
  connect(toolButton1_, &QToolButton::clicked, this, GuardedSlot([this] { ToolButton1Click(); }));
  connect(toolButton2_, &QToolButton::clicked, this, GuardedSlot([this] { ToolButton2Click(); }));
  static_cast<platform::ClickLabel*>(refrigLabel_)->OnClick = [this] { RefrigLabelClick(); };
  static_cast<platform::ClickLabel*>(image1_)->OnMouseDown = [this] { Image1MouseDown(); };
  static_cast<platform::ClickLabel*>(image2_)->OnMouseDown = [this] { Image2MouseDown(); };

  // A unit chosen for one temperature (or duty) is the unit of both.
  edEvapTemp_->OnUnitsEdited = [this](core::QbCustomEdit*) { edCondTemp_->SetUnitsValue(edEvapTemp_->UnitsValue()); };
  edCondTemp_->OnUnitsEdited = [this](core::QbCustomEdit*) { edEvapTemp_->SetUnitsValue(edCondTemp_->UnitsValue()); };
  edQe_->OnUnitsEdited = [this](core::QbCustomEdit*) { edQc_->SetUnitsValue(edQe_->UnitsValue()); };
  edQc_->OnUnitsEdited = [this](core::QbCustomEdit*) { edQe_->SetUnitsValue(edQc_->UnitsValue()); };

  // Every key reaches FormKeyDown before the focused control.
  InstallKeyPreview(this, [this](int& key) { FormKeyDown(key); });
}

// ---------------------------------------------------------------------------
// Settings

void TCompForm::LoadSettings() {
  core::RestoreFormState(*this, false, true);
  const platform::TRegistryGroup own = core::ReadSettingsGroup(settingsKey_);
  // The defaults 5 and 48 are the same as the edits' starting texts.
  te_ = ReadTemperature(own, "CompressorTe", kTeLo, kTeHi).value_or(5.0);
  tc_ = ReadTemperature(own, "CompressorTc", kTcLo, kTcHi).value_or(48.0);
  const platform::TRegistryGroup common = core::ReadCommonValues(kCompressorSection);
  // One stored unit sets both edits: the discharge edit copies the suction edit's value, so the
  // two always match.
  if (std::optional<int> unit = platform::ReadIntegerEitherWay(common, "UnitsTemp")) {
    edEvapTemp_->SetUnitsValue(*unit);
    edCondTemp_->SetUnitsValue(edEvapTemp_->UnitsValue());
  }
  if (std::optional<int> unit = platform::ReadIntegerEitherWay(common, "UnitsDuty")) {
    edQe_->SetUnitsValue(*unit);
    edQc_->SetUnitsValue(edQe_->UnitsValue());
  }
}

void TCompForm::SaveSettings() {
  core::SaveFormState(*this);
  // Each key's values in one replacement of its file: of two copies closing
  // at once, the next start meets one copy's evaluating point (and units),
  // never one's suction beside the other's discharge.
  platform::TRegistryGroup own;
  // The doubles are stored as text; ReadTemperature reads them back with from_chars.
  own.WriteString("CompressorTe", FloatText(te_));
  own.WriteString("CompressorTc", FloatText(tc_));
  platform::TRegistryGroup common;
  // Only one edit of each pair is saved, since the pairs always share their unit.
  common.WriteInteger("UnitsTemp", edEvapTemp_->UnitsValue());
  common.WriteInteger("UnitsDuty", edQe_->UnitsValue());
  const std::string notSaved = "The evaluating point and units of Select Compressor were not saved.";
  // Each write goes through settingsNotice_ with the same text, which names what was not saved.
  settingsNotice_.Write(notSaved, [&] { core::WriteSettingsGroup(settingsKey_, own); });
  settingsNotice_.Write(notSaved, [&] { core::WriteCommonValues(kCompressorSection, common); });
}

void TCompForm::SetTemperatures(double te, double tc) {
  // The fields and the edits are set together; duty is evaluated from the fields, not from the
  // edits.
  te_ = te;
  tc_ = tc;
  edEvapTemp_->SetValue(te);
  edCondTemp_->SetValue(tc);
}

// ---------------------------------------------------------------------------
// Activation

int TCompForm::ShowModal(bool catalogsRefreshed) {
  catalogsRefreshed_ = catalogsRefreshed;
  // The flag holds only for this exec and is cleared however exec ends, so a later showing
  // refreshes the catalogs again.
  platform::ScopeGuard reset([this] { catalogsRefreshed_ = false; });
  return exec();
}

void TCompForm::showEvent(QShowEvent* event) {
  // Cleared on every showing so the once-per-showing work in FormActivate runs again.
  activatedThisShowing_ = false;
  platform::Dialog::showEvent(event);
  // A window manager may not hand the activation over (focus-stealing
  // rules, or none at all); the work due at showing must not wait for it.
  if (isModal() || windowModality() != Qt::NonModal || firstActivation_)
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) platform::guarded([this] { FormActivate(); });
    });
}

void TCompForm::hideEvent(QHideEvent* event) {
  // Closing deactivates the dialog; the platform does not always say so.
  platform::guarded([this] { FormDeactivate(); });
  platform::Dialog::hideEvent(event);
}

bool TCompForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate)
    platform::guarded([this] { FormActivate(); });
  else if (event->type() == QEvent::WindowDeactivate && isVisible())
    platform::guarded([this] { FormDeactivate(); });
  return platform::Dialog::event(event);
}

void TCompForm::FormActivate() {
  // The catalog question and its boxes make the dialog active again.
  if (inActivate_) return;
  // Set for the whole call and cleared by the guard even when the work throws.
  inActivate_ = true;
  platform::ScopeGuard reset([this] { inActivate_ = false; });

  const bool modal = isModal() || windowModality() != Qt::NonModal;
  // Once per modal showing: the boxes and dialogs the work opens hand the
  // activation back, and running it again would ask again.
  if ((modal && !activatedThisShowing_) || firstActivation_) {
    activatedThisShowing_ = true;
    firstActivation_ = false;
    // Another copy of the program may have installed, rebuilt or deleted
    // catalogs since the lists were filled (unless the caller has just
    // looked).
    if (!catalogsRefreshed_) core::RefreshInstalledCatalogs();
    // The folder search runs only when no catalog is installed; Cancelled falls through and leaves
    // the lists empty, while EndApplication closes before the controls are enabled.
    if (core::CatalogList().Count() == 0 && SearchCatalogFolder() == TCatalogSearch::EndApplication) {
      EndApplication();
      return;
    }
    // Brings the lists back in line with the compressor's current catalog and model.
    RestoreSelection();
  }
  // Applied on every activation, so a change to refrigEnabled_ shows the next time the dialog
  // becomes active.
  refrigLabel_->setEnabled(refrigEnabled_);
  image1_->setEnabled(refrigEnabled_);
  image2_->setEnabled(refrigEnabled_);
}

void TCompForm::FormDeactivate() {
  // Committed first, so that a typed temperature is the one saved.
  CommitFocusedEdit();
  SaveSettings();
}

void TCompForm::CommitFocusedEdit() {
  // Only a QbCustomEdit holding a change is committed; any other focus widget is left alone.
  if (auto* edit = dynamic_cast<core::QbCustomEdit*>(focusWidget()); edit && edit->Modified()) edit->CommitEdit();
}

void TCompForm::FormKeyDown(int& key) { core::NavigateFormKey(this, key, focusWidget()); }


// ---------------------------------------------------------------------------
// Catalog folder

TCatalogSearch TCompForm::SearchCatalogFolder() {
  // Three outcomes: No ends the program; cancelling the folder dialog leaves the program running
  // with no catalogs; a folder without catalogs ends it after a message.
  if (platform::MessageBox(NoCatalogsText("Compressor data files not found.  Find now?"), "",
                           platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return TCatalogSearch::EndApplication;
  core::TFolderDialog dialog(this);
  dialog.Title = "Select compressor library folder";
  if (!dialog.Execute()) return TCatalogSearch::Cancelled;
  // A folder is written to the settings only after catalogs have been found in it.
  core::SetCatalogFolder(dialog.Directory);
  if (core::CatalogList().Count() == 0) {
    platform::MessageBox(NoCatalogsText("No compressor data files found!"));
    return TCatalogSearch::EndApplication;
  }
  FillFileList();
  // The folder is in use for this run; only the next start misses it.
  settingsNotice_.Write("The compressor library folder was not saved for the next start.",
                        [&] { core::WriteCommonString(kCompressorSection, "DataPath", dialog.Directory); });
  return TCatalogSearch::Found;
}

void TCompForm::EndApplication() {
  // Set before the dialog closes, so code running after exec returns sees the request;
  // OnEndApplication runs last.
  endRequested_ = true;
  if (isVisible()) done(QDialog::Rejected);
  if (OnEndApplication) OnEndApplication();
}

// ---------------------------------------------------------------------------
// Lists

int TCompForm::SelectedIndex(const QListWidget* list) {
  const int row = list->currentRow();
  // The current row counts only while it is also selected: with row 2 current but deselected the
  // result is -1.
  if (row < 0 || row >= list->count() || !list->item(row)->isSelected()) return -1;
  return row;
}

void TCompForm::SelectRow(QListWidget* list, int row) {
  // Signals are blocked so the list's handlers do not run; any row outside the list clears both
  // the current row and the selection.
  const QSignalBlocker block(list);
  if (row >= 0 && row < list->count()) {
    list->setCurrentRow(row);
  } else {
    list->setCurrentRow(-1);
    list->clearSelection();
  }
}

std::string TCompForm::RefrigLabelText() const { return refrigLabel_->text().toStdString(); }

void TCompForm::SetRefrigLabel(const std::string& designation) {
  refrigLabel_->setText(QString::fromStdString(designation));
}

TCompForm::TListedCatalogs TCompForm::InstalledCatalogs() {
  TListedCatalogs catalogs;
  // Each catalog path is paired with its file stat; RestoreSelection compares these pairs to
  // notice catalogs that changed on disk.
  for (const std::string& path : core::CatalogList()) catalogs.emplace_back(path, platform::FileStatAt(path));
  return catalogs;
}

void TCompForm::FillFileList() { FillFileList(InstalledCatalogs()); }

void TCompForm::FillFileList(TListedCatalogs installed) {
  // The earlier selection is kept by position, not by name.
  const int previous = SelectedIndex(fileNames_);
  listedCatalogs_ = std::move(installed);
  // The catalogs found are filtered by the refrigerant shown in the label.
  const platform::TStringList found = core::FindCompressorFiles(RefrigLabelText(), "", -99, -99);
  {
    const QSignalBlocker block(fileNames_);
    fileNames_->clear();
    filePaths_.clear();
    // The full paths are kept beside the names: a catalog in a sub-folder of
    // the catalog folder opens from where it was found.
    for (const std::string& path : found) {
      fileNames_->addItem(QString::fromStdString(platform::ExtractFileName(path)));
      filePaths_.push_back(path);
    }
  }
  const int count = fileNames_->count();
  if (autoSelect_) {
    // With no earlier selection the first row is taken; otherwise the same position, clamped to
    // the end: row 3 selected before and two rows now gives row 1.
    if (previous < 0 && count > 0) {
      SelectRow(fileNames_, 0);
      FileNamesClick();
      return;
    }
    if (count > 0) SelectRow(fileNames_, previous < count ? previous : count - 1);
  }
  // With autoSelect_ off no row is selected, so FileNamesClick only clears the models, memo and
  // duty.
  FileNamesClick();
}

void TCompForm::FileNamesClick() {
  fileNames_->update();
  // The model's position is taken before the list is cleared so the same position can be selected
  // again.
  const int previousModel = SelectedIndex(compNames_);
  {
    const QSignalBlocker block(compNames_);
    compNames_->clear();
  }
  dataMemo_->clear();
  // No model is shown until one is chosen again: Cooling and Heat Rejection
  // must not keep the values of a model no longer listed.
  edQe_->SetText("");
  edQc_->SetText("");
  const int row = SelectedIndex(fileNames_);
  if (row < 0 || !core::CompExists()) return;
  core::TComp& comp = core::Comp();
  // The full path from filePaths_ is used, so a catalog found in a sub-folder opens from there; an
  // empty name afterwards stops here with no models listed.
  comp.SetFileName(filePaths_[row]);
  const std::string path = comp.GetFileName();
  if (path.empty()) return;
  SetStatus(path);
  const platform::TStringList names = comp.ModelNames();
  {
    const QSignalBlocker block(compNames_);
    for (const std::string& name : names) compNames_->addItem(QString::fromStdString(name));
  }
  // Without autoSelect_ the models are listed but none is chosen; RestoreSelection picks the model
  // by name instead.
  if (!autoSelect_) return;
  const int count = compNames_->count();
  if (previousModel < 0 && count > 0)
    SelectRow(compNames_, 0);
  else if (count > 0)
    SelectRow(compNames_, previousModel < count ? previousModel : count - 1);
  CompNamesClick();
}

void TCompForm::CompNamesClick() {
  if (!core::CompExists()) return;
  core::TComp& comp = core::Comp();
  const std::string path = comp.GetFileName();
  const int row = SelectedIndex(compNames_);
  if (path.empty() || row < 0) return;
  // The model is loaded by its row, so the list order must stay the order ModelNames returned.
  if (!comp.LoadModel(path, row)) {
    platform::MessageBox("Error finding compressor in file");
    return;
  }
  // Evaluated before the memo is filled, so that the correction factors it
  // shows are the new model's at the evaluating point.
  const TDutyResult duty = EvaluateDuty(comp, te_, tc_);
  ShowModelData();
  ShowDuty(duty);
  SetStatus(duty.status);
}

void TCompForm::ShowModelData() {
  dataMemo_->clear();
  if (!core::CompExists()) return;
  // The refrigerant library's designation is preferred; the label's text is used only when there
  // is no library.
  const std::string refrigerant = core::RefrigLibExists() ? CurrentDesignation(core::RefrigLib()) : RefrigLabelText();
  QStringList text;
  for (const std::string& line : ModelDataLines(core::Comp(), refrigerant)) text << QString::fromStdString(line);
  dataMemo_->setPlainText(text.join('\n'));
}

// ---------------------------------------------------------------------------
// Duty

void TCompForm::ShowDuty(const TDutyResult& duty) {
  // The duty of this point is not known: no number rather than a stale one.
  if (duty.valid) {
    edQe_->SetValue(duty.qe);
    edQc_->SetValue(duty.qc);
  } else {
    edQe_->SetText("");
    edQc_->SetText("");
  }
}

void TCompForm::RecalcDuty() {
  if (!core::CompExists()) return;
  // Evaluates the loaded model at te_ and tc_ and updates the duty edits and status; the memo is
  // left as it is.
  const TDutyResult duty = EvaluateDuty(core::Comp(), te_, tc_);
  ShowDuty(duty);
  SetStatus(duty.status);
}

void TCompForm::EdEvapTempExit() {
  // Leaving an edit without a change does nothing; text that is not a number leaves te_ as it was.
  if (!edEvapTemp_->Modified()) return;
  const std::optional<double> value = NumberOf(edEvapTemp_->GetValue());
  if (!value) return;
  te_ = *value;
  RecalcDuty();
}

void TCompForm::EdCondTempExit() {
  if (!edCondTemp_->Modified()) return;
  const std::optional<double> value = NumberOf(edCondTemp_->GetValue());
  if (!value) return;
  tc_ = *value;
  RecalcDuty();
}

void TCompForm::DutyFactorEditExit() {
  if (!dutyFactorEdit_->Modified() || !core::CompExists()) return;
  const std::optional<double> value = NumberOf(dutyFactorEdit_->GetValue());
  if (!value) return;
  // The factor goes straight into the compressor object, and RestoreSelection reads it back into
  // the edit from comp.Factor.
  core::Comp().SetFactor(*value);
  RecalcDuty();
}

void TCompForm::SetStatus(const std::string& text) {
  statusLabel_->setText(platform::Q(StatusOrPrompt(text)));
}

std::string TCompForm::StatusText() const { return statusLabel_->text().toStdString(); }

// ---------------------------------------------------------------------------
// Selection restore and closing

void TCompForm::RestoreSelection() {
  if (!core::CompExists()) return;
  // Nothing is restored while there is no compressor object.
  core::TComp& comp = core::Comp();
  const std::string name = comp.CurrentModelName();
  const std::string path = comp.GetFileName();
  dutyFactorEdit_->SetValue(comp.Factor);
  const std::string designation = core::RefrigLibExists() ? CurrentDesignation(core::RefrigLib()) : RefrigLabelText();

  const int file = SelectedIndex(fileNames_);
  const int model = SelectedIndex(compNames_);
  // Each catalog's stamp taken once: compared here, and kept by the refill.
  TListedCatalogs installed = InstalledCatalogs();
  // Returns early only when the selected catalog path, the model name (compared with SameText),
  // the refrigerant and every catalog's stat all match; otherwise the lists are rebuilt.
  if (file >= 0 && !path.empty() && filePaths_[file] == path && model >= 0 &&
      platform::SameText(compNames_->item(model)->text().toStdString(), name) &&
      platform::SameText(RefrigLabelText(), designation) && listedCatalogs_ == installed)
    return;

  SetRefrigLabel(designation);
  // The flag and the lists' painting come back however the restore ends.
  autoSelect_ = false;
  platform::ScopeGuard restore([this] {
    fileNames_->setUpdatesEnabled(true);
    compNames_->setUpdatesEnabled(true);
    autoSelect_ = true;
  });
  dataMemo_->clear();
  FillFileList(std::move(installed));
  // Painting is paused while rows are chosen one after another, and the guard above turns it back
  // on.
  fileNames_->setUpdatesEnabled(false);
  compNames_->setUpdatesEnabled(false);

  int fileRow = -1;
  for (size_t i = 0; i < filePaths_.size() && fileRow < 0; ++i)
    if (filePaths_[i] == path) fileRow = static_cast<int>(i);
  // A catalog no longer listed gives -1, so the file list has no selection and FileNamesClick
  // lists no models.
  SelectRow(fileNames_, fileRow);
  FileNamesClick();

  int modelRow = -1;
  // An exact name match is searched first; a SameText match is used only when no exact one exists,
  // so "r22-a" still finds "R22-A".
  for (int i = 0; i < compNames_->count() && modelRow < 0; ++i)
    if (compNames_->item(i)->text().toStdString() == name) modelRow = i;
  for (int i = 0; i < compNames_->count() && modelRow < 0; ++i)
    if (platform::SameText(compNames_->item(i)->text().toStdString(), name)) modelRow = i;
  SelectRow(compNames_, modelRow);
  CompNamesClick();
}

void TCompForm::ToolButton1Click() {
  // The tool buttons leave focus where it is, so a typed value that has not been left yet is
  // committed here before the choice is checked.
  CommitFocusedEdit();
  // A model must be chosen in the list too: listing a catalog leaves the
  // compressor holding the catalog's last record.
  const bool chosen = SelectedIndex(fileNames_) >= 0 && SelectedIndex(compNames_) >= 0 && core::CompExists() &&
                      !core::Comp().CurrentModelName().empty();
  // Rejected when no model is chosen, even though Accept was pressed.
  done(chosen ? QDialog::Accepted : QDialog::Rejected);
}

void TCompForm::ToolButton2Click() { done(QDialog::Rejected); }

// ---------------------------------------------------------------------------
// Refrigerant

void TCompForm::RefrigLabelClick() {
  if (!refrigEnabled_ || !core::RefrigLibExists()) return;
  auto form = std::make_unique<TRefrigTypeForm>(this);
  {
    // The list's row is set with signals blocked so that its handler does not run.
    const QSignalBlocker block(form->RefrigList());
    form->RefrigList()->setCurrentRow(core::RefrigLib().GetCurrentIndex());
  }
  form->EdTemp()->SetValue(te_);
  // RunRefrigForm, when set, replaces exec, so the form can be driven without showing a dialog.
  const int result = RunRefrigForm ? RunRefrigForm(*form) : form->exec();
  form.reset();
  // The form is destroyed first; on Accepted the label and the lists are rebuilt from the
  // library's current refrigerant.
  if (result == QDialog::Accepted) RefrigerantChanged();
}

void TCompForm::Image1MouseDown() {
  if (!refrigEnabled_ || !core::RefrigLibExists()) return;
  // Steps the library to the previous refrigerant, then relists the catalogs for it.
  core::RefrigLib().SelectPrior();
  RefrigerantChanged();
}

void TCompForm::Image2MouseDown() {
  if (!refrigEnabled_ || !core::RefrigLibExists()) return;
  core::RefrigLib().SelectNext();
  RefrigerantChanged();
}

void TCompForm::RefrigerantChanged() {
  SetRefrigLabel(CurrentDesignation(core::RefrigLib()));
  dataMemo_->clear();
  // The catalog list keeps its selected position in the refilled list, and the models follow
  // through FileNamesClick.
  FillFileList();
}

}  // namespace workbench
