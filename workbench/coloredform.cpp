/*
 * Builds the syntax colour dialog from invisible template controls and ties every row control to a
 * highlighter attribute through its object name alone. The constructor lays out the headings,
 * templates and buttons, then adds one row per entry of kAttributeNames, filled from the
 * highlighter current at that moment (the dialog's own INI highlighter). A click on a shape or box
 * strips the control's prefix, looks the attribute up in the current highlighter and writes
 * straight to it. Showing the dialog and Reset read every control back from the attributes. A
 * highlighter the dialog does not own is watched through its free notification, so the dialog
 * falls back to its own when it is destroyed.
 */
#include "workbench/coloredform.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <array>

#include "core/environment.h"
#include "editor/highlighter.h"
#include "editor/inihighlighter.h"
#include "platform/os/guard.h"
#include "platform/os/qtext.h"
#include "platform/os/sysutils.h"

namespace workbench {

namespace {

// The destructor clears this only while it still points at the dialog being destroyed, so a form
// registered later through SetColorEdForm is not unset by an older one.
TColorEdForm* gColorEdForm = nullptr;

// The rows, in the order they are shown.
constexpr std::array<const char*, 8> kAttributeNames = {"Comment", "Key",    "Number", "Section",
                                                        "Space",   "String", "Symbol", "Text"};
// The rows start at y 64 and step 28, so the eighth row (index 7) sits at 64 + 7 * 28 = 288 minus
// 28 = 260; the headings sit 24 above the first row.
constexpr int kFirstRowTop = 64;
constexpr int kRowStep = 28;
constexpr int kHeadingTop = 40;

// Column left positions and the controls' sizes (the templates carry them).
constexpr int kLabelLeft = 16;
constexpr int kForeLeft = 112;
constexpr int kBackLeft = 148;
constexpr int kBoldLeft = 192;
constexpr int kItalicLeft = 232;
// Shapes are 18 by 18; check boxes take 18 as their height and kCheckWidth as their width.
constexpr int kShapeSize = 18;
constexpr int kCheckWidth = 20;

// One row of the Reset table; its name is looked up in the current highlighter, and a name the
// highlighter lacks is skipped because SetAttribute ignores null.
struct ResetValues {
  const char* name;
  editor::TColor background;
  editor::TColor foreground;
  editor::TFontStyles style;
};
// The Reset table: what "Reset" puts back, this dialog's own values. They
// are not the main editor's designed colours (green comments here, silver
// there; no colour for symbols here, grey there).
constexpr std::array<ResetValues, 8> kResetTable = {{
    {"Comment", platform::clNone, platform::clGreen, editor::fsItalic},
    {"Key", platform::clNone, platform::Rgb(0x00, 0x80, 0xC0), 0},
    {"Number", platform::clNone, platform::clNone, 0},
    {"Section", platform::Rgb(0x59, 0x84, 0x3E), platform::clWhite, editor::fsBold},
    {"Space", platform::clNone, platform::clNone, 0},
    {"String", platform::clNone, platform::clNone, 0},
    {"Symbol", platform::clNone, platform::clNone, 0},
    {"Text", platform::clNone, platform::clNone, 0},
}};

// A row control's attribute name after its prefix ("" when it has none).
std::string AfterPrefix(const QString& objectName, const char* prefix) {
  const QString p = QString::fromLatin1(prefix);
  // Empty both when the prefix is absent and when the name is only the prefix: "ForeKey" gives
  // "Key", "Fore" gives "", and "TemplateFore" gives "" because it does not start with "Fore", so
  // the hidden templates never match an attribute.
  if (!objectName.startsWith(p) || objectName.size() == p.size()) return {};
  return objectName.mid(p.size()).toStdString();
}

using platform::Q;

}  // namespace

TColorEdForm* ColorEdForm() { return gColorEdForm; }
void SetColorEdForm(TColorEdForm* form) { gColorEdForm = form; }

// ---------------------------------------------------------------------------
// The colour shape

TColorShape::TColorShape(QWidget* parent) : platform::ClickLabel(parent) {
  // paintEvent fills the whole rectangle itself, so Qt need not erase the background before each
  // paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kShapeSize, kShapeSize);
}

void TColorShape::SetBrushColour(platform::Colour colour) {
  // An unchanged colour skips the repaint request.
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void TColorShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // One pixel smaller so the one-pixel outline drawn by drawRect stays inside the widget on the
  // right and bottom edges.
  const QRect box = rect().adjusted(0, 0, -1, -1);
  // clNone and clDefault both paint as white and get the diagonal below.
  const bool none = colour_ == platform::clNone || colour_ == platform::clDefault;
  painter.fillRect(rect(), none ? QColor(Qt::white) : platform::ToQColor(colour_));
  painter.setPen(Qt::black);
  painter.drawRect(box);
  // "No colour" must not look like white.
  if (none) painter.drawLine(box.bottomLeft(), box.topRight());
  // Inside the frame, over the colour, where it shows on any colour.
  PaintFocus(painter, rect().adjusted(2, 2, -2, -2));
}

// ---------------------------------------------------------------------------
// Creation (FormCreate)

TColorEdForm::TColorEdForm(QWidget* parent)
    : platform::Dialog(parent), ownHighlighter_(std::make_unique<editor::TIniHighlighter>()) {
  setObjectName("ColorEdForm");
  setWindowTitle("Syntax Hilight Editor");
  setWindowFlag(Qt::Tool, true);
  // Set before the rows are built, so FindAttribute in the constructor reads the dialog's own
  // highlighter.
  highlighter_ = ownHighlighter_.get();

  ChooseColour = [this](platform::Colour& colour) {
    // A colour of clNone opens the colour dialog at white; cancelling gives an invalid QColor, so
    // the function returns false and leaves the colour untouched.
    const QColor initial =
        colour == platform::clNone ? QColor(Qt::white) : platform::ToQColor(colour);
    const QColor chosen = QColorDialog::getColor(initial, this);
    if (!chosen.isValid()) return false;
    colour = platform::FromQColor(chosen);
    return true;
  };

  // The order matters: the templates must exist before AddAttributeRow copies their geometry, and
  // OrderTabs runs last because it finds the row controls by name.
  BuildControls();
  core::RestoreFormState(*this, false, false);
  rowTop_ = kFirstRowTop;
  for (const char* name : kAttributeNames) AddAttributeRow(name, FindAttribute(name));
  OrderTabs();
}

TColorEdForm::~TColorEdForm() {
  // Unhooked first so that a highlighter outliving the dialog does not call HighlighterFreed on a
  // destroyed form.
  UnhookHighlighter();
  if (gColorEdForm == this) gColorEdForm = nullptr;
}

void TColorEdForm::BuildControls() {
  const std::array<std::pair<const char*, int>, 5> headings = {{{"Description", kLabelLeft},
                                                                 {"Fore", kForeLeft},
                                                                 {"Back", kBackLeft},
                                                                 {"Bold", kBoldLeft},
                                                                 {"Italic", kItalicLeft}}};
  for (const auto& [caption, left] : headings) {
    auto* heading = new QLabel(caption, this);
    // Named "Heading" + caption, which none of the row prefixes match, so refreshing skips the
    // headings.
    heading->setObjectName(QString("Heading") + caption);
    heading->move(left, kHeadingTop);
    heading->adjustSize();
  }

  templateLabel_ = new QLabel(this);
  templateLabel_->setObjectName("TemplateLabel");
  templateLabel_->setGeometry(kLabelLeft, kFirstRowTop, 90, kShapeSize);
  templateFore_ = new TColorShape(this);
  templateFore_->setObjectName("TemplateFore");
  templateFore_->setGeometry(kForeLeft, kFirstRowTop, kShapeSize, kShapeSize);
  templateBack_ = new TColorShape(this);
  templateBack_->setObjectName("TemplateBack");
  templateBack_->setGeometry(kBackLeft, kFirstRowTop, kShapeSize, kShapeSize);
  templateBold_ = new QCheckBox(this);
  templateBold_->setObjectName("TemplateBold");
  templateBold_->setGeometry(kBoldLeft, kFirstRowTop, kCheckWidth, kShapeSize);
  templateItalic_ = new QCheckBox(this);
  templateItalic_->setObjectName("TemplateItalic");
  templateItalic_->setGeometry(kItalicLeft, kFirstRowTop, kCheckWidth, kShapeSize);
  // The templates stay hidden; they only carry positions and sizes for AddAttributeRow.
  for (QWidget* t : std::initializer_list<QWidget*>{templateLabel_, templateFore_, templateBack_,
                                                    templateBold_, templateItalic_})
    t->hide();

  // The buttons sit below the last row: 64 + 8 * 28 + 8 = 296.
  const int buttonsTop = kFirstRowTop + static_cast<int>(kAttributeNames.size()) * kRowStep + 8;
  resetButton_ = new QPushButton("Reset", this);
  resetButton_->setObjectName("ResetButton");
  resetButton_->setGeometry(kLabelLeft, buttonsTop, 75, 25);
  button1_ = new QPushButton("Close", this);
  button1_->setObjectName("Button1");
  // Right-aligned with the end of the Italic column: 232 + 20 - 75 = 177.
  button1_->setGeometry(kItalicLeft + kCheckWidth - 75, buttonsTop, 75, 25);
  connect(resetButton_, &QPushButton::clicked, this, platform::GuardedSlot([this] { ResetButtonClick(); }));
  connect(button1_, &QPushButton::clicked, this, platform::GuardedSlot([this] { Button1Click(); }));
  // Enter and Escape close; Reset, which takes back every colour at once,
  // runs only when it is pressed itself.
  SetDefaultButton(button1_);
  SetCancelButton(button1_);

  // Width 232 + 20 + 16 + 8 = 276 and height 296 + 25 + 12 = 333, fixed so the absolute positions
  // above stay in place.
  setFixedSize(kItalicLeft + kCheckWidth + kLabelLeft + 8, buttonsTop + 25 + 12);
}

// Each call places its row at rowTop_ and then moves rowTop_ down one step; a null attribute gives
// shapes with no colour and unchecked boxes.
void TColorEdForm::AddAttributeRow(const std::string& name, const editor::TEdHighlighterAttributes* attribute) {
  const QString n = Q(name);
  auto* label = new QLabel(n, this);
  label->setObjectName("Label" + n);
  label->move(templateLabel_->x(), rowTop_);
  label->adjustSize();
  label->show();

  // Every control gets an object name of prefix plus attribute name (for example "ForeKey") and an
  // accessible name with a space ("Fore Key"); the handlers later recover the attribute from that
  // object name.
  auto makeShape = [&](const char* prefix, const TColorShape* model, platform::Colour colour) {
    auto* shape = new TColorShape(this);
    shape->setObjectName(prefix + n);
    shape->setAccessibleName(prefix + QString(" ") + n);
    shape->setGeometry(model->x(), rowTop_, model->width(), model->height());
    shape->SetBrushColour(colour);
    // The lambda captures the shape itself, so ShapeMouseDown learns the attribute from that
    // shape's name at click time.
    shape->OnMouseDown = [this, shape] { ShapeMouseDown(shape); };
    shape->show();
  };
  makeShape("Fore", templateFore_, attribute ? attribute->Foreground() : platform::clNone);
  makeShape("Back", templateBack_, attribute ? attribute->Background() : platform::clNone);

  auto makeBox = [&](const char* prefix, const QCheckBox* model, bool checked) {
    auto* box = new QCheckBox(this);
    box->setObjectName(prefix + n);
    box->setAccessibleName(prefix + QString(" ") + n);
    // The height comes from the Fore template (18), so the boxes line up with the shapes.
    box->setGeometry(model->x(), rowTop_, model->width(), templateFore_->height());
    box->setChecked(checked);
    // Clicks only: setting the box from the attribute must not write back.
    connect(box, &QCheckBox::clicked, this, platform::GuardedSlot([this, box] { CheckBoxClick(box); }));
    box->show();
  };
  const editor::TFontStyles style = attribute ? attribute->Style() : 0;
  makeBox("Bold", templateBold_, (style & editor::fsBold) != 0);
  makeBox("Italic", templateItalic_, (style & editor::fsItalic) != 0);

  rowTop_ += kRowStep;
}

// Tab goes along the rows as they stand, then to Reset and Close (which
// were made before the rows).
void TColorEdForm::OrderTabs() {
  // chain skips missing controls, so a row without some control does not break the tab sequence.
  QWidget* previous = nullptr;
  auto chain = [&](QWidget* next) {
    if (!next) return;
    if (previous) setTabOrder(previous, next);
    previous = next;
  };
  for (const char* name : kAttributeNames) {
    chain(ForeShape(name));
    chain(BackShape(name));
    chain(BoldBox(name));
    chain(ItalicBox(name));
  }
  chain(resetButton_);
  chain(button1_);
}

// ---------------------------------------------------------------------------
// The highlighter

void TColorEdForm::SetHighlighter(editor::TEdCustomHighlighter* highlighter) {
  // Null selects the dialog's own highlighter; handing over the current one again returns early,
  // so the free notification is never hooked twice.
  if (!highlighter) highlighter = ownHighlighter_.get();
  if (highlighter == highlighter_) return;
  UnhookHighlighter();
  highlighter_ = highlighter;
  // The controls are not refreshed here; FormShow reads the new attributes when the dialog is next
  // shown.
  if (highlighter_ != ownHighlighter_.get())
    highlighter_->HookFreeNotification(editor::NotifyMethod<&TColorEdForm::HighlighterFreed>(this));
}

void TColorEdForm::UnhookHighlighter() {
  // The own highlighter is never hooked, since the dialog owns its lifetime.
  if (highlighter_ && highlighter_ != ownHighlighter_.get())
    highlighter_->UnhookFreeNotification(editor::NotifyMethod<&TColorEdForm::HighlighterFreed>(this));
}

void TColorEdForm::HighlighterFreed(editor::TEdObject* sender) {
  // Falls back to the own highlighter; the controls keep their old values until the next refresh.
  if (sender == highlighter_) highlighter_ = ownHighlighter_.get();
}

editor::TEdHighlighterAttributes* TColorEdForm::FindAttribute(const std::string& name) const {
  // An empty name returns null without searching, so a control whose prefix did not match
  // (AfterPrefix gives "") never finds an attribute; otherwise the first attribute whose name
  // passes platform::SameText wins.
  if (!highlighter_ || name.empty()) return nullptr;
  for (int i = 0; i < highlighter_->GetAttributeCount(); ++i) {
    editor::TEdHighlighterAttributes* attribute = highlighter_->GetAttribute(i);
    if (attribute && platform::SameText(attribute->Name(), name)) return attribute;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Controls

QLabel* TColorEdForm::RowLabel(const std::string& name) const { return findChild<QLabel*>("Label" + Q(name)); }
// Looked up with findChild by object name, so a row that was never built gives null.
TColorShape* TColorEdForm::ForeShape(const std::string& name) const { return findChild<TColorShape*>("Fore" + Q(name)); }
TColorShape* TColorEdForm::BackShape(const std::string& name) const { return findChild<TColorShape*>("Back" + Q(name)); }
QCheckBox* TColorEdForm::BoldBox(const std::string& name) const { return findChild<QCheckBox*>("Bold" + Q(name)); }
QCheckBox* TColorEdForm::ItalicBox(const std::string& name) const { return findChild<QCheckBox*>("Italic" + Q(name)); }

void TColorEdForm::RefreshAttributeControls() {
  // For each shape the "Fore" name is tried first and "Back" only when that finds nothing, so
  // "BackKey" gets the Key background and the hidden templates are left alone.
  for (TColorShape* shape : findChildren<TColorShape*>()) {
    if (const auto* a = FindAttribute(AfterPrefix(shape->objectName(), "Fore")))
      shape->SetBrushColour(a->Foreground());
    else if (const auto* b = FindAttribute(AfterPrefix(shape->objectName(), "Back")))
      shape->SetBrushColour(b->Background());
  }
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    if (const auto* a = FindAttribute(AfterPrefix(box->objectName(), "Bold")))
      box->setChecked((a->Style() & editor::fsBold) != 0);
    else if (const auto* b = FindAttribute(AfterPrefix(box->objectName(), "Italic")))
      box->setChecked((b->Style() & editor::fsItalic) != 0);
  }
}

void TColorEdForm::ShapeMouseDown(TColorShape* shape) {
  if (!shape) return;
  const QString name = shape->objectName();
  editor::TEdHighlighterAttributes* fore = FindAttribute(AfterPrefix(name, "Fore"));
  // Back is only looked up when the shape is not a Fore shape.
  editor::TEdHighlighterAttributes* back = fore ? nullptr : FindAttribute(AfterPrefix(name, "Back"));
  platform::Colour colour = shape->BrushColour();
  // The chooser starts from the shape's current colour; with no chooser set, or when it is
  // cancelled, neither the shape nor the attribute changes.
  if (!ChooseColour || !ChooseColour(colour)) return;
  shape->SetBrushColour(colour);
  // SetBrushColour only schedules a paint; repaint shows the new colour at once.
  shape->repaint();
  if (fore)
    fore->SetForeground(colour);
  else if (back)
    back->SetBackground(colour);
}

void TColorEdForm::CheckBoxClick(QCheckBox* box) {
  if (!box) return;
  const QString name = box->objectName();
  // The box is already toggled when clicked fires, so isChecked is its new state; Bold is tried
  // first and Italic only when that finds nothing.
  editor::TEdHighlighterAttributes* attribute = FindAttribute(AfterPrefix(name, "Bold"));
  editor::TFontStyles flag = editor::fsBold;
  if (!attribute) {
    attribute = FindAttribute(AfterPrefix(name, "Italic"));
    flag = editor::fsItalic;
  }
  if (!attribute) return;
  const editor::TFontStyles style = attribute->Style();
  // Only one flag bit changes: a style of fsBold | fsItalic with the Italic box cleared becomes
  // fsBold.
  attribute->SetStyle(box->isChecked() ? static_cast<editor::TFontStyles>(style | flag)
                                       : static_cast<editor::TFontStyles>(style & ~flag));
}

void TColorEdForm::SetAttribute(editor::TEdHighlighterAttributes* attribute, editor::TColor background,
                                editor::TColor foreground, editor::TFontStyles style) {
  // A null attribute is ignored, which lets Reset pass through the names a highlighter lacks.
  if (!attribute) return;
  attribute->SetBackground(background);
  attribute->SetForeground(foreground);
  attribute->SetStyle(style);
}

void TColorEdForm::ResetButtonClick() {
  // Only the attributes listed in the table are set; the controls are read back afterwards because
  // the setters do not touch them.
  for (const ResetValues& v : kResetTable)
    SetAttribute(FindAttribute(v.name), v.background, v.foreground, v.style);
  RefreshAttributeControls();
}

// ---------------------------------------------------------------------------
// Showing and closing

int TColorEdForm::ShowModal() { return exec(); }

void TColorEdForm::showEvent(QShowEvent* event) {
  platform::Dialog::showEvent(event);
  // FormShow runs after the base showEvent, so every showing re-reads the controls from the
  // attributes handed over since the last one.
  platform::guarded([this] { FormShow(); });
  // Each showing starts on the first row, never on Reset.
  if (TColorShape* first = ForeShape(kAttributeNames.front())) first->setFocus(Qt::TabFocusReason);
}

void TColorEdForm::FormShow() { RefreshAttributeControls(); }

void TColorEdForm::done(int result) {
  // The form state is saved before the base done hides the dialog; Close, Escape and reject all
  // reach this point.
  platform::guarded([this] { FormClose(); });
  platform::Dialog::done(result);
}

void TColorEdForm::FormClose() { core::SaveFormState(*this); }

// close() leads to the dialog's reject and so to done, which saves the form state.
void TColorEdForm::Button1Click() { close(); }

}  // namespace workbench
