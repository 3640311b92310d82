/*
 * Checks how a list of sections (a cell) lays them out, draws them, answers hit tests, searches
 * and position queries, and registers floats with an IndentManager. TestSection answers each
 * virtual it overrides from plain fields and appends "name:call" to a shared log, so a test sets
 * heights, cursor lengths and answers, then reads back which sections were asked and in what
 * order. CellTest owns the master list root, that log and a canvas over a 200 by 200 bitmap; AddTo
 * builds sections against root and hands them to a cell. Queries rely on the tops and cursor
 * positions that Layout assigns, so most tests lay out first.
 */
#include "htmlview/layout/cells.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "htmlview/style/styleprops.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/image.h"

using namespace htmlview;
using platform::Rect;

namespace {

// A section of fixed size that records what the cell asks of it.
class TestSection : public TSectionBase {
 public:
  // The log is optional; without one, Note does nothing.
  TestSection(TSectionListBase* root, std::string name, int height, int length = 0,
              std::vector<std::string>* log = nullptr)
      : TSectionBase(root), Name(std::move(name)), FixedHeight(height), Length(length), Log(log) {}
  // Lets a test see, through a flag it owns, that the cell deleted a section it dropped.
  ~TestSection() override {
    if (Destroyed) *Destroyed = true;
  }

  std::string Name;
  int FixedHeight;
  // How many cursor positions the section claims at layout; it is added to curs and becomes Len.
  int Length;
  std::vector<std::string>* Log;
  bool* Destroyed = nullptr;
  // FixedWidth is reported as the layout's maxWidth; MinW and MaxW are what WidthRange gives back.
  int FixedWidth = 0, MinW = 0, MaxW = 0;
  int Band = -1;                  // when >= 0: the hit band is this high, not the section
  TFloatSide FloatSide = TFloatSide::None;
  int FloatWidth = 0, FloatHeight = 0;   // a float registered at the top
  // Throw raises EProcessError, which the cell reports and survives; RunOutOfMemory raises
  // std::bad_alloc, which leaves Layout.
  bool Throw = false;
  bool RunOutOfMemory = false;    // a failure the cell does not catch
  bool Absolute = false;
  // The answer CloseForCell gives Add; false makes Add drop the section.
  bool KeepOnClose = true;
  // Consumed by DropDefaultBottomMargin: it answers true once, then false.
  bool DefaultBottomMargin = false;
  unsigned HitFlags = 0;
  bool Matches = false;           // FindForward/FindBackward answer the section's start
  // Each stays -1 until the matching call records what the cell passed in.
  int SeenRightSide = -1, SeenCurrentID = -1, SeenTagIndex = -1, LaidOutX = -1;
  int LastDrawX = 0;
  TDrawContext::CellEdges SeenCell{-1, -1};   // at the last draw
  TCell* Inner = nullptr;                      // a cell drawn inside, 50 to the right

  // The name prefix lets one log shared by all sections show who was asked, in call order.
  void Note(const std::string& what) {
    if (Log) Log->push_back(Name + ":" + what);
  }
  // Half-open: a section starting at 10 with Len 4 holds 10 to 13.
  bool Holds(int pos) const { return pos >= StartCurs && pos < StartCurs + Len; }

  // SectionHeight is set before the base Layout, which puts the top at y and the bottom at y plus
  // SectionHeight (100 and 112 in SectionBaseDefaults). The base sets StartCurs from curs and adds
  // nothing, so Length is added here. The right side and owner are read before this section's own
  // float is registered.
  int Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
             int blHt, IndentManager& iMgr, int& maxWidth, int& curs) override {
    // Only one of the two failures is wanted per section; Throw is checked first.
    if (Throw) throw EProcessError("table " + Name + " is broken");
    if (RunOutOfMemory) throw std::bad_alloc();
    SectionHeight = FixedHeight;
    TSectionBase::Layout(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
    Len = Length;
    curs += Length;
    maxWidth = FixedWidth;
    LaidOutX = x;
    SeenRightSide = iMgr.RightSide(y);
    SeenCurrentID = iMgr.CurrentID;
    iMgr.Update(y, FloatSide, FloatWidth, FloatHeight, 0, 0, 0, 0);   // None registers nothing
    // Shrinking ContentBot below the section bottom leaves a strip that no section's band covers,
    // for the hit tests.
    if (Band >= 0) ContentBot = ContentTop + Band;
    return SectionHeight;
  }
  // Logs "draw" only when the section meets the clip rectangle, but records x and the cell edges
  // on every call.
  int Draw(platform::Canvas& canvas, TDrawContext& context, const Rect& aRect, int x, int xRef,
           int yRef) override {
    if (MeetsClip(aRect)) Note("draw");
    LastDrawX = x;
    SeenCell = context.Cell;
    // Draws the nested cell at this section's top, 50 to the right, with a clip width of 120;
    // drawn at x -7, its sections see a left edge of 43.
    if (Inner) Inner->Draw(canvas, context, aRect, 120, x + 50, SectionTop, xRef, yRef);
    return TSectionBase::Draw(canvas, context, aRect, x, xRef, yRef);
  }
  // The flags decide what is filled in: guTitle gives the section's name as title, guUrl a target
  // named "<name>.htm".
  unsigned HitLink(platform::Canvas&, int, int, std::unique_ptr<TUrlTarget>& url,
                   TFormControlObj*&, std::string& title) override {
    Note("hit");
    if (HitFlags & guTitle) title = Name;
    if (HitFlags & guUrl) {
      url = std::make_unique<TUrlTarget>();
      url->URL = Name + ".htm";
    }
    return HitFlags;
  }
  // Always gives 7 for both offsets; it reports a hit when any hit flag is set.
  bool HitObject(int, int, TFloatingObj*&, int& ix, int& iy) override {
    Note("object");
    ix = iy = 7;
    return HitFlags != 0;
  }
  // The answer cycles through the section's positions by distance from its top: b at top 10 with
  // StartCurs 4 and Len 4, asked at y 12, gives 4 + 2 = 6. Len 0 answers -1 before the modulo
  // would divide by zero.
  int CursorAt(platform::Canvas&, int, int y, int& xr, int& yr, int& caretHt, bool& inText) override {
    Note("cursor");
    if (Len == 0) return -1;
    xr = 0;
    yr = SectionTop;
    caretHt = FixedHeight;
    inText = true;
    return StartCurs + (y - SectionTop) % Len;
  }
  // A match is the section's start, and only at or after from; FindBackward wants it strictly
  // before from.
  int FindForward(int from, const std::u16string&, bool) override {
    Note("find");
    return Matches && StartCurs >= from ? StartCurs : -1;
  }
  int FindBackward(int from, const std::u16string&, bool) override {
    Note("findr");
    return Matches && StartCurs < from ? StartCurs : -1;
  }
  // Maps a held position p to 1000 + p, so the tests can tell a translated answer from a raw one.
  int SourcePosOf(int pos) override { return Holds(pos) ? 1000 + pos : -1; }
  // With a at 10-13, b 14-17 and c 18-21, source position 1000 is below every section's limit
  // (1014, 1018, 1022): a forward walk stops at a with 10, a backward one at c with 18.
  int DocPosOf(int sourcePos, bool) override {
    Note("docpos");
    // Every section claims source positions below 1000 + its end, so the
    // direction of the walk decides which one answers.
    return sourcePos < 1000 + StartCurs + Len ? StartCurs : -1;
  }
  // x is the offset inside the section and y its top: cursor 16 in b (start 14, top 10) gives (2,
  // 10).
  bool CursorToXY(platform::Canvas*, int cursor, int& x, int& y) override {
    if (!Holds(cursor)) return false;
    x = cursor - StartCurs;
    y = SectionTop;
    return true;
  }
  // The character is 'a' plus the offset from the start, so position 19 in c (start 18) reads 'b'.
  bool CharAt(int pos, char16_t& ch, TSectionBase*& obj) override {
    if (!Holds(pos)) return false;
    ch = static_cast<char16_t>(u'a' + pos - StartCurs);
    obj = this;
    return true;
  }
  void WidthRange(platform::Canvas&, int& minWidth, int& maxWidth) override {
    minWidth = MinW;
    maxWidth = MaxW;
  }
  void CopyText(SelTextCount&) override { Note("copy"); }
  // Records the tag index Add passes in; the return value decides whether the section is kept.
  bool CloseForCell(int tagIndex) override {
    SeenTagIndex = tagIndex;
    return KeepOnClose;
  }
  bool IsAbsolutePositioned() const override { return Absolute; }
  bool DropDefaultBottomMargin() override {
    if (!DefaultBottomMargin) return false;
    DefaultBottomMargin = false;
    return true;
  }
};

// A block section whose content hides its overflow.
class ClippingOwner : public TSectionBase {
 public:
  using TSectionBase::TSectionBase;
  // Used as a block cell's OwnerBlock, it makes the content report the full layout width.
  bool HidesOverflow() const override { return true; }
};

class CellTest : public ::testing::Test {
 protected:
  // canvas draws into bitmap's image, which works only because bitmap is declared, and so built,
  // before canvas.
  CellTest() : bitmap(200, 200), canvas(&bitmap.Image()) {}

  // The cell owns the section; the raw pointer stays valid only while the cell keeps it. Sections
  // are always added with tag index 0.
  TestSection* AddTo(TCellBasic& cell, const std::string& name, int height, int length = 0) {
    auto s = std::make_unique<TestSection>(&root, name, height, length, &log);
    TestSection* raw = s.get();
    cell.Add(std::move(s), 0);
    return raw;
  }

  // The document's master list, and the root each TestSection is built with; tests also lay it out
  // as a cell.
  TSectionListBase root;
  std::vector<std::string> log;
  platform::Bitmap bitmap;
  platform::Canvas canvas;
  // One draw context for the whole fixture; ANestedCellsEdgesEndWithIt presets its Cell and checks
  // it is restored.
  TDrawContext context;
};

}  // namespace

// ------------------------------------------------------------ section base

TEST_F(CellTest, SectionBaseDefaults) {
  // A section never laid out reports 999999999 as its position.
  TSectionBase s(&root);
  EXPECT_EQ(s.YPosition(), 999999999) << "never laid out";

  s.SectionHeight = 12;
  IndentManager mgr;
  int maxWidth = 55, curs = 40;
  // Laid out at y 100 with SectionHeight 12, the base returns the height and places top and bottom
  // at 100 and 112; maxWidth 55 is reset to 0.
  EXPECT_EQ(s.Layout(canvas, 3, 100, 0, 0, 300, 0, 0, mgr, maxWidth, curs), 12);
  EXPECT_EQ(s.StartCurs, 40);
  EXPECT_EQ(curs, 40) << "the base holds no positions";
  EXPECT_EQ(maxWidth, 0);
  EXPECT_EQ(s.YPosition(), 100);
  EXPECT_EQ(s.SectionTop, 100);
  EXPECT_EQ(s.ContentTop, 100);
  EXPECT_EQ(s.DrawTop, 100);
  EXPECT_EQ(s.SectionBottom, 112);
  EXPECT_EQ(s.DrawHeight, 12);
  EXPECT_EQ(s.ContentBot, 112);
  // Draw returns the section's bottom.
  EXPECT_EQ(s.Draw(canvas, context, {0, 0, 200, 200}, 0, 0, 0), 112);

  std::unique_ptr<TUrlTarget> url;
  TFormControlObj* control = nullptr;
  std::string title;
  // The base answers every query with nothing: no hit flags, -1 positions, false lookups and a
  // width range of zero.
  EXPECT_EQ(s.HitLink(canvas, 5, 105, url, control, title), 0u);
  TFloatingObj* obj = nullptr;
  int ix = 0, iy = 0, xr = 0, yr = 0, ht = 0;
  bool inText = false;
  EXPECT_FALSE(s.HitObject(5, 105, obj, ix, iy));
  EXPECT_EQ(s.CursorAt(canvas, 5, 105, xr, yr, ht, inText), -1);
  EXPECT_EQ(s.FindForward(0, u"a", false), -1);
  EXPECT_EQ(s.FindBackward(50, u"a", false), -1);
  EXPECT_EQ(s.SourcePosOf(40), -1);
  EXPECT_EQ(s.DocPosOf(40, true), -1);
  EXPECT_FALSE(s.CursorToXY(&canvas, 40, xr, yr));
  char16_t ch = 0;
  TSectionBase* at = nullptr;
  EXPECT_FALSE(s.CharAt(40, ch, at));
  int mn = 9, mx = 9;
  s.WidthRange(canvas, mn, mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);

  // Appends the section to its root's PositionList.
  s.AddToPositionList();
  ASSERT_EQ(root.PositionList.size(), 1u);
  EXPECT_EQ(root.PositionList[0], &s);
}

// ------------------------------------------------------------------ layout

TEST_F(CellTest, LayoutStacksSectionsAndCountsPositions) {
  // Heights 10, 20, 30 with 3, 0 and 5 positions. Laid out at y 5, the tops are 5, 15 and 35 and
  // the call returns the height 60. Positions run a 100-102, b (none) starts at 103, c 103-107, so
  // curs ends at 108 and Len is 8. maxWidth is the widest, 300.
  TestSection* a = AddTo(root, "a", 10, 3);
  TestSection* b = AddTo(root, "b", 20, 0);
  TestSection* c = AddTo(root, "c", 30, 5);
  a->FixedWidth = 50;
  b->FixedWidth = 300;
  c->FixedWidth = 100;

  int maxWidth = 0, curs = 100;
  EXPECT_EQ(root.Layout(canvas, 5, 400, 0, 0, maxWidth, curs), 60);
  EXPECT_EQ(a->SectionTop, 5);
  EXPECT_EQ(b->SectionTop, 15);
  EXPECT_EQ(c->SectionTop, 35);
  EXPECT_EQ(a->LaidOutX, 0);
  EXPECT_EQ(c->LaidOutX, 0);
  EXPECT_EQ(a->StartCurs, 100);
  EXPECT_EQ(b->StartCurs, 103);
  EXPECT_EQ(c->StartCurs, 103);
  EXPECT_EQ(curs, 108);
  EXPECT_EQ(maxWidth, 300);
  EXPECT_EQ(root.StartCurs, 100);
  EXPECT_EQ(root.Len, 8);
  EXPECT_EQ(root.YValue, 5);

  // A second layout starts afresh.
  curs = 0;
  // Laid out again at y 0: tops move and Len stays 8, so nothing is carried over from the last
  // layout.
  EXPECT_EQ(root.Layout(canvas, 0, 400, 0, 0, maxWidth, curs), 60);
  EXPECT_EQ(c->SectionTop, 30);
  EXPECT_EQ(root.Len, 8);
}

// With no manager given, the cell lays out against a spare one spanning the width 250. Heights 10
// and 15 give 25, which Draw also returns as the bottom.
TEST_F(CellTest, PlainCellWithoutManagerStillLaysOut) {
  TCellBasic cell(&root);
  TestSection* a = AddTo(cell, "a", 10, 2);
  TestSection* b = AddTo(cell, "b", 15, 2);
  int scrollWidth = -1, curs = 0;
  EXPECT_EQ(cell.Layout(canvas, 0, 250, 0, 0, scrollWidth, curs), 25);
  EXPECT_EQ(scrollWidth, 0);
  EXPECT_EQ(a->SeenRightSide, 250) << "the spare manager spans the width";
  EXPECT_EQ(b->SectionTop, 10);
  EXPECT_EQ(cell.Draw(canvas, context, {0, 0, 200, 200}, 6000, 0, 0, 0, 0), 25);
}

// MessageCapture collects the error box the cell shows instead of displaying it.
TEST_F(CellTest, FailedSectionIsReportedAndDropped) {
  platform::MessageCapture capture;
  TestSection* a = AddTo(root, "a", 10, 3);
  bool destroyed = false;
  TestSection* bad = AddTo(root, "bad", 20, 4);
  bad->Throw = true;
  bad->Destroyed = &destroyed;
  TestSection* c = AddTo(root, "c", 30, 5);
  // Lists bad by hand so the test can see its entry removed with it.
  root.PositionList = {a, bad, c};

  int maxWidth = 0, curs = 0;
  EXPECT_EQ(root.Layout(canvas, 0, 400, 0, 0, maxWidth, curs), 40);
  ASSERT_EQ(capture.boxes.size(), 1u);
  EXPECT_EQ(capture.boxes[0].text, "table bad is broken");
  EXPECT_EQ(capture.boxes[0].flags, platform::MB_ICONERROR | platform::MB_OK);
  EXPECT_TRUE(destroyed);
  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(root[0], a);
  EXPECT_EQ(root[1], c);
  EXPECT_EQ(c->SectionTop, 10) << "the rest is laid out in its place";
  EXPECT_EQ(c->StartCurs, 3);
  EXPECT_EQ(curs, 8);
  EXPECT_EQ(root.PositionList, (std::vector<TSectionBase*>{a, c})) << "no dangling entry";
}

// An empty list gives 0 for both; otherwise each is the largest of its kind: min 80 from a, though
// b's is 30, and max 500 from b.
TEST_F(CellTest, WidthRangeIsTheLargestOfEach) {
  int mn = -1, mx = -1;
  root.MinMaxWidth(canvas, mn, mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);

  TestSection* a = AddTo(root, "a", 10);
  TestSection* b = AddTo(root, "b", 10);
  a->MinW = 80;
  a->MaxW = 120;
  b->MinW = 30;
  b->MaxW = 500;
  root.MinMaxWidth(canvas, mn, mx);
  EXPECT_EQ(mn, 80);
  EXPECT_EQ(mx, 500);
}

// --------------------------------------------------------------------- draw

TEST_F(CellTest, DrawVisitsInOrderAndSectionsClipToTheBand) {
  // After layout the sections cover a 0-10, b 10-30, c 30-60, d 60-100.
  AddTo(root, "a", 10);
  AddTo(root, "b", 20);
  TestSection* c = AddTo(root, "c", 30);
  AddTo(root, "d", 40);
  int maxWidth = 0, curs = 0;
  root.Layout(canvas, 0, 300, 0, 0, maxWidth, curs);   // a 0-10, b 10-30, c 30-60, d 60-100

  root.YOff = 15;   // the window shows the document from 15 down
  // With YOff 15, the window's 0-40 band shows document 15-55, meeting b and c only. The return is
  // the last bottom, 100, whatever is drawn.
  EXPECT_EQ(root.Draw(canvas, context, {0, 0, 200, 40}, 6000, -7, 0, 0, 0), 100)
      << "the last section's bottom";
  EXPECT_EQ(log, (std::vector<std::string>{"b:draw", "c:draw"}));
  EXPECT_EQ(c->LastDrawX, -7);
  EXPECT_EQ(c->SeenCell.Left, -7) << "the cell's edge follows the horizontal scroll";
  EXPECT_EQ(c->SeenCell.ClipWidth, 6000);
  // The width given to Layout, 300, stays in the list's own manager.
  EXPECT_EQ(root.OwnManager().Width, 300);

  log.clear();
  root.YOff = 0;
  // With no offset, the band 30-60 meets c; b ending at 30 and d starting at 60 only touch it.
  root.Draw(canvas, context, {0, 30, 200, 60}, 6000, 0, 0, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"c:draw"})) << "edges touching the band do not draw";

  // A cell with no sections returns the y it was asked to draw at, 33.
  TCell empty(&root);
  EXPECT_EQ(empty.Draw(canvas, context, {0, 0, 200, 200}, 6000, 0, 33, 0, 0), 33);
}

// A cell drawn inside a section of another (a table cell in a block) gives
// its own sections its edges, and the outer cell's later sections get the
// outer cell's back; the caller of the draw gets its own.
TEST_F(CellTest, ANestedCellsEdgesEndWithIt) {
  // inner is laid out on its own at y 0 with width 100 and is drawn by a as its nested cell. Root
  // is drawn at x -7, so a and b see left -7 with clip 6000, while inner's section sees 43 and
  // 120.
  TestSection* a = AddTo(root, "a", 10);
  TestSection* b = AddTo(root, "b", 20);
  TCell inner(&root);
  TestSection* i = AddTo(inner, "i", 5);
  int maxWidth = 0, curs = 0;
  root.Layout(canvas, 0, 300, 0, 0, maxWidth, curs);
  inner.Layout(canvas, 0, 100, 0, 0, maxWidth, curs);
  a->Inner = &inner;
  context.Cell = {11, 22};
  root.Draw(canvas, context, {0, 0, 200, 100}, 6000, -7, 0, 0, 0);
  EXPECT_EQ(a->SeenCell.Left, -7);
  EXPECT_EQ(i->SeenCell.Left, 43);
  EXPECT_EQ(i->SeenCell.ClipWidth, 120);
  EXPECT_EQ(b->SeenCell.Left, -7) << "the outer cell's section after the nested cell";
  EXPECT_EQ(b->SeenCell.ClipWidth, 6000);
  EXPECT_EQ(context.Cell.Left, 11);
  EXPECT_EQ(context.Cell.ClipWidth, 22);
}

// ---------------------------------------------------------------- hit tests

TEST_F(CellTest, HitTestsAskOnlyTheSectionUnderThePoint) {
  // Bands: a 0-6 (Band 6), b 10-20, c 20-30; 6-10 is covered by none.
  TestSection* a = AddTo(root, "a", 10, 4);
  TestSection* b = AddTo(root, "b", 10, 4);
  TestSection* c = AddTo(root, "c", 10, 4);
  a->Band = 6;   // a covers 0-6 only: 6-10 lies in no section's band
  a->HitFlags = guTitle;
  b->HitFlags = 0;
  c->HitFlags = guUrl | guTitle;
  int maxWidth = 0, curs = 0;
  root.Layout(canvas, 0, 300, 0, 0, maxWidth, curs);

  std::unique_ptr<TUrlTarget> url = std::make_unique<TUrlTarget>();
  // A leftover value that a hit must reset to nullptr.
  TFormControlObj* control = reinterpret_cast<TFormControlObj*>(&root);   // any stale value
  std::string title;
  EXPECT_EQ(root.GetURL(canvas, 5, 25, url, control, title), guUrl | guTitle);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->URL, "c.htm");
  EXPECT_EQ(title, "c");
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"c:hit"}));

  log.clear();
  url = std::make_unique<TUrlTarget>();
  EXPECT_EQ(root.GetURL(canvas, 5, 15, url, control, title), 0u);
  EXPECT_FALSE(url) << "a stale link target is dropped";
  EXPECT_EQ(log, (std::vector<std::string>{"b:hit"}));

  log.clear();
  EXPECT_EQ(root.GetURL(canvas, 5, 8, url, control, title), 0u);
  EXPECT_TRUE(log.empty()) << "between bands nothing is asked";

  TFloatingObj* obj = nullptr;
  int ix = 0, iy = 0;
  EXPECT_TRUE(root.PtInObject(5, 3, obj, ix, iy));
  EXPECT_EQ(ix, 7);
  EXPECT_FALSE(root.PtInObject(5, 12, obj, ix, iy));

  int xr = 0, yr = 0, ht = 0;
  bool inText = false;
  // y 12 lies in b: 4 + (12 - 10) % 4 = 6, with the caret at b's top and of b's height.
  EXPECT_EQ(root.FindCursor(canvas, 5, 12, xr, yr, ht, inText), 6);
  EXPECT_EQ(yr, 10);
  EXPECT_EQ(ht, 10);
  EXPECT_TRUE(inText);
  EXPECT_EQ(root.FindCursor(canvas, 5, 8, xr, yr, ht, inText), -1) << "a point between sections";
  EXPECT_EQ(root.FindCursor(canvas, 5, 30, xr, yr, ht, inText), -1) << "below the last section";
}

// -------------------------------------------------- searches and positions

TEST_F(CellTest, SearchesAndPositionConversions) {
  // Starting curs at 10 makes document positions differ from list indexes.
  TestSection* a = AddTo(root, "a", 10, 4);
  TestSection* b = AddTo(root, "b", 10, 4);
  TestSection* c = AddTo(root, "c", 10, 4);
  int maxWidth = 0, curs = 10;
  root.Layout(canvas, 0, 300, 0, 0, maxWidth, curs);   // a 10-13, b 14-17, c 18-21
  a->Matches = b->Matches = c->Matches = true;

  // From 0, a's start 10 counts; from 11 a is passed over and b answers 14; from 19 no start
  // remains.
  EXPECT_EQ(root.FindString(0, u"x", false), 10);
  EXPECT_EQ(root.FindString(11, u"x", false), 14);
  EXPECT_EQ(root.FindString(19, u"x", false), -1);
  log.clear();
  EXPECT_EQ(root.FindStringR(30, u"x", false), 18) << "backward: the last section first";
  EXPECT_EQ(log, (std::vector<std::string>{"c:findr"}));
  // From 15, c's start 18 is not before it, so b answers 14; from 10 nothing starts earlier.
  EXPECT_EQ(root.FindStringR(15, u"x", false), 14);
  EXPECT_EQ(root.FindStringR(10, u"x", false), -1);

  // 15 lies in b, giving 1015; 22 lies past c, so no section answers.
  EXPECT_EQ(root.FindSourcePos(15), 1015);
  EXPECT_EQ(root.FindSourcePos(22), -1);
  EXPECT_EQ(root.FindDocPos(1000, false), 10) << "forward: the first section that answers";
  EXPECT_EQ(root.FindDocPos(1000, true), 18) << "prev: the walk goes backward";
  EXPECT_EQ(root.FindDocPos(1022, true), -1);

  int x = 0, y = 0;
  // Cursor 16 sits 2 into b, whose top is 10.
  EXPECT_TRUE(root.CursorToXY(&canvas, 16, x, y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 10);
  EXPECT_FALSE(root.CursorToXY(nullptr, 40, x, y));

  char16_t ch = 0;
  TSectionBase* obj = nullptr;
  // 19 is one into c, hence 'b', and the section itself is handed back.
  EXPECT_TRUE(root.GetChAtPos(19, ch, obj));
  EXPECT_EQ(ch, u'b');
  EXPECT_EQ(obj, c);
  EXPECT_FALSE(root.GetChAtPos(9, ch, obj)) << "before the cell";
  // c would now hold 25, but the cell still covers 10-21 and asks no section beyond that.
  c->Len = 10;   // the section claims more than the cell covers
  EXPECT_FALSE(root.GetChAtPos(25, ch, obj)) << "beyond start + length the sections are not asked";
}

TEST_F(CellTest, CopyVisitsTheSectionsInTheSelection) {
  // Four sections of 5 positions each: 0-4, 5-9, 10-14, 15-19.
  for (const char* name : {"a", "b", "c", "d"}) AddTo(root, name, 10, 5);
  int maxWidth = 0, curs = 0;
  root.Layout(canvas, 0, 300, 0, 0, maxWidth, curs);   // 0-4, 5-9, 10-14, 15-19

  SelTextCount holder;
  // A selection whose start equals its end copies nothing.
  root.SelB = root.SelE = 7;
  root.CopyToClipboard(holder);
  EXPECT_TRUE(log.empty()) << "nothing selected";

  // The end is exclusive: 5..10 stops at c's start, so only b is copied; 4..5 takes a alone;
  // 19..25 only d.
  struct Case {
    int selB, selE;
    std::vector<std::string> copied;
  } cases[] = {
      {7, 12, {"b:copy", "c:copy"}},
      {5, 10, {"b:copy"}},            // ends where c starts
      {4, 5, {"a:copy"}},
      {0, 100, {"a:copy", "b:copy", "c:copy", "d:copy"}},
      {19, 25, {"d:copy"}},
  };
  for (const Case& k : cases) {
    log.clear();
    root.SelB = k.selB;
    root.SelE = k.selE;
    root.CopyToClipboard(holder);
    EXPECT_EQ(log, k.copied) << k.selB << ".." << k.selE;
  }
}

// -------------------------------------------------- adding and the parser

TEST_F(CellTest, AddFinishesSectionsAndDropsEmptyOnes) {
  // A null section is ignored.
  root.Add(nullptr, 3);
  EXPECT_EQ(root.Count(), 0);

  TSectionListBase other;
  // Built for another list, the section is given root as its Root by Add, which also passes tag
  // index 42 to CloseForCell.
  auto kept = std::make_unique<TestSection>(&other, "kept", 10);
  TestSection* keptRaw = kept.get();
  root.Add(std::move(kept), 42);
  ASSERT_EQ(root.Count(), 1);
  EXPECT_EQ(keptRaw->SeenTagIndex, 42);
  EXPECT_EQ(keptRaw->Root, &root) << "the section is told its master list";

  bool destroyed = false;
  // KeepOnClose false: CloseForCell answers false and Add destroys the section instead of keeping
  // it.
  auto empty = std::make_unique<TestSection>(&root, "empty", 10);
  empty->KeepOnClose = false;
  empty->Destroyed = &destroyed;
  root.Add(std::move(empty), 43);
  EXPECT_EQ(root.Count(), 1);
  EXPECT_TRUE(destroyed);
}

TEST_F(CellTest, LastDefaultBottomMarginSkipsAbsoluteBlocks) {
  // The check starts at the last section, passes over the absolute one and takes para's margin
  // away, so a second check finds none.
  EXPECT_FALSE(root.CheckLastBottomMargin()) << "empty cell";
  TestSection* para = AddTo(root, "p", 10);
  TestSection* absolute = AddTo(root, "abs", 10);
  absolute->Absolute = true;
  absolute->DefaultBottomMargin = true;
  para->DefaultBottomMargin = true;
  EXPECT_TRUE(root.CheckLastBottomMargin());
  EXPECT_FALSE(para->DefaultBottomMargin);
  EXPECT_TRUE(absolute->DefaultBottomMargin) << "absolute blocks are passed over";
  EXPECT_FALSE(root.CheckLastBottomMargin()) << "the margin is gone";

  // The last section is now text, whose own answer is false, so para is not reached.
  AddTo(root, "text", 10);   // a section that is no block
  para->DefaultBottomMargin = true;
  EXPECT_FALSE(root.CheckLastBottomMargin()) << "only the last section counts";
}

// Sections join the position list in the order they sit in the cell.
TEST_F(CellTest, PositionListInDocumentOrder) {
  TestSection* a = AddTo(root, "a", 10);
  TestSection* b = AddTo(root, "b", 10);
  root.AddSectionsToList();
  EXPECT_EQ(root.PositionList, (std::vector<TSectionBase*>{a, b}));
}

// ---------------------------------------------------------- TCell floats

TEST_F(CellTest, FloatBelowTheTextMakesTheCellTaller) {
  // The text registers a left float 50 wide and 100 high at its top, y 10. The float ends at 110,
  // so the cell is 100 high, though the sections stack to 30 and after still starts at 30. While
  // laying out, the manager carries the list's own owner id; afterwards 777 is back and only the
  // float's edge is left.
  TestSection* text = AddTo(root, "text", 20, 3);
  text->FloatSide = TFloatSide::Left;
  text->FloatWidth = 50;
  text->FloatHeight = 100;
  TestSection* after = AddTo(root, "after", 10);
  IndentManager& mgr = root.OwnManager();
  mgr.CurrentID = 777;

  int maxWidth = 0, curs = 0;
  EXPECT_EQ(root.Layout(canvas, 10, 400, 0, 0, maxWidth, curs), 100)
      << "the float's bottom, not the 30 of the text";
  EXPECT_EQ(text->SeenRightSide, 400) << "the cell's right edge at the width";
  EXPECT_EQ(text->SeenCurrentID, root.OwnerID());
  EXPECT_EQ(after->SectionTop, 30);
  EXPECT_EQ(mgr.CurrentID, 777) << "the previous owner is back";
  EXPECT_EQ(mgr.Width, 400);
  ASSERT_EQ(mgr.L.size(), 1u) << "the cell's own edges are popped, the float stays";
  EXPECT_EQ(mgr.L[0].X, 50);
  EXPECT_EQ(mgr.L[0].StartY, 10);
  EXPECT_EQ(mgr.L[0].EndY, 110);
  EXPECT_TRUE(mgr.R.empty());

  // A float ending at 15 stays inside the text's 30, so the height is 30; one edge in L shows the
  // last float was cleared.
  text->FloatHeight = 5;   // a float inside the text changes nothing
  EXPECT_EQ(root.Layout(canvas, 10, 400, 0, 0, maxWidth, curs), 30);
  EXPECT_EQ(mgr.L.size(), 1u) << "the manager is cleared on every layout";
}

TEST_F(CellTest, TableCellAddsItsTitleAndLink) {
  // Laid out at y 100, s covers 100-140. CellRect is in window terms; with YOff 90 document y 120
  // shows at window 30, inside 10-50, and x 20 is inside 10-60.
  TCellObjCell cell(&root);
  TestSection* s = AddTo(cell, "s", 40);
  int maxWidth = 0, curs = 0;
  cell.Layout(canvas, 100, 200, 0, 0, maxWidth, curs);   // s covers 100-140 in the document
  cell.CellRect = {10, 10, 60, 50};
  cell.MakeLinks().Title = "cell title";
  cell.MakeLinks().Url = "cell.htm";
  cell.MakeLinks().Target = "_blank";
  root.YOff = 90;   // document y 100..140 shows at window 10..50

  std::unique_ptr<TUrlTarget> url;
  TFormControlObj* control = nullptr;
  std::string title;
  // With the section finding nothing, the cell's own title and link, target included, are given
  // back.
  EXPECT_EQ(cell.GetURL(canvas, 20, 120, url, control, title), guUrl | guTitle);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->URL, "cell.htm");
  EXPECT_EQ(url->Target, "_blank");
  EXPECT_EQ(title, "cell title");

  s->HitFlags = guTitle | guUrl;
  title.clear();
  EXPECT_EQ(cell.GetURL(canvas, 20, 120, url, control, title), guUrl | guTitle);
  EXPECT_EQ(title, "s") << "what the sections found wins";
  EXPECT_EQ(url->URL, "s.htm");

  s->HitFlags = 0;
  title.clear();
  EXPECT_EQ(cell.GetURL(canvas, 60, 120, url, control, title), 0u) << "right edge is outside";
  EXPECT_EQ(cell.GetURL(canvas, 20, 145, url, control, title), 0u) << "window y 55 is below";
  cell.MakeLinks().Url.clear();
  // With the cell's link cleared, only its title is given, and no target.
  EXPECT_EQ(cell.GetURL(canvas, 20, 120, url, control, title), guTitle);
  EXPECT_FALSE(url);
}

// ---------------------------------------------------------- TBlockCell

TEST_F(CellTest, BlockCellLayoutTracksBottomsAndWidths) {
  // The block cell lays out against its own manager, reset to width 500, but at the width 400
  // passed to DoLayout.
  TBlockCell cell(&root);
  IndentManager mgr;
  mgr.Reset(0, 500);
  cell.IMgr = &mgr;
  TestSection* a = AddTo(cell, "a", 10, 2);
  TestSection* b = AddTo(cell, "b", 20, 2);
  TestSection* absolute = AddTo(cell, "abs", 300, 1);
  a->FixedWidth = 120;
  b->FixedWidth = 80;
  absolute->Absolute = true;
  absolute->FixedWidth = 40;

  int maxWidth = 0, curs = 5;
  // From y 50: a 50-60, b 60-80, absolute 80-380; the result is the height 330. maxWidth is a's
  // 120. curs goes 5 to 10 over the 2 + 2 + 1 positions.
  EXPECT_EQ(cell.DoLayout(canvas, 30, 50, 0, 0, 400, 0, 0, maxWidth, curs), 330);
  EXPECT_EQ(a->LaidOutX, 30);
  EXPECT_EQ(b->SectionTop, 60);
  EXPECT_EQ(absolute->SectionTop, 80);
  EXPECT_EQ(maxWidth, 120);
  EXPECT_EQ(cell.TextBot, 80) << "an absolutely positioned block does not push the text bottom";
  EXPECT_EQ(cell.ContentTop, 50);
  EXPECT_EQ(cell.ContentBot, 380) << "but it does reach the content bottom";
  EXPECT_EQ(cell.StartCurs, 5);
  EXPECT_EQ(cell.Len, 5);
  EXPECT_EQ(curs, 10);

  absolute->Absolute = false;
  cell.DoLayout(canvas, 30, 50, 0, 0, 400, 0, 0, maxWidth, curs);
  // Counted as ordinary, the tall block now sets the text bottom too.
  EXPECT_EQ(cell.TextBot, 380);

  ClippingOwner owner(&root);
  cell.OwnerBlock = &owner;
  cell.DoLayout(canvas, 30, 50, 0, 0, 400, 0, 0, maxWidth, curs);
  EXPECT_EQ(maxWidth, 400) << "a clipping block's content reports the full width";

  // The content top stays exact at y 2000000.
  cell.DoLayout(canvas, 30, 2000000, 0, 0, 400, 0, 0, maxWidth, curs);
  EXPECT_EQ(cell.ContentTop, 2000000) << "far down a long page, the content's own top";

  TBlockCell empty(&root);
  EXPECT_EQ(empty.DoLayout(canvas, 0, 50, 0, 0, 400, 0, 0, maxWidth, curs), 0);
  // With no sections, ContentTop is left at 990000 and the height and TextBot are 0.
  EXPECT_EQ(empty.ContentTop, 990000);
  EXPECT_EQ(empty.TextBot, 0);
}

// The second section throws std::bad_alloc after the text has registered its float.
TEST_F(CellTest, ALayoutThatFailsLeavesTheFloatManagerAsItWas) {
  TestSection* text = AddTo(root, "text", 20, 3);
  text->FloatSide = TFloatSide::Left;
  text->FloatWidth = 50;
  text->FloatHeight = 100;
  AddTo(root, "big", 10)->RunOutOfMemory = true;
  IndentManager& mgr = root.OwnManager();
  mgr.CurrentID = 777;

  int maxWidth = 0, curs = 0;
  EXPECT_THROW(root.Layout(canvas, 10, 400, 0, 0, maxWidth, curs), std::bad_alloc);
  EXPECT_EQ(mgr.CurrentID, 777) << "the previous owner is back";
  ASSERT_EQ(mgr.L.size(), 1u) << "the cell's own edges are popped, the float stays";
  // The float that remains has no owner, so every line sees it.
  EXPECT_EQ(mgr.L[0].ID, kNoIndentOwner);
  EXPECT_TRUE(mgr.R.empty());
}

// ------------------------------------------------------ float registration

TEST(IndentManagerFloats, ImagesRegisterBesideWhatIsThere) {
  // Origin 0, width 400. Owner 5's edge at 30 runs to y 1000.
  IndentManager m;
  m.Reset(0, 400);
  m.CurrentID = 5;
  m.L[m.AddLeft(30, 0)].EndY = 1000;   // the current block's own indent

  // Left image 50 x 40 with spaces 3/4 (h) and 2/2 (v) at y 10.
  EXPECT_EQ(m.Update(10, TFloatSide::Left, 50, 40, 3, 4, 2, 2), 33) << "left indent + left space";
  // The image's edge is 30 + 3 + 50 + 4 = 87 from y 10 to 10 + 2 + 40 + 2 = 54; the return 33 is
  // the indent plus the left space.
  ASSERT_EQ(m.L.size(), 2u);
  EXPECT_EQ(m.L[1].X, 30 + 57);
  EXPECT_EQ(m.L[1].StartY, 10);
  EXPECT_EQ(m.L[1].EndY, 54);
  EXPECT_EQ(m.L[1].ID, kNoIndentOwner) << "every line sees an image";
  EXPECT_EQ(m.LeftIndent(20), 87);
  // At 54 the image has ended (its bottom is exclusive) and only the owner's edge at 30 is left.
  EXPECT_EQ(m.LeftIndent(54), 30);

  // A second left image beside the first.
  EXPECT_EQ(m.Update(20, TFloatSide::Left, 10, 10, 0, 0, 0, 0), 87);
  // The second image starts at the first one's edge, 87, and pushes it to 97.
  EXPECT_EQ(m.L[2].X, 97);

  // Right image 60 wide, spaces 5/6, at y 0.
  EXPECT_EQ(m.Update(0, TFloatSide::Right, 60, 20, 5, 6, 1, 1), 400 - 71 + 5);
  ASSERT_EQ(m.R.size(), 1u);
  EXPECT_EQ(m.R[0].X, 329);
  EXPECT_EQ(m.R[0].EndY, 22);
  EXPECT_EQ(m.RightSide(5), 329);
  // A second right image stands left of it.
  EXPECT_EQ(m.Update(5, TFloatSide::Right, 29, 10, 0, 0, 0, 0), 300);

  // No side registers nothing.
  EXPECT_EQ(m.Update(5, TFloatSide::None, 29, 10, 0, 0, 0, 0), 0);
  // Neither list grew from the None call.
  EXPECT_EQ(m.L.size(), 3u);
  EXPECT_EQ(m.R.size(), 2u);
}

TEST(IndentManagerFloats, OriginIsTakenOutOfTheRecords) {
  IndentManager m;
  // Origin 100: edges are stored relative to it and added back when asked.
  m.Reset(100, 400);
  EXPECT_EQ(m.Update(0, TFloatSide::Left, 50, 10, 0, 0, 0, 0), 0) << "relative to the origin";
  EXPECT_EQ(m.L[0].X, 50);
  EXPECT_EQ(m.LeftIndent(5), 150);

  // The left edge 180 becomes X 80 and covers y 20 to 50.
  m.UpdateBlock(20, 180, TFloatSide::Left, 30);
  EXPECT_EQ(m.L[1].X, 80);
  EXPECT_EQ(m.L[1].StartY, 20);
  EXPECT_EQ(m.L[1].EndY, 50);
  EXPECT_EQ(m.L[1].ID, kNoIndentOwner);
  EXPECT_EQ(m.LeftIndent(25), 180);

  // The 120-wide right block leaves the right edge at 400 - 120 = 280.
  m.UpdateBlock(20, 120, TFloatSide::Right, 30);
  EXPECT_EQ(m.R[0].X, 400 - 120) << "the right edge less the block's full width";
  EXPECT_EQ(m.R[0].EndY, 50);
  m.UpdateBlock(20, 120, TFloatSide::None, 30);
  EXPECT_EQ(m.L.size() + m.R.size(), 3u);
  // The lowest registered bottom, 50.
  EXPECT_EQ(m.ImageBottom(), 50);
}

// A box that clears starts below the floats of the sides it names; the
// edges a block owns are no floats to clear.
TEST(IndentManagerFloats, ClearanceIsPastTheLowestFloatOfTheSidesNamed) {
  // Left float 0-40, right float 10-100; the edge owned by 5 is not cleared.
  IndentManager m;
  m.Reset(0, 400);
  m.Update(0, TFloatSide::Left, 50, 40, 0, 0, 0, 0);    // left float to 40
  m.Update(10, TFloatSide::Right, 50, 90, 0, 0, 0, 0);  // right float to 100
  m.CurrentID = 5;
  m.AddLeft(30, 0);                                      // an owner's edge, never closed
  const struct {
    TClear clear;
    int y, clearance;
  } cases[] = {
      {TClear::None, 20, 0},  {TClear::Left, 20, 20},  {TClear::Right, 20, 80},
      {TClear::Both, 20, 80}, {TClear::Left, 40, 0},   {TClear::Both, 99, 1},
      {TClear::Both, 100, 0}, {TClear::Right, 500, 0},
  };
  // Clearance is the distance from y down to the lowest bottom of the sides named, or 0 when y is
  // already there: Right at 20 gives 100 - 20 = 80, Left at 40 gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(m.Clearance(c.clear, c.y), c.clearance)
        << "clear " << static_cast<int>(c.clear) << " at " << c.y;
}

// Each call gives a new id, never kNoIndentOwner.
TEST(IndentManagerFloats, OwnerIdentitiesAreDistinct) {
  const int a = NewIndentOwnerID(), b = NewIndentOwnerID();
  EXPECT_NE(a, kNoIndentOwner);
  EXPECT_NE(a, b);
}

// ------------------------------------------------------------ TDrawList

TEST(DrawList, DrawsQueuedImagesInOrder) {
  // Drawing an empty list with no callback is allowed.
  TDrawList list;
  list.DrawImages(nullptr);   // nothing queued, nothing to do
  auto* first = reinterpret_cast<TImageObj*>(0x10);
  auto* second = reinterpret_cast<TImageObj*>(0x20);
  list.AddImage(first, nullptr, 1, 2, 3, nullptr);
  list.AddImage(second, nullptr, 4, 5, 6, nullptr);
  std::vector<TImageObj*> order;
  std::vector<int> xs;
  // The callback sees the images in the order added; each record's three numbers sum to 1 + 2 + 3
  // = 6 and 4 + 5 + 6 = 15.
  list.DrawImages([&](const TImageRec& r) {
    order.push_back(r.Image);
    xs.push_back(r.X + r.TopY + r.Baseline);
  });
  EXPECT_EQ(order, (std::vector<TImageObj*>{first, second}));
  EXPECT_EQ(xs, (std::vector<int>{6, 15}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}
