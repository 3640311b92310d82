// The editor and the mouse: placing the caret, selecting by dragging (with
// the 100 ms timer that keeps the selection moving while the mouse is
// beyond the text), double-click word selection, gutter clicks, the cursor,
// and dragging a selection within an editor or to another one.
#include <QByteArray>
#include <QMimeData>
#include <QPoint>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "editor/edmiscprocs.h"
#include "editor/textedit.h"
#include "platform/widgets/cursors.h"

namespace editor {

namespace {

using platform::MouseButton;

// Every editor alive, for finding the one under the pointer during a drag.
std::vector<TCustomTextEdit*>& Editors() {
  static std::vector<TCustomTextEdit*> editors;
  return editors;
}

}  // namespace

// Adding does not check for duplicates, so an editor registered twice appears twice; removing
// erases every occurrence of it at once.
void RegisterEditorForDrags(TCustomTextEdit* editor, bool add) {
  auto& list = Editors();
  if (add)
    list.push_back(editor);
  else
    list.erase(std::remove(list.begin(), list.end(), editor), list.end());
}

// ------------------------------------------------------------- positions

TBufferCoord TCustomTextEdit::MouseBufferPos(int x, int y, bool nearest) const {
  // The row is clamped to 1 through the display line count, and to at least 1 when there are no
  // lines, so a point below the text maps to the last row. The column is passed through unclamped.
  TDisplayCoord d = nearest ? PixelsToNearestRowColumn(x, y) : PixelsToRowColumn(x, y);
  d.Row = MinMax(d.Row, 1, std::max(1, DisplayLineCount()));
  return DisplayToBufferPos(d);
}

// keepColumn and keepRow hold the caret's current display column or row. The selection timer sets
// that axis itself while the pointer lies beyond the text. With word wrap, one buffer line spans
// several rows, so the caret is set in display coordinates.
void TCustomTextEdit::MoveCaretToMouse(int x, int y, bool keepColumn, bool keepRow) {
  TDisplayCoord d = PixelsToRowColumn(x, y);
  d.Row = MinMax(d.Row, 1, std::max(1, DisplayLineCount()));
  if (keepColumn) d.Column = DisplayX();
  if (keepRow) d.Row = DisplayY();
  if (WordWrap())
    InternalSetCaretDisplay(d);
  else
    InternalSetCaretXY(DisplayToBufferPos(d));
}

// The gutter has its own cursor. The arrow over a selection marks it as draggable, and it is
// withheld while the mouse is captured for a selection drag. The OnMouseCursor handler may then
// replace the result.
int TCustomTextEdit::MouseCursorAt(int x, int y) const {
  if (x < gutterWidth_) return gutter_.Cursor();
  int cursor = platform::crIBeam;
  const TBufferCoord p = MouseBufferPos(x, y, false);
  if (HasOption(eoDragDropEditing) && !HasCapture() && SelAvail() && IsPointInSelection(p)) cursor = platform::crArrow;
  if (OnMouseCursor) OnMouseCursor(const_cast<TCustomTextEdit*>(this), p, cursor);
  return cursor;
}

// ------------------------------------------------------------ mouse down

void TCustomTextEdit::MouseDown(MouseButton button, platform::ShiftState shift, int x, int y) {
  const TBufferCoord oldBegin = blockBegin_;
  const TBufferCoord oldEnd = blockEnd_;
  const bool hadSelection = SelAvail();
  if (button == MouseButton::Left && hadSelection) mouseDownPixel_ = {x, y};
  // A double click was handled by DblClick.
  if (button == MouseButton::Left && (shift & platform::ssDouble)) return;
  if (button == MouseButton::Left) {
    MoveCaretToMouse(x, y, false, false);
  } else if (button == MouseButton::Right) {
    const TBufferCoord p = MouseBufferPos(x, y, false);
    // Without eoRightMouseMovesCursor, a right press changes nothing. A press inside the current
    // selection also leaves both the caret and the selection alone.
    if (!HasOption(eoRightMouseMovesCursor) || (hadSelection && IsPointInSelection(p))) return;
    // The selection is collapsed and repainted before the caret moves, so a right press never
    // extends a selection.
    InvalidateSelection();
    blockEnd_ = blockBegin_;
    MoveCaretToMouse(x, y, false, false);
  } else {
    return;
  }
  // The press position is kept so that a cancelled or abandoned drag can return the caret to it.
  mouseDownPos_ = CaretXY();
  mouseDownPixel_ = {x, y};
  bool startDrag = false;
  if (button == MouseButton::Left) {
    // The caret moved; the selection stays until the click is known not to
    // start a drag.
    blockBegin_ = oldBegin;
    blockEnd_ = oldEnd;
    SetCapture();
    waitForDragging_ = false;
    // A drag may start only from a normal-mode selection, with the press at least two pixels right
    // of the gutter and the caret landing inside the selection.
    startDrag = hadSelection && HasOption(eoDragDropEditing) && x >= gutterWidth_ + 2 &&
                selectionMode_ == TEdSelectionMode::smNormal && IsPointInSelection(CaretXY());
  }
  if (startDrag) {
    waitForDragging_ = true;
  } else if (!dblClicked_) {
    if (shift & platform::ssShift) {
      SetBlockEnd(CaretXY());
    } else {
      if (HasOption(eoAltSetsColumnMode) && activeSelectionMode_ != TEdSelectionMode::smLine)
        SetSelectionMode((shift & platform::ssAlt) ? TEdSelectionMode::smColumn : TEdSelectionMode::smNormal);
      SetBlockBegin(CaretXY());
    }
  }
  if (x < gutterWidth_) gutterClick_ = true;
  if (gutterClick_ && button == MouseButton::Right) ReportGutterClick(button, x, y);
  SetFocus();
}

// ------------------------------------------------------------ mouse move

void TCustomTextEdit::MouseMove(platform::ShiftState shift, int x, int y) {
  if (dragging_) {
    DragMoveTo(x, y, shift);
    return;
  }
  setCursor(platform::CursorFor(MouseCursorAt(x, y)));
  // Until the pointer moves DragDistance pixels on either axis from the press, nothing happens.
  // The early return keeps the selection from growing while the code waits to see whether a drag
  // starts.
  if (waitForDragging_ && HasCapture()) {
    if (std::abs(mouseDownPixel_.x - x) >= platform::DragDistance() ||
        std::abs(mouseDownPixel_.y - y) >= platform::DragDistance()) {
      waitForDragging_ = false;
      StartDrag();
      DragMoveTo(x, y, shift);
    }
    return;
  }
  if ((shift & platform::ssLeft) && HasCapture()) {
    ComputeScrollDeltas(x, y);
    MoveCaretToMouse(x, y, scrollDeltaX_ != 0, scrollDeltaY_ != 0);
    SetBlockEnd(CaretXY());
    // The drag started in the gutter counts as a gutter drag once the caret leaves the line where
    // the selection began.
    if (gutterClick_ && caretY_ != blockBegin_.Line) gutterDragging_ = true;
  }
}

// ------------------------------------------------------ selection scroll

void TCustomTextEdit::ComputeScrollDeltas(int x, int y) {
  if (!HasCapture() && !dragging_) {
    StopScrollTimer();
    return;
  }
  // Both sizes are held to at least 1 so the division in the lambda never divides by zero.
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, textHeight_);
  platform::Rect bounds{gutterWidth_, 0, gutterWidth_ + charsInWindow_ * cw, linesInWindow_ * lh};
  if (borderStyle_ == TBorderStyle::bsNone) {
    bounds.left += 2;
    bounds.top += 2;
    bounds.right -= 2;
    bounds.bottom -= 2;
  }
  // Cells beyond the text: negative before it, positive after it.
  auto delta = [](int v, int low, int high, int cell) {
    // Integer division truncates toward zero. With cell 8 and low 30, v 29 gives -1 and v 10 gives
    // -20/8-1 = -3. With high 200, v 200 gives 1 and v 215 gives 2, so the distance past the edge
    // sets the speed.
    if (v < low) return (v - low) / cell - 1;
    if (v >= high) return (v - high) / cell + 1;
    return 0;
  };
  scrollDeltaX_ = delta(x, bounds.left, bounds.right, cw);
  scrollDeltaY_ = delta(y, bounds.top, bounds.bottom, lh);
  if (scrollDeltaX_ != 0 || scrollDeltaY_ != 0) {
    // The timer is started only when it is not already running; back inside the text it is killed.
    if (!TimerActive(kScrollTimerId)) SetTimer(kScrollTimerId, 100);
  } else {
    KillTimer(kScrollTimerId);
  }
}

// The deltas are zeroed as well as the timer killed, so a late tick scrolls nothing.
void TCustomTextEdit::StopScrollTimer() {
  KillTimer(kScrollTimerId);
  scrollDeltaX_ = 0;
  scrollDeltaY_ = 0;
}

// Each tick scrolls by the deltas and then puts the caret at the edge just uncovered. The paint
// lock covers both the scroll and the caret move.
void TCustomTextEdit::Timer(int id) {
  if (id != kScrollTimerId) return;
  const platform::Point mouse = LastMousePos();
  TDisplayCoord d = PixelsToRowColumn(mouse.x, mouse.y);
  d.Row = MinMax(d.Row, 1, std::max(1, DisplayLineCount()));
  TPaintLockScope lock(*this);
  if (scrollDeltaX_ != 0) {
    SetLeftChar(leftChar_ + scrollDeltaX_);
    // The edge column is read after SetLeftChar, so it is based on whatever left column was
    // actually set.
    d.Column = leftChar_ + (scrollDeltaX_ > 0 ? charsInWindow_ : 0);
  }
  if (scrollDeltaY_ != 0) {
    // Shift scrolls by pages.
    if (platform::CurrentShiftState() & platform::ssShift)
      SetTopLine(topLine_ + scrollDeltaY_ * linesInWindow_);
    else
      SetTopLine(topLine_ + scrollDeltaY_);
    // Scrolling down puts the caret on the last visible row; scrolling up puts it on the top row.
    d.Row = topLine_ + (scrollDeltaY_ > 0 ? linesInWindow_ - 1 : 0);
  }
  // Clamped again because the edge row computed above can pass the last line.
  d.Row = MinMax(d.Row, 1, std::max(1, DisplayLineCount()));
  const TBufferCoord p = DisplayToBufferPos(d);
  if (!(p == CaretXY())) {
    InternalSetCaretXY(p);
    // The selection follows only while the mouse is captured; during a drag within this editor,
    // only the caret moves.
    if (HasCapture()) SetBlockEnd(CaretXY());
  }
  // Recomputing from the same pointer position stops the timer once the text has scrolled to the
  // pointer, or stops it when capture has ended.
  ComputeScrollDeltas(mouse.x, mouse.y);
}

// StartDrag releases capture on purpose, so a drag keeps the scroll timer running.
void TCustomTextEdit::CaptureLost() {
  if (!dragging_) StopScrollTimer();
}

// -------------------------------------------------------------- mouse up

void TCustomTextEdit::MouseUp(MouseButton button, platform::ShiftState shift, int x, int y) {
  StopScrollTimer();
  if (dragging_) {
    // The target is found in global coordinates because the pointer may be over another editor.
    // Releasing outside every editor returns the caret to the press point, and EndDrag runs in
    // each case.
    TCustomTextEdit* target = EditorAtGlobal(mapToGlobal(QPoint(x, y)));
    const bool canceled = dragCanceled_;
    if (!canceled && target != nullptr) {
      const QPoint local = target->mapFromGlobal(mapToGlobal(QPoint(x, y)));
      if (target->DragSelectionOver(this, local.x(), local.y(), shift)) target->DropSelection(this, local.x(), local.y(), shift);
    } else if (!canceled) {
      InternalSetCaretXY(mouseDownPos_);
    }
    EndDrag();
    return;
  }
  if (button == MouseButton::Right && PopupMenu && !(shift & (platform::ssLeft | platform::ssMiddle))) return;
  ReleaseCapture();
  // The gutter click is reported only if the release is still over the gutter.
  if (gutterClick_ && x < gutterWidth_ && button != MouseButton::Right) ReportGutterClick(button, x, y);
  // A press inside a selection that never became a drag now acts as a plain click: it places the
  // caret and collapses the selection, or extends it with Shift.
  if (waitForDragging_ && !dblClicked_) {
    MoveCaretToMouse(x, y, false, false);
    if (!(shift & platform::ssShift))
      SetBlockBegin(CaretXY());
    else
      SetBlockEnd(CaretXY());
  }
  waitForDragging_ = false;
  dblClicked_ = false;
  gutterClick_ = false;
  gutterDragging_ = false;
}

void TCustomTextEdit::DblClick() {
  const platform::Point p = LastMousePos();
  // The first press already placed the caret, so the word under it is selected. The gutter and its
  // two-pixel margin are excluded.
  if (p.x >= gutterWidth_ + 2 && !HasOption(eoNoSelection)) SetWordBlock(CaretXY());
  // The flag keeps the following MouseDown and MouseUp from resetting the word selection.
  dblClicked_ = true;
  ReleaseCapture();
}

void TCustomTextEdit::ReportGutterClick(MouseButton button, int x, int y) {
  if (!OnGutterClick) return;
  const int line = RowToLine(PixelsToRowColumn(x, y).Row);
  // A click below the last line reports nothing.
  if (line > lines_->Count()) return;
  TTextEditMark* mark = nullptr;
  int right = 0;
  // The line's marks sit side by side from x 0, each Xoffset wide. With Xoffset 12, x 15 misses
  // the first mark's edge at 12 and hits the second at 24. Past the last mark, the reported mark
  // is null.
  for (TTextEditMark* m : marks_->GetMarksForLine(line)) {
    right += bookMarkOptions_.Xoffset();
    if (x < right) {
      mark = m;
      break;
    }
  }
  OnGutterClick(this, button, x, y, line, mark);
}

// ---------------------------------------------------------- drag and drop

TCustomTextEdit* TCustomTextEdit::EditorAtGlobal(const QPoint& global) const {
  auto contains = [&](const TCustomTextEdit* e) {
    return e->isVisible() && e->rect().contains(e->mapFromGlobal(global));
  };
  // This editor is checked first, so it wins over any editor overlapping it.
  if (contains(this)) return const_cast<TCustomTextEdit*>(this);
  for (TCustomTextEdit* e : Editors())
    if (e != this && contains(e)) return e;
  return nullptr;
}

void TCustomTextEdit::StartDrag() {
  dragging_ = true;
  dragCanceled_ = false;
  dragTarget_ = nullptr;
  // The drag owns the mouse from here; the selection no longer follows it.
  ReleaseCapture();
}

void TCustomTextEdit::DragMoveTo(int x, int y, platform::ShiftState shift) {
  const QPoint global = mapToGlobal(QPoint(x, y));
  TCustomTextEdit* target = EditorAtGlobal(global);
  // dragTarget_ still holds the previous target, so this branch runs only on the move that leaves
  // this editor.
  if (dragTarget_ == this && target != this) {
    // Leaving the window puts the caret back where the drag began.
    StopScrollTimer();
    InternalSetCaretXY(mouseDownPos_);
  }
  dragTarget_ = target;
  bool accepted = false;
  if (target != nullptr) {
    const QPoint local = target->mapFromGlobal(global);
    accepted = target->DragSelectionOver(this, local.x(), local.y(), shift);
  }
  int cursor = platform::crNoDrop;
  // The Ctrl cursor is shown in every target, although DropSelection copies on Ctrl only within
  // the source editor.
  if (accepted) cursor = (shift & platform::ssCtrl) ? platform::crMultiDrag : platform::crDrag;
  setCursor(platform::CursorFor(cursor));
}

// The caret follows the pointer as the drop indicator. Within the source editor, the caret moves
// only inside the client area, and the scroll deltas let the timer scroll near the edges. Any
// editor that is not read-only accepts the drop.
bool TCustomTextEdit::DragSelectionOver(TCustomTextEdit* source, int x, int y, platform::ShiftState) {
  if (readOnly_ || source == nullptr) return false;
  if (source == this) {
    ComputeScrollDeltas(x, y);
    const bool inText = x >= gutterWidth_ && x < ClientWidth() && y >= 0 && y < ClientHeight();
    if (inText) InternalSetCaretXY(MouseBufferPos(x, y, true));
  } else {
    InternalSetCaretXY(MouseBufferPos(x, y, true));
  }
  return true;
}

namespace {
// The local files a drag holds, as the bytes of their paths: a name in
// another code page keeps its bytes, which a detour through text would not.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile())
      files.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  return files;
}
}  // namespace

bool TCustomTextEdit::DragOver(QObject*, const QMimeData* data, int, int, platform::DragState state) {
  // Only drops of at least one local file are accepted, and only with eoDropFiles; a Leave state
  // is never accepted.
  return state != platform::DragState::Leave && HasOption(eoDropFiles) && !DroppedFiles(data).empty();
}

void TCustomTextEdit::DragDrop(QObject*, const QMimeData* data, int x, int y) {
  // The drop is finished whether or not anyone listens; the names are
  // handed on whole, however long (a path here may well pass 260 bytes).
  const std::vector<std::string> files = DroppedFiles(data);
  if (!files.empty() && HasOption(eoDropFiles) && OnDropFiles) OnDropFiles(this, x, y, files);
}

void TCustomTextEdit::DropSelection(TCustomTextEdit* source, int x, int y, platform::ShiftState shift) {
  if (readOnly_ || source == nullptr || !source->SelAvail()) return;
  TBufferCoord drop = MouseBufferPos(x, y, true);
  InternalSetCaretXY(drop);
  // Read back from the caret, so later steps use where the caret actually landed.
  drop = CaretXY();
  const bool same = source == this;
  // Within one editor a drop moves unless Ctrl is held; between editors it copies unless Shift is
  // held.
  const bool move = same ? !(shift & platform::ssCtrl) : (shift & platform::ssShift) != 0;
  if (same) {
    const TBufferCoord b = BlockBegin();
    const TBufferCoord e = BlockEnd();
    // True only when p lies strictly before q.
    auto before = [](const TBufferCoord& p, const TBufferCoord& q) { return MinPoint(p, q) == p && !(p == q); };
    // A move must land strictly outside the selection. A copy may also land on either end: for a
    // selection (1,5)-(1,9), a copy at (1,9) goes ahead, while a move there returns.
    const bool outside = move ? (before(drop, b) || before(e, drop))
                              : (before(drop, b) || before(e, drop) || drop == b || drop == e);
    if (!outside) return;
  }
  const TEdSelectionMode mode = source->ActiveSelectionMode();
  // The removal and the insertion undo as one step.
  TUndoBlockScope block(*this);
  // The text is taken before the source selection is deleted.
  const std::u16string text = source->SelText();
  if (move) {
    const TBufferCoord b = source->BlockBegin();
    const TBufferCoord e = source->BlockEnd();
    source->SetSelText(u"");
    if (same && MinPoint(e, drop) == e) {
      // What was removed before the drop point shifts it left or up.
      if (drop.Line == e.Line) drop.Char = b.Char + (drop.Char - e.Char);
      drop.Line -= e.Line - b.Line;
    }
  }
  {
    // The scope lets the caret be placed beyond a line's end for the drop.
    TPastEolScope pastEol(*this);
    SetCaretXY(drop);
    // The source's mode is used, so a column block is inserted as columns.
    activeSelectionMode_ = mode;
    // Recorded as any insertion: with the spaces that reach a drop beyond a
    // line's end, a line block as the text it put in front of the line, a
    // column block piece by piece where each piece went.
    InsertRecorded(mode, text, same ? TUndoReason::urDropInsert : TUndoReason::urInsert);
  }
  // The caret sits after the inserted text. Anchoring there and moving to the drop point with
  // ecSelGotoXY leaves the inserted text selected.
  SetBlockBegin(CaretXY());
  TBufferCoord at = drop;
  CommandProcessor(ecSelGotoXY, 0, &at);
}

void TCustomTextEdit::EndDrag() {
  dragging_ = false;
  dragTarget_ = nullptr;
  waitForDragging_ = false;
  dblClicked_ = false;
  gutterClick_ = false;
  StopScrollTimer();
  // The cursor returns to the editor's own cursor.
  setCursor(platform::CursorFor(CursorId()));
}

void TCustomTextEdit::CancelDrag() {
  if (!dragging_) return;
  dragCanceled_ = true;
  // The caret returns to the press position before EndDrag clears the drag state; dragCanceled_
  // stays set until the next StartDrag.
  InternalSetCaretXY(mouseDownPos_);
  EndDrag();
}

}  // namespace editor
