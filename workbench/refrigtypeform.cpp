/*
 * A tool dialog for choosing the refrigerant library's current refrigerant and reading its
 * properties at a temperature or a pressure. The constructor builds the list, the two unit edits
 * with their labels, a read-only memo, OK and a status bar, lays them out, wires the handlers and
 * then lists the library quietly. Picking a row selects that refrigerant in the library. Leaving
 * the temperature edit derives the dew pressure, and leaving the pressure edit derives the dew
 * temperature; each also refreshes the memo's property lines. Each showing activates once and
 * refills the list from the library's current choice, and a close other than OK selects again the
 * refrigerant recorded when the dialog was built.
 */
#include "workbench/refrigtypeform.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <optional>

#include "core/widgets/fmtedit.h"
#include "core/widgets/navigation.h"
#include "core/refriglib.h"
#include "core/units.h"
#include "platform/os/guard.h"
#include "platform/widgets/itemviews.h"
#include "workbench/compselection.h"
#include "workbench/keypreview.h"

namespace workbench {

TRefrigTypeForm::TRefrigTypeForm(QWidget* parent) : platform::Dialog(parent) {
  setObjectName("RefrigTypeForm");
  setWindowTitle("Refrigerant");
  setWindowFlag(Qt::Tool, true);

  // The widgets are made before the steps that lay out, order, set up and wire them, which all
  // reach them through their members. Listing the library comes last because it reads the
  // temperature edit that SetUpPropertyEdits prepares.
  BuildRefrigList();
  BuildPropertyEdits();
  BuildMemo();
  BuildOkButton();
  BuildStatusBar();
  LayOutControls();
  OrderTabStops();
  SetUpPropertyEdits();
  WireHandlers();
  ListLibraryRefrigerants();
}

void TRefrigTypeForm::BuildRefrigList() {
  refrigList_ = new QListWidget(this);
  refrigList_->setObjectName("RefrigList");
  refrigList_->setSelectionMode(QAbstractItemView::SingleSelection);
  platform::GiveRowsRoomForAccents(*refrigList_);
}

void TRefrigTypeForm::BuildPropertyEdits() {
  edTemp_ = new core::TFmtEdit(this);
  edTemp_->setObjectName("edTemp");
  tempLabel_ = new core::TFmtEditLabel(this);
  edPress_ = new core::TFmtEdit(this);
  edPress_->setObjectName("edPress");
  pressLabel_ = new core::TFmtEditLabel(this);
}

void TRefrigTypeForm::BuildMemo() {
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo");
  memo_->setReadOnly(true);
  memo_->setFont(QFont("Courier New", 9));
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Wide enough for the longest property line ("Vapor Specific Volume =
  // 0.0000 m³/kg" and the like) without a sideways scroll.
  const QFontMetrics memoMetrics(memo_->font());
  // The width of forty zero digits in the memo's font, plus the frame and the document margin on
  // both sides, plus 24 pixels to spare.
  memo_->setMinimumWidth(memoMetrics.horizontalAdvance(QString(40, QChar('0'))) +
                         2 * memo_->frameWidth() + 2 * static_cast<int>(memo_->document()->documentMargin()) + 24);
}

void TRefrigTypeForm::BuildOkButton() {
  okButton_ = new QPushButton("OK", this);
  okButton_->setObjectName("OKButton");
  // Enter in the list (or on OK) keeps the choice; in the edits it moves on.
  SetDefaultButton(okButton_);
}

void TRefrigTypeForm::BuildStatusBar() {
  statusBar_ = new QStatusBar(this);
  statusBar_->setSizeGripEnabled(false);
  statusLabel_ = new QLabel(statusBar_);
  statusBar_->addWidget(statusLabel_, 1);
}

void TRefrigTypeForm::LayOutControls() {
  // The unit labels show names up to "InchWg"; "kPa" must never be cut.
  for (QLabel* label : {static_cast<QLabel*>(tempLabel_), static_cast<QLabel*>(pressLabel_)})
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("InchWg") + 8);
  auto* edits = new QGridLayout;
  edits->addWidget(new QLabel("Temperature", this), 0, 0);
  edits->addWidget(edTemp_, 0, 1);
  edits->addWidget(tempLabel_, 0, 2);
  edits->addWidget(new QLabel("Pressure", this), 1, 0);
  edits->addWidget(edPress_, 1, 1);
  edits->addWidget(pressLabel_, 1, 2);
  auto* right = new QVBoxLayout;
  right->addLayout(edits);
  right->addWidget(memo_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  right->addLayout(buttons);
  auto* body = new QHBoxLayout;
  body->addWidget(refrigList_);
  body->addLayout(right, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(body, 1);
  outer->addWidget(statusBar_);
  resize(640, 340);
}

void TRefrigTypeForm::OrderTabStops() {
  setTabOrder(refrigList_, edTemp_);
  setTabOrder(edTemp_, edPress_);
  setTabOrder(edPress_, memo_);
  setTabOrder(memo_, okButton_);
}

void TRefrigTypeForm::SetUpPropertyEdits() {
  edTemp_->SetFormatStr("%0.1f");
  edTemp_->SetUnitsType(core::utTemperature);
  edTemp_->SetUnitsLabel(tempLabel_);
  edTemp_->SetText("6.0");
  edPress_->SetFormatStr("%0.3f");
  edPress_->SetUnitsType(core::utPressure);
  edPress_->SetUnitsLabel(pressLabel_);
  edPress_->SetText("500.00");
}

void TRefrigTypeForm::WireHandlers() {
  edTemp_->OnExit = platform::GuardedSlot([this] { EdTempExit(); });
  edPress_->OnExit = platform::GuardedSlot([this] { EdPressExit(); });
  // The signal also fires when rows change in code, so FillList and ListLibraryRefrigerants block
  // it while they fill the list; otherwise filling would change the library's choice.
  connect(refrigList_, &QListWidget::itemSelectionChanged, this, platform::GuardedSlot([this] { RefrigListClick(); }));
  connect(okButton_, &QPushButton::clicked, this, [this] { accept(); });

  InstallKeyPreview(this, [this](int& key) { FormKeyDown(key); });
}

// The library's refrigerants with the first one current, quietly: the
// window is not shown yet, so a click must not change the library's choice.
void TRefrigTypeForm::ListLibraryRefrigerants() {
  if (!core::RefrigLibExists()) return;
  // Recorded before any row is made current, so that done can go back to it when the dialog is
  // closed without OK; it stays empty when the library does not exist.
  initialRefrigerant_ = CurrentDesignation(core::RefrigLib());
  {
    const QSignalBlocker block(refrigList_);
    for (const std::string& name : core::RefrigLib().Names())
      refrigList_->addItem(QString::fromStdString(name));
    // Only the widget's row changes here; with the signal blocked, the library keeps the
    // refrigerant it had.
    if (refrigList_->count() > 0) refrigList_->setCurrentRow(0);
  }
  PressureFromTemperature();
}

TRefrigTypeForm::~TRefrigTypeForm() = default;

std::string TRefrigTypeForm::StatusText() const { return statusLabel_->text().toStdString(); }

void TRefrigTypeForm::SetStatus(const std::string& text) {
  statusLabel_->setText(QString::fromStdString(text));
}

// Sets the temperature and derives the pressure from it; the memo is only refreshed by activation,
// a click or leaving an edit.
void TRefrigTypeForm::Init(double temperature) {
  edTemp_->SetValue(temperature);
  PressureFromTemperature();
}

void TRefrigTypeForm::FillList() {
  const QSignalBlocker block(refrigList_);
  refrigList_->clear();
  if (!core::RefrigLibExists()) return;
  const core::TRefrigLib& lib = core::RefrigLib();
  for (const std::string& name : lib.Names()) refrigList_->addItem(QString::fromStdString(name));
  // When the library's current designation is not among its names (index below zero), no row is
  // made current, and the list shows no choice.
  const int index = lib.Names().IndexOf(CurrentDesignation(lib));
  if (index >= 0) refrigList_->setCurrentRow(index);
}

void TRefrigTypeForm::PressureFromTemperature() {
  if (!core::RefrigLibExists()) return;
  // A temperature that NumberOf turns into nothing, or one the dew-pressure lookup gives no value
  // for, blanks the pressure edit, so it never shows a pressure that belongs to another
  // temperature.
  const std::optional<double> t = NumberOf(edTemp_->GetValue());
  const std::optional<double> p = t ? DewPressureKPa(core::RefrigLib(), *t) : std::nullopt;
  if (p)
    edPress_->SetValue(*p);
  else
    edPress_->SetText("");
}

void TRefrigTypeForm::FormActivate() {
  FillList();
  SetStatus("Select refrigerant and press OK");
  PressureFromTemperature();
  ShowRefrigProperties();
}

void TRefrigTypeForm::FormKeyDown(int& key) { core::NavigateEditKey(this, key); }

void TRefrigTypeForm::RefrigListClick() {
  QListWidgetItem* item = refrigList_->currentItem();
  // Clearing the list or dropping the selection leaves no selected current item; then nothing is
  // selected in the library.
  if (!item || !item->isSelected() || !core::RefrigLibExists()) return;
  core::RefrigLib().Select(item->text().toStdString());
  PressureFromTemperature();
  ShowRefrigProperties();
}

void TRefrigTypeForm::EdTempExit() {
  PressureFromTemperature();
  // The memo shows properties at this temperature: keep it in step.
  ShowRefrigProperties();
}

void TRefrigTypeForm::EdPressExit() {
  if (!core::RefrigLibExists()) return;
  const std::optional<double> p = NumberOf(edPress_->GetValue());
  // The mirror of PressureFromTemperature: a pressure that yields no dew temperature blanks the
  // temperature edit, and the memo below then reports the failed properties.
  const std::optional<double> t = p ? DewTemperatureAtKPa(core::RefrigLib(), *p) : std::nullopt;
  if (t)
    edTemp_->SetValue(*t);
  else
    edTemp_->SetText("");
  ShowRefrigProperties();
}

void TRefrigTypeForm::ShowRefrigProperties() {
  memo_->clear();
  if (!core::RefrigLibExists()) return;
  // A blank edit makes every property at it fail, which the lines report.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::string> lines =
      RefrigPropertyLines(core::RefrigLib(), NumberOf(edTemp_->GetValue()).value_or(nan), NumberOf(edPress_->GetValue()).value_or(nan));
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  memo_->setPlainText(text.join('\n'));
}

void TRefrigTypeForm::done(int result) {
  // Only a close that is not accepted restores, and only when a refrigerant was recorded; the
  // library is selected again only when its current designation differs from the recorded one.
  if (result != QDialog::Accepted && core::RefrigLibExists() && !initialRefrigerant_.empty()) {
    core::TRefrigLib& lib = core::RefrigLib();
    platform::guarded([&] {
      if (!platform::SameText(CurrentDesignation(lib), initialRefrigerant_)) lib.Select(initialRefrigerant_);
    });
  }
  platform::Dialog::done(result);
}

void TRefrigTypeForm::showEvent(QShowEvent* event) {
  // Reset on every showing, so that each showing activates once more.
  activatedThisShowing_ = false;
  platform::Dialog::showEvent(event);
  // Not left to the window manager's activation, which may never come.
  QTimer::singleShot(0, this, [this] { ActivateOnce(); });
}

bool TRefrigTypeForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) ActivateOnce();
  return platform::Dialog::event(event);
}

void TRefrigTypeForm::ActivateOnce() {
  // A timer that fires after the dialog has been hidden again does nothing, and neither does a
  // second activation in the same showing.
  if (activatedThisShowing_ || !isVisible()) return;
  activatedThisShowing_ = true;
  platform::guarded([this] { FormActivate(); });
}


}  // namespace workbench
