// What each editor command does: caret moves by character, word, line,
// page and document, typing and the input-method string, the deletions,
// tabs and block indents, case changes and bracket matching, each with the
// undo records that take it back.
#include <QChar>
#include <algorithm>
#include <optional>
#include <vector>

#include "editor/edmiscprocs.h"
#include "editor/highlightscan.h"
#include "editor/textedit.h"
#include "platform/widgets/image.h"
#include "platform/os/scopeguard.h"
#include "platform/os/sysutils.h"

namespace editor {

namespace {

// The line break that the undo records of line joins and line deletions carry as their deleted
// text, two characters long.
constexpr std::u16string_view kCrLf = u"\r\n";

// Only space and tab count as blanks for indents, trailing blanks, Home/End and the Tab commands;
// any other character, other whitespace included, is text here.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The word breaks used when no highlighter is attached; IsWordBreakChar asks the highlighter's own
// set instead when there is one.
const TEdCharSet& DefaultWordBreakChars() {
  // A function-local static, built on the first call and shared by every editor after that.
  static const TEdCharSet set = CharSetOf("!\"'()*+,-./:;=?[\\]^{|}");
  return set;
}

// The identifier characters used without a highlighter: ASCII digits, letters and underscore, and
// most of the upper 8-bit range.
const TEdCharSet& DefaultIdentChars() {
  static const TEdCharSet set = [] {
    TEdCharSet s = CharSetOf("0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Adds the codes 192 through 255 except two, so the set covers the range that IsIdentChar
    // consults it for (codes below 256).
    for (int c = 192; c <= 255; ++c)
      if (c != 215 && c != 247) s.set(static_cast<size_t>(c));
    return s;
  }();
  return set;
}

}  // namespace

int TCustomTextEdit::LineLength(int line) const {
  if (line < 1 || line > lines_->Count()) return 0;
  return static_cast<int>(lines_->Get(line - 1).size());
}

// Transient painting is announced in before/after pairs. With lock, ttBefore raises a nesting
// counter and ttAfter lowers it (never below 0), so only the outermost pair fires: before, before,
// after, after fires on the first before (counter was 0) and on the last after (counter back to
// 0). Without lock the handler fires whenever the counter is 0.
void TCustomTextEdit::DoPaintTransientEx(TTransientType type, bool lock) {
  // Read before the counter is raised, so the outermost ttBefore still fires.
  bool fire = paintTransientLock_ == 0;
  if (lock) {
    if (type == TTransientType::ttBefore) {
      ++paintTransientLock_;
    } else {
      paintTransientLock_ = std::max(0, paintTransientLock_ - 1);
      fire = paintTransientLock_ == 0;
    }
  }
  // Nothing is drawn while an open pair suppresses it or when no handler is set.
  if (!fire || !OnPaintTransient) return;
  // Outside a paint there is no window canvas: the handler draws on a
  // scratch image of the client's size, and the next paint shows the truth.
  platform::Bitmap scratch(std::max(1, ClientWidth()), std::max(1, ClientHeight()));
  // If the scratch image could not be made, the handler is skipped.
  if (scratch.IsNull()) return;
  platform::Canvas canvas(&scratch.Image());
  canvas.font = font_;
  canvas.brush.color = color_;
  // The caret is hidden while the handler draws and shown again only if it was shown before; the
  // scope guard restores it even when the handler leaves by an exception.
  const bool shown = caretShown_;
  HideEditorCaret();
  platform::ScopeGuard restore([this, shown] {
    if (shown) UpdateCaret();
  });
  OnPaintTransient(this, canvas, type);
}

// ------------------------------------------------------------------ words

bool TCustomTextEdit::IsWordBreakChar(char16_t c) const {
  // The highlighter's set replaces the default set entirely; they are not combined.
  return InCharSet(highlighter_ ? highlighter_->WordBreakChars() : DefaultWordBreakChars(), c);
}

bool TCustomTextEdit::IsIdentChar(char16_t c) const {
  // Characters beyond the 8-bit range belong to words when they are letters or digits.
  if (c >= 256) return QChar(c).isLetterOrNumber();
  // Below 256 a character is an identifier character only if the active set (highlighter's or
  // default) has it.
  const bool ident = highlighter_ ? InCharSet(highlighter_->GetIdentChars(), c) : InCharSet(DefaultIdentChars(), c);
  // A character in both sets counts as a break, so a break character is never part of a word even
  // if the identifier set lists it.
  return ident && !IsWordBreakChar(c);
}

// White means anything that is not an identifier character, punctuation included; the NUL
// character alone is neither white nor identifier.
bool TCustomTextEdit::IsWhiteChar(char16_t c) const { return c != 0 && !IsIdentChar(c); }

// Example: on "ab  cd" with the caret at 1, the first loop stops at the blank (3), the second at
// 'c', giving {5, line}.
TBufferCoord TCustomTextEdit::NextWordPosEx(const TBufferCoord& p) const {
  // Out-of-range lines come back unchanged.
  if (p.Line < 1 || p.Line > lines_->Count()) return p;
  const std::u16string& line = lines_->Get(p.Line - 1);
  const int len = static_cast<int>(line.size());
  int c = p.Char;
  // The move stays on this line only while the caret stands before the last character; at the last
  // character or beyond it goes to the next line.
  if (c < len) {
    // On an identifier character the rest of its run is skipped first, up to the first white
    // character; running off the end (c = 0) sends the caret to the line's end.
    if (c >= 1 && IsIdentChar(line[static_cast<size_t>(c - 1)])) {
      while (c <= len && !IsWhiteChar(line[static_cast<size_t>(c - 1)])) ++c;
      if (c > len) c = 0;
    }
    if (c != 0) {
      // A Char of 0 or less starts the search at the first character.
      c = std::max(c, 1);
      while (c <= len && !IsIdentChar(line[static_cast<size_t>(c - 1)])) ++c;
      if (c > len) c = 0;
    }
    // No identifier character ahead: the end of the line, len + 1.
    if (c == 0) c = len + 1;
    return TBufferCoord{c, p.Line};
  }
  // Next line: its first identifier character, or column 1 when it has none (empty or all
  // punctuation). On the last line at or past its last character, p comes back unchanged.
  if (p.Line < lines_->Count()) {
    const std::u16string& next = lines_->Get(p.Line);
    int first = 1;
    while (first <= static_cast<int>(next.size()) && !IsIdentChar(next[static_cast<size_t>(first - 1)])) ++first;
    if (first > static_cast<int>(next.size())) first = 1;
    return TBufferCoord{first, p.Line + 1};
  }
  return p;
}

// Example: on "foo bar" a caret at 7 walks back over 'a' and 'b' to the blank and gives 5; a caret
// at 5, with a blank before it, stays at 5.
TBufferCoord TCustomTextEdit::WordStartEx(const TBufferCoord& p) const {
  if (p.Line < 1 || p.Line > lines_->Count()) return p;
  const std::u16string& line = lines_->Get(p.Line - 1);
  // Clamped to 1..len + 1 so the character before the caret can be read safely.
  int c = std::min(std::max(p.Char, 1), static_cast<int>(line.size()) + 1);
  if (c > 1 && !IsWhiteChar(line[static_cast<size_t>(c - 2)])) {
    int k = c - 1;
    while (k >= 1 && !IsWhiteChar(line[static_cast<size_t>(k - 1)])) --k;
    c = k + 1;
  }
  return TBufferCoord{c, p.Line};
}

// Moves forward over non-white characters: on "foo bar" a caret at 2 gives 4. A caret on a white
// character stays put, and the result never passes len + 1.
TBufferCoord TCustomTextEdit::WordEndEx(const TBufferCoord& p) const {
  if (p.Line < 1 || p.Line > lines_->Count()) return p;
  const std::u16string& line = lines_->Get(p.Line - 1);
  const int len = static_cast<int>(line.size());
  int c = std::max(p.Char, 1);
  while (c <= len && !IsWhiteChar(line[static_cast<size_t>(c - 1)])) ++c;
  return TBufferCoord{std::min(c, len + 1), p.Line};
}

// Example: on "foo  bar" a caret at 6 sees a blank before it, walks back to the last 'o' (3), then
// back over "foo" to 1.
TBufferCoord TCustomTextEdit::PrevWordPosEx(const TBufferCoord& p) const {
  if (p.Line < 1 || p.Line > lines_->Count()) return p;
  const std::u16string& line = lines_->Get(p.Line - 1);
  // There is no lower clamp here; a Char of 1 or less is handled by the next step.
  int c = std::min(p.Char, static_cast<int>(line.size()) + 1);
  auto endOfPrevious = [&]() -> TBufferCoord {
    if (p.Line > 1) return TBufferCoord{LineLength(p.Line - 1) + 1, p.Line - 1};
    return TBufferCoord{1, 1};
  };
  if (c <= 1) return p.Line > 1 ? endOfPrevious() : p;
  // With a white character before the caret, it walks back over non-identifier characters to the
  // last identifier character; c becomes that index, or 0 when there is none.
  if (IsWhiteChar(line[static_cast<size_t>(c - 2)])) {
    int k = c - 1;
    while (k >= 1 && !IsIdentChar(line[static_cast<size_t>(k - 1)])) --k;
    c = k;  // 0 when there is none
  }
  // Then back over the non-white run to the word's first character.
  if (c > 0) {
    int k = c - 1;
    while (k >= 1 && !IsWhiteChar(line[static_cast<size_t>(k - 1)])) --k;
    c = k + 1;
  }
  if (c == 0) return endOfPrevious();
  return TBufferCoord{c, p.Line};
}

// The span between WordStartEx and WordEndEx: "foo bar" at Char 6 gives "bar", while a caret on a
// blank that follows a blank gives an empty string.
std::u16string TCustomTextEdit::GetWordAtRowCol(const TBufferCoord& p) const {
  if (p.Line < 1 || p.Line > lines_->Count()) return {};
  const TBufferCoord b = WordStartEx(p);
  const TBufferCoord e = WordEndEx(p);
  if (e.Char <= b.Char) return {};
  return lines_->Get(p.Line - 1).substr(static_cast<size_t>(b.Char - 1), static_cast<size_t>(e.Char - b.Char));
}

void TCustomTextEdit::SetWordBlock(TBufferCoord p) {
  p.Char = std::max(p.Char, 1);
  p.Line = MinMax(p.Line, 1, std::max(1, lines_->Count()));
  const std::u16string line = p.Line <= lines_->Count() ? lines_->Get(p.Line - 1) : std::u16string();
  const int len = static_cast<int>(line.size());
  // Beyond len + 1 nothing is selected; the caret only moves to the line's end.
  if (p.Char > len + 1) {
    SetCaretXY(TBufferCoord{len + 1, p.Line});
    return;
  }
  // A word is a run of characters of one class: identifier characters in
  // the 8-bit and half-width range, and far-east characters grouped by type;
  // -1 marks characters that belong to no word.
  auto classOf = [&](int index) -> int {
    const char16_t c = line[static_cast<size_t>(index - 1)];
    // Below 256 there are only two outcomes: identifier class 1, or no word.
    if (c < 256) return IsIdentChar(c) ? 1 : -1;
    const int k = CharClass(c);
    if (k == 2 || k == 5 || k == 9) return -1;  // symbols end words
    if (k == 0 || k == 1) return IsIdentChar(c) ? 1 : -1;
    // Adding 10 keeps each far-east class apart from class 1, so runs of different character types
    // become separate words.
    return 10 + k;
  };
  int at = p.Char;
  // On a non-word character or at the line's end, the character before is tried, so a caret just
  // after a word still selects it.
  int k = at <= len ? classOf(at) : -1;
  if (k < 0 && at > 1) {
    --at;
    k = classOf(at);
  }
  int b = p.Char;
  int e = p.Char;
  // With no word class either way b == e, and the selection is empty at the caret.
  if (k >= 0) {
    b = at;
    while (b > 1 && classOf(b - 1) == k) --b;
    e = at;
    while (e <= len && classOf(e) == k) ++e;
  }
  // Caret at the word's end, selection from its start: on "foo bar" a click at 6 selects 5..8.
  SetCaretAndSelection(TBufferCoord{e, p.Line}, TBufferCoord{b, p.Line}, TBufferCoord{e, p.Line});
  InvalidateLine(p.Line);
  StatusChanged(scSelection);
}

// --------------------------------------------------------------- movement

void TCustomTextEdit::MoveCaretAndSelection(const TBufferCoord& before, const TBufferCoord& after, bool selecting) {
  // With eoGroupUndo the break stops edits made before and after a caret move from merging into
  // one undo group.
  if (HasOption(eoGroupUndo) && UndoList().CanUndo()) UndoList().AddGroupBreak();
  TPaintLockScope lock(*this);
  if (selecting) {
    // An existing selection keeps its anchor; only a new selection is anchored at before.
    if (!SelAvail()) SetBlockBegin(before);
    SetBlockEnd(after);
  } else {
    // Without selecting, the selection collapses onto the destination.
    SetBlockBegin(after);
  }
  InternalSetCaretXY(after);
}

void TCustomTextEdit::MoveCaretHorz(int dx, bool selecting) {
  if (WordWrap()) {
    // On wrapped lines the caret can show at the end of a row while its buffer position is the
    // next row's start; moving right from there only clears that flag.
    if (dx >= 1 && caretAtEndOfRow_) {
      // From the end of a row to the start of the next: the same buffer position.
      caretAtEndOfRow_ = false;
      lastCaretX_ = DisplayX();
      UpdateCaret();
      return;
    }
    // Moving left from column 1 of a continuation row (caretX_ >= 2, so not the line's start) only
    // shows the caret at the previous row's end, capped at the window width.
    if (dx < 1 && !caretAtEndOfRow_ && caretX_ >= 2 && DisplayX() == 1) {
      caretAtEndOfRow_ = true;
      lastCaretX_ = DisplayX();
      const TDisplayCoord d = DisplayXY();
      if (d.Column > charsInWindow_ + 1)
        InternalSetCaretDisplay(TDisplayCoord{charsInWindow_ + 1, d.Row});
      else
        UpdateCaret();
      return;
    }
  }
  const TBufferCoord caret = CaretXY();
  const int len = LineLength(caret.Line);
  TBufferCoord dest = caret;
  const bool pastEol = HasOption(eoScrollPastEol);
  // Without eoScrollPastEol, Left at column 1 goes to the previous line's end and Right past the
  // end goes to the next line's start: caret {5,3} on a line of length 4 with dx 1 gives {1,4}.
  if (!pastEol && dx == -1 && caret.Char == 1 && caret.Line > 1) {
    dest = TBufferCoord{LineLength(caret.Line - 1) + 1, caret.Line - 1};
  } else if (!pastEol && dx == 1 && caret.Char > len && caret.Line < lines_->Count()) {
    dest = TBufferCoord{1, caret.Line + 1};
  } else {
    // Otherwise Char shifts by dx, never below 1; a rightward move is capped at len + 1 unless
    // past-end scrolling is on. On the first or last line the caret stops at the boundary.
    dest.Char = std::max(1, caret.Char + dx);
    if (!pastEol && dx > 0) dest.Char = std::min(dest.Char, len + 1);
  }
  // blockBegin_ is passed as anchor; it only matters when no selection exists yet.
  MoveCaretAndSelection(blockBegin_, dest, selecting);
  // After a rightward move on a wrapped line, landing at column 1 of a row that is not the line's
  // first means the caret reached a seam, so it shows at the previous row's end; a column beyond
  // the window width moves to the next row's start instead.
  if (WordWrap() && dx >= 1 && caretX_ < LineLength(caretY_)) {
    const TDisplayCoord d = DisplayXY();
    if (d.Column == 1 && d.Row != LineToRow(caretY_)) {
      caretAtEndOfRow_ = true;
      lastCaretX_ = DisplayX();
      UpdateCaret();
    } else if (d.Column > charsInWindow_ + 1) {
      InternalSetCaretXY(DisplayToBufferPos(TDisplayCoord{1, d.Row + 1}));
    }
  }
}

void TCustomTextEdit::MoveCaretVert(int dy, bool selecting) {
  TPaintLockScope lock(*this);
  // Works in display rows, so on wrapped lines the caret moves row by row rather than line by
  // line.
  const TDisplayCoord from = DisplayXY();
  const int remembered = lastCaretX_;
  int row = from.Row + dy;
  // The target row is clamped to 1..DisplayLineCount.
  if (dy >= 0)
    row = std::min(row, std::max(1, DisplayLineCount()));
  else
    row = std::max(row, 1);
  int column = from.Column;
  // With eoKeepCaretX the remembered column is used whenever the row changes, so passing a short
  // row does not lose the column.
  if (row != from.Row && HasOption(eoKeepCaretX)) column = remembered;
  const TBufferCoord dest = DisplayToBufferPos(TDisplayCoord{column, row});
  MoveCaretAndSelection(blockBegin_, dest, selecting);
  if (WordWrap()) {
    // Beyond the target row's end the position is the seam: show it on that row.
    const TDisplayCoord reached = PlainDisplayXY();
    caretAtEndOfRow_ = reached.Column == 1 && reached.Row != row;
    caretChanged_ = true;
  }
  // Restored because the caret moves above may overwrite it; a run of vertical moves keeps the
  // column the run started from.
  lastCaretX_ = remembered;
}

void TCustomTextEdit::MovePage(int command, bool selecting) {
  // Example: 30 visible lines with both options give 15, then 14; the result is at least 1.
  int n = linesInWindow_;
  if (HasOption(eoHalfPageScroll)) n /= 2;
  if (HasOption(eoScrollByOneLess)) --n;
  if (n < 1) n = 1;
  if (command == ecPageUp || command == ecSelPageUp) n = -n;
  // The view and the caret move by the same n, so the caret keeps its row on screen.
  SetTopLine(topLine_ + n);
  MoveCaretVert(n, selecting);
  Update();
}

void TCustomTextEdit::MoveDisplayRow(int row, bool selecting) {
  // The row is clamped, the display column kept, and the caret itself is the anchor for a new
  // selection.
  row = MinMax(row, 1, std::max(1, DisplayLineCount()));
  const TBufferCoord dest = DisplayToBufferPos(TDisplayCoord{DisplayX(), row});
  MoveCaretAndSelection(CaretXY(), dest, selecting);
  Update();
}

void TCustomTextEdit::DoHome(bool selecting) {
  const TBufferCoord caret = CaretXY();
  if (WordWrap()) {
    const TDisplayCoord d = DisplayXY();
    int column = 1;
    // The enhanced Home key applies only on the line's first display row; other rows go to column
    // 1.
    if (HasOption(eoEnhanceHomeKey) && d.Row == LineToRow(caret.Line)) {
      const std::u16string line = LineText();
      const int limit =
          DisplayToBufferPos(TDisplayCoord{std::min(RowLength(d.Row) + 1, std::max(1, charsInWindow_)), d.Row}).Char;
      int first = 1;
      while (first < limit && first <= static_cast<int>(line.size()) && IsBlank(line[static_cast<size_t>(first - 1)]))
        ++first;
      // Toggle: the first non-blank when the caret is right of it or at column 1, else column 1.
      // On "    x": caret 8 goes to 5, caret 5 to 1, caret 1 to 5.
      const int target = (first < caret.Char || caret.Char == 1) ? first : 1;
      column = BufferToDisplayPos(TBufferCoord{target, caret.Line}).Column;
    }
    MoveCaretAndSelection(caret, DisplayToBufferPos(TDisplayCoord{column, d.Row}), selecting);
    return;
  }
  int target = 1;
  if (HasOption(eoEnhanceHomeKey)) {
    const std::u16string line = LineText();
    int first = 1;
    while (first <= static_cast<int>(line.size()) && IsBlank(line[static_cast<size_t>(first - 1)])) ++first;
    // The same toggle as on wrapped lines, without the row bound.
    target = (first < caret.Char || caret.Char == 1) ? first : 1;
  }
  MoveCaretAndSelection(caret, TBufferCoord{target, caret.Line}, selecting);
}

void TCustomTextEdit::DoEnd(bool selecting) {
  const TBufferCoord caret = CaretXY();
  const std::u16string line = LineText();
  const int len = static_cast<int>(line.size());
  if (WordWrap()) {
    const TDisplayCoord d = DisplayXY();
    // True when the caret's row is the one that holds the line's end.
    const bool lastRow = d.Row == BufferToDisplayPos(TBufferCoord{len + 1, caret.Line}).Row;
    int column = RowLength(d.Row) + 1;
    // The enhanced End key applies only on that last row; other rows go to their own end.
    if (HasOption(eoEnhanceEndKey) && lastRow) {
      const int rowStart = DisplayToBufferPos(TDisplayCoord{1, d.Row}).Char;
      int last = len;
      while (last >= rowStart && IsBlank(line[static_cast<size_t>(last - 1)])) --last;
      // Toggle: just after the last non-blank, and from there to the true end. On "ab  ": caret 1
      // goes to 3, caret 3 to 5.
      const int target = caret.Char == last + 1 ? len + 1 : last + 1;
      column = BufferToDisplayPos(TBufferCoord{target, caret.Line}).Column;
    }
    // A row end is never placed beyond the window width plus one.
    column = std::min(column, charsInWindow_ + 1);
    const TDisplayCoord at{column, d.Row};
    MoveCaretAndSelection(caret, DisplayToBufferPos(at), selecting);
    // The display position is set after the buffer move so that a row end at a seam shows on this
    // row rather than at the next row's start.
    InternalSetCaretDisplay(at);
    return;
  }
  int target = len + 1;
  if (HasOption(eoEnhanceEndKey)) {
    int last = len;
    while (last >= 1 && IsBlank(line[static_cast<size_t>(last - 1)])) --last;
    target = caret.Char == last + 1 ? len + 1 : last + 1;
  }
  MoveCaretAndSelection(caret, TBufferCoord{target, caret.Line}, selecting);
}

void TCustomTextEdit::DoScrollVert(int delta) {
  const int row = DisplayY();
  // Only when the caret's row is on screen: the view scrolls by delta and the caret is pulled back
  // to the first or last visible row if it fell out. Example: top 10, 20 rows, caret on row 10,
  // delta 1 gives top 11 and the caret one row down.
  if (row >= topLine_ && row < topLine_ + linesInWindow_) {
    SetTopLine(topLine_ + delta);
    const int now = DisplayY();
    const int lastVisible = topLine_ + std::max(1, linesInWindow_) - 1;
    if (now < topLine_)
      MoveCaretVert(topLine_ - now, false);
    else if (now > lastVisible)
      MoveCaretVert(lastVisible - now, false);
    EnsureCursorPosVisible();
    Update();
  } else {
    // With the caret off screen the delta is ignored; the view only goes to the caret.
    EnsureCursorPosVisible();
  }
}

void TCustomTextEdit::DoSetMarker(int bookmark, const TBufferCoord* at) {
  // An explicit position overrides the caret.
  const TBufferCoord p = at ? *at : CaretXY();
  int x = 0, y = 0;
  if (GetBookMark(bookmark, x, y)) {
    ClearBookMark(bookmark);
    // The key toggles a bookmark on its own line and moves it from another.
    if (y != p.Line) SetBookMark(bookmark, p.Char, p.Line);
  } else {
    SetBookMark(bookmark, p.Char, p.Line);
  }
}

// ------------------------------------------------------- bracket matching

TBufferCoord TCustomTextEdit::GetMatchingBracket() const {
  // Openers stand at even indexes and closers at the odd index after them; the search reads the
  // eight bracket characters and not the terminator.
  static constexpr char16_t kPairs[] = u"()[]{}<>";
  const TBufferCoord caret = CaretXY();
  if (caret.Line < 1 || caret.Line > lines_->Count()) return {};
  const std::u16string& start = lines_->Get(caret.Line - 1);
  // The caret must stand on a bracket character; at or beyond the line's end there is no match.
  if (caret.Char < 1 || caret.Char > static_cast<int>(start.size())) return {};
  const char16_t c = start[static_cast<size_t>(caret.Char - 1)];
  int pairIndex = -1;
  for (int i = 0; i < 8; ++i)
    if (kPairs[i] == c) pairIndex = i;
  if (pairIndex < 0) return {};
  // An opener searches forward for its closer, a closer backward for its opener.
  const bool forward = pairIndex % 2 == 0;
  const char16_t match = kPairs[forward ? pairIndex + 1 : pairIndex - 1];

  // Brackets inside comments and strings do not count.
  TEdHighlighterAttributes* comment = nullptr;
  TEdHighlighterAttributes* string = nullptr;
  if (highlighter_) {
    comment = highlighter_->GetDefaultAttribute(EDHL_ATTR_COMMENT);
    string = highlighter_->GetDefaultAttribute(EDHL_ATTR_STRING);
  }
  auto ignoredOf = [&](int line) {
    const std::u16string& text = lines_->Get(line - 1);
    std::vector<bool> ignored(text.size(), false);
    if (!highlighter_) return ignored;
    if (line == 1)
      highlighter_->ResetRange();
    else
      highlighter_->SetRange(lines_->GetRange(line - 2));
    for (const TEdToken& t : ScanLineTokens(*highlighter_, text, line - 1)) {
      if (t.Attribute == nullptr || (t.Attribute != comment && t.Attribute != string)) continue;
      // Marks the characters of comment and string tokens; the bound keeps a token longer than the
      // line from writing past the vector.
      for (size_t i = 0; i < t.Text.size() && t.Pos + i < ignored.size(); ++i) ignored[t.Pos + i] = true;
    }
    return ignored;
  };

  // The starting bracket counts as level 1, each further bracket of its kind raises the level,
  // each match lowers it, and level 0 is the answer. On "(a(b))" from 1: 1 at 1, 2 at 3, 1 at 5, 0
  // at 6, giving {6, line}.
  int level = 0;
  int line = caret.Line;
  int x = caret.Char;
  for (;;) {
    const std::u16string& text = lines_->Get(line - 1);
    // Recomputed for each line the search reaches, so only visited lines are scanned.
    const std::vector<bool> ignored = ignoredOf(line);
    const int len = static_cast<int>(text.size());
    for (; x >= 1 && x <= len; x += forward ? 1 : -1) {
      if (ignored[static_cast<size_t>(x - 1)]) continue;
      const char16_t ch = text[static_cast<size_t>(x - 1)];
      if (ch == c)
        ++level;
      else if (ch == match && --level == 0)
        return TBufferCoord{x, line};
    }
    line += forward ? 1 : -1;
    // Running off the first or last line gives an empty coordinate: no match.
    if (line < 1 || line > lines_->Count()) return {};
    // Backward, the search resumes at the previous line's last character; an empty line gives 0
    // and its loop is skipped.
    x = forward ? 1 : LineLength(line);
  }
}

void TCustomTextEdit::DoMatchBracket() {
  const TBufferCoord p = GetMatchingBracket();
  // A result without a positive Char and Line means no match, and the caret stays.
  if (p.Char > 0 && p.Line > 0) SetCaretXY(p);
}

// ------------------------------------------------------------------ typing

void TCustomTextEdit::ScrollForTyping() {
  // At the right edge the view jumps by 25 columns, or window width minus 1 when narrower, so
  // typing does not scroll on each character: width 80 jumps 25, width 10 jumps 9.
  if (DisplayX() >= leftChar_ + charsInWindow_) SetLeftChar(leftChar_ + std::min(charsInWindow_ - 1, 25));
  EnsureCursorPosVisible();
}

void TCustomTextEdit::DoTypeChar(char16_t c) {
  // Control characters and DEL type nothing.
  if (c < 32 || c == 127) return;
  // A selection is replaced by the character as one insertion.
  if (SelAvail()) {
    SetSelTextEx(std::u16string(1, c), TUndoReason::urInsert);
    EnsureCursorPosVisible();
    return;
  }
  TPastEolScope pastEol(*this);
  TLinesUpdateScope update(*lines_);
  // An empty document gets one line so that typing has somewhere to go.
  if (lines_->Count() == 0) lines_->Add(u"");
  const TBufferCoord caret = CaretXY();
  const std::u16string original = LineText();
  std::u16string text = original;
  const int x = caret.Char;
  const int len = static_cast<int>(text.size());
  // In insert mode, without wrap or eoAutoSizeMaxScrollWidth, a caret beyond maxScrollWidth_ types
  // nothing.
  if (insertMode_ && !WordWrap() && !HasOption(eoAutoSizeMaxScrollWidth) && x > maxScrollWidth_) return;

  // A caret beyond the end: the line is filled up to it first (an indent on
  // an empty line, spaces otherwise), and the character goes after the fill.
  std::u16string fill;
  // Example: on "ab" with the caret at 5, two fill columns make "ab  " and the character goes at
  // 5, giving "ab  c".
  if (len < x - 1) {
    const int columns = x - len - 1;
    fill = original.empty() ? GetLeftSpacing(columns, true) : std::u16string(static_cast<size_t>(columns), u' ');
    text += fill;
  }
  // After a fill the character goes right after the text; text.size() + 1 is used rather than x
  // because an indent's length in characters can differ from its columns.
  const int at = fill.empty() ? x : static_cast<int>(text.size()) + 1;
  std::u16string replaced;
  // In overwrite mode a caret at or past the end appends rather than replaces.
  if (insertMode_ || at > static_cast<int>(text.size())) {
    text.insert(static_cast<size_t>(at - 1), 1, c);
  } else {
    // The overwritten character is kept so that undo can put it back.
    replaced.assign(1, text[static_cast<size_t>(at - 1)]);
    text[static_cast<size_t>(at - 1)] = c;
  }
  ProperSetLine(caret.Line - 1, text);

  int newX;
  const bool wasBlank = std::all_of(original.begin(), original.end(), IsBlank);
  // The caret lands after the expanded width of the text when a space is typed on a blank line
  // with eoTrimTrailingSpaces in insert mode, after all the text on a line that was empty, and
  // otherwise just after the typed character.
  if (insertMode_ && HasOption(eoTrimTrailingSpaces) && c == u' ' && wasBlank)
    newX = GetExpandedLength(text, tabWidth_) + 1;
  else if (original.empty())
    newX = static_cast<int>(text.size()) + 1;
  else
    newX = at + 1;

  const TBufferCoord before{at, caret.Line};
  // Fill and insertion share one undo block, so one Undo removes both.
  if (!fill.empty()) {
    TUndoBlockScope block(*this);
    UndoList().AddChange(TUndoReason::urFillSpaces, before, TBufferCoord{len + 1, caret.Line}, u"",
                         TEdSelectionMode::smNormal);
    UndoList().AddChange(TUndoReason::urInsert, before, TBufferCoord{at + 1, caret.Line}, replaced,
                         TEdSelectionMode::smNormal);
  } else {
    UndoList().AddChange(TUndoReason::urInsert, before, TBufferCoord{at + 1, caret.Line}, replaced,
                         TEdSelectionMode::smNormal);
  }
  SetCaretXYEx(false, TBufferCoord{newX, caret.Line});
  // The selection collapses onto the new caret.
  SetBlockBegin(CaretXY());
  ScrollForTyping();
  DoPaintTransient(TTransientType::ttAfter);
}

void TCustomTextEdit::DoImeStr(std::u16string_view s) {
  if (s.empty()) return;
  if (SelAvail()) {
    // Recorded by the selection's own mode: a line or column block comes
    // back as it was, and a line-mode insertion is taken back alone.
    SetSelTextEx(s, TUndoReason::urInsert);
    InvalidateGutter();
    EnsureCursorPosVisible();
    return;
  }
  TPastEolScope pastEol(*this);
  TLinesUpdateScope update(*lines_);
  if (lines_->Count() == 0) lines_->Add(u"");
  const TBufferCoord caret = CaretXY();
  std::u16string text = LineText();
  const int x = caret.Char;
  const int len = static_cast<int>(text.size());
  std::u16string fill;
  // Unlike DoTypeChar, the fill here is always spaces.
  if (len < x - 1) {
    fill.assign(static_cast<size_t>(x - len - 1), u' ');
    text += fill;
  }
  // With a fill, at equals x; otherwise the caret is capped at the line's end.
  const int at = static_cast<int>(std::min<size_t>(static_cast<size_t>(x), text.size() + 1));
  std::u16string replaced;
  if (insertMode_) {
    text.insert(static_cast<size_t>(at - 1), s);
  } else {
    // Overwrite replaces as many characters as s has, fewer near the end, and the rest is
    // appended: "abc" at 3 with "XYZ" replaces "c" and gives "abXYZ".
    replaced = text.substr(static_cast<size_t>(at - 1), s.size());
    text.replace(static_cast<size_t>(at - 1), replaced.size(), s);
  }
  ProperSetLine(caret.Line - 1, text);
  const int end = at + static_cast<int>(s.size());
  {
    // Fill and insertion are taken back together by one Undo.
    TUndoBlockScope block(*this);
    if (!fill.empty())
      UndoList().AddChange(TUndoReason::urFillSpaces, TBufferCoord{at, caret.Line}, TBufferCoord{len + 1, caret.Line},
                           u"", TEdSelectionMode::smNormal);
    UndoList().AddChange(TUndoReason::urInsert, TBufferCoord{at, caret.Line}, TBufferCoord{end, caret.Line}, replaced,
                         TEdSelectionMode::smNormal);
  }
  // The caret goes after the inserted string.
  SetCaretXYEx(false, TBufferCoord{end, caret.Line});
  SetBlockBegin(CaretXY());
  ScrollForTyping();
}

// -------------------------------------------------------------- deleting

void TCustomTextEdit::DeleteSelectionForKey() {
  const TBufferCoord b = blockBegin_;
  const TBufferCoord e = blockEnd_;
  // A selection made backwards had the caret at its start.
  const bool caretAtStart = !(MinPoint(b, e) == b) || b == e;
  TUndoBlockScope block(*this);
  // The undo reason follows where the caret stood in the selection.
  AddSelectionDeletion(caretAtStart ? TUndoReason::urDeleteAfterCaret : TUndoReason::urDelete);
  SetSelTextPrimitiveEx(activeSelectionMode_, u"", true);
  FlushTrimmedBlanks();
}

void TCustomTextEdit::DoDeleteLastChar() {
  // The whole command sits inside one before/after pair of transient painting.
  DoPaintTransient(TTransientType::ttBefore);
  if (SelAvail()) {
    DeleteSelectionForKey();
  } else if (lines_->Count() > 0) {
    const TBufferCoord caret = CaretXY();
    std::u16string text = LineText();
    const int x = caret.Char;
    const int len = static_cast<int>(text.size());
    std::u16string deleted;
    std::u16string joinTrimmed;  // blanks the trimming rule took from the line joined to
    TBufferCoord dest = caret;
    // The indent of the nearest line above that is less indented than
    // `columns` display columns (0 when there is none).
    auto smallerIndentAbove = [&](int columns) {
      for (int line = caret.Line - 1; line >= 1; --line) {
        const int indent = LeftSpaces(lines_->Get(line - 1), true);
        if (indent < columns) return indent;
      }
      return 0;
    };
    TLinesUpdateScope update(*lines_);
    // The caret is inside the line or at its end.
    if (x > 1 && x <= len + 1) {
      const int leading = LeftSpaces(text, false);
      // Unless the caret stands on a blank right at the end of the line's leading blanks, exactly
      // the one character before it is deleted.
      if (!IsBlank(text[static_cast<size_t>(x - 2)]) || leading != x - 1) {
        deleted = text.substr(static_cast<size_t>(x - 2), 1);
        text.erase(static_cast<size_t>(x - 2), 1);
        dest.Char = x - 1;
      } else {
        // Example: tab width 4, six leading spaces, caret at 7: column 6, target 4, dest 5, so two
        // spaces are deleted.
        const int column = DisplayX() - 1;  // columns of the leading blanks
        int target;
        // Smart delete goes back to the indent of the nearest less indented line above, or to 0
        // when there is none.
        if (HasOption(eoSmartTabDelete)) {
          target = smallerIndentAbove(column);
        } else {
          target = ((column - 1) / tabWidth_) * tabWidth_;
        }
        // The min keeps at least one character deleted.
        dest.Char = std::min(x - 1, DisplayToBufferPos(TDisplayCoord{target + 1, caret.Line}).Char);
        deleted = text.substr(static_cast<size_t>(dest.Char - 1), static_cast<size_t>(x - dest.Char));
        text.erase(static_cast<size_t>(dest.Char - 1), static_cast<size_t>(x - dest.Char));
      }
      ProperSetLine(caret.Line - 1, text);
    } else if (x == 1 && caret.Line > 1) {
      // At column 1 of a later line, the line joins the one above.
      std::u16string previous = lines_->Get(caret.Line - 2);
      if (HasOption(eoTrimTrailingSpaces)) {
        while (!previous.empty() && IsBlank(previous.back())) {
          joinTrimmed.insert(joinTrimmed.begin(), previous.back());
          previous.pop_back();
        }
      }
      // The caret lands at the join point, after the previous line's text.
      dest = TBufferCoord{static_cast<int>(previous.size()) + 1, caret.Line - 1};
      lines_->Put(caret.Line - 2, previous + text);
      lines_->Delete(caret.Line - 1);  // the marks below move up with it
      deleted = std::u16string(kCrLf);
    } else if (x > len + 1) {
      if (!HasOption(eoSmartTabDelete))
        dest.Char = x - 1;
      else if (text.empty())
        dest.Char = smallerIndentAbove(x - 1) + 1;
      else
        dest.Char = len + 1;
    }
    // An unmoved caret, as at {1, 1}, records nothing.
    if (!(dest == caret)) {
      TPastEolScope pastEol(*this);
      InternalSetCaretXY(dest);
      SetBlockBegin(dest);
      // Blanks trimmed from the line joined to go back after the break.
      TUndoBlockScope block(*this);
      if (!joinTrimmed.empty())
        UndoList().AddChange(TUndoReason::urInsert, dest, dest, joinTrimmed, TEdSelectionMode::smNormal);
      // Moving back over the room beyond a line's end changes no text.
      if (!deleted.empty())
        UndoList().AddChange(TUndoReason::urQuietDelete, dest, caret, deleted, TEdSelectionMode::smNormal);
    }
    EnsureCursorPosVisible();
  }
  DoPaintTransient(TTransientType::ttAfter);
}

void TCustomTextEdit::DoDeleteChar() {
  DoPaintTransient(TTransientType::ttBefore);
  if (SelAvail()) {
    DeleteSelectionForKey();
  } else if (lines_->Count() > 0) {
    const TBufferCoord caret = CaretXY();
    std::u16string text = LineText();
    const int x = caret.Char;
    const int len = static_cast<int>(text.size());
    std::u16string deleted;
    TBufferCoord end = caret;
    TLinesUpdateScope update(*lines_);
    // At or past the end of a line that has one after it, the next line is joined on.
    if (x > len) {
      if (caret.Line < lines_->Count()) {
        // Padding puts the joined text at the caret's column: "ab" with the caret at 5 and next
        // line "cd" gives "ab  cd".
        text.append(static_cast<size_t>(x - 1 - len), u' ');
        lines_->Put(caret.Line - 1, text + lines_->Get(caret.Line));
        // The joined line's marks go to the line it joined.
        lines_->Delete(caret.Line);
        deleted = std::u16string(kCrLf);
        end = TBufferCoord{1, caret.Line + 1};
        // The spaces that reached the caret are recorded too, so that Undo
        // gives back the line as it was.
        if (x - 1 > len) {
          // The padded case records its own pair and clears deleted, so the shared record below is
          // skipped.
          TUndoBlockScope block(*this);
          UndoList().AddChange(TUndoReason::urFillSpaces, caret, TBufferCoord{len + 1, caret.Line}, u"",
                               TEdSelectionMode::smNormal);
          UndoList().AddChange(TUndoReason::urQuietDeleteAfterCaret, caret, end, deleted, TEdSelectionMode::smNormal);
          deleted.clear();
          TPastEolScope pastEol(*this);
          InternalSetCaretXY(caret);
          SetBlockBegin(caret);
        }
      }
    } else {
      // Inside the line the character at the caret is deleted and the caret stays.
      deleted = text.substr(static_cast<size_t>(x - 1), 1);
      text.erase(static_cast<size_t>(x - 1), 1);
      ProperSetLine(caret.Line - 1, text);
      end = TBufferCoord{x + 1, caret.Line};
    }
    // On the last line at or past its end nothing was deleted and nothing is recorded.
    if (!deleted.empty()) {
      UndoList().AddChange(TUndoReason::urQuietDeleteAfterCaret, caret, end, deleted, TEdSelectionMode::smNormal);
      TPastEolScope pastEol(*this);
      InternalSetCaretXY(caret);
      SetBlockBegin(caret);
    }
  }
  DoPaintTransient(TTransientType::ttAfter);
}

void TCustomTextEdit::DoDeleteWordOrEol(bool word) {
  // An empty document has nothing to delete.
  if (lines_->Count() == 0) return;
  DoPaintTransient(TTransientType::ttBefore);
  const TBufferCoord caret = CaretXY();
  std::u16string text = LineText();
  TBufferCoord w;
  if (word) {
    w = WordEnd();
    // When WordEnd did not move forward (caret on a white character, or past the end), a caret at
    // the line's end reaches the next line's start, making a join, and a symbol is taken alone: on
    // "(x" at 1, w becomes 2.
    if (w.Char < caret.Char || (w.Char == caret.Char && caret.Line < lines_->Count())) {
      if (w.Char > static_cast<int>(text.size())) {
        ++w.Line;
        w.Char = 1;
        text = lines_->Get(w.Line - 1);
      } else if (text[static_cast<size_t>(w.Char - 1)] != u' ') {
        ++w.Char;
      }
    }
    while (w.Char <= static_cast<int>(text.size()) && text[static_cast<size_t>(w.Char - 1)] == u' ') ++w.Char;
  } else {
    // The line version deletes to the end of the line.
    w = TBufferCoord{static_cast<int>(text.size()) + 1, caret.Line};
  }
  // Past the last line there is nothing to join.
  if (w.Line > lines_->Count()) w = TBufferCoord{LineLength(caret.Line) + 1, caret.Line};
  if (!(w == caret)) {
    TPastEolScope pastEol(*this);
    const TEdSelectionMode mode = activeSelectionMode_;
    // A normal selection from the caret, or from the line's end when the
    // caret stands beyond it, whatever the selection mode.
    const TBufferCoord from{std::min(caret.Char, LineLength(caret.Line) + 1), caret.Line};
    // Set directly, without the setters, so the selection can be read as a plain span.
    blockBegin_ = from;
    blockEnd_ = w;
    activeSelectionMode_ = TEdSelectionMode::smNormal;
    const std::u16string deleted = ReadSelection(false);
    if (!deleted.empty()) {
      // Beyond the line's end the room up to the caret is kept as spaces;
      // they are recorded too, so that undo gives back the line as it was.
      TUndoBlockScope block(*this);
      // The columns between the line's end and a caret standing beyond it.
      const int pad = caret.Char - from.Char;
      if (pad > 0)
        UndoList().AddChange(TUndoReason::urFillSpaces, caret, from, u"", TEdSelectionMode::smNormal);
      // The deleted span is replaced by pad spaces so the caret keeps its column on the line; a
      // caret inside the line gives pad 0 and nothing is inserted.
      SetSelTextPrimitiveEx(TEdSelectionMode::smNormal, std::u16string(static_cast<size_t>(std::max(0, pad)), u' '),
                            true);
      UndoList().AddChange(TUndoReason::urQuietDeleteAfterCaret, caret, w, deleted, TEdSelectionMode::smNormal);
    }
    InternalSetCaretXY(caret);
    SetBlockBegin(caret);
    // The user's selection mode is restored after the temporary normal one.
    activeSelectionMode_ = mode;
  }
  DoPaintTransient(TTransientType::ttAfter);
}

void TCustomTextEdit::DoDeleteLastWordOrBol(bool word) {
  if (lines_->Count() == 0) return;
  DoPaintTransient(TTransientType::ttBefore);
  const TBufferCoord caret = CaretXY();
  // The word version goes back to PrevWordPos, the other to column 1.
  const TBufferCoord w = word ? PrevWordPos() : TBufferCoord{1, caret.Line};
  if (!(w == caret)) {
    TPastEolScope pastEol(*this);
    const TEdSelectionMode mode = activeSelectionMode_;
    SetBlockBegin(w);
    SetBlockEnd(caret);
    activeSelectionMode_ = TEdSelectionMode::smNormal;
    const std::u16string deleted = SelText();
    // Example: on "foo bar" with the caret at 8, w is 5 and "bar" is deleted.
    if (!deleted.empty()) {
      SetSelTextPrimitiveEx(TEdSelectionMode::smNormal, u"", true);
      UndoList().AddChange(TUndoReason::urQuietDelete, w, caret, deleted, TEdSelectionMode::smNormal);
    }
    InternalSetCaretXY(w);
    SetBlockBegin(w);
    activeSelectionMode_ = mode;
  }
  DoPaintTransient(TTransientType::ttAfter);
}

void TCustomTextEdit::DoDeleteLine() {
  const int count = lines_->Count();
  const int line = caretY_;
  // Nothing to delete: no lines, the caret past the last line, or the last line already empty.
  if (count == 0 || line > count || (line == count && LineText().empty())) return;
  DoPaintTransient(TTransientType::ttBefore);
  SetBlockBegin(CaretXY());
  const std::u16string text = LineText();
  {
    TLinesUpdateScope update(*lines_);
    // A line that is not last is removed with its break; the record reaches the next line's start
    // so that Undo puts the whole line back.
    if (line < count) {
      lines_->Delete(line - 1);
      UndoList().AddChange(TUndoReason::urQuietDeleteAfterCaret, TBufferCoord{1, line}, TBufferCoord{1, line + 1},
                           text + std::u16string(kCrLf), TEdSelectionMode::smNormal);
    } else {
      // The last line is only emptied, so the document keeps a line there.
      lines_->Put(line - 1, u"");
      UndoList().AddChange(TUndoReason::urQuietDeleteAfterCaret, TBufferCoord{1, line},
                           TBufferCoord{static_cast<int>(text.size()) + 1, line}, text, TEdSelectionMode::smNormal);
    }
  }
  // Column 1 of the same line number, which now holds the following line.
  SetCaretXY(TBufferCoord{1, line});
  DoPaintTransient(TTransientType::ttAfter);
}

// -------------------------------------------------------------------- tabs

void TCustomTextEdit::DoTab() {
  // Indenting a selected block takes precedence over inserting a tab.
  if (TabIndentsSelection()) return;
  const std::optional<int> smart =
      HasOption(eoSmartTabs) && CaretXY().Line > 1 ? SmartTabDistance() : std::nullopt;
  TUndoBlockScope block(*this);
  if (SelAvail()) {
    // Deleting the selection shares the tab's undo block.
    AddSelectionDeletion(TUndoReason::urDelete);
    SetSelTextPrimitiveEx(activeSelectionMode_, u"", true);
    FlushTrimmedBlanks();
  }
  const TBufferCoord start = CaretXY();
  const int column = DisplayX();
  int distance = smart.value_or(0);
  // Example: tab width 4 at column 7 gives 4 - 6 % 4 = 2, reaching column 9. Without
  // eoTabsToSpaces the full width is passed, and TabText gives a tab unless the smart case
  // applies.
  if (distance == 0) distance = HasOption(eoTabsToSpaces) ? tabWidth_ - (column - 1) % tabWidth_ : tabWidth_;
  InsertTabText(start, column, TabText(start, column, distance, smart.has_value()));
}

// With eoTabIndent, Tab indents a selection over several lines (not a
// column block) or over the whole caret line, which then starts at
// character 1; true when it did.
bool TCustomTextEdit::TabIndentsSelection() {
  if (!HasOption(eoTabIndent) || !SelAvail()) return false;
  const TBufferCoord b = BlockBegin();
  const TBufferCoord e = BlockEnd();
  // A column block over several lines is not indented here.
  const bool spansLines = b.Line != e.Line && activeSelectionMode_ != TEdSelectionMode::smColumn;
  // A single line selected from column 1 to its end or beyond.
  const bool wholeLine = b.Line == e.Line && b.Char == 1 && e.Char > LineLength(b.Line);
  if (!spansLines && !wholeLine) return false;
  DoBlockIndent();
  if (wholeLine) {
    TBufferCoord begin = blockBegin_;
    TBufferCoord end = blockEnd_;
    // Indenting moved the selection's start right by one unit; it is set back to 1 on whichever
    // end comes first, so the whole line stays selected.
    if (MinPoint(begin, end) == begin)
      begin.Char = 1;
    else
      end.Char = 1;
    SetCaretAndSelection(CaretXY(), begin, end);
  }
  return true;
}

// eoSmartTabs: from the caret's column on the nearest line above that
// reaches it, the columns to the start of the next word; none without such
// a line.
std::optional<int> TCustomTextEdit::SmartTabDistance() const {
  const int column = DisplayX();
  for (int line = CaretXY().Line - 1; line >= 1; --line) {
    // Expanded so that positions are display columns, as DisplayX is.
    const std::u16string above = lines_->GetExpandedString(line - 1);
    // Lines shorter than the caret's column are passed over.
    if (static_cast<int>(above.size()) < column) continue;
    int k = column;
    while (k <= static_cast<int>(above.size()) && !IsBlank(above[static_cast<size_t>(k - 1)])) ++k;
    while (k <= static_cast<int>(above.size()) && IsBlank(above[static_cast<size_t>(k - 1)])) ++k;
    // Example: above is "if  (x)", column 1: past "if" to 3, past the blanks to 5, distance 4. A
    // found line always gives at least 1.
    return k - column;
  }
  return std::nullopt;
}

// What Tab inserts: spaces with eoTabsToSpaces, else a tab; the smart
// distance before blanks only is made of tabs where they fit and spaces for
// the rest.
std::u16string TCustomTextEdit::TabText(const TBufferCoord& start, int column, int distance,
                                        bool smartLineFound) const {
  if (HasOption(eoTabsToSpaces)) return std::u16string(static_cast<size_t>(distance), u' ');
  const std::u16string line = LineText();
  // True when every character before the caret is a blank.
  const bool blankLeft =
      std::all_of(line.begin(), line.begin() + std::min<size_t>(line.size(), start.Char - 1), IsBlank);
  if (!HasOption(eoSmartTabs) || !smartLineFound || !blankLeft) return u"\t";
  // Example: tab width 4 at column 3 gives stop 5; distance 7 reaches 10, so rest 5 makes two tabs
  // and one space (3 to 5, 5 to 9, 9 to 10).
  const int nextStop = ((column - 1) / tabWidth_ + 1) * tabWidth_ + 1;
  const int target = column + distance;
  if (target < nextStop) return std::u16string(static_cast<size_t>(distance), u' ');
  const int rest = target - nextStop;
  std::u16string text(static_cast<size_t>(1 + rest / tabWidth_), u'\t');
  text.append(static_cast<size_t>(rest % tabWidth_), u' ');
  return text;
}

// The tab's text at the caret, recorded, and the caret after it.
void TCustomTextEdit::InsertTabText(const TBufferCoord& start, int column, const std::u16string& insert) {
  const std::u16string current = LineText();
  // Measured before the insertion changes the line.
  const bool wasBlank = std::all_of(current.begin(), current.end(), IsBlank);
  TPastEolScope pastEol(*this);
  SetBlockBegin(start);
  // Beyond the line's end the insertion pads the line up to the caret; the
  // padding is recorded so that Undo gives the line back as it was.
  const int length = static_cast<int>(current.size());
  const TEdSelectionMode mode = activeSelectionMode_;
  // Padding is recorded only in normal mode and only when the caret stands beyond the line's end.
  if (mode == TEdSelectionMode::smNormal && length < start.Char - 1)
    UndoList().AddChange(TUndoReason::urFillSpaces, start, TBufferCoord{length + 1, start.Line}, u"",
                         TEdSelectionMode::smNormal);
  SetSelTextPrimitiveEx(mode, insert, true);
  int newX = start.Char + static_cast<int>(insert.size());
  // With tabs and eoTrimTrailingSpaces on a blank line, the caret goes to the column plus the
  // inserted text's expanded width.
  if (!HasOption(eoTabsToSpaces) && HasOption(eoTrimTrailingSpaces) && wasBlank)
    newX = column + GetExpandedLength(insert, tabWidth_);
  // Line mode puts the text in front of the line: it is taken back as that
  // plain text, since a line-mode record would take the whole line. A
  // column insertion has recorded its own pieces.
  const int insertLength = static_cast<int>(insert.size());
  if (mode == TEdSelectionMode::smNormal)
    UndoList().AddChange(TUndoReason::urInsert, start, TBufferCoord{start.Char + insertLength, start.Line}, u"",
                         mode);
  else if (mode == TEdSelectionMode::smLine)
    UndoList().AddChange(TUndoReason::urInsert, TBufferCoord{1, start.Line}, TBufferCoord{1 + insertLength, start.Line},
                         u"", TEdSelectionMode::smNormal);
  InternalSetCaretXY(TBufferCoord{newX, start.Line});
  SetBlockBegin(CaretXY());
  EnsureCursorPosVisible();
}

void TCustomTextEdit::DoShiftTab() {
  if (HasOption(eoTabIndent) && SelAvail()) {
    const TBufferCoord b = BlockBegin();
    const TBufferCoord e = BlockEnd();
    // Unlike DoTab, a column block over several lines is unindented too.
    const bool spansLines = b.Line != e.Line;
    const bool wholeLine = b.Line == e.Line && b.Char == 1 && e.Char > LineLength(b.Line);
    if (spansLines || wholeLine) {
      DoBlockUnindent();
      return;
    }
  }
  if (lines_->Count() == 0) return;
  const TBufferCoord caret = CaretXY();
  const int x = caret.Char;
  const std::u16string text = LineText();
  const int len = static_cast<int>(text.size());
  int newX = x;
  // Smart Shift+Tab goes back to the start of the word at or before the caret's column on the
  // nearest line above that reaches it.
  if (HasOption(eoSmartTabs) && x > 1) {
    for (int line = caret.Line - 1; line >= 1; --line) {
      const std::u16string& above = lines_->Get(line - 1);
      // Lines shorter than x - 1 characters are passed over; lengths here are in characters, not
      // expanded columns.
      if (static_cast<int>(above.size()) < x - 1) continue;
      int k = x - 1;
      while (k >= 1 && above[static_cast<size_t>(k - 1)] == u' ') --k;
      while (k >= 1 && above[static_cast<size_t>(k - 1)] != u' ') --k;
      // Example: above "  foo bar" with x = 8: at 'b' (7) no spaces to skip, back over "b" to the
      // blank at 6, so newX is 7.
      newX = std::max(1, k + 1);
      break;
    }
  }
  if (newX == x && x > 1) {
    // Without a smart result, the previous tab stop: tab width 4 and x = 7 give stop 5.
    const int stop = ((x - 2) / tabWidth_) * tabWidth_ + 1;
    if (len >= x - 1) {
      // A tab just before the caret goes back alone; otherwise spaces go back to the stop, so six
      // spaces with the caret at 7 give newX 5.
      if (text[static_cast<size_t>(x - 2)] == u'\t') {
        newX = x - 1;
      } else {
        newX = x;
        while (newX > stop && text[static_cast<size_t>(newX - 2)] == u' ') --newX;
      }
    } else {
      // Beyond the line's end the caret goes to the stop or the line's end, whichever is further
      // right.
      newX = std::max(stop, len + 1);
    }
  }
  // Shift+Tab takes back blanks only: text the user typed is never removed.
  for (int i = std::min(x - 1, len); i >= newX; --i) {
    if (!IsBlank(text[static_cast<size_t>(i - 1)])) {
      newX = i + 1;
      break;
    }
  }
  // Nothing to take back leaves line and caret as they were.
  if (newX >= x) return;
  TPastEolScope pastEol(*this);
  // Clamped to the line: past its end only the caret moves, no text is deleted.
  const int from = std::min(newX, len + 1);
  const int to = std::min(x, len + 1);
  const std::u16string deleted = text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from));
  if (!deleted.empty()) {
    std::u16string changed = text;
    changed.erase(static_cast<size_t>(from - 1), deleted.size());
    ProperSetLine(caret.Line - 1, changed);
    UndoList().AddChange(TUndoReason::urQuietDelete, TBufferCoord{newX, caret.Line}, caret, deleted,
                         TEdSelectionMode::smNormal);
  }
  InternalSetCaretXY(TBufferCoord{newX, caret.Line});
  SetBlockBegin(CaretXY());
}

void TCustomTextEdit::DoBlockIndent() {
  if (!SelAvail()) return;
  const TBufferCoord b = BlockBegin();
  const TBufferCoord e = BlockEnd();
  const bool beginFirst = MinPoint(blockBegin_, blockEnd_) == blockBegin_;
  const TBufferCoord caret = CaretXY();
  const TEdSelectionMode mode = activeSelectionMode_;
  int lastLine = e.Line;
  // A selection ending at column 1 of a later line does not include that line.
  if (e.Char == 1 && e.Line > b.Line) --lastLine;
  const std::u16string unit = HasOption(eoTabsToSpaces) ? std::u16string(static_cast<size_t>(tabWidth_), u' ') : u"\t";
  const int unitLength = static_cast<int>(unit.size());
  // A column block indents at its left edge; other modes at column 1.
  const int at = mode == TEdSelectionMode::smColumn ? std::min(blockBegin_.Char, blockEnd_.Char) : 1;
  std::u16string block;
  // One unit per line joined by line breaks: three lines with tabs give "\t\r\n\t\r\n\t".
  for (int line = b.Line; line <= lastLine; ++line) {
    if (line > b.Line) block += kCrLf;
    block += unit;
  }
  TPastEolScope pastEol(*this);
  TUndoBlockScope undo(*this);
  // Inserted as a column block at the first line, so each line gets the unit at the same place.
  InternalSetCaretXY(TBufferCoord{at, b.Line});
  SetBlockBegin(CaretXY());
  activeSelectionMode_ = TEdSelectionMode::smColumn;
  SetSelTextPrimitiveEx(TEdSelectionMode::smColumn, block, true);
  // The pair of indent records carries the selection before and after indenting.
  UndoList().AddChange(TUndoReason::urIndent, b, e, u"", TEdSelectionMode::smColumn);
  const TBufferCoord nb{b.Char + unitLength, b.Line};
  // The end shifts unless it is column 1 of a later line, which was not indented: b {3,2} and e
  // {1,5} give ne {1,5}.
  const TBufferCoord ne{e.Char + (e.Char > 1 || e.Line == b.Line ? unitLength : 0), e.Line};
  UndoList().AddChange(TUndoReason::urIndent, nb, ne, u"", TEdSelectionMode::smColumn);
  TBufferCoord newCaret = caret;
  // The caret moves right only when it stands on an indented line at or right of the insertion
  // point.
  if (caret.Line >= b.Line && caret.Line <= lastLine && caret.Char >= at) newCaret.Char += unitLength;
  activeSelectionMode_ = mode;
  // The new selection keeps its direction.
  SetCaretAndSelection(newCaret, beginFirst ? nb : ne, beginFirst ? ne : nb);
  activeSelectionMode_ = mode;
}

void TCustomTextEdit::DoBlockUnindent() {
  if (!SelAvail()) return;
  const TBufferCoord b = BlockBegin();
  const TBufferCoord e = BlockEnd();
  const bool beginFirst = MinPoint(blockBegin_, blockEnd_) == blockBegin_;
  const TEdSelectionMode mode = activeSelectionMode_;
  int lastLine = e.Line;
  if (e.Char == 1 && e.Line > b.Line) --lastLine;
  const int at = mode == TEdSelectionMode::smColumn ? std::min(blockBegin_.Char, blockEnd_.Char) : 1;
  std::vector<int> amounts;
  std::u16string pieces;
  bool any = false;
  // First pass only measures, so when no line has blanks to remove nothing changes and nothing is
  // recorded.
  for (int line = b.Line; line <= lastLine; ++line) {
    const std::u16string& s = lines_->Get(line - 1);
    const size_t from = static_cast<size_t>(at - 1);
    int amount = 0;
    if (from < s.size()) {
      // A tab counts 1; otherwise up to a tab width of spaces, plus a tab that follows fewer: with
      // width 4, "  \tx" gives 3 and six spaces give 4.
      if (s[from] == u'\t') {
        amount = 1;
      } else {
        while (amount < tabWidth_ && from + amount < s.size() && s[from + amount] == u' ') ++amount;
        if (amount < tabWidth_ && from + amount < s.size() && s[from + amount] == u'\t') ++amount;
      }
    }
    amounts.push_back(amount);
    // Pieces keep a line break for every line, even lines that lose nothing, so the record lines
    // up with the block's lines.
    if (line > b.Line) pieces += kCrLf;
    if (amount > 0) {
      pieces += s.substr(from, static_cast<size_t>(amount));
      any = true;
    }
  }
  if (!any) return;
  const TBufferCoord caret = CaretXY();
  {
    TLinesUpdateScope update(*lines_);
    for (int line = b.Line; line <= lastLine; ++line) {
      const int amount = amounts[static_cast<size_t>(line - b.Line)];
      if (amount == 0) continue;
      std::u16string s = lines_->Get(line - 1);
      s.erase(static_cast<size_t>(at - 1), static_cast<size_t>(amount));
      lines_->Put(line - 1, s);
    }
  }
  // One record holds every removed piece in the selection's mode.
  UndoList().AddChange(TUndoReason::urUnindent, b, e, pieces, mode);
  // A column block keeps its coordinates.
  if (mode == TEdSelectionMode::smColumn) {
    SetCaretAndSelection(caret, blockBegin_, blockEnd_);
    return;
  }
  auto amountOf = [&](int line) {
    return line >= b.Line && line <= lastLine ? amounts[static_cast<size_t>(line - b.Line)] : 0;
  };
  // Each point moves left by its own line's amount, never below column 1.
  const TBufferCoord newCaret{std::max(1, caret.Char - amountOf(caret.Line)), caret.Line};
  const TBufferCoord nb{std::max(1, b.Char - amountOf(b.Line)), b.Line};
  const TBufferCoord ne{std::max(1, e.Char - amountOf(e.Line)), e.Line};
  TPastEolScope pastEol(*this);
  SetCaretAndSelection(newCaret, beginFirst ? nb : ne, beginFirst ? ne : nb);
  activeSelectionMode_ = mode;
}

// ------------------------------------------------------------ case change

namespace {

// The text in the case a command asks for.
std::u16string ChangedCase(TTextEditorCommand command, std::u16string text) {
  switch (command) {
    case ecUpperCase:
    case ecUpperCaseBlock: return platform::UnicodeUpperCase(text);
    case ecLowerCase:
    case ecLowerCaseBlock: return platform::UnicodeLowerCase(text);
    case ecToggleCase:
    case ecToggleCaseBlock: {
      // Both mappings keep every code point's length, so unit i of each
      // belongs to the same letter.
      const std::u16string upper = platform::UnicodeUpperCase(text);
      const std::u16string lower = platform::UnicodeLowerCase(text);
      // Each unit becomes upper case unless it already is, then lower: "aB1" gives "Ab1".
      for (size_t i = 0; i < text.size(); ++i) text[i] = upper[i] == text[i] ? lower[i] : upper[i];
      return text;
    }
    // The first code point is upper-cased and the rest lower-cased: "hELLO" gives "Hello"; a
    // surrogate pair stays together.
    case ecTitleCase: {
      const bool pair =
          text.size() > 1 && platform::IsHighSurrogate(text[0]) && platform::IsLowSurrogate(text[1]);
      const size_t first = std::min<size_t>(pair ? 2 : 1, text.size());
      return platform::UnicodeUpperCase(std::u16string_view(text).substr(0, first)) +
             platform::UnicodeLowerCase(std::u16string_view(text).substr(first));
    }
    // Any other command leaves the text as it is.
    default: return text;
  }
}

}  // namespace


void TCustomTextEdit::DoCaseChange(TTextEditorCommand command) {
  // Commands from ecUpperCaseBlock on in the enumeration are the block forms.
  const bool block = command >= ecUpperCaseBlock;
  const TBufferCoord oldCaret = CaretXY();
  const TBufferCoord oldBegin = blockBegin_;
  const TBufferCoord oldEnd = blockEnd_;
  const bool hadSelection = SelAvail();
  // A word command works on the word at or before the caret; a block command without a selection
  // takes one character, or stops.
  if (!block)
    SelectWordForCaseChange(oldCaret);
  else if (!hadSelection && !SelectCharacterForCaseChange(oldCaret))
    return;
  // As the characters stand: a column block read filled with spaces would
  // put the spaces in.
  const std::u16string text = ReadSelection(false);
  // Nothing to convert: the caret goes back where it was.
  if (text.empty()) {
    SetCaretXY(oldCaret);
    return;
  }
  const TEdSelectionMode mode = activeSelectionMode_;
  {
    TUndoBlockScope undo(*this);
    // Selection and caret records come first in the block, so Undo restores them along with the
    // text.
    if (hadSelection)
      UndoList().AddChange(TUndoReason::urSelection, oldBegin, oldEnd, u"", mode);
    else
      UndoList().AddChange(TUndoReason::urSelection, oldCaret, oldCaret, u"", mode);
    UndoList().AddChange(TUndoReason::urCaret, oldCaret, oldCaret, u"", mode);
    if (mode == TEdSelectionMode::smColumn)
      ChangeCaseInColumns(command, mode);
    else
      SetSelText(ChangedCase(command, text));
  }
  // A block command restores its selection; a word command puts the caret back where it was.
  if (block && hadSelection)
    SetCaretAndSelection(oldCaret, oldBegin, oldEnd);
  else if (!block)
    SetCaretXY(oldCaret);
}

// The word at the caret; when there is none, the word before it, looking
// back at most twice.
void TCustomTextEdit::SelectWordForCaseChange(const TBufferCoord& caret) {
  TBufferCoord p = caret;
  // At most three tries: the caret's own position, then up to two steps back by word.
  for (int tries = 0; tries < 3; ++tries) {
    if (tries > 0) p = PrevWordPosEx(p);
    const TBufferCoord ws = WordStartEx(p);
    const TBufferCoord we = WordEndEx(p);
    SetCaretAndSelection(we, ws, we);
    // If every try fails, the selection is empty and the caller sees empty text.
    if (SelAvail()) break;
  }
}

// A block command without a selection takes the character at the caret;
// at or beyond a line's end it only moves the caret to the next line, and
// the answer is false.
bool TCustomTextEdit::SelectCharacterForCaseChange(const TBufferCoord& caret) {
  if (caret.Char <= LineLength(caret.Line)) {
    const TBufferCoord next{caret.Char + 1, caret.Line};
    SetCaretAndSelection(next, caret, next);
    return true;
  }
  // On the last line the caret stays put.
  if (caret.Line < lines_->Count()) SetCaretXY(TBufferCoord{1, caret.Line + 1});
  return false;
}

// Line by line where each line's characters stand: over tabs a column block
// starts at a different character on each line, and putting the converted
// block back as one would move text between columns.
void TCustomTextEdit::ChangeCaseInColumns(TTextEditorCommand command, TEdSelectionMode mode) {
  int colFrom = 0;
  int colTo = 0;
  // The block's display column range, shared by every line.
  ColumnBounds(colFrom, colTo);
  const int first = BlockBegin().Line;
  const int last = BlockEnd().Line;
  for (int line = first; line <= last; ++line) {
    int left = 0;
    int right = 0;
    ColumnSpan(line, colFrom, colTo, left, right);
    const std::u16string& s = lines_->Get(line - 1);
    // Lines that end before the block starts are skipped.
    if (left > static_cast<int>(s.size())) continue;
    const std::u16string piece = s.substr(static_cast<size_t>(left - 1), static_cast<size_t>(right - left));
    const std::u16string changed = ChangedCase(command, piece);
    // Unchanged pieces are skipped, so they leave no undo record.
    if (changed == piece) continue;
    blockBegin_ = TBufferCoord{left, line};
    blockEnd_ = TBufferCoord{left + static_cast<int>(piece.size()), line};
    activeSelectionMode_ = TEdSelectionMode::smNormal;
    // Each changed piece is replaced as a normal selection of its own, inside the caller's undo
    // block.
    SetSelTextEx(changed, TUndoReason::urInsert);
  }
  // The column mode is restored after the per-line normal selections.
  activeSelectionMode_ = mode;
}

}  // namespace editor
