/*
 * Builds the dialog that lists the installed catalogs, one row each with the name, the model count
 * and a hidden full path, and lets the user view or delete the selected one. Showing the dialog
 * refreshes the installed catalogs and refills the table, moving the shared compressor from
 * core::EnsureComp to each catalog in turn to count its models. Closing through done saves the
 * window state and the name column's width. View and Delete both act on the selected row's hidden
 * path, and Delete removes no file until its backup copy exists. A global pointer, set by
 * SetInstalledForm, gives the rest of the program the dialog that was created.
 */
#include "workbench/installedform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/comp.h"
#include "core/environment.h"
#include "core/refriglib.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/fonts.h"
#include "platform/os/guard.h"
#include "platform/os/qtext.h"
#include "platform/widgets/keys.h"
#include "platform/os/registry.h"
#include "platform/os/sysutils.h"
#include "platform/widgets/textcolour.h"
#include "workbench/compform.h"
#include "workbench/keypreview.h"

namespace workbench {

namespace {

// The pointer is only stored and read here, never deleted.
TInstalledForm* gInstalledForm = nullptr;

constexpr int kNameColumn = 0;
constexpr int kCountColumn = 1;
constexpr int kPathColumn = 2;   // the hidden second sub-item
// Also the fallback for a missing or non-positive saved "Col1", and part of the dialog's first
// width.
constexpr int kDefaultNameWidth = 220;
constexpr int kCountWidth = 90;

using platform::Q;

}  // namespace

TInstalledForm* InstalledForm() { return gInstalledForm; }
void SetInstalledForm(TInstalledForm* form) { gInstalledForm = form; }

// ---------------------------------------------------------------------------
// Creation (FormCreate)

TInstalledForm::TInstalledForm(QWidget* parent) : platform::Dialog(parent) {
  setObjectName("InstalledForm");
  setWindowTitle("Installed Dravlen");
  setWindowFlag(Qt::Tool, true);
  setFont(platform::ToQFont(platform::Font{}));   // Tahoma 8 point
  BuildControls();

  // The default replaceable by tests; it does nothing while CompForm() returns null.
  ShowCompForm = [] {
    if (TCompForm* form = CompForm()) form->ShowModal();
  };

  // Read before LoadSettings, which needs the key to find "Col1".
  settingsKey_ = core::ProgramSettingsKey();
  LoadSettings();
}

// Clears the global only when it points at this dialog, so destroying another instance leaves the
// registered one in place.
TInstalledForm::~TInstalledForm() {
  if (gInstalledForm == this) gInstalledForm = nullptr;
}

void TInstalledForm::BuildControls() {
  // Each tool button is text-only and flat and takes no focus, so clicking one leaves the keyboard
  // focus on the list.
  auto makeButton = [this](const char* name, const char* caption, const char* hint) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    if (hint) button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  speedButton1_ = makeButton("SpeedButton1", "View", "view selected compressor");
  speedButton2_ = makeButton("SpeedButton2", "Delete", "delete selected compressor");
  speedButton3_ = makeButton("SpeedButton3", "Close", nullptr);

  // Three columns: the third holds each catalog's full path, is hidden and is read back by
  // ItemPath.
  listView1_ = new QTableWidget(0, 3, this);
  listView1_->setObjectName("ListView1");
  listView1_->setHorizontalHeaderLabels({"Name", "Models", "Path"});
  listView1_->setColumnHidden(kPathColumn, true);
  listView1_->verticalHeader()->setVisible(false);
  listView1_->horizontalHeader()->setStretchLastSection(false);
  listView1_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  listView1_->setShowGrid(true);
  // Whole-row, single selection with no editing: SelectedRow takes the selected row as the catalog
  // to act on.
  listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView1_->setWordWrap(false);
  listView1_->setColumnWidth(kNameColumn, kDefaultNameWidth);
  listView1_->setColumnWidth(kCountColumn, kCountWidth);

  summaryLabel_ = new QLabel(this);
  summaryLabel_->setObjectName("SummaryLabel");
  summaryLabel_->setWordWrap(true);   // a folder's path and reason can be long
  summaryLabel_->setTextFormat(Qt::PlainText);   // a path may hold "<" or "&"
  platform::SetTextColour(summaryLabel_, platform::clGray);

  using platform::GuardedSlot;
  connect(speedButton1_, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton1Click(); }));
  connect(speedButton2_, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton2Click(); }));
  connect(speedButton3_, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton3Click(); }));
  connect(listView1_, &QTableWidget::cellDoubleClicked, this, GuardedSlot([this] { ListView1DblClick(); }));

  auto* tools = new QHBoxLayout;
  tools->addWidget(speedButton1_);
  tools->addWidget(speedButton2_);
  tools->addWidget(speedButton3_);
  tools->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(tools);
  outer->addWidget(listView1_, 1);
  outer->addWidget(summaryLabel_);
  // The two visible columns' defaults plus 40 pixels, 220 + 90 + 40 = 350 wide by 300 high.
  resize(kDefaultNameWidth + kCountWidth + 40, 300);

  SetCancelButton(speedButton3_);
  // Only unshifted keys reach FormKeyDown, under the default TPreviewKeys::Unshifted, and before
  // the focused control sees them.
  InstallKeyPreview(this, [this](int& key) { FormKeyDown(key); });
  // Enter on the list does what its double click does.
  SetEnterAction(listView1_, [this] { ListView1DblClick(); });
}

// ---------------------------------------------------------------------------
// Settings

void TInstalledForm::LoadSettings() {
  core::RestoreFormState(*this, false, true);
  int width = kDefaultNameWidth;
  // An absent value keeps the default of 220.
  width = platform::ReadIntegerEitherWay(core::ReadSettingsGroup(settingsKey_), "Col1").value_or(width);
  // A column saved at no width could not be found again to widen it.
  if (width <= 0) width = kDefaultNameWidth;
  listView1_->setColumnWidth(kNameColumn, width);
}

void TInstalledForm::SaveSettings() {
  core::SaveFormState(*this);
  // The width goes into one group, written in a single call through settingsNotice_.
  platform::TRegistryGroup values;
  values.WriteInteger("Col1", listView1_->columnWidth(kNameColumn));
  // Told, not raised: a width that cannot be kept is not worth stopping the close for.
  settingsNotice_.Write("The column width of Installed Dravlen was not saved.",
                        [&] { core::WriteSettingsGroup(settingsKey_, values); });
}

// ---------------------------------------------------------------------------
// Showing and closing

int TInstalledForm::ShowModal() { return exec(); }

void TInstalledForm::showEvent(QShowEvent* event) {
  platform::Dialog::showEvent(event);
  platform::guarded([this] { FormShow(); });
}

void TInstalledForm::FormShow() {
  // Another copy of the program may have installed or deleted catalogs
  // since the folder was last searched.
  core::RefreshInstalledCatalogs();
  FillCatalogList();
  // The first catalog is selected so that View and Delete have a target at once; an empty list
  // leaves nothing selected.
  if (listView1_->rowCount() > 0) SelectRow(0);
}

void TInstalledForm::done(int result) {
  // Settings are saved before the base class hides the dialog and sets its result.
  platform::guarded([this] { FormClose(); });
  platform::Dialog::done(result);
}

void TInstalledForm::FormClose() { SaveSettings(); }

void TInstalledForm::SpeedButton3Click() { close(); }

// ---------------------------------------------------------------------------
// Keys

void TInstalledForm::FormKeyDown(int& key) {
  if (key == platform::VK_DELETE) {
    // Setting key to 0 consumes Delete, so the focused list never handles it.
    key = 0;
    DeleteCatalog();
  }
}

// ---------------------------------------------------------------------------
// The list

std::string TInstalledForm::ItemCaption(int row) const {
  const QTableWidgetItem* item = listView1_->item(row, kNameColumn);
  // The name column holds the file name without its extension, from ExtractFileNameNoExt.
  return item ? item->text().toStdString() : std::string();
}

std::string TInstalledForm::ItemCount(int row) const {
  const QTableWidgetItem* item = listView1_->item(row, kCountColumn);
  return item ? item->text().toStdString() : std::string();
}

std::string TInstalledForm::ItemPath(int row) const {
  const QTableWidgetItem* item = listView1_->item(row, kPathColumn);
  return item ? item->text().toStdString() : std::string();
}

// The overload without a row gives the number of rows, not a count text.
int TInstalledForm::ItemCount() const { return listView1_->rowCount(); }

int TInstalledForm::SelectedRow() const {
  const QModelIndexList rows = listView1_->selectionModel()->selectedRows();
  // Under SingleSelection at most one row is selected; no selection gives -1.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TInstalledForm::SelectRow(int row) {
  // Out-of-range rows, including -1 when the list is empty, clear the selection instead.
  if (row < 0 || row >= listView1_->rowCount()) {
    listView1_->clearSelection();
    return;
  }
  // The current cell is set as well as the selection, so that keyboard moves start from this row.
  listView1_->setCurrentCell(row, kNameColumn);
  listView1_->selectRow(row);
}

void TInstalledForm::FillCatalogList() {
  // The old rows are dropped first; setRowCount below then sizes the table to the copied list.
  listView1_->setRowCount(0);
  core::TComp& comp = core::EnsureComp();
  const platform::TStringList& catalogs = core::CatalogList();
  int64_t total = 0;
  int row = 0;
  // The catalog list is copied: counting a damaged catalog shows a box, and
  // nothing may change the list under the loop meanwhile.
  const platform::TStringList paths = catalogs;
  listView1_->setRowCount(paths.Count());
  for (const std::string& path : paths) {
    listView1_->setItem(row, kNameColumn, new QTableWidgetItem(Q(core::ExtractFileNameNoExt(path))));
    // Each row's count comes from the compressor after it has been moved to that row's path.
    comp.SetFileName(path);
    const int32_t count = comp.ModelCount();
    // Summed in 64 bits; Format gets this total and the catalog count as int64_t values.
    total += count;
    auto* countItem = new QTableWidgetItem(Q(platform::IntToStr(count)));
    countItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    listView1_->setItem(row, kCountColumn, countItem);
    listView1_->setItem(row, kPathColumn, new QTableWidgetItem(Q(path)));
    ++row;
  }
  // A folder that could not be searched is told as such: no count is
  // claimed for a share that is gone.
  const std::string problem = core::CatalogFolderProblem();
  // Maroon marks a folder problem and grey the normal summary, such as "120 models found in 3
  // catalogs...".
  platform::SetTextColour(summaryLabel_, problem.empty() ? platform::clGray : platform::clMaroon);
  summaryLabel_->setText(Q(!problem.empty() ? problem
                                            : platform::Format("%d models found in %d catalogs...",
                                                               {total, static_cast<int64_t>(paths.Count())})));
}

// ---------------------------------------------------------------------------
// View

void TInstalledForm::ListView1DblClick() { ViewCatalog(); }
void TInstalledForm::SpeedButton1Click() { ViewCatalog(); }

void TInstalledForm::ViewCatalog() {
  const int row = SelectedRow();
  // With nothing selected there is nothing to view.
  if (row < 0) return;
  core::TComp& comp = core::EnsureComp();
  // The item's own path rather than its position: the selection dialog may
  // have searched another folder since the list was filled.
  const std::string path = ItemPath(row);
  // A negative result from SetFileName ends the view and refills the list from the current
  // catalogs.
  if (comp.SetFileName(path) < 0) {
    FillCatalogList();
    return;
  }
  // Model 0, the first, is loaded; if that fails, no dialog opens.
  if (!comp.LoadModel(path, 0)) return;
  // The refrigerant library is set to the loaded model's refrigerant number before the selection
  // dialog appears.
  core::RefrigLib().SelectByNumber(comp.Header.RefrigNumber);
  if (ShowCompForm) ShowCompForm();
}

// ---------------------------------------------------------------------------
// Delete

void TInstalledForm::SpeedButton2Click() { DeleteCatalog(); }

void TInstalledForm::DeleteCatalog() {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::string path = ItemPath(row);
  // MB_DEFBUTTON2 makes No the default answer, so a plain Enter deletes nothing.
  if (platform::MessageBox("Delete File?\r\n" + platform::ExtractFileName(path), "",
                          platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
      platform::IDYES)
    return;
  // Only the extension changes, so "x.abc" gets the backup "x._mp" in the same folder.
  const std::string backup = platform::ChangeFileExt(path, "._mp");
  // Without its backup the catalog is not deleted: the copy is the only way back.
  if (!platform::BackUpFile(path, backup)) {
    // errno is copied at once, before the message text is built and shown.
    const int error = errno;
    platform::MessageBox("Cannot make the backup copy\r\n" + backup + "\r\n" + platform::SystemErrorMessage(error) +
                             "\r\nThe file was not deleted.",
                         "", platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  // A failed delete is reported, yet the list is still refreshed and refilled below.
  if (!platform::DeleteFile(path)) {
    const int error = errno;
    platform::MessageBox("Cannot delete file\r\n" + path + "\r\n" + platform::SystemErrorMessage(error), "",
                         platform::MB_OK | platform::MB_ICONERROR);
  }
  // Refreshing the installed set before refilling makes the list show the folder as it is after
  // the delete.
  core::RefreshInstalledCatalogs();
  FillCatalogList();
  // The row that took the deleted one's place (or the new last one) is
  // selected, so that the next Del has a catalog to work on.
  SelectRow(std::min(row, ItemCount() - 1));
}

}  // namespace workbench
