// The editor with the mouse, the clipboard, drags between editors and the
// marks in its gutter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "editor/editormodule.h"
#include "editor/tests/textedit_helpers.h"
#include "editor/textedit.h"
#include "platform/widgets/clipboard.h"
#include "platform/widgets/cursors.h"
#include "platform/widgets/keys.h"
#include "platform/widgets/render.h"

namespace editor {

namespace {

using testing::SetState;
using testing::State;
using testing::Text;

// Builds the event at widget point p, with the global point from mapToGlobal, and delivers it
// through sendEvent, so the editor has handled it before Send returns. button is the one that
// changed and buttons the ones held after the event.
void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods = {}) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, mods);
  QCoreApplication::sendEvent(w, &e);
}
// On a press the pressed button is both the changed button and the only one held.
void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
  Send(w, QEvent::MouseButtonPress, p, b, b, mods);
}
// A move changes no button but reports the left button as still held, which is how the editor
// tells a drag from a plain hover.
void MoveHeld(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}) {
  Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
}
// After a release no button is held any more.
void Release(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
  Send(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
}

// Two editors share one window: ed covers x 0 to 400 and other covers 410 to 810, so a drag can
// leave ed, cross a 10-pixel gap and land in other. The test clipboard backend stands in for the
// system clipboard throughout.
class TextEditMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the editors exist, so every copy and paste in a test reads and writes
    // clipboard's in-memory data.
    platform::SetClipboardBackend(&clipboard);
    window = std::make_unique<QWidget>();
    window->resize(820, 300);
    ed = new TTextEdit(window.get());
    ed->setGeometry(0, 0, 400, 300);
    other = new TTextEdit(window.get());
    other->setGeometry(410, 0, 400, 300);
    // Shown so that the mapToGlobal and mapFromGlobal calls in Send and InEd work on the editors'
    // real placement in the window.
    window->show();
  }
  // Both globals are reset so that no test leaves the test clipboard or a forced Shift state
  // behind. The window's unique_ptr then destroys it, and with it both editors, which are its Qt
  // children.
  void TearDown() override {
    platform::SetClipboardBackend(nullptr);
    platform::SetShiftStateOverride(nullptr);
  }
  // A point inside the cell of a buffer position.
  static QPoint At(const TCustomTextEdit& e, TBufferCoord p) {
    // The buffer coordinate becomes a display row and column, and that becomes the pixel the
    // editor returns for the cell. The +1 on each axis moves the point off the cell's edge, so a
    // hit test cannot land in the cell beside it.
    const platform::Point px = e.RowColumnToPixels(e.BufferToDisplayPos(p));
    return QPoint(px.x + 1, px.y + 1);
  }
  // The same point in the coordinates of ed (for drags that leave it).
  QPoint InEd(const TCustomTextEdit& e, TBufferCoord p) const {
    // Goes through global coordinates to express a point in e relative to ed. A point in other
    // comes out at x of 410 or more, past ed's right edge, which is where a drag held by ed's
    // capture ends up.
    return ed->mapFromGlobal(e.mapToGlobal(At(e, p)));
  }
  std::string Private() const {
    // at() throws when the editor wrote no data in its private format, so a missing format fails
    // the test instead of comparing as an empty string.
    return clipboard.Data().at(platform::RegisterClipboardFormat(kTextEditClipboardFormatName));
  }

  platform::TestClipboardBackend clipboard;
  std::unique_ptr<QWidget> window;
  // Raw pointers whose editors belong to window as Qt children and are freed with it.
  TTextEdit* ed = nullptr;
  TTextEdit* other = nullptr;
};

// ------------------------------------------------------------ selecting

TEST_F(TextEditMouseTest, ClickPlacesTheCaretAndDraggingSelects) {
  // In the State notation, '|' marks the caret and '[' marks the other end of the selection.
  SetState(*ed, "|hello world\nsecond line");
  Press(ed, At(*ed, {3, 1}));
  Release(ed, At(*ed, {3, 1}));
  EXPECT_EQ(State(*ed), "he|llo world\nsecond line");
  // A click beyond the last line goes to the last line.
  Press(ed, QPoint(At(*ed, {3, 1}).x(), 250));
  Release(ed, QPoint(At(*ed, {3, 1}).x(), 250));
  EXPECT_EQ(ed->CaretY(), 2);

  Press(ed, At(*ed, {2, 1}));
  // The press captures the mouse, so later moves keep reaching ed wherever they are. The release
  // frees it again.
  EXPECT_TRUE(ed->HasCapture());
  MoveHeld(ed, At(*ed, {5, 1}));
  MoveHeld(ed, At(*ed, {3, 2}));
  Release(ed, At(*ed, {3, 2}));
  EXPECT_FALSE(ed->HasCapture());
  // The block begin stays at the press point {2,1} and the end follows the last move to {3,2}. The
  // move through {5,1} on the way leaves no trace.
  EXPECT_EQ(State(*ed), "h[ello world\nse|cond line");

  // Shift+click extends the selection from its begin.
  Press(ed, At(*ed, {8, 2}), Qt::ShiftModifier);
  Release(ed, At(*ed, {8, 2}), Qt::ShiftModifier);
  // Shift keeps the block begin at {2,1} and carries only the end, and the caret with it, to
  // {8,2}.
  EXPECT_EQ(State(*ed), "h[ello world\nsecond |line");
}

TEST_F(TextEditMouseTest, AltDraggingSelectsAColumnAndTheRightButtonMovesOnlyWhenAsked) {
  ed->SetOption(eoAltSetsColumnMode, true);
  SetState(*ed, "|abcd\nabcd\nabcd");
  Press(ed, At(*ed, {2, 1}), Qt::AltModifier);
  MoveHeld(ed, At(*ed, {4, 3}), Qt::AltModifier);
  Release(ed, At(*ed, {4, 3}), Qt::AltModifier);
  EXPECT_EQ(ed->SelectionMode(), TEdSelectionMode::smColumn);
  // Columns 2 to 4 with the end left out give "bc" on each of the three lines, and the column text
  // joins them with CRLF.
  EXPECT_EQ(ed->SelText(), u"bc\r\nbc\r\nbc");
  Press(ed, At(*ed, {1, 1}));
  Release(ed, At(*ed, {1, 1}));
  // A plain click with no modifier returns the editor to normal selection mode.
  EXPECT_EQ(ed->SelectionMode(), TEdSelectionMode::smNormal);

  SetState(*ed, "|abcd\nabcd");
  Press(ed, At(*ed, {3, 2}), {}, Qt::RightButton);
  Release(ed, At(*ed, {3, 2}), {}, Qt::RightButton);
  // Without eoRightMouseMovesCursor the right button leaves the caret where it was.
  EXPECT_EQ(ed->CaretXY(), (TBufferCoord{1, 1}));
  ed->SetOption(eoRightMouseMovesCursor, true);
  Press(ed, At(*ed, {3, 2}), {}, Qt::RightButton);
  Release(ed, At(*ed, {3, 2}), {}, Qt::RightButton);
  EXPECT_EQ(ed->CaretXY(), (TBufferCoord{3, 2}));
  // Not inside a selection, though.
  SetState(*ed, "[abc|d\nabcd");
  Press(ed, At(*ed, {2, 1}), {}, Qt::RightButton);
  // Only the press is sent here. Even with the option on, a right press inside the selection
  // changes neither the caret nor the selection.
  EXPECT_EQ(State(*ed), "[abc|d\nabcd");
}

TEST_F(TextEditMouseTest, DoubleClickSelectsTheWord) {
  SetState(*ed, "|one two_three, four");
  const QPoint p = At(*ed, {7, 1});
  Press(ed, p);
  Release(ed, p);
  // The double-click arrives after a press and release and is followed by a release, the order in
  // which Qt delivers it. Column 7 lies inside "two_three", and '_' counts as part of the word.
  Send(ed, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
  Release(ed, p);
  EXPECT_EQ(State(*ed), "one [two_three|, four");
  // On a symbol right after a word, the word before it is taken.
  ed->SetWordBlock({14, 1});
  EXPECT_EQ(ed->SelText(), u"two_three");
  // Beyond the line's end nothing is selected.
  ed->SetWordBlock({40, 1});
  EXPECT_FALSE(ed->SelAvail());
  // The line is 19 characters long, so column 20 is its end. The caret goes there and no selection
  // is made.
  EXPECT_EQ(ed->CaretXY(), (TBufferCoord{20, 1}));
  // Far-east text groups by character type.
  ed->Lines().Put(0, u"\u65e5\u672c\u3072\u3089\u304c\u306a");
  ed->SetWordBlock({2, 1});
  EXPECT_EQ(ed->SelText(), u"\u65e5\u672c");
}

TEST_F(TextEditMouseTest, HoldingTheButtonBelowTheTextScrollsEveryTick) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  SetState(*ed, "|" + text);
  const int lh = ed->LineHeight();
  // bottom is the y just below the last whole row the window shows. Points past it count as below
  // the text.
  const int bottom = ed->LinesInWindow() * lh;
  Press(ed, At(*ed, {2, 1}));
  // Half a line height below the text starts the scroll timer at 100 ms with a step of one line.
  MoveHeld(ed, QPoint(60, bottom + lh / 2));
  EXPECT_TRUE(ed->TimerActive(TCustomTextEdit::kScrollTimerId));
  EXPECT_EQ(ed->TimerInterval(TCustomTextEdit::kScrollTimerId), 100);
  EXPECT_EQ(ed->ScrollDeltaY(), 1);
  const int top = ed->TopLine();
  // FireTimer runs the timer's handler at once instead of waiting for the interval.
  ASSERT_TRUE(ed->FireTimer(TCustomTextEdit::kScrollTimerId));
  EXPECT_EQ(ed->TopLine(), top + 1);
  // Each tick also moves the caret to the last visible row and makes it the block end. The begin
  // stays at the press point.
  EXPECT_EQ(ed->CaretY(), ed->TopLine() + ed->LinesInWindow() - 1);
  EXPECT_EQ(ed->BlockEnd(), ed->CaretXY());
  EXPECT_EQ(ed->BlockBegin(), (TBufferCoord{2, 1}));
  // Each further line height adds a line per tick.
  MoveHeld(ed, QPoint(60, bottom + lh + lh / 2));
  // At one and a half line heights below the step is 2, so the next tick moves the top line from
  // top + 1 to top + 3.
  EXPECT_EQ(ed->ScrollDeltaY(), 2);
  ed->FireTimer(TCustomTextEdit::kScrollTimerId);
  EXPECT_EQ(ed->TopLine(), top + 3);
  // With Shift each tick scrolls pages.
  const platform::ShiftState shift = platform::ssShift;
  platform::SetShiftStateOverride(&shift);
  ed->FireTimer(TCustomTextEdit::kScrollTimerId);
  // With Shift forced, one tick scrolls two pages, twice LinesInWindow, instead of two lines.
  EXPECT_EQ(ed->TopLine(), top + 3 + 2 * ed->LinesInWindow());
  platform::SetShiftStateOverride(nullptr);
  // Back in the text the scrolling stops; so it does on release.
  MoveHeld(ed, QPoint(60, lh));
  EXPECT_FALSE(ed->TimerActive(TCustomTextEdit::kScrollTimerId));
  MoveHeld(ed, QPoint(60, -lh));
  // One line height above the top of the text gives a step of -2 and starts the timer again.
  EXPECT_EQ(ed->ScrollDeltaY(), -2);
  EXPECT_TRUE(ed->TimerActive(TCustomTextEdit::kScrollTimerId));
  Release(ed, QPoint(60, -lh));
  EXPECT_FALSE(ed->TimerActive(TCustomTextEdit::kScrollTimerId));
  // Without the button held nothing scrolls.
  ed->MouseMove(0, 60, bottom + lh);
  EXPECT_FALSE(ed->TimerActive(TCustomTextEdit::kScrollTimerId));
}

TEST_F(TextEditMouseTest, ClickInsideTheSelectionKeepsItUntilReleasedWithoutDragging) {
  SetState(*ed, "ab[cdef|gh");
  Press(ed, At(*ed, {4, 1}));
  // A press inside the selection keeps it, because the press may start a drag.
  EXPECT_EQ(ed->SelText(), u"cdef");
  // y 2 lies in the first row. While the button is held the cursor stays the I-beam, even over the
  // selection.
  EXPECT_EQ(ed->MouseCursorAt(At(*ed, {4, 1}).x(), 2), platform::crIBeam);  // the button is held
  Release(ed, At(*ed, {4, 1}));
  // A release with no drag collapses the selection and puts the caret at the clicked column 4.
  EXPECT_EQ(State(*ed), "abc|defgh");
  // Over a selection with no button held the cursor is the arrow.
  SetState(*ed, "ab[cdef|gh");
  EXPECT_EQ(ed->MouseCursorAt(At(*ed, {4, 1}).x(), 2), platform::crArrow);
  // Column 9 lies past the selected "cdef", so the I-beam shows there. x 2 lies in the gutter,
  // which uses its own cursor.
  EXPECT_EQ(ed->MouseCursorAt(At(*ed, {9, 1}).x(), 2), platform::crIBeam);
  EXPECT_EQ(ed->MouseCursorAt(2, 2), ed->Gutter().Cursor());
  // The handler gets the cursor the editor chose and may overwrite it. Here it turns the I-beam
  // into a hand.
  ed->OnMouseCursor = [](TCustomTextEdit*, const TBufferCoord&, int& cursor) { cursor = platform::crHandPoint; };
  EXPECT_EQ(ed->MouseCursorAt(At(*ed, {9, 1}).x(), 2), platform::crHandPoint);
}

TEST_F(TextEditMouseTest, GutterClicksReportTheLineAndTheMark) {
  SetState(*ed, "|a\nb\nc");
  ed->SetBookMark(2, 1, 2);
  int line = 0;
  TTextEditMark* mark = nullptr;
  int calls = 0;
  ed->OnGutterClick = [&](TCustomTextEdit*, platform::MouseButton, int, int, int l, TTextEditMark* m) {
    ++calls;
    line = l;
    mark = m;
  };
  // One line height plus 2 pixels puts the point in the second row, the line that holds mark 2.
  const int y = ed->LineHeight() + 2;
  Press(ed, QPoint(3, y));
  EXPECT_EQ(calls, 0);  // reported on release
  Release(ed, QPoint(3, y));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(line, 2);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->BookmarkNumber(), 2);
  // Past the marks' room there is no mark.
  Press(ed, QPoint(20, y));
  Release(ed, QPoint(20, y));
  // The handler still runs for a click outside the marks' area, but it receives a null mark.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(mark, nullptr);
}

// ------------------------------------------------------------ clipboard

TEST_F(TextEditMouseTest, CopyAndPasteRoundTrip) {
  SetState(*ed, "a[bc\nde|f");
  // The plain text uses LF. The private format adds a leading byte, 0 for this normal block and 2
  // for the column block below, uses CRLF between lines and ends with a zero byte: 8 bytes in all.
  ed->CommandProcessor(ecCopy, 0, nullptr);
  EXPECT_EQ(clipboard.Data().at(platform::kClipboardText), "bc\nde");
  EXPECT_EQ(Private(), std::string("\0bc\r\nde\0", 8));
  SetState(*other, "x|y");
  other->CommandProcessor(ecPaste, 0, nullptr);
  // The paste puts LF-separated text back into lines and leaves the caret after it.
  EXPECT_EQ(State(*other), "xbc\nde|y");
  other->Undo();
  EXPECT_EQ(State(*other), "x|y");
  other->Redo();
  EXPECT_EQ(Text(*other), "xbc\ndey");

  // A paste over a selection is undone in one step with the selection.
  SetState(*other, "1[23|4");
  other->PasteFromClipboard();
  EXPECT_EQ(Text(*other), "1bc\nde4");
  other->Undo();
  EXPECT_EQ(Text(*other), "1234");
  // Undo restores the replaced "23" and selects it again.
  EXPECT_EQ(other->SelText(), u"23");

  // Cut takes the text away in one undo step.
  SetState(*ed, "a[bc|d");
  ed->CommandProcessor(ecCut, 0, nullptr);
  EXPECT_EQ(State(*ed), "a|d");
  EXPECT_EQ(clipboard.Data().at(platform::kClipboardText), "bc");
  ed->Undo();
  EXPECT_EQ(Text(*ed), "abcd");
}

TEST_F(TextEditMouseTest, ColumnBlocksTravelAsRectangles) {
  // Trailing spaces are trimmed in the text, but the copied column still pads short rows: columns
  // 2 to 5 of "ab" give "b" and three spaces.
  ed->SetOption(eoTrimTrailingSpaces, true);
  SetState(*ed, "ab\nabcdef\nabcd");
  ed->SetSelectionMode(TEdSelectionMode::smColumn);
  // The arguments are the caret, then the block begin, then the block end.
  ed->SetCaretAndSelection({6, 3}, {2, 1}, {6, 3});
  ed->CopyToClipboard();
  // One mode byte, three 4-character rows, two CRLFs and a zero byte make 18 bytes.
  EXPECT_EQ(Private(), std::string("\x02" "b   \r\nbcde\r\nbcd \0", 18));
  EXPECT_EQ(clipboard.Data().at(platform::kClipboardText), "b   \nbcde\nbcd ");
  SetState(*other, "12|34\n1234\n1234");
  other->PasteFromClipboard();
  // Each row of the column goes into its own line at the caret's column 3, padding included.
  EXPECT_EQ(Text(*other), "12b   34\n12bcde34\n12bcd 34");
  other->Undo();
  EXPECT_EQ(Text(*other), "1234\n1234\n1234");
}

TEST_F(TextEditMouseTest, PlainTextFromElsewhereUsesTheActiveMode) {
  // Only plain text is on the clipboard and no private format, so the editor's own selection mode
  // decides how it goes in.
  clipboard.SetData({{platform::kClipboardText, "xy\nzw"}});
  SetState(*other, "12|34\n1234\n1234");
  other->PasteFromClipboard();
  EXPECT_EQ(Text(*other), "12xy\nzw34\n1234\n1234");
  other->Undo();
  EXPECT_EQ(Text(*other), "1234\n1234\n1234");
  other->SetSelectionMode(TEdSelectionMode::smColumn);
  SetState(*other, "12|34\n1234\n1234");
  other->PasteFromClipboard();
  // In column mode each line of the text goes into a line of its own at column 3, and the line
  // count stays the same.
  EXPECT_EQ(Text(*other), "12xy34\n12zw34\n1234");
  // Line mode puts whole lines above the caret's line.
  other->SetSelectionMode(TEdSelectionMode::smLine);
  clipboard.SetData({{platform::kClipboardText, "new\n"}});
  SetState(*other, "ab\nc|d");
  other->PasteFromClipboard();
  // The caret's column does not matter: "new" becomes a whole line before "cd".
  EXPECT_EQ(Text(*other), "ab\nnew\ncd");
  other->Undo();
  EXPECT_EQ(Text(*other), "ab\ncd");
}

TEST_F(TextEditMouseTest, ClipboardFailuresRaiseTheEditorsErrors) {
  SetState(*ed, "a[bc|d");
  // failSet makes the backend refuse writes, and the editor turns that into ETextEditError.
  clipboard.failSet = true;
  try {
    ed->CopyToClipboard();
    FAIL() << "no error";
  } catch (const ETextEditError& e) {
    EXPECT_STREQ(e.what(), "Clipboard copy operation failed");
  }
  // A cut whose copy failed keeps the text.
  EXPECT_THROW(ed->CutToClipboard(), ETextEditError);
  EXPECT_EQ(Text(*ed), "abcd");
  clipboard.failSet = false;
  // This copy succeeds, so the paste below has data and fails only because of failGet.
  ed->CopyToClipboard();
  clipboard.failGet = true;
  try {
    other->PasteFromClipboard();
    FAIL() << "no error";
  } catch (const ETextEditError& e) {
    EXPECT_STREQ(e.what(), "Clipboard paste operation failed.");
  }
  // A failed paste changes no text and adds no undo step.
  EXPECT_EQ(Text(*other), "");
  EXPECT_FALSE(other->CanUndo());
  clipboard.failGet = false;
  // Nothing on the clipboard: nothing to paste.
  clipboard.SetData({});
  // With an empty clipboard, CanPaste is false and a paste is a no-op that records nothing to
  // undo.
  EXPECT_FALSE(other->CanPaste());
  other->PasteFromClipboard();
  EXPECT_FALSE(other->CanUndo());
  // A read-only editor reports nothing to paste even when text is on the clipboard.
  other->SetReadOnly(true);
  clipboard.SetData({{platform::kClipboardText, "x"}});
  EXPECT_FALSE(other->CanPaste());
}

TEST_F(TextEditMouseTest, ClipboardKeysRunThroughTheKeyMap) {
  SetState(*ed, "a[bc|d");
  // The keys go through the editor's key handling: Ctrl+C copies "bc", End goes to the line's end
  // and Ctrl+V inserts there.
  QTest::keyClick(ed, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(ed, Qt::Key_End);
  QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(State(*ed), "abcdbc|");
  // Shift+Left selects the last character, "c", and Ctrl+X cuts it to the clipboard.
  QTest::keyClick(ed, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(ed, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(State(*ed), "abcdb|");
  EXPECT_EQ(clipboard.Data().at(platform::kClipboardText), "c");
}

// --------------------------------------------------------- drag and drop

TEST_F(TextEditMouseTest, DraggingASelectionMovesIt) {
  SetState(*ed, "one [two|three");
  Press(ed, At(*ed, {6, 1}));
  // The pointer stops one pixel short of DragDistance from the press, so it still counts as a
  // click.
  MoveHeld(ed, At(*ed, {6, 1}) + QPoint(platform::DragDistance() - 1, 0));
  EXPECT_FALSE(ed->Dragging());  // not yet past the drag distance
  MoveHeld(ed, At(*ed, {7, 1}) + QPoint(platform::DragDistance(), 0));
  ASSERT_TRUE(ed->Dragging());
  // Column 13 is the end of "one twothree". Dropping there moves "two" to the end, keeps it
  // selected and puts the caret at its first column, 10.
  MoveHeld(ed, At(*ed, {13, 1}));
  Release(ed, At(*ed, {13, 1}));
  EXPECT_FALSE(ed->Dragging());
  EXPECT_EQ(Text(*ed), "one threetwo");
  EXPECT_EQ(ed->SelText(), u"two");
  EXPECT_EQ(ed->CaretXY(), (TBufferCoord{10, 1}));
  // One undo step takes the whole move back.
  ed->Undo();
  EXPECT_EQ(Text(*ed), "one twothree");
}

TEST_F(TextEditMouseTest, DroppingOntoItselfDoesNothingAndACopyAtTheEndDuplicates) {
  SetState(*ed, "ab[cd|ef");
  // The press at 3 and the release at 4 both lie inside "cd", so the drop lands on the selection
  // itself. The text is unchanged and no undo step is made.
  Press(ed, At(*ed, {3, 1}));
  MoveHeld(ed, At(*ed, {4, 1}));
  ASSERT_TRUE(ed->Dragging());
  Release(ed, At(*ed, {4, 1}));
  EXPECT_EQ(Text(*ed), "abcdef");
  EXPECT_FALSE(ed->CanUndo());

  SetState(*ed, "ab[cd|ef");
  Press(ed, At(*ed, {3, 1}));
  // Ctrl makes the drop a copy. Column 5, just after the selection, places the copy right behind
  // the original.
  MoveHeld(ed, At(*ed, {5, 1}), Qt::ControlModifier);
  Release(ed, At(*ed, {5, 1}), Qt::ControlModifier);
  EXPECT_EQ(Text(*ed), "abcdcdef");
  EXPECT_EQ(ed->SelText(), u"cd");
}

TEST_F(TextEditMouseTest, DraggingToAnotherEditorCopiesOrMoves) {
  SetState(*ed, "ab[cd|ef");
  SetState(*other, "|123");
  Press(ed, At(*ed, {3, 1}));
  // Past ed's edge the drag targets other, and other's caret follows the pointer to show where the
  // text will land.
  MoveHeld(ed, InEd(*other, {2, 1}));
  EXPECT_EQ(ed->DragTarget(), other);
  EXPECT_EQ(other->CaretXY(), (TBufferCoord{2, 1}));
  Release(ed, InEd(*other, {2, 1}));
  EXPECT_EQ(Text(*other), "1cd23");
  // Between editors a plain drop copies, so the source keeps its text.
  EXPECT_EQ(Text(*ed), "abcdef");
  // The undo step belongs to the target editor alone.
  other->Undo();
  EXPECT_EQ(Text(*other), "123");

  // With Shift the text moves.
  SetState(*ed, "ab[cd|ef");
  Press(ed, At(*ed, {3, 1}));
  MoveHeld(ed, InEd(*other, {4, 1}), Qt::ShiftModifier);
  Release(ed, InEd(*other, {4, 1}), Qt::ShiftModifier);
  EXPECT_EQ(Text(*other), "123cd");
  // With Shift the text is inserted in other and removed from ed.
  EXPECT_EQ(Text(*ed), "abef");

  // A read-only editor refuses the drop; Escape cancels a drag.
  other->SetReadOnly(true);
  SetState(*ed, "ab[cd|ef");
  Press(ed, At(*ed, {3, 1}));
  MoveHeld(ed, InEd(*other, {1, 1}));
  Release(ed, InEd(*other, {1, 1}));
  // other is read-only, so the release drops nothing and the source keeps its text.
  EXPECT_EQ(Text(*ed), "abcdef");
  Press(ed, At(*ed, {3, 1}));
  MoveHeld(ed, At(*ed, {7, 1}));
  // Escape ends the drag while the button is still down, so the later release moves nothing.
  QTest::keyClick(ed, Qt::Key_Escape);
  EXPECT_FALSE(ed->Dragging());
  Release(ed, At(*ed, {7, 1}));
  EXPECT_EQ(Text(*ed), "abcdef");
}

// Files dragged from another program: Qt's drag events reach the editor
// only with eoDropFiles, and a drop hands every local file, its path's bytes
// whole (letters outside ASCII, a name in another code page, a long path),
// to OnDropFiles; text or web addresses alone are refused.
TEST_F(TextEditMouseTest, DroppedFilesReachOnDropFilesOnlyWithTheOption) {
  std::vector<std::string> got;
  QPoint where;
  int calls = 0;
  ed->OnDropFiles = [&](TCustomTextEdit* sender, int x, int y, const std::vector<std::string>& files) {
    EXPECT_EQ(sender, ed);
    ++calls;
    where = QPoint(x, y);
    got = files;
  };
  // Built so that the path is longer than 300 bytes.
  const std::string longName = "/data/" + std::string(300, 'x') + ".ini";
  const std::vector<std::string> files = {"/home/jürgen/Kältedaten/Prüfstand ü 検査/R22 – neu.ini",
                                          "/home/j/K\xE4ltedaten/alt.ini", longName};
  QMimeData fileDrag;
  QList<QUrl> urls;
  for (const std::string& f : files) {
    QUrl url;
    url.setScheme("file");
    // Each path's raw bytes are percent-encoded, leaving '/' alone, and set in tolerant mode. The
    // URL therefore carries the exact bytes, and got can equal files only if they come back
    // undecoded.
    url.setPath(QString::fromLatin1(QByteArray::fromStdString(f).toPercentEncoding("/")), QUrl::TolerantMode);
    urls.append(url);
  }
  // A URL that is not a file rides along in the same drag. Since got must equal files, it never
  // reaches the handler.
  urls.append(QUrl("https://example.invalid/page.htm"));
  fileDrag.setUrls(urls);
  QMimeData textDrag;
  textDrag.setText("plain");

  // The drop of a real drag event, as Qt delivers it.
  const auto drop = [&](const QMimeData& data) {
    // Enter, move and drop are sent in the order Qt uses. Acceptance is read from the move event,
    // the one whose answer decides whether Qt delivers the drop.
    QDragEnterEvent enter(QPoint(30, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed, &enter);
    QDragMoveEvent move(QPoint(30, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed, &move);
    const bool accepted = move.isAccepted();
    QDropEvent dropped(QPointF(30, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed, &dropped);
    return accepted;
  };

  // eoDropFiles is off by default: acceptDrops is false, and even direct DragOver and DragDrop
  // calls refuse the files without calling the handler.
  EXPECT_FALSE(ed->acceptDrops());
  EXPECT_FALSE(ed->DragOver(nullptr, &fileDrag, 30, 20, platform::DragState::Move));
  ed->DragDrop(nullptr, &fileDrag, 30, 20);
  EXPECT_EQ(calls, 0);

  ed->SetOption(eoDropFiles, true);
  EXPECT_TRUE(ed->acceptDrops());
  // A drag holding only text is not accepted, and no handler runs.
  EXPECT_FALSE(drop(textDrag));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(drop(fileDrag));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(where, QPoint(30, 20));
  EXPECT_EQ(got, files);
  EXPECT_EQ(Text(*ed), "");   // the files are the handler's, not text

  ed->SetOption(eoDropFiles, false);
  // Clearing the option turns acceptDrops off again.
  EXPECT_FALSE(ed->acceptDrops());
}

// ------------------------------------------------------------------ marks

TEST_F(TextEditMouseTest, BookmarksFollowInsertedAndDeletedLines) {
  SetState(*ed, "|l1\nl2\nl3\nl4\nl5\nl6");
  ed->SetBookMark(1, 1, 2);
  ed->SetBookMark(3, 2, 4);
  ed->SetBookMark(6, 1, 6);
  auto lineOf = [&](int n) {
    int x = 0, y = 0;
    return ed->GetBookMark(n, x, y) ? y : 0;
  };
  // Enter at the start of line 1 pushes everything down.
  ed->SetCaretXY({1, 1});
  ed->CommandProcessor(ecLineBreak, 0, nullptr);
  EXPECT_EQ(lineOf(1), 3);
  EXPECT_EQ(lineOf(3), 5);
  EXPECT_EQ(lineOf(6), 7);
  // Undo takes the line away again.
  ed->Undo();
  EXPECT_EQ(lineOf(1), 2);
  EXPECT_EQ(lineOf(6), 6);
  // Deleting lines 3 to 4 (a selection): the mark on 4 goes to the first
  // line of the change, the one below moves up by two.
  ed->SetCaretAndSelection({1, 5}, {3, 2}, {1, 5});
  ed->CommandProcessor(ecDeleteChar, 0, nullptr);
  EXPECT_EQ(Text(*ed), "l1\nl2l5\nl6");
  EXPECT_EQ(lineOf(1), 2);
  EXPECT_EQ(lineOf(3), 2);
  EXPECT_EQ(lineOf(6), 3);
  // Ctrl+Y on line 2 and a Backspace join move them too.
  ed->SetCaretXY({1, 2});
  ed->CommandProcessor(ecDeleteLine, 0, nullptr);
  EXPECT_EQ(lineOf(6), 2);
  ed->SetCaretXY({1, 2});
  ed->CommandProcessor(ecDeleteLastChar, 0, nullptr);
  EXPECT_EQ(Text(*ed), "l1l6");
  EXPECT_EQ(lineOf(6), 1);
}

TEST_F(TextEditMouseTest, BookmarksStayPutWhenTextArrivesInAnEmptyBuffer) {
  ed->Lines().Clear();
  ed->SetBookMark(0, 1, 1);
  ed->CommandProcessor(ecChar, u'x', nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(ed->GetBookMark(0, x, y));
  EXPECT_EQ(y, 1);
  // Reloading the text keeps the line numbers of the marks.
  ed->SetBookMark(1, 1, 1);
  // Replacing the whole text with SetTextUtf8 keeps marks on their line numbers. Mark 1 stays on 3
  // even when the text grows from three lines to four.
  ed->Lines().SetTextUtf8("a\nb\nc");
  ed->SetBookMark(1, 1, 3);
  ed->Lines().SetTextUtf8("d\ne\nf\ng");
  ASSERT_TRUE(ed->GetBookMark(1, x, y));
  EXPECT_EQ(y, 3);
}

TEST_F(TextEditMouseTest, BookmarkEventsAndLimits) {
  SetState(*ed, "|a\nb\nc");
  int cleared = 0;
  ed->OnClearBookmark = [&](TCustomTextEdit*, TTextEditMark* m) {
    ++cleared;
    EXPECT_EQ(m->BookmarkNumber(), 3);
  };
  ed->SetBookMark(3, 1, 2);
  // Setting marker 3 on the line where bookmark 3 already sits removes it, which fires
  // OnClearBookmark once.
  ed->CommandProcessor(ecSetMarker0 + 3, 0, &*std::make_unique<TBufferCoord>(TBufferCoord{1, 2}));
  EXPECT_FALSE(ed->IsBookmark(3));
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(ed->Marks().Count(), 0);
  // Out of range numbers and lines are ignored.
  ed->SetBookMark(10, 1, 1);
  ed->SetBookMark(-1, 1, 1);
  ed->SetBookMark(1, 1, 4);
  ed->SetBookMark(1, 1, 0);
  EXPECT_EQ(ed->Marks().Count(), 0);
  // The placing event may refuse or replace the mark.
  ed->OnPlaceBookmark = [](TCustomTextEdit*, std::unique_ptr<TTextEditMark>& m) {
    // Resetting the pointer refuses the mark. Only number 4 is refused, so mark 5 is placed.
    if (m->BookmarkNumber() == 4) m.reset();
  };
  ed->SetBookMark(4, 1, 1);
  EXPECT_FALSE(ed->IsBookmark(4));
  ed->SetBookMark(5, 2, 3);
  ASSERT_TRUE(ed->IsBookmark(5));
  // Mark 5 is the only mark in the list, so it is at index 0.
  TTextEditMark* m = ed->Marks().Items(0);
  EXPECT_EQ(m->Edit(), ed);
  EXPECT_TRUE(m->Visible());
  EXPECT_TRUE(m->InternalImage());
  // A bookmark uses the editor's own images, and its image index is its number.
  EXPECT_EQ(m->ImageIndex(), 5);
  EXPECT_EQ(ed->Marks().GetMarksForLine(3).size(), 1u);
  ed->GotoBookMark(5);
  EXPECT_EQ(ed->CaretXY(), (TBufferCoord{2, 3}));
  // A mark taken out of the list no longer knows the editor.
  std::unique_ptr<TTextEditMark> taken = ed->Marks().Remove(m);
  EXPECT_EQ(taken->Edit(), nullptr);
  EXPECT_FALSE(ed->IsBookmark(5));
}

TEST_F(TextEditMouseTest, BookmarksShowInTheGutter) {
  SetState(*ed, "|a\nb\nc");
  // inkOnRow renders the editor fresh and looks for any pixel that differs from the gutter colour
  // in one row of the gutter, stopping two pixels short of GutterWidth.
  const platform::Colour gutter = platform::ColourToRgb(ed->Gutter().Color());
  const int lh = ed->LineHeight();
  auto inkOnRow = [&](int row) {
    const QImage image = platform::RenderToImage(ed);
    return !platform::InkBounds(image, gutter, platform::Rect{0, (row - 1) * lh, ed->GutterWidth() - 2, row * lh})
                .IsEmpty();
  };
  EXPECT_FALSE(inkOnRow(2));
  ed->SetBookMark(7, 1, 2);
  EXPECT_TRUE(inkOnRow(2));
  EXPECT_FALSE(inkOnRow(1));
  ed->BookMarkOptions().SetGlyphsVisible(false);
  // Hiding the glyphs removes the ink even though bookmark 7 still exists.
  EXPECT_FALSE(inkOnRow(2));
}

}  // namespace
}  // namespace editor
