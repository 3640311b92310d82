/*
 * Runs a text-editing control whose caret and selection are kept in 1-based buffer coordinates
 * (character, line). These are turned into display coordinates by tab expansion and, when word
 * wrap is on, by the wrap plugin, and then into pixels by charWidth_, textHeight_ and textOffset_.
 * Events from the line buffer drive repainting, highlighter rescans, wrap updates and mark moves.
 * A paint lock groups changes: status bits collect in statusChanges_, and caretChanged_ and
 * scrollBarsChanged_ wait until DecPaintLock brings the count to zero. Font and highlighter
 * changes go through RecalcCharExtent and then SizeOrFontChanged, which recompute the cell size,
 * the window extents and the scroll bars.
 */
#include "editor/textedit.h"

#include <QInputMethodEvent>
#include <QRect>
#include <algorithm>
#include <climits>

#include "editor/edmiscprocs.h"
#include "editor/highlightscan.h"
#include "platform/widgets/cursors.h"
#include "platform/os/guard.h"

namespace editor {

namespace {

// A last line beyond every real one: "to the end of the text".
constexpr int kToEnd = INT_MAX;

// Gives the font's own style set, used by RecalcCharExtent to pick the bold and italic bits when
// no highlighter attribute supplies any.
TFontStyles StyleOf(const platform::Font& f) { return static_cast<TFontStyles>(f.Style()); }

}  // namespace

// Callbacks of the line buffer, the undo history, the option objects and the marks are all wired
// before anything is measured. The text drawer must exist before RecalcCharExtent runs.
TCustomTextEdit::TCustomTextEdit(QWidget* parent)
    : platform::Control(parent), wordWrapGlyph_("TextEditWrapped", clLime) {
  font_.name = "Courier New";
  font_.SetSize(10);
  font_.color = clWindowText;

  // Each lambda captures this; the destructor clears the line buffer's, the history's and the
  // marks' callbacks so none can reach a dead control.
  lines_ = std::make_unique<TTextEditStringList>();
  lines_->SetTabWidth(tabWidth_);
  lines_->OnChanging = [this](TTextEditStringList*) { LinesChanging(); };
  lines_->OnChange = [this](TTextEditStringList*) { LinesChanged(); };
  lines_->OnCleared = [this](TTextEditStringList*) { ListCleared(); };
  lines_->OnDeleted = [this](TTextEditStringList*, int index, int count) { ListDeleted(index, count); };
  lines_->OnInserted = [this](TTextEditStringList*, int index, int count) { ListInserted(index, count); };
  lines_->OnPut = [this](TTextEditStringList*, int index, int count) { ListPut(index, count); };

  // GroupUndo mirrors the option here, and SetOptions sets it again whenever the options change.
  history_.GroupUndo = HasOption(eoGroupUndo);
  history_.UndoItem = [this](const TTextEditUndoItem& item) { UndoItem(item); };
  history_.RedoItem = [this](const TTextEditUndoItem& item) { RedoItem(item); };
  history_.OnChange = [this] {
    if (OnChange) OnChange(this);
  };
  history_.OnModifiedChanged = [this] { StatusChanged(scModified); };

  selectedColor_.OnChange = [this](TEdObject*) { InvalidateSelection(); };
  bookMarkOptions_.OnChange = [this](TEdObject*) { InvalidateGutter(); };
  gutter_.OnChange = [this](TEdObject* sender) { GutterChanged(sender); };
  wordWrapGlyph_.OnChange = [this](TEdObject*) { InvalidateGutter(); };
  gutterWidth_ = gutter_.Width();

  // The drawer starts at style 0 with the editor font; RecalcCharExtent then sets its base style
  // to the widest style in use.
  textDrawer_ = std::make_unique<TTextDrawer>(0, font_);
  keystrokes_.ResetDefaults();
  marks_ = std::make_unique<TTextEditMarkList>(this);
  marks_->OnChange = [this] { InvalidateGutter(); };
  RegisterEditorForDrags(this, true);

  resize(200, 150);
  SetCursorId(platform::crIBeam);
  wantReturns = wantReturns_;
  wantTabs = wantTabs_;
  kind = platform::ControlKind::Memo;
  setAttribute(Qt::WA_InputMethodEnabled);

  // This must come before SizeOrFontChanged, which returns at once while charWidth_ is 0.
  RecalcCharExtent();
  // Two pixels of margin right of the gutter, with no horizontal scroll yet; SizeOrFontChanged
  // recomputes it once a handle exists.
  textOffset_ = gutterWidth_ + 2;
  SizeOrFontChanged(false);
}

TCustomTextEdit::~TCustomTextEdit() {
  // Set first so that SetHighlighter(nullptr) below, and any HighlighterFreed, skip
  // HighlighterAttrChanged, which would measure and repaint a control being torn down.
  destroying_ = true;
  RegisterEditorForDrags(this, false);
  KillTimer(kScrollTimerId);
  SetHighlighter(nullptr);
  // The line buffer goes with the control; it must not call back into it.
  lines_->OnChanging = nullptr;
  lines_->OnChange = nullptr;
  lines_->OnCleared = nullptr;
  lines_->OnDeleted = nullptr;
  lines_->OnInserted = nullptr;
  lines_->OnPut = nullptr;
  history_.OnChange = nullptr;
  history_.OnModifiedChanged = nullptr;
  marks_->OnChange = nullptr;
}

// ------------------------------------------------------------ text and lines

std::u16string TCustomTextEdit::LineText() const {
  // caretY_ is 1-based, so line n is buffer index n-1; a caret past the last line reads as empty
  // text.
  if (caretY_ >= 1 && caretY_ <= lines_->Count()) return lines_->Get(caretY_ - 1);
  return {};
}

void TCustomTextEdit::SetLineText(std::u16string_view value) {
  if (caretY_ >= 1 && caretY_ <= std::max(1, lines_->Count())) lines_->Put(caretY_ - 1, value);
}

std::string TCustomTextEdit::SelTextUtf8() const { return platform::Utf16ToUtf8(SelText()); }
void TCustomTextEdit::SetSelTextUtf8(std::string_view value) { SetSelText(platform::Utf8ToUtf16(value)); }

bool TCustomTextEdit::SelAvail() const {
  // In column mode a block whose two ends share a character column has zero width and counts as no
  // selection, even across lines. For example, (5,2)-(5,7) is no selection in column mode but is
  // one in normal mode.
  return blockBegin_.Char != blockEnd_.Char ||
         (blockBegin_.Line != blockEnd_.Line && activeSelectionMode_ != TEdSelectionMode::smColumn);
}

void TCustomTextEdit::SelectAll() {
  // The end of the last line: a last line "abc" gives (4, Count). An empty buffer gives (1,1).
  TBufferCoord last{1, lines_->Count()};
  if (last.Line > 0)
    last.Char = static_cast<int>(lines_->Get(last.Line - 1).size()) + 1;
  else
    last.Line = 1;
  SetCaretAndSelection(last, TBufferCoord{1, 1}, last);
  StatusChanged(scSelection);
}

void TCustomTextEdit::ClearSelection() {
  if (SelAvail()) SetSelText(u"");
}

// Ranges are half-open at the end. Line mode takes whole lines, and column mode takes characters
// from the smaller to the larger column. Normal mode takes everything from the start point to just
// before the end point: for (3,2)-(5,4), point (9,2) is in and (5,4) is out.
bool TCustomTextEdit::IsPointInSelection(const TBufferCoord& value) const {
  const TBufferCoord b = BlockBegin();
  const TBufferCoord e = BlockEnd();
  if (value.Line < b.Line || value.Line > e.Line || b == e) return false;
  switch (activeSelectionMode_) {
    case TEdSelectionMode::smLine: return true;
    case TEdSelectionMode::smColumn:
      if (b.Char > e.Char) return value.Char >= e.Char && value.Char < b.Char;
      return value.Char >= b.Char && value.Char < e.Char;
    case TEdSelectionMode::smNormal:
    default: return (value.Line > b.Line || value.Char >= b.Char) && (value.Line < e.Line || value.Char < e.Char);
  }
}

// ----------------------------------------------------------------- positions

void TCustomTextEdit::SetCaretX(int value) { SetCaretXY(TBufferCoord{value, caretY_}); }
void TCustomTextEdit::SetCaretY(int value) { SetCaretXY(TBufferCoord{caretX_, value}); }

void TCustomTextEdit::SetCaretXY(const TBufferCoord& value) {
  // The caret move and the collapse of the selection onto it are reported as one status change
  // when the lock ends.
  IncPaintLock();
  InternalSetCaretXY(value);
  SetBlockBegin(CaretXY());
  DecPaintLock();
}

void TCustomTextEdit::SetCaretXYEx(bool ensureVisible, TBufferCoord value) {
  caretAtEndOfRow_ = false;
  // Without wrap, the caret may go one column past maxScrollWidth_; with wrap, no width limit
  // applies here.
  int maxX = WordWrap() ? INT_MAX : (maxScrollWidth_ < INT_MAX ? maxScrollWidth_ + 1 : INT_MAX);
  // An empty buffer gives Count 0, so the line becomes 0 and is then lifted to 1 below.
  if (value.Line > lines_->Count()) value.Line = lines_->Count();
  if (value.Line < 1) {
    // The buffer is empty.
    value.Line = 1;
    if (!HasOption(eoScrollPastEol)) maxX = 1;
  } else if (!HasOption(eoScrollPastEol)) {
    // Without eoScrollPastEol the caret stops just after the last character: for "abcd" maxX is 5,
    // so char 9 becomes 5.
    maxX = static_cast<int>(lines_->Get(value.Line - 1).size()) + 1;
  } else {
    // MaxScrollWidth limits the room beyond the end, never a place inside
    // a longer line.
    maxX = std::max(maxX, static_cast<int>(lines_->Get(value.Line - 1).size()) + 1);
  }
  // With both eoScrollPastEol and eoAutoSizeMaxScrollWidth, no upper limit applies at all.
  if (value.Char > maxX && !(HasOption(eoScrollPastEol) && HasOption(eoAutoSizeMaxScrollWidth))) value.Char = maxX;
  if (value.Char < 1) value.Char = 1;

  // An unchanged position still refreshes lastCaretX_ from the current display column.
  if (value.Char == caretX_ && value.Line == caretY_) {
    lastCaretX_ = DisplayX();
    return;
  }
  IncPaintLock();
  if (value.Char != caretX_) {
    caretX_ = value.Char;
    StatusChanged(scCaretX);
  }
  if (value.Line != caretY_) {
    // The active-line colour marks the caret's line, so both the old line and the new one are
    // repainted.
    if (activeLineColor_ != clNone) {
      InvalidateLine(value.Line);
      InvalidateLine(caretY_);
    }
    caretY_ = value.Line;
    StatusChanged(scCaretY);
  }
  lastCaretX_ = DisplayX();
  if (ensureVisible) EnsureCursorPosVisible();
  // These flags are acted on by DecPaintLock when the lock count reaches zero.
  caretChanged_ = true;
  scrollBarsChanged_ = true;
  DecPaintLock();
}

TDisplayCoord TCustomTextEdit::DisplayXY() const {
  TDisplayCoord d = BufferToDisplayPos(CaretXY());
  // At a row seam the caret may show at the end of the earlier row.
  if (caretAtEndOfRow_ && WordWrap() && d.Column == 1 && d.Row > 1) {
    --d.Row;
    d.Column = RowLength(d.Row) + 1;
  }
  return d;
}

int TCustomTextEdit::RowLength(int row) const {
  // Zero without wrap, or for a row outside the plugin's rows.
  if (!WordWrap() || row < 1 || row > wordWrap_->RowCount()) return 0;
  return wordWrap_->GetRowLength(row);
}

void TCustomTextEdit::InternalSetCaretDisplay(const TDisplayCoord& d) {
  {
    TPaintLockScope lock(*this);
    InternalSetCaretXY(DisplayToBufferPos(d));
    // The end-of-row flag is set only when the asked-for column lies past the row's text and the
    // plain mapping lands on another row, that is, the start of the next row.
    caretAtEndOfRow_ = WordWrap() && d.Row >= 1 && d.Row <= wordWrap_->RowCount() &&
                       d.Column > wordWrap_->GetRowLength(d.Row) && PlainDisplayXY().Row != d.Row;
  }
  // Taken after the scope closes, so it reflects the caret as the end of the scope leaves it.
  lastCaretX_ = DisplayX();
}

// blockBegin_ is the anchor and blockEnd_ the moving end, and either may come first; these two
// return them in order.
TBufferCoord TCustomTextEdit::BlockBegin() const { return MinPoint(blockBegin_, blockEnd_); }
TBufferCoord TCustomTextEdit::BlockEnd() const { return MaxPoint(blockBegin_, blockEnd_); }

void TCustomTextEdit::ClampCaretForMaxScroll(TBufferCoord& p) const {
  // Lines are kept inside the buffer's line range.
  p.Line = MinMax(p.Line, 1, lines_->Count());
  if (HasOption(eoScrollPastEol) && !WordWrap()) {
    // The limit is for the room beyond a line's end: a position inside a
    // longer line stays where it is (undo and redo place the caret there).
    int limit = maxScrollWidth_ < INT_MAX ? maxScrollWidth_ + 1 : INT_MAX;
    if (p.Line >= 1 && p.Line <= lines_->Count())
      limit = std::max(limit, static_cast<int>(lines_->Get(p.Line - 1).size()) + 1);
    p.Char = MinMax(p.Char, 1, limit);
  } else {
    p.Char = std::max(p.Char, 1);
  }
  if (activeSelectionMode_ == TEdSelectionMode::smNormal) {
    if (p.Line >= 1 && p.Line <= lines_->Count())
      p.Char = std::min(p.Char, static_cast<int>(lines_->Get(p.Line - 1).size()) + 1);
    else
      p.Char = 1;
  }
}

void TCustomTextEdit::SetBlockBegin(TBufferCoord value) {
  activeSelectionMode_ = selectionMode_;
  ClampCaretForMaxScroll(value);
  // Computed before the assignment: a change is any difference from either old anchor.
  const bool changed = value != blockBegin_ || value != blockEnd_;
  // The old block and the new point are repainted together, from the lower line to the higher.
  if (SelAvail()) {
    if (blockBegin_.Line < blockEnd_.Line)
      InvalidateLines(std::min(value.Line, blockBegin_.Line), std::max(value.Line, blockEnd_.Line));
    else
      InvalidateLines(std::min(value.Line, blockEnd_.Line), std::max(value.Line, blockBegin_.Line));
  }
  // Both anchors are set to the point, so the selection collapses to an empty block.
  blockBegin_ = value;
  blockEnd_ = value;
  if (changed) StatusChanged(scSelection);
}

void TCustomTextEdit::SetBlockEnd(TBufferCoord value) {
  // With eoNoSelection the block never grows past the single point SetBlockBegin set.
  if (HasOption(eoNoSelection)) return;
  activeSelectionMode_ = selectionMode_;
  ClampCaretForMaxScroll(value);
  if (value == blockEnd_) return;
  // A column change in column mode changes the width on every line, so all lines between both
  // anchors and the new end are repainted.
  if (activeSelectionMode_ == TEdSelectionMode::smColumn && value.Char != blockEnd_.Char) {
    InvalidateLines(std::min({blockBegin_.Line, blockEnd_.Line, value.Line}),
                    std::max({blockBegin_.Line, blockEnd_.Line, value.Line}));
    blockEnd_ = value;
  } else {
    const int oldLine = blockEnd_.Line;
    const bool columnsDiffer = blockBegin_.Char != blockEnd_.Char;
    blockEnd_ = value;
    // A zero-width column block draws nothing, so moving only its line needs no repaint.
    if (activeSelectionMode_ != TEdSelectionMode::smColumn || columnsDiffer) InvalidateLines(oldLine, value.Line);
  }
  StatusChanged(scSelection);
}

void TCustomTextEdit::SetCaretAndSelection(const TBufferCoord& caret, const TBufferCoord& blockBegin,
                                           const TBufferCoord& blockEnd) {
  const TEdSelectionMode mode = activeSelectionMode_;
  // The ends are clamped by the mode they are for: a line or column block
  // of undo may end beyond a line's end while SelectionMode is normal.
  const TEdSelectionMode saved = selectionMode_;
  // SetBlockBegin and SetBlockEnd copy selectionMode_ into activeSelectionMode_, so the mode
  // wanted is put there for the duration.
  selectionMode_ = mode;
  IncPaintLock();
  InternalSetCaretXY(caret);
  SetBlockBegin(blockBegin);
  SetBlockEnd(blockEnd);
  // The user's SelectionMode is restored, while the block keeps the mode it was made in.
  selectionMode_ = saved;
  activeSelectionMode_ = mode;
  DecPaintLock();
}

TDisplayCoord TCustomTextEdit::BufferToDisplayPos(const TBufferCoord& p) const {
  TDisplayCoord d{p.Char, p.Line};
  // Tabs are expanded first (CharIndex2CaretPos), then wrap maps the expanded column to a row.
  // Lines outside the buffer pass through unchanged.
  if (p.Line >= 1 && p.Line <= lines_->Count())
    d.Column = CharIndex2CaretPos(p.Char, tabWidth_, lines_->Get(p.Line - 1));
  if (WordWrap()) d = wordWrap_->BufferToDisplayPos(TBufferCoord{d.Column, d.Row});
  return d;
}

TBufferCoord TCustomTextEdit::DisplayToBufferPos(const TDisplayCoord& p) const {
  TBufferCoord b{p.Column, p.Row};
  if (WordWrap()) b = wordWrap_->DisplayToBufferPos(p);
  const int column = b.Char;
  if (b.Line < 1 || b.Line > lines_->Count()) return b;
  const std::u16string& s = lines_->Get(b.Line - 1);
  const int len = static_cast<int>(s.size());
  int x = 0;  // columns taken by the characters before i
  int i = 0;
  // Walks the characters and adds each one's columns until the requested column is reached. With
  // tab width 4 and the line "\tab", column 5 gives i=1 (x=4), then i=2 (x=5), so Char is 2 ('a').
  // Column 3, inside the tab, stops at i=1, so Char is 1. Positions past the line's end count one
  // column each.
  while (x < column) {
    ++i;
    if (i <= len && s[static_cast<size_t>(i - 1)] == u'\t')
      x += tabWidth_ - x % tabWidth_;
    else
      ++x;
  }
  // A column of 0 or less never enters the loop, and is lifted to character 1.
  b.Char = std::max(i, 1);
  return b;
}

int TCustomTextEdit::LineToRow(int line) const {
  if (!WordWrap()) return line;
  // The row on which the line's first character shows.
  return BufferToDisplayPos(TBufferCoord{1, line}).Row;
}

int TCustomTextEdit::RowToLine(int row) const {
  if (!WordWrap()) return row;
  return DisplayToBufferPos(TDisplayCoord{1, row}).Line;
}

int TCustomTextEdit::DisplayLineCount() const {
  if (!WordWrap()) return lines_->Count();
  // An empty buffer has no rows even though the plugin may report some.
  return lines_->Count() == 0 ? 0 : wordWrap_->RowCount();
}

void TCustomTextEdit::SetWordWrap(bool value) {
  if (value == WordWrap()) return;
  Invalidate();
  // The caret's visibility and the top line as a buffer line are taken before the switch, because
  // rows mean different things on either side of it.
  const TDisplayCoord caret = DisplayXY();
  const bool caretInView = caret.Column >= leftChar_ && caret.Column <= leftChar_ + charsInWindow_ &&
                           caret.Row >= topLine_ && caret.Row <= topLine_ + linesInWindow_;
  const int topLineOfText = RowToLine(topLine_);
  if (value) {
    // With wrap on, the text is shown from column 1.
    wordWrap_ = std::make_shared<TEdWordWrapPlugin>(this);
    SetLeftChar(1);
  } else {
    wordWrap_.reset();
    caretAtEndOfRow_ = false;
  }
  // The same buffer line is put back at the top in the new row numbering.
  SetTopLine(LineToRow(topLineOfText));
  UpdateScrollBars();
  // ClampCaretForMaxScroll treats eoScrollPastEol differently with and without wrap, so the caret
  // and both block ends are clamped again. The active mode is restored because SetBlockBegin
  // replaces it.
  if (HasOption(eoScrollPastEol)) {
    const TBufferCoord b = blockBegin_;
    const TBufferCoord e = blockEnd_;
    const TEdSelectionMode mode = activeSelectionMode_;
    InternalSetCaretXY(CaretXY());
    SetBlockBegin(b);
    SetBlockEnd(e);
    activeSelectionMode_ = mode;
  }
  if (caretInView) EnsureCursorPosVisible();
}

void TCustomTextEdit::WrapWidthChanged() {
  if (!WordWrap()) return;
  wordWrap_->DisplayChanged();
  Invalidate();
}

platform::Point TCustomTextEdit::RowColumnToPixels(const TDisplayCoord& p) const {
  // textOffset_ already holds the gutter and the horizontal scroll. Example: charWidth_ 8,
  // textOffset_ 30, textHeight_ 15, column 3, two rows below topLine_ gives (46, 30).
  return platform::Point{(p.Column - 1) * charWidth_ + textOffset_, (p.Row - topLine_) * textHeight_};
}

TDisplayCoord TCustomTextEdit::PixelsToRowColumn(int x, int y) const {
  // Clamping to 1 keeps the divisions defined before any font is measured.
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, textHeight_);
  // Truncates to the cell under the point: with gutter 28, cw 8 and x=35, (35-30)/8 = 0, which is
  // column leftChar_.
  return TDisplayCoord{std::max(1, leftChar_ + (x - gutterWidth_ - 2) / cw), std::max(1, topLine_ + y / lh)};
}

TDisplayCoord TCustomTextEdit::PixelsToNearestRowColumn(int x, int y) const {
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, textHeight_);
  // Half a cell is added, so the point goes to the nearest cell boundary: x=35 gives (5+4)/8 = 1,
  // the next column.
  return TDisplayCoord{std::max(1, leftChar_ + (x - gutterWidth_ - 2 + cw / 2) / cw), std::max(1, topLine_ + y / lh)};
}

// --------------------------------------------------------------------- state

void TCustomTextEdit::SetReadOnly(bool value) {
  // Setters of this kind return early when StoreIfChanged reports no change, so nothing is
  // repainted or reported needlessly.
  if (!StoreIfChanged(readOnly_, value)) return;
  history_.ReadOnly = value;
  StatusChanged(scReadOnly);
}

void TCustomTextEdit::SetInsertMode(bool value) {
  if (!StoreIfChanged(insertMode_, value)) return;
  InitializeCaret();
  StatusChanged(scInsertMode);
}

void TCustomTextEdit::SetSelectionMode(TEdSelectionMode value) {
  if (!StoreIfChanged(selectionMode_, value)) return;
  SetActiveSelectionMode(value);
}

void TCustomTextEdit::SetActiveSelectionMode(TEdSelectionMode value) {
  if (activeSelectionMode_ == value) return;
  if (SelAvail()) InvalidateSelection();
  activeSelectionMode_ = value;
  if (SelAvail()) InvalidateSelection();
  StatusChanged(scSelection);
}

void TCustomTextEdit::SetHideSelection(bool value) {
  if (!StoreIfChanged(hideSelection_, value)) return;
  InvalidateSelection();
}

void TCustomTextEdit::SetActiveLineColor(TColor value) {
  if (!StoreIfChanged(activeLineColor_, value)) return;
  InvalidateLine(caretY_);
}

void TCustomTextEdit::SetRightEdge(int value) {
  if (!StoreIfChanged(rightEdge_, value)) return;
  Invalidate();
}

void TCustomTextEdit::SetRightEdgeColor(TColor value) {
  if (!StoreIfChanged(rightEdgeColor_, value)) return;
  // The edge line lies just right of column rightEdge_; a three-pixel strip around it over the
  // full height is repainted.
  const int x = textOffset_ + rightEdge_ * charWidth_ + 1;
  InvalidateRect(platform::Rect{x - 1, 0, x + 2, ClientHeight()});
}

void TCustomTextEdit::SetExtraLineSpacing(int value) {
  // textHeight_ includes this spacing, so the full font path recomputes it.
  extraLineSpacing_ = value;
  FontChanged();
}

void TCustomTextEdit::SetTabWidth(int value) {
  // Clamped to 1..256; the buffer's tab width is kept equal to the editor's.
  value = MinMax(value, 1, 256);
  if (value == tabWidth_) return;
  tabWidth_ = value;
  lines_->SetTabWidth(value);
  Invalidate();
  if (WordWrap()) {
    // Expanded widths change where rows break, so the wrap plugin starts over and the gutter's row
    // numbers are repainted.
    wordWrap_->Reset();
    InvalidateGutter();
  }
}

void TCustomTextEdit::SetInsertCaret(TTextEditCaretType value) {
  if (!StoreIfChanged(insertCaret_, value)) return;
  InitializeCaret();
}

void TCustomTextEdit::SetOverwriteCaret(TTextEditCaretType value) {
  if (!StoreIfChanged(overwriteCaret_, value)) return;
  InitializeCaret();
}

void TCustomTextEdit::SetColor(TColor value) {
  if (!StoreIfChanged(color_, value)) return;
  Invalidate();
}

void TCustomTextEdit::SetKeystrokes(const TTextEditKeyStrokes* value) {
  // A null set empties the keystroke table instead of copying.
  if (value == nullptr)
    keystrokes_.Clear();
  else
    keystrokes_.Assign(*value);
}

void TCustomTextEdit::SetOptions(TTextEditorOptions value) {
  if (value == options_) return;
  const TTextEditorOptions old = options_;
  // These two calls run while the old options still hold.
  if (!(old & OptionBit(eoScrollPastEol))) SetLeftChar(leftChar_);
  if (!(old & OptionBit(eoScrollPastEof))) SetTopLine(topLine_);
  options_ = value;
  history_.GroupUndo = HasOption(eoGroupUndo);
  // The caret is clamped again under the new options.
  SetCaretXYEx(false, CaretXY());
  if (HasOption(eoScrollPastEol)) {
    const TBufferCoord b = blockBegin_;
    const TBufferCoord e = blockEnd_;
    const TEdSelectionMode mode = activeSelectionMode_;
    SetBlockBegin(b);
    SetBlockEnd(e);
    activeSelectionMode_ = mode;
  }
  const TTextEditorOptions changed = old ^ value;
  // Only the options that actually flipped (old XOR new) trigger their side effects.
  if (changed & OptionBit(eoDropFiles)) setAcceptDrops(HasOption(eoDropFiles));
  if (changed & OptionBit(eoShowSpecialChars)) {
    showSpecialChars_ = HasOption(eoShowSpecialChars);
    Invalidate();
  }
  if (changed & (OptionBit(eoDisableScrollArrows) | OptionBit(eoHideShowScrollbars) | OptionBit(eoScrollPastEof) |
                 OptionBit(eoScrollPastEol)))
    UpdateScrollBars();
}

// ------------------------------------------------------- highlighter, font

void TCustomTextEdit::SetHighlighter(TEdCustomHighlighter* value) {
  if (value == highlighter_) return;
  // The same two notify targets are built for unhooking and hooking, so the old highlighter's
  // hooks match these.
  const TEdNotifyEvent hook = NotifyMethod<&TCustomTextEdit::HighlighterAttrChanged>(this);
  const TEdNotifyEvent freed = NotifyMethod<&TCustomTextEdit::HighlighterFreed>(this);
  if (highlighter_) {
    highlighter_->UnhookAttrChangeEvent(hook);
    highlighter_->UnhookFreeNotification(freed);
  }
  if (value) {
    value->HookAttrChangeEvent(hook);
    value->HookFreeNotification(freed);
  }
  highlighter_ = value;
  // States are worked out when a line's is asked for (painting, editing), up
  // to that line: opening a large file scans only what is shown.
  if (value)
    lines_->SetRangeScanner([this](int index) {
      // highlighter_ is checked at call time, because HighlighterFreed may clear it while the
      // scanner is still installed.
      if (highlighter_) ScanRangesUpTo(*highlighter_, *lines_, index);
    });
  else
    lines_->SetRangeScanner(nullptr);
  // During destruction only the hooks are swapped; nothing is measured or repainted.
  if (!destroying_) HighlighterAttrChanged(value);
}

void TCustomTextEdit::HighlighterFreed(TEdObject* sender) {
  if (sender != highlighter_) return;
  // The highlighter is being destroyed: only forget it, its parts are gone.
  highlighter_ = nullptr;
  if (!destroying_) HighlighterAttrChanged(nullptr);
}

void TCustomTextEdit::HighlighterAttrChanged(TEdObject* sender) {
  RecalcCharExtent();
  // A full rescan happens only when the sender is a highlighter; a null sender, as from
  // HighlighterFreed, just repaints.
  if (highlighter_ && dynamic_cast<TEdCustomHighlighter*>(sender) != nullptr) {
    TLinesUpdateScope update(*lines_);
    RescanAll();
  } else {
    Invalidate();
  }
  SizeOrFontChanged(true);
}

int TCustomTextEdit::ScanFrom(int index) {
  // With no highlighter, or an index past the end, it returns the index itself, so callers then
  // work with just that line.
  if (!highlighter_ || index >= lines_->Count()) return index;
  return editor::ScanFrom(*highlighter_, *lines_, index);
}

void TCustomTextEdit::RescanAll() {
  // Every state is worked out again, each when it is next asked for.
  if (highlighter_) lines_->SetScannedRanges(0);
}

void TCustomTextEdit::SetFont(const platform::Font& value) {
  platform::Font f = value;
  const platform::TextMetrics tm = platform::GetTextMetrics(f);
  // The cells are one width: a proportional font is asked for in its
  // fixed-pitch form (same name, size, style and colour).
  if (tm.aveCharWidth != tm.maxCharWidth) f.pitch = platform::FontPitch::Fixed;
  font_ = f;
  FontChanged();
}

// The drawer takes the new font before measuring, because RecalcCharExtent reads its cell sizes.
void TCustomTextEdit::FontChanged() {
  textDrawer_->SetBaseFont(&font_);
  RecalcCharExtent();
  SizeOrFontChanged(true);
}

void TCustomTextEdit::RecalcCharExtent() {
  // Indexed by the bold and italic bits, 0..3, one entry per combination that some attribute, or
  // the font itself, uses.
  bool used[4] = {false, false, false, false};
  bool any = false;
  if (highlighter_ && highlighter_->GetAttributeCount() > 0) {
    for (int i = 0; i < highlighter_->GetAttributeCount(); ++i) {
      used[highlighter_->GetAttribute(i)->Style() & (fsBold | fsItalic)] = true;
      any = true;
    }
  }
  if (!any) used[StyleOf(font_) & (fsBold | fsItalic)] = true;
  textDrawer_->SetBaseFont(&font_);
  textHeight_ = 0;
  charWidth_ = 0;
  TFontStyles widest = 0;
  // Each used style is measured, keeping the tallest height and the widest advance. Example:
  // regular 8 px and bold 9 px give charWidth_ 9 and widest set to bold.
  for (TFontStyles s = 0; s < 4; ++s) {
    if (!used[s]) continue;
    textDrawer_->SetBaseStyle(s);
    textHeight_ = std::max(textHeight_, textDrawer_->GetCharHeight());
    if (textDrawer_->GetCharWidth() > charWidth_) {
      charWidth_ = textDrawer_->GetCharWidth();
      widest = s;
    }
  }
  // The drawer's cells must be the editor's columns.
  textDrawer_->SetBaseStyle(widest);
  textHeight_ += extraLineSpacing_;
  // Floors of 1 keep later divisions by charWidth_ and textHeight_ away from zero.
  if (textHeight_ < 1) textHeight_ = 1;
  if (charWidth_ < 1) charWidth_ = 1;
}

void TCustomTextEdit::SizeOrFontChanged(bool fontChanged) {
  if (!HandleAllocated() || charWidth_ == 0) return;
  // The left edge of column 1 moves left by one cell per scrolled column.
  textOffset_ = gutterWidth_ + 2 - (leftChar_ - 1) * charWidth_;
  // Example: client width 600, gutter 28, cell 8 gives (600-30)/8 = 71 whole columns.
  charsInWindow_ = std::max(ClientWidth() - gutterWidth_ - 2, 0) / charWidth_;
  linesInWindow_ = ClientHeight() / textHeight_;
  WrapWidthChanged();
  if (fontChanged) {
    // With line numbers, the gutter width depends on the cell width, so GutterChanged recomputes
    // it (and updates the scroll bars).
    if (gutter_.ShowLineNumbers())
      GutterChanged(nullptr);
    else
      UpdateScrollBars();
    InitializeCaret();
    caretChanged_ = true;
    Invalidate();
  } else {
    UpdateScrollBars();
  }
  // Without scrolling past the end, the current scroll positions are passed to the setters again
  // after the extents change.
  if (!HasOption(eoScrollPastEol)) SetLeftChar(leftChar_);
  if (!HasOption(eoScrollPastEof)) SetTopLine(topLine_);
}

void TCustomTextEdit::Resized() { SizeOrFontChanged(false); }

void TCustomTextEdit::GutterChanged(TEdObject*) {
  // The digit count follows the line count, so the gutter grows with the text.
  if (gutter_.ShowLineNumbers() && gutter_.AutoSize()) gutter_.AutoSizeDigitCount(lines_->Count());
  const int width = std::max(0, gutter_.RealGutterWidth(charWidth_));
  // An unchanged width needs only the gutter repainted.
  if (width == gutterWidth_) {
    InvalidateGutter();
    return;
  }
  gutterWidth_ = width;
  textOffset_ = gutterWidth_ + 2 - (leftChar_ - 1) * charWidth_;
  if (charWidth_ > 0) charsInWindow_ = std::max(ClientWidth() - gutterWidth_ - 2, 0) / charWidth_;
  WrapWidthChanged();
  UpdateScrollBars();
  Invalidate();
}

// ------------------------------------------------------ paint lock, status

void TCustomTextEdit::DecPaintLock() {
  // Unbalanced calls are ignored; the work below runs only when the count drops from 1 to 0.
  if (paintLock_ <= 0) return;
  if (--paintLock_ == 0 && HandleAllocated()) {
    if (scrollBarsChanged_) UpdateScrollBars();
    // With wrap, a caret that moved may stand beyond the window's last column, in the blanks kept
    // at a row's end.
    if (WordWrap() && (statusChanges_ & (scCaretX | scCaretY)) && charsInWindow_ >= 1 &&
        DisplayX() > charsInWindow_ + 1) {
      // The caret stands in the run of blanks kept at a row's end.
      if (caretAtEndOfRow_) {
        caretAtEndOfRow_ = false;
      } else if (statusChanges_ & scCaretY) {
        const TDisplayCoord d = DisplayXY();
        caretX_ = DisplayToBufferPos(TDisplayCoord{charsInWindow_ + 1, d.Row}).Char;
        statusChanges_ |= scCaretX;
        lastCaretX_ = DisplayX();
      }
      caretChanged_ = true;
    }
    if (caretChanged_) UpdateCaret();
    if (statusChanges_ != 0) DoOnStatusChange(statusChanges_);
  }
}

void TCustomTextEdit::StatusChanged(TEdStatusChanges changes) {
  // Bits collect until they are reported; while the lock is held they wait for DecPaintLock.
  statusChanges_ |= changes;
  if (paintLock_ == 0) DoOnStatusChange(statusChanges_);
}

void TCustomTextEdit::DoOnStatusChange(TEdStatusChanges changes) {
  if (!OnStatusChange) return;
  OnStatusChange(this, changes);
  // Bits are cleared only when a handler took them, so with no handler they keep collecting.
  statusChanges_ = 0;
}

// --------------------------------------------------------------------- caret

void TCustomTextEdit::InitializeCaret() {
  // Only a focused control owns a caret; FocusIn calls this again.
  if (!Focused()) return;
  int cw = 2;
  int ch = textHeight_ - 2;
  // Example with textHeight_ 16: a horizontal line is a cell wide, 2 px high, at y 14. A half
  // block is 7 px high at y 7. A vertical line is 2 px wide, shifted 1 px left.
  switch (insertMode_ ? insertCaret_ : overwriteCaret_) {
    case TTextEditCaretType::ctHorizontalLine:
      cw = charWidth_;
      ch = 2;
      caretOffset_ = {0, textHeight_ - 2};
      break;
    case TTextEditCaretType::ctHalfBlock:
      cw = charWidth_;
      ch = (textHeight_ - 2) / 2;
      caretOffset_ = {0, ch};
      break;
    case TTextEditCaretType::ctBlock:
      cw = charWidth_;
      caretOffset_ = {0, 0};
      break;
    case TTextEditCaretType::ctVerticalLine:
    default: caretOffset_ = {-1, 0}; break;
  }
  // Cleared because the new caret starts hidden, so UpdateCaret shows it again.
  caretShown_ = false;
  CreateCaret(cw, std::max(1, ch));
  UpdateCaret();
}

void TCustomTextEdit::HideEditorCaret() {
  if (caretShown_) {
    HideCaret();
    caretShown_ = false;
  }
}

void TCustomTextEdit::UpdateCaret() {
  // Deferred: the flag makes DecPaintLock, or a later call, place the caret.
  if (paintLock_ != 0 || !Focused() || !CaretCreated()) {
    caretChanged_ = true;
    return;
  }
  caretChanged_ = false;
  TDisplayCoord d = DisplayXY();
  // Under wrap, a caret in a row's trailing blanks is drawn at the window's right edge.
  if (WordWrap()) d.Column = std::min(d.Column, charsInWindow_ + 1);
  const platform::Point p = RowColumnToPixels(d);
  const int x = p.x + caretOffset_.x;
  const int y = p.y + caretOffset_.y;
  // The caret is shown only inside the text area and when eoNoCaret is off; otherwise it is
  // hidden.
  if (x >= gutterWidth_ && x < ClientWidth() && y >= 0 && y < ClientHeight() && !HasOption(eoNoCaret)) {
    SetCaretPos(x, y);
    if (!caretShown_) {
      ShowCaret();
      caretShown_ = true;
    }
  } else {
    HideEditorCaret();
  }
}

void TCustomTextEdit::FocusIn(Qt::FocusReason) {
  CommandProcessor(ecGotFocus, 0, nullptr);
  InitializeCaret();
  // A hidden selection is drawn differently with and without focus, so it is repainted.
  if (hideSelection_ && SelAvail()) InvalidateSelection();
}

void TCustomTextEdit::FocusOut(Qt::FocusReason) {
  CommandProcessor(ecLostFocus, 0, nullptr);
  HideEditorCaret();
  // The caret is destroyed only when focus has really left the control.
  if (!Focused()) DestroyCaret();
  if (hideSelection_ && SelAvail()) InvalidateSelection();
}

// ------------------------------------------------------------ input method

QVariant TCustomTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
      // Qt places input method windows by this rectangle, here the caret's cell.
      const platform::Point p = RowColumnToPixels(DisplayXY());
      return QRect(p.x, p.y, std::max(1, charWidth_), textHeight_);
    }
    case Qt::ImFont: return platform::ToQFont(font_);
    default: return platform::Control::inputMethodQuery(query);
  }
}

void TCustomTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  event->accept();
  // Only committed text is inserted; composing text is accepted and ignored.
  if (commit.isEmpty()) return;
  // The copy keeps the UTF-16 text alive for the whole CommandProcessor call.
  const std::u16string text(reinterpret_cast<const char16_t*>(commit.utf16()), static_cast<size_t>(commit.size()));
  platform::guarded([&] { CommandProcessor(ecImeStr, 0, const_cast<char16_t*>(text.c_str())); });
}

// ------------------------------------------------------------ invalidation

void TCustomTextEdit::InvalidateClientRect(const platform::Rect& r) {
  if (r.IsEmpty()) return;
  // While the buffer is changing, areas are merged, and LinesChanged repaints them in one call.
  if (linesChanging_)
    invalidateRect_ = invalidateRect_.Union(r);
  else
    InvalidateRect(r);
}

void TCustomTextEdit::InvalidateLines(int firstLine, int lastLine) {
  if (firstLine > lastLine) SwapInt(firstLine, lastLine);
  if (WordWrap()) {
    // Whole rows of the lines; the last line's rows to its end.
    const bool toEnd = lastLine >= lines_->Count();
    firstLine = LineToRow(firstLine);
    // The last row of a line is one before the first row of the next line.
    lastLine = toEnd ? kToEnd : LineToRow(lastLine + 1) - 1;
  }
  const int lh = std::max(1, textHeight_);
  const int firstRow = std::max(firstLine, topLine_);
  const int lastRow = lastLine == kToEnd ? topLine_ + linesInWindow_ : std::min(lastLine, topLine_ + linesInWindow_);
  if (lastRow < firstRow) return;
  const int bottom = lastLine == kToEnd ? ClientHeight() : (lastRow - topLine_ + 1) * lh;
  InvalidateClientRect(platform::Rect{gutterWidth_, (firstRow - topLine_) * lh, ClientWidth(), bottom});
}

void TCustomTextEdit::InvalidateLine(int line) { InvalidateLines(line, line); }

void TCustomTextEdit::InvalidateGutterLines(int firstLine, int lastLine) {
  if (firstLine > lastLine) SwapInt(firstLine, lastLine);
  if (WordWrap()) {
    // Unlike InvalidateLines, only a range past the last line runs to the end, and each line maps
    // just to its first row, where its number is drawn.
    const bool toEnd = lastLine > lines_->Count();
    firstLine = LineToRow(firstLine);
    lastLine = toEnd ? kToEnd : LineToRow(lastLine);
  }
  const int lh = std::max(1, textHeight_);
  const int firstRow = std::max(firstLine, topLine_);
  const int lastRow = lastLine == kToEnd ? topLine_ + linesInWindow_ : std::min(lastLine, topLine_ + linesInWindow_);
  if (lastRow < firstRow) return;
  const int bottom = lastLine == kToEnd ? ClientHeight() : (lastRow - topLine_ + 1) * lh;
  InvalidateClientRect(platform::Rect{0, (firstRow - topLine_) * lh, gutterWidth_, bottom});
}

void TCustomTextEdit::InvalidateGutter() { InvalidateClientRect(platform::Rect{0, 0, gutterWidth_, ClientHeight()}); }

void TCustomTextEdit::InvalidateSelection() { InvalidateLines(BlockBegin().Line, BlockEnd().Line); }

// ------------------------------------------------ following the line buffer

void TCustomTextEdit::LinesChanging() { linesChanging_ = true; }

void TCustomTextEdit::LinesChanged() {
  linesChanging_ = false;
  if (!HandleAllocated()) return;
  UpdateScrollBars();
  const TEdSelectionMode mode = activeSelectionMode_;
  // After an edit, the selection collapses onto the caret; the active mode is kept.
  SetBlockBegin(CaretXY());
  activeSelectionMode_ = mode;
  const platform::Rect pending = invalidateRect_;
  invalidateRect_ = {};
  // The areas gathered while the buffer was changing are repainted now.
  InvalidateRect(pending);
  if (gutter_.ShowLineNumbers() && gutter_.AutoSize()) gutter_.AutoSizeDigitCount(lines_->Count());
  if (!HasOption(eoScrollPastEof)) SetTopLine(topLine_);
}

void TCustomTextEdit::ListCleared() {
  // Entries are keyed by 0-based line index, so a cleared buffer leaves none.
  trimmedBlanks_.clear();
  if (WordWrap()) wordWrap_->Reset();
  ClearUndo();
  invalidateRect_ = {};
  Invalidate();
  SetCaretXY(TBufferCoord{1, 1});
  SetTopLine(1);
  SetLeftChar(1);
  StatusChanged(scAll);
}

void TCustomTextEdit::ListDeleted(int index, int count) {
  // Trimmed blanks not yet recorded follow their lines; a deleted line's go.
  std::erase_if(trimmedBlanks_, [&](const auto& t) { return t.first >= index && t.first < index + count; });
  // Example: entries at 3, 7 and 10; deleting 3 lines at 5 drops 7 (inside 5..7) and moves 10 to
  // 7.
  for (auto& t : trimmedBlanks_)
    if (t.first >= index + count) t.first -= count;
  // Marks on the deleted lines go to the line above them (the joined line).
  MarksLinesDeleted(index, count);
  // Rescans from the joined line, but only while any line remains.
  if (highlighter_ && lines_->Count() > 0) ScanFrom(index);
  if (WordWrap()) wordWrap_->LinesDeleted(index, count);
  // Converts to 1-based lines; everything below moved up, so the rest of the text and gutter is
  // repainted.
  InvalidateLines(index + 1, kToEnd);
  InvalidateGutterLines(index + 1, kToEnd);
}

void TCustomTextEdit::ListInserted(int index, int count) {
  for (auto& t : trimmedBlanks_)
    if (t.first >= index) t.first += count;
  // Lines appended after the last one move no mark: a mark on an empty
  // buffer's one line, and the marks of a reloaded text, stay where they are.
  if (index < lines_->Count() - count) MarksLinesInserted(index + 1, count);
  // The inserted lines' states, and those after them, are worked out when
  // asked for (inserting lowered the count of worked-out lines to index).
  if (highlighter_ && index < lines_->ScannedRanges()) {
    // Scans forward from index, chaining each result, until the inserted block is passed.
    int last = index;
    do {
      last = ScanFrom(last) + 1;
    } while (last < index + count);
  }
  if (WordWrap()) wordWrap_->LinesInserted(index, count);
  InvalidateLines(index + 1, kToEnd);
  InvalidateGutterLines(index + 1, kToEnd);
  if (HasOption(eoAutoSizeMaxScrollWidth)) {
    // The first inserted line's expanded length can widen the scroll width.
    const int length = lines_->GetExpandedLength(index);
    if (length > maxScrollWidth_) SetMaxScrollWidth(length);
  }
}

void TCustomTextEdit::ListPut(int index, int count) {
  int endLine = index + 1;
  // A nonzero result from the plugin means the row layout changed, so everything below, and the
  // gutter, must be repainted.
  if (WordWrap() && wordWrap_->LinesPut(index, std::max(1, count)) != 0) {
    endLine = kToEnd;
    InvalidateGutterLines(index + 1, kToEnd);
  }
  // A rescan may change states of lines after the edited one, so the repaint reaches the last line
  // ScanFrom reports.
  if (highlighter_ && endLine != kToEnd) endLine = std::max(endLine, ScanFrom(index) + 1);
  else if (highlighter_) ScanFrom(index);
  InvalidateLines(index + 1, endLine);
  // An edited line that grew past maxScrollWidth_ widens it.
  if (HasOption(eoAutoSizeMaxScrollWidth)) {
    const int length = lines_->GetExpandedLength(index);
    if (length > maxScrollWidth_) SetMaxScrollWidth(length);
  }
}

}  // namespace editor
