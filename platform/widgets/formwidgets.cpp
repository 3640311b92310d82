/*
 * Adapts Qt widgets to the forms' std::function events, running each handler through Fire or
 * guarded. A click is recognised differently per control: a left release inside the widget for
 * edits, lists and memos; Qt's clicked signal for buttons; and the press for combo boxes. Mouse
 * moves carry the shift state and the widget's coordinates. FormMemo exchanges text with CR LF
 * line ends and computes its wrapped lines with a layout of its own, so they do not depend on the
 * widget having been shown.
 */
#include "platform/widgets/formwidgets.h"

#include <algorithm>

#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "platform/os/guard.h"

namespace platform {

namespace {

// buttons() holds every button down at the time of the event, so a move while dragging reports
// them in the shift state.
ShiftState MouseShift(const QMouseEvent* e) {
  ShiftState s = 0;
  const Qt::KeyboardModifiers m = e->modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  const Qt::MouseButtons b = e->buttons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

void Fire(const std::function<void()>& f) {
  if (f) guarded(f);
}

// button() is the one released; releasing after dragging outside the widget is not a click.
bool ReleasedInside(const QWidget* w, const QMouseEvent* e) {
  return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

}  // namespace

void FormFocusChanged(const std::function<void()>& handler, const QFocusEvent* event) {
  // Only the focus moving between controls counts, not the window being
  // (de)activated or a pop-up taking the focus for a while.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  // Fire skips an empty handler.
  Fire(handler);
}

void FormMouseMoved(const std::function<void(ShiftState, int, int)>& handler,
                    const QMouseEvent* event) {
  if (!handler) return;
  const QPoint p = event->position().toPoint();
  guarded([&] { handler(MouseShift(event), p.x(), p.y()); });
}

// ---------------------------------------------------------------- FormEdit

FormEdit::FormEdit(QWidget* parent, bool password) : LineEdit(parent) {
  if (password) setEchoMode(QLineEdit::Password);
  // Without tracking, Qt sends moves only while a button is held.
  setMouseTracking(true);
}

void FormEdit::mouseReleaseEvent(QMouseEvent* event) {
  LineEdit::mouseReleaseEvent(event);
  if (ReleasedInside(this, event)) Fire(OnClick);
}

void FormEdit::mouseMoveEvent(QMouseEvent* event) {
  LineEdit::mouseMoveEvent(event);
  FormMouseMoved(OnMouseMove, event);
}

// ------------------------------------------------------ buttons and boxes

FormButton::FormButton(QWidget* parent) : FormWidget(parent) {
  // The button does not become the dialog's default when it takes the focus, so Enter is not
  // routed to it.
  setAutoDefault(false);
  connect(this, &QAbstractButton::clicked, this, [this] { Fire(OnClick); });
}

std::string FormButton::Caption() const { return text().toStdString(); }

void FormButton::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

FormCheckBox::FormCheckBox(QWidget* parent) : FormWidget(parent) {
  connect(this, &QAbstractButton::clicked, this, [this] { Fire(OnClick); });
}

FormRadioButton::FormRadioButton(QWidget* parent) : FormWidget(parent) {
  // Groups are kept by the form, so Qt must not uncheck siblings that share a parent.
  setAutoExclusive(false);
  connect(this, &QAbstractButton::clicked, this, [this] { Fire(OnClick); });
}

// Qt calls this when clicked; checking only, so a second click leaves the button checked.
void FormRadioButton::nextCheckState() { setChecked(true); }

// ------------------------------------------------------------- FormListBox

FormListBox::FormListBox(QWidget* parent) : FormWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
}

void FormListBox::SetMultiSelect(bool multi) {
  setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

void FormListBox::AddItem(const std::string& text) { addItem(QString::fromStdString(text)); }

bool FormListBox::Selected(int index) const {
  const QListWidgetItem* it = item(index);
  return it && it->isSelected();
}

void FormListBox::SetSelected(int index, bool selected) {
  if (QListWidgetItem* it = item(index)) it->setSelected(selected);
}

int FormListBox::ItemIndex() const { return currentRow(); }

void FormListBox::SetItemIndex(int index) {
  // Out of range means no current item; a single list also drops its selection, while a
  // multi-select list keeps its own.
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    if (!MultiSelect()) clearSelection();
    return;
  }
  // In extended mode only the current marker moves and the selection is left as it is; in single
  // mode setCurrentRow also selects the row.
  if (MultiSelect())
    setCurrentRow(index, QItemSelectionModel::Current);
  else
    setCurrentRow(index);
}

void FormListBox::SetTopIndex(int index) {
  if (QListWidgetItem* it = item(index)) scrollToItem(it, QAbstractItemView::PositionAtTop);
}

int FormListBox::TopIndex() const {
  // The item under a point just inside the viewport's top-left corner is the first one shown; with
  // items but none at that point it answers 0, and with none -1.
  const QListWidgetItem* it = itemAt(QPoint(1, 1));
  return it ? row(it) : (count() > 0 ? 0 : -1);
}

void FormListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (ReleasedInside(this, event)) Fire(OnClick);
}

// ------------------------------------------------------------ FormComboBox

FormComboBox::FormComboBox(QWidget* parent) : FormWidget(parent) { setEditable(false); }

void FormComboBox::AddItem(const std::string& text) { addItem(QString::fromStdString(text)); }

void FormComboBox::mousePressEvent(QMouseEvent* event) {
  // The release goes to the list that drops down, so the press is the click.
  const bool left = event->button() == Qt::LeftButton;
  // The base call opens the list, and OnClick fires after it.
  QComboBox::mousePressEvent(event);
  if (left) Fire(OnClick);
}

// ---------------------------------------------------------------- FormMemo

FormMemo::FormMemo(QWidget* parent) : FormWidget(parent) {
  // Tab moves to the next control instead of inserting a tab character.
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

std::string FormMemo::Text() const {
  // Lines end in CR LF, as the forms send them.
  return toPlainText().replace(QChar(u'\n'), QStringLiteral("\r\n")).toStdString();
}

void FormMemo::SetText(const std::string& text) {
  QString s = QString::fromStdString(text);
  // CR LF goes first: replacing lone CR first would turn each CR LF into two line breaks.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  setPlainText(s);
}

void FormMemo::SetWordWrap(bool on) {
  setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

std::vector<std::string> FormMemo::DisplayedLines() const {
  std::vector<std::string> lines;
  // Laid out here rather than read from the widget's own layout: a hidden
  // control has laid out nothing yet, and the result must not depend on
  // whether it has been shown.
  const qreal margin = document()->documentMargin();
  int width = contentsRect().width();
  // isVisibleTo asks whether the bar would be shown, which still holds while the control itself is
  // hidden.
  if (verticalScrollBar()->isVisibleTo(this)) width -= verticalScrollBar()->width();
  // The usable line width is the contents width less the document margin on both sides and the
  // cursor, never below 1.
  const qreal lineWidth = std::max<qreal>(1, width - 2 * margin - cursorWidth());
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(WordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    // Unwrapped or empty blocks are one line each, so empty lines are kept.
    if (!WordWrap() || text.isEmpty()) {
      lines.push_back(text.toStdString());
      continue;
    }
    QTextLayout layout(text, document()->defaultFont());
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the start and length of each line are recorded during the layout; the substrings are
    // taken after endLayout.
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(lineWidth);
      spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    for (const auto& [start, length] : spans) lines.push_back(text.mid(start, length).toStdString());
  }
  return lines;
}

void FormMemo::mouseReleaseEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  if (ReleasedInside(this, event)) Fire(OnClick);
}

}  // namespace platform
