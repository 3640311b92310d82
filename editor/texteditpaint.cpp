// Drawing the editor: the gutter and the visible rows of text, coloured by
// the highlighter's tokens, the selection, the caret line and special
// lines, every character in one cell of the text drawer.
#include <algorithm>
#include <climits>
#include <vector>

#include "editor/textedit.h"

namespace editor {

namespace {

constexpr char16_t kSpaceSymbol = 0x00B7;  // ·
constexpr char16_t kTabSymbol = 0x00BB;    // »
constexpr char16_t kEolSymbol = 0x00B6;    // ¶

}  // namespace

// The background for one line: the active-line colour on the caret line when that colour is set,
// else the highlighter's white-space background when it has one, else the editor's colour.
TColor TCustomTextEdit::EditorBackground(int line) const {
  if (activeLineColor_ != clNone && line == caretY_) return activeLineColor_;
  if (highlighter_) {
    if (const TEdHighlighterAttributes* ws = highlighter_->GetDefaultAttribute(EDHL_ATTR_WHITESPACE))
      if (ws->Background() != clNone) return ws->Background();
  }
  return color_;
}

// Turns the clip rectangle into the window columns and display rows it touches, then paints the
// gutter part and the text part separately, each only when the clip reaches it. For example, with
// cw 8, gutterWidth_ 30, leftChar_ 1 and a clip from x 50 to 100, firstCol is 1 + (50 - 32) / 8 =
// 3 and lastCol is 1 + (100 - 32 + 7) / 8 = 10.
void TCustomTextEdit::Paint(platform::Canvas& canvas, const platform::Rect& clip) {
  // Both sizes are held at 1 or more so that the divisions below never divide by zero.
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, textHeight_);
  // Text starts two pixels right of the gutter, so a clip that begins inside the gutter or that
  // margin starts at leftChar_.
  const int firstCol = clip.left > gutterWidth_ + 2 ? leftChar_ + (clip.left - gutterWidth_ - 2) / cw : leftChar_;
  const int lastCol = leftChar_ + (clip.right - gutterWidth_ - 2 + cw - 1) / cw;
  // The max keeps the first row from lying above topLine_ when clip.top is negative.
  const int firstRow = std::max(topLine_ + clip.top / lh, topLine_);
  // The bottom edge is rounded up so that a partly covered row is painted, then held to
  // 1..DisplayLineCount(). With lh 16, clip.bottom 40 and topLine_ 5 this gives 5 + 55 / 16 = 8.
  const int lastRow = MinMax(topLine_ + (clip.bottom + lh - 1) / lh, 1, DisplayLineCount());

  // The caret stays hidden for all of the drawing; UpdateCaret runs only after every part,
  // handlers included, has been drawn.
  HideEditorCaret();
  if (clip.left < gutterWidth_) {
    platform::Rect r = clip;
    r.right = std::min(r.right, gutterWidth_);
    PaintGutter(canvas, r, firstRow, lastRow);
  }
  if (clip.right > gutterWidth_) {
    platform::Rect r = clip;
    r.left = std::max(r.left, gutterWidth_);
    PaintTextLines(canvas, r, firstRow, lastRow, firstCol, lastCol);
  }
  // The handler runs after the built-in drawing, so what it draws lies on top; it gets the
  // editor's font and a solid brush in the editor's colour.
  if (OnPaint) {
    canvas.font = font_;
    canvas.brush.color = color_;
    canvas.brush.style = platform::BrushStyle::Solid;
    OnPaint(this, canvas);
  }
  // Inside a locked sequence only its closing call reaches the handler.
  if (OnPaintTransient && paintTransientLock_ == 0) OnPaintTransient(this, canvas, TTransientType::ttAfter);
  UpdateCaret();
}

// Fills the gutter, either with a gradient over its full height or with its colour, and
// right-aligns each visible line's number. It then draws the wrap glyphs and the border, and for
// each line the marks and the OnGutterPaint call. The line range comes from the display rows
// through RowToLine.
void TCustomTextEdit::PaintGutter(platform::Canvas& canvas, const platform::Rect& clip, int firstRow, int lastRow) {
  const int lh = std::max(1, textHeight_);
  const int firstLine = RowToLine(firstRow);
  const int lastLine = RowToLine(lastRow);
  canvas.brush.style = platform::BrushStyle::Solid;
  canvas.brush.color = gutter_.Color();
  // The gradient always covers the whole gutter, not only the clip.
  if (gutter_.Gradient())
    DrawGradient(canvas, gutter_.GradientStartColor(), gutter_.GradientEndColor(), true,
                 platform::Rect{0, 0, gutterWidth_, ClientHeight()}, gutter_.GradientSteps());
  if (gutter_.ShowLineNumbers()) {
    textDrawer_->BeginDrawing(&canvas);
    // The gutter's own font and colour are used only with UseFontStyle; otherwise the numbers use
    // style 0 of the current base font and the editor's font colour.
    if (gutter_.UseFontStyle()) {
      textDrawer_->SetBaseFont(&gutter_.Font());
      textDrawer_->SetForeColor(gutter_.Font().color);
    } else {
      textDrawer_->SetStyle(0);
      textDrawer_->SetForeColor(font_.color);
    }
    textDrawer_->SetBackColor(gutter_.Color());
    // Over a gradient the numbers are drawn transparently so that they leave the gradient visible.
    canvas.bkMode = gutter_.Gradient() ? platform::BkMode::Transparent : platform::BkMode::Opaque;
    const bool gradient = gutter_.Gradient();
    // y is the bottom of what has been painted so far; it starts at the top of the first row.
    int y = (firstRow - topLine_) * lh;
    for (int line = firstLine; line <= lastLine; ++line) {
      const int top = (LineToRow(line) - topLine_) * lh;
      // The rows that continued the line before show no number.
      if (WordWrap() && !gradient && top > y)
        canvas.FillRect(platform::Rect{clip.left, y, clip.right, top}, gutter_.Color());
      std::u16string text = gutter_.FormatLineNumber(line);
      if (OnGutterGetText) OnGutterGetText(this, line, text);
      // The width assumes every character has the drawer's single character width.
      const int width = static_cast<int>(text.size()) * textDrawer_->GetCharWidth();
      const platform::Rect rowRect{clip.left, top, clip.right, top + lh};
      // Right-aligned against the offset: with gutterWidth_ 40, RightOffset 2 and a three-digit
      // number 8 pixels per digit, x = 40 - 2 - 2 - 24 = 12.
      const int x = gutterWidth_ - gutter_.RightOffset() - 2 - width;
      // The number is centred vertically in its row.
      const int ty = top + (lh - textDrawer_->GetCharHeight()) / 2;
      textDrawer_->ExtTextOut(x, ty, gradient ? platform::ETO_CLIPPED : platform::ETO_OPAQUE | platform::ETO_CLIPPED,
                              rowRect, text);
      // The max keeps y from moving back up.
      y = std::max(y, top + lh);
    }
    // Below the last number, the rest of the clip is filled with the gutter colour unless a
    // gradient is shown.
    if (!gutter_.Gradient() && y < clip.bottom)
      canvas.FillRect(platform::Rect{clip.left, y, clip.right, clip.bottom}, gutter_.Color());
    // The gutter font may have replaced the base font, so the editor's font is put back before the
    // drawer is released.
    textDrawer_->SetBaseFont(&font_);
    canvas.bkMode = platform::BkMode::Opaque;
    textDrawer_->EndDrawing();
  } else if (!gutter_.Gradient()) {
    canvas.FillRect(clip, gutter_.Color());
  }
  if (WordWrap() && wordWrapGlyph_.Visible()) PaintWrapGlyphs(canvas, firstRow, lastRow);
  // The border is drawn only when the clip reaches within two pixels of the gutter's right edge.
  // gbsMiddle puts the border colour in the second-last pixel column and the gutter colour in the
  // last; other styles colour only the last column.
  if (gutter_.BorderStyle() != TEdGutterBorderStyle::gbsNone && clip.right >= gutterWidth_ - 2) {
    const int top = clip.top;
    const int bottom = clip.bottom;
    if (gutter_.BorderStyle() == TEdGutterBorderStyle::gbsMiddle) {
      canvas.FillRect(platform::Rect{gutterWidth_ - 2, top, gutterWidth_ - 1, bottom}, gutter_.BorderColor());
      canvas.FillRect(platform::Rect{gutterWidth_ - 1, top, gutterWidth_, bottom}, gutter_.Color());
    } else {
      canvas.FillRect(platform::Rect{gutterWidth_ - 1, top, gutterWidth_, bottom}, gutter_.BorderColor());
    }
  }
  // The per-line loop also runs when only OnGutterPaint is set, with an offset of 0.
  const bool drawMarks = bookMarkOptions_.GlyphsVisible() && marks_->Count() > 0;
  if (drawMarks || OnGutterPaint) {
    for (int line = firstLine; line <= lastLine; ++line) {
      const int y = (LineToRow(line) - topLine_) * lh;
      const int offset = drawMarks ? PaintMarks(canvas, line, y) : 0;
      // The handler's x lies right of whatever marks were drawn on that line.
      if (OnGutterPaint) OnGutterPaint(this, line, bookMarkOptions_.LeftMargin() + offset, y);
    }
  }
}

// Draws the wrap glyph on each continuation row, meaning a row whose line begins at a different
// row, right-aligned like the numbers.
void TCustomTextEdit::PaintWrapGlyphs(platform::Canvas& canvas, int firstRow, int lastRow) {
  const int lh = std::max(1, textHeight_);
  const int x = gutterWidth_ - gutter_.RightOffset() - 2 - wordWrapGlyph_.Width();
  for (int row = std::max(firstRow, 2); row <= lastRow; ++row) {
    const int line = RowToLine(row);
    // Rows without a line, and the first row of each line, get no glyph.
    if (line < 1 || line > lines_->Count() || LineToRow(line) == row) continue;
    wordWrapGlyph_.Draw(canvas, x, (row - topLine_) * lh, lh);
  }
}

// Draws one line's visible marks in two passes and returns how far right they reach, which
// PaintGutter passes on to OnGutterPaint. With an image list, each mark of the kind drawn first
// goes at the left margin, and marks of the other kind follow one step apart. With step 12 and
// bookmarks first, one bookmark and two other marks draw at offsets 0, 12 and 24, and 36 is
// returned.
int TCustomTextEdit::PaintMarks(platform::Canvas& canvas, int line, int y) {
  const std::vector<TTextEditMark*> marks = marks_->GetMarksForLine(line);
  const bool bookmarksFirst = bookMarkOptions_.DrawBookmarksFirst();
  const std::shared_ptr<TEdImageList>& images = bookMarkOptions_.BookmarkImages();
  const int left = bookMarkOptions_.LeftMargin();
  const int step = bookMarkOptions_.Xoffset();
  int offset = 0;
  auto draw = [&](const TTextEditMark& m) {
    if (images && !m.InternalImage()) {
      // A mark whose image index lies outside the list is skipped and takes no room.
      if (m.ImageIndex() < 0 || m.ImageIndex() >= images->Count()) return;
      if (m.IsBookmark() == bookmarksFirst)
        offset = 0;
      else if (offset == 0)
        offset = step;
      images->Draw(canvas, left + offset, y, m.ImageIndex());
      offset += step;
    } else if (m.ImageIndex() >= 0 && m.ImageIndex() <= 9 && offset == 0) {
      // The ten bookmark images, shared by every editor, made when first drawn.
      if (!internalImages_) internalImages_ = std::make_unique<TEdInternalImage>("TextEditInternalImages", 10);
      internalImages_->Draw(canvas, m.ImageIndex(), left + offset, y, std::max(1, textHeight_));
      offset += step;
    }
  };
  // The first pass takes the kind named by DrawBookmarksFirst and the second takes the other;
  // invisible marks are skipped.
  for (const bool kind : {bookmarksFirst, !bookmarksFirst})
    for (const TTextEditMark* m : marks)
      if (m->Visible() && m->IsBookmark() == kind) draw(*m);
  return offset;
}

// ---------------------------------------------------------------------------
// Text lines, row by row: each row's colours, its selected columns, the part
// of its line it shows, the columns of the line's characters, its characters
// with their symbols, the highlighter's token colours, the selection over
// them, then one drawing call per run of equal look.

// The selection as painting sees it: display positions, the columns of a
// column block ordered.
struct TCustomTextEdit::TPaintSelection {
  // This is false when nothing is selected, or when hideSelection_ is set and the editor lacks
  // focus.
  bool shown = false;
  TDisplayCoord start, end;
};

// One row being painted, with the look of each window column it covers.
struct TCustomTextEdit::TPaintRow {
  // The look of one window column. SameLook ignores ch, so characters of equal colours and style
  // join one drawing run.
  struct Cell {
    char16_t ch = u' ';
    TColor fg = clBlack;
    TColor bg = clWhite;
    TFontStyles style = 0;
    friend bool SameLook(const Cell& a, const Cell& b) { return a.fg == b.fg && a.bg == b.bg && a.style == b.style; }
  };

  // count is 0 when last < first, so an empty column range gives no cells.
  TPaintRow(int first, int last)
      : firstCol(first), lastCol(last), count(std::max(0, last - first + 1)), cells(static_cast<size_t>(count)) {}
  // col must lie in firstCol..lastCol; it is not checked.
  Cell& At(int col) { return cells[static_cast<size_t>(col - firstCol)]; }

  // The window columns painted, and their looks.
  const int firstCol;
  const int lastCol;
  const int count;
  std::vector<Cell> cells;
  // The display row, its 1-based buffer line, and the row's pixel top.
  int row = 0, line = 0, y = 0;
  // The row's colours, and those of its selected part (a special line's own).
  TColor fg = clNone, bg = clNone, selFg = clNone, selBg = clNone;
  bool special = false;
  // The row's selected columns [selA, selB).
  int selA = 0, selB = 0;
  // The line, expanded, and the part of it this row shows: columns
  // rowStart + 1 .. rowStart + rowLength; only the line's last row reaches its end.
  const std::u16string* raw = nullptr;
  // The tab-expanded line; rowStart and rowLength index into it, not into raw.
  std::u16string expanded;
  int rowStart = 0, rowLength = 0;
  bool lastRowOfLine = true;
  // The display column of every character (and of the position after the last).
  std::vector<int> colOf;
};

// Builds each row in a fixed order of steps, then draws it. LayRowCharacters writes every cell's
// character, so MarkTabSymbols must come after it. The token colours overwrite the base look, and
// the selection, applied last, wins over both. Rows below the text and the area under the last row
// get the background filler.
void TCustomTextEdit::PaintTextLines(platform::Canvas& canvas, const platform::Rect& clip, int firstRow, int lastRow,
                                     int firstCol, int lastCol) {
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, textHeight_);
  const TPaintSelection selection = SelectionToPaint();
  const bool useHighlighter = highlighter_ != nullptr && highlighter_->Enabled();
  // With rightEdge_ 80, cw 8 and textOffset_ 32 the edge line sits at x 672; -1 stands for no
  // edge.
  const int rightEdgeX = rightEdge_ > 0 ? rightEdge_ * cw + textOffset_ : -1;
  const bool drawEdge = rightEdgeX >= clip.left && rightEdgeX < clip.right;

  textDrawer_->BeginDrawing(&canvas);
  // One row object serves every row; each step resets the fields it fills.
  TPaintRow r(firstCol, lastCol);
  int y = (firstRow - topLine_) * lh;
  // With an empty buffer no row is painted and the filler below covers the clip.
  for (int row = firstRow; row <= lastRow && lines_->Count() > 0; ++row) {
    r.row = row;
    r.line = RowToLine(row);
    r.y = y = (row - topLine_) * lh;
    TakeRowColours(r);
    TakeSelectedColumns(r, selection);
    TakeRowSlice(r);
    TakeTabColumns(r);
    LayRowCharacters(r);
    if (showSpecialChars_) MarkTabSymbols(r);
    if (useHighlighter) ColourRowTokens(r);
    OverlaySelection(r);
    // The two-pixel margin right of the gutter.
    if (clip.left < gutterWidth_ + 2 && leftChar_ == firstCol)
      canvas.FillRect(platform::Rect{gutterWidth_, y, gutterWidth_ + 2, y + lh}, r.bg);
    DrawRowRuns(r, clip);
    if (drawEdge) canvas.FillRect(platform::Rect{rightEdgeX, y, rightEdgeX + 1, y + lh}, rightEdgeColor_);
    y += lh;
  }
  textDrawer_->EndDrawing();
  // With no lines, the filler starts at the first row's top.
  if (lines_->Count() == 0) y = (firstRow - topLine_) * lh;
  if (y < clip.bottom) {
    canvas.FillRect(platform::Rect{clip.left, y, clip.right, clip.bottom}, EditorBackground(0));
    if (drawEdge) canvas.FillRect(platform::Rect{rightEdgeX, y, rightEdgeX + 1, clip.bottom}, rightEdgeColor_);
  }
}

// For a column block the columns are ordered so that start.Column <= end.Column; rows come from
// BlockBegin and BlockEnd as they are.
TCustomTextEdit::TPaintSelection TCustomTextEdit::SelectionToPaint() const {
  TPaintSelection s;
  s.shown = SelAvail() && !(hideSelection_ && !Focused());
  s.start = BufferToDisplayPos(BlockBegin());
  s.end = BufferToDisplayPos(BlockEnd());
  if (activeSelectionMode_ == TEdSelectionMode::smColumn && s.start.Column > s.end.Column)
    SwapInt(s.start.Column, s.end.Column);
  return s;
}

// The editor's colours for the row's line, or a special line's, which also
// swap the selection's.
void TCustomTextEdit::TakeRowColours(TPaintRow& r) {
  // A special line, as set by OnSpecialLineColors, takes the colours the handler gave and shows
  // its selected part with its own foreground and background swapped.
  r.bg = EditorBackground(r.line);
  r.fg = font_.color;
  r.special = false;
  TColor specialFg = clNone, specialBg = clNone;
  if (OnSpecialLineColors) OnSpecialLineColors(this, r.line, r.special, specialFg, specialBg);
  r.selFg = selectedColor_.Foreground();
  r.selBg = selectedColor_.Background();
  if (r.special) {
    if (specialFg != clNone) r.fg = specialFg;
    if (specialBg != clNone) r.bg = specialBg;
    r.selFg = r.bg;
    r.selBg = r.fg;
  }
}

void TCustomTextEdit::TakeSelectedColumns(TPaintRow& r, const TPaintSelection& s) const {
  r.selA = 0;
  r.selB = 0;
  // Rows outside the selection keep the empty range [0, 0).
  if (!s.shown || r.row < s.start.Row || r.row > s.end.Row) return;
  switch (activeSelectionMode_) {
    case TEdSelectionMode::smLine:
      // Line mode selects the whole row.
      r.selA = 1;
      r.selB = INT_MAX;
      break;
    case TEdSelectionMode::smColumn:
      r.selA = s.start.Column;
      r.selB = s.end.Column;
      break;
    case TEdSelectionMode::smNormal:
      // In normal mode the first row starts at the selection's start column, the last row ends
      // before its end column, and rows between are whole. A selection from (5, row 3) to (2, row
      // 4) gives [5, INT_MAX) on row 3 and [1, 2) on row 4.
      r.selA = r.row == s.start.Row ? s.start.Column : 1;
      r.selB = r.row == s.end.Row ? s.end.Column : INT_MAX;
      break;
  }
}

// With word wrap a row shows a slice of its line.
void TCustomTextEdit::TakeRowSlice(TPaintRow& r) {
  // raw points into the line list and is read by the following steps of the same row.
  r.raw = &lines_->Get(r.line - 1);
  r.expanded = lines_->GetExpandedString(r.line - 1);
  r.rowStart = 0;
  r.rowLength = static_cast<int>(r.expanded.size());
  r.lastRowOfLine = true;
  if (!WordWrap()) return;
  // rowStart sums the lengths of the line's earlier rows: for a line starting at row 10 with rows
  // of 40 and 35, row 12 starts at 75.
  for (int row = LineToRow(r.line); row < r.row; ++row) r.rowStart += RowLength(row);
  r.rowLength = RowLength(r.row);
  // The buffer's last line ends at the last display row; any other line ends at the row before the
  // next line's first row.
  r.lastRowOfLine = r.line >= lines_->Count() ? r.row >= DisplayLineCount() : r.row == LineToRow(r.line + 1) - 1;
}

// colOf[i] is the 1-based display column of raw character i, counted from the start of the line,
// not the row. A tab advances to the next multiple of tabWidth_. With tabWidth_ 4, "a\tb" gives
// columns 1, 2 and 5, with 6 after the end.
void TCustomTextEdit::TakeTabColumns(TPaintRow& r) const {
  const std::u16string& raw = *r.raw;
  r.colOf.resize(raw.size() + 1);
  int x = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    r.colOf[i] = x + 1;
    x += raw[i] == u'\t' ? tabWidth_ - x % tabWidth_ : 1;
  }
  r.colOf[raw.size()] = x + 1;
}

// The base look of the columns: unhighlighted text with its symbols, the
// editor's background after the line.
void TCustomTextEdit::LayRowCharacters(TPaintRow& r) const {
  for (int col = r.firstCol; col <= r.lastCol; ++col) {
    TPaintRow::Cell& c = r.At(col);
    c.fg = r.fg;
    c.bg = r.bg;
    c.style = static_cast<TFontStyles>(font_.Style());
    // Columns within the row read the expanded text at rowStart + col - 1.
    if (col <= r.rowLength) {
      const char16_t ch = r.expanded[static_cast<size_t>(r.rowStart + col - 1)];
      c.ch = ch == u'\t' ? u' ' : ch;
      if (showSpecialChars_ && ch == u' ') c.ch = kSpaceSymbol;
    } else {
      // The end-of-line symbol goes only in the column right after the text, and only on the
      // line's last row.
      c.ch = showSpecialChars_ && r.lastRowOfLine && col == r.rowLength + 1 ? kEolSymbol : u' ';
    }
  }
}

// The tab symbol sits in the middle of each tab's span.
void TCustomTextEdit::MarkTabSymbols(TPaintRow& r) const {
  const std::u16string& raw = *r.raw;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != u'\t') continue;
    // The middle of the tab's span, in row columns. A tab covering columns 2..5 has colOf values 2
    // and 6, so (2 + 6 - 1) / 2 = 3. The symbol is placed only when that column is within both the
    // window and the row.
    const int mid = (r.colOf[i] + r.colOf[i + 1] - 1) / 2 - r.rowStart;
    if (mid >= r.firstCol && mid <= r.lastCol && mid <= r.rowLength) r.At(mid).ch = kTabSymbol;
  }
}

// The highlighter's tokens up to the last column; what it did not reach
// takes the white-space colours.
void TCustomTextEdit::ColourRowTokens(TPaintRow& r) {
  const std::u16string& raw = *r.raw;
  const int rawLength = static_cast<int>(raw.size());
  const bool activeLine = activeLineColor_ != clNone && r.line == caretY_;
  if (r.line == 1)
    highlighter_->ResetRange();
  else
    highlighter_->SetRange(lines_->GetRange(r.line - 2));
  highlighter_->SetLine(raw, r.line - 1);
  int covered = 0;  // characters the tokens reached
  while (!highlighter_->GetEol()) {
    const int pos = highlighter_->GetTokenPos();
    const int len = static_cast<int>(highlighter_->GetToken().size());
    // c1 is the token's first row column; pos is held to the line length before the lookup.
    const int c1 = r.colOf[static_cast<size_t>(std::min(pos, rawLength))] - r.rowStart;
    // Tokens come left to right, so once one starts past the window or the row, no later token can
    // be shown.
    if (c1 > r.lastCol || c1 > r.rowLength) break;
    // c2 is exclusive and never reaches beyond one past the row's end.
    const int c2 = std::min(r.colOf[static_cast<size_t>(std::min(pos + len, rawLength))] - r.rowStart, r.rowLength + 1);
    const TEdHighlighterAttributes* attr = highlighter_->GetTokenAttribute();
    TColor fg = r.fg, bg = r.bg;
    TFontStyles style = static_cast<TFontStyles>(font_.Style());
    if (attr) {
      if (attr->Foreground() != clNone) fg = attr->Foreground();
      if (attr->Background() != clNone) bg = attr->Background();
      style = attr->Style();
    }
    // On the active line the row's background replaces the token's.
    if (activeLine) bg = r.bg;
    if (r.special) {
      bg = r.bg;
      // A special line always keeps its background. It takes the token's foreground only with
      // eoSpecialLineDefaultFg and a token that has its own.
      if (!HasOption(eoSpecialLineDefaultFg) || !attr || attr->Foreground() == clNone) fg = r.fg;
    }
    for (int col = std::max(c1, r.firstCol); col < c2 && col <= r.lastCol; ++col) {
      TPaintRow::Cell& c = r.At(col);
      c.fg = fg;
      c.bg = bg;
      c.style = style;
    }
    covered = pos + len;
    highlighter_->Next();
  }
  // Characters the tokens did not reach take the white-space attribute's colours, but not its
  // background on the active line.
  if (covered >= rawLength) return;
  const TEdHighlighterAttributes* ws = highlighter_->GetDefaultAttribute(EDHL_ATTR_WHITESPACE);
  for (int col = std::max(r.colOf[static_cast<size_t>(covered)] - r.rowStart, r.firstCol);
       col < std::min(r.colOf[raw.size()] - r.rowStart, r.rowLength + 1) && col <= r.lastCol; ++col) {
    TPaintRow::Cell& c = r.At(col);
    if (ws && ws->Foreground() != clNone) c.fg = ws->Foreground();
    if (ws && ws->Background() != clNone && !activeLine) c.bg = ws->Background();
  }
}

void TCustomTextEdit::OverlaySelection(TPaintRow& r) const {
  for (int col = r.firstCol; col <= r.lastCol; ++col) {
    // The selected range is half-open: selB itself is not selected.
    if (col < r.selA || col >= r.selB) continue;
    r.At(col).fg = r.selFg;
    r.At(col).bg = r.selBg;
  }
}

// Runs of equal look, each one drawing call. The fill after an italic run
// starts past the slant of its last character.
void TCustomTextEdit::DrawRowRuns(TPaintRow& r, const platform::Rect& clip) {
  // Joins neighbouring cells of equal look into runs and draws each with one opaque, clipped call.
  // The box starts no further left than the text area and ends no further right than the clip.
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, textHeight_);
  int start = 0;
  int italicSpill = 0;  // how far the last drawn italic character reaches into the next cell
  while (start < r.count) {
    int end = start + 1;
    while (end < r.count && SameLook(r.cells[static_cast<size_t>(start)], r.cells[static_cast<size_t>(end)])) ++end;
    std::u16string text;
    text.reserve(static_cast<size_t>(end - start));
    for (int i = start; i < end; ++i) text.push_back(r.cells[static_cast<size_t>(i)].ch);
    const TPaintRow::Cell& look = r.cells[static_cast<size_t>(start)];
    textDrawer_->SetStyle(look.style);
    textDrawer_->SetForeColor(look.fg);
    textDrawer_->SetBackColor(look.bg);
    // The run's pixel x: with firstCol 3, start 2, cw 8 and textOffset_ 32 it is (3 + 2 - 1) * 8 +
    // 32 = 64.
    const int x = (r.firstCol + start - 1) * cw + textOffset_;
    platform::Rect box{std::max(x, gutterWidth_ + 2), r.y, x + (end - start) * cw, r.y + lh};
    box.right = std::min(box.right, clip.right);
    // Past the row's text, the fill starts italicSpill pixels later, so the previous run's slanted
    // last character keeps its overhang.
    if (r.firstCol + start > r.rowLength) box.left = std::min(box.right, box.left + italicSpill);
    if (!box.IsEmpty()) textDrawer_->ExtTextOut(x, r.y, platform::ETO_OPAQUE | platform::ETO_CLIPPED, box, text);
    italicSpill = 0;
    const int lastColOfRun = r.firstCol + end - 1;
    if ((look.style & fsItalic) && lastColOfRun >= 1 && lastColOfRun <= r.rowLength) {
      const platform::Font& f = textDrawer_->CurrentFont();
      const char16_t last = r.cells[static_cast<size_t>(end - 1)].ch;
      // The spill is the character's advance plus the font overhang, less one cell: an advance of
      // 8, an overhang of 3 and cw 8 give 3.
      italicSpill = std::max(0, platform::CharAdvance(f, last) + platform::GetTextMetrics(f).overhang - cw);
    }
    start = end;
  }
}

}  // namespace editor
