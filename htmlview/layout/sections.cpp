/*
 * Provides layout machinery shared by the kinds of sections. IndentManager records floats as
 * intervals on the left and right so lines beside them narrow. TDrawList keeps image records that
 * are later drawn under the window origin they were recorded with. TSectionBase gives the neutral
 * defaults that a section kind overrides. DrawReach indexes a long list of child bands so a draw
 * can skip children far from the clip; Build must run over the laid-out bands before Span is asked
 * with the same count.
 */
#include "htmlview/layout/sections.h"

#include <algorithm>
#include <limits>

#include "htmlview/layout/cells.h"
#include "htmlview/layout/layoutdump.h"
#include "htmlview/style/styleprops.h"

namespace htmlview {

int NewIndentOwnerID() {
  static int last = kNoIndentOwner;
  ++last;
  if (last == kNoIndentOwner) ++last;   // after a wrap-around, never the "no owner" value
  return last;
}

// ------------------------------------------------------------ IndentManager

int IndentManager::Update(int y, TFloatSide side, int width, int height, int hSpaceLeft,
                          int hSpaceRight, int vSpaceTop, int vSpaceBottom) {
  // Summed as layout sums positions: a float's bottom past the farthest
  // position would stay below a line that can no longer move down to it.
  const int fullWidth = LayoutSum(static_cast<long long>(width) + hSpaceLeft + hSpaceRight);
  const int endY = LayoutSum(static_cast<long long>(y) + height + vSpaceTop + vSpaceBottom);
  // A left float's interval runs from the current left indent (relative to LfEdge) across its full
  // width with spaces. The returned x is where its box starts, inside hSpaceLeft.
  if (side == TFloatSide::Left) {
    const int left = LeftIndent(y) - LfEdge;
    L.push_back({LayoutAdd(left, fullWidth), y, endY, kNoIndentOwner});
    return LayoutAdd(left, hSpaceLeft);
  }
  if (side == TFloatSide::Right) {
    // A right float ends at the right side, e.g. width 100, spaces of 3 and 3 and RightSide 500
    // give fullWidth 106 and x 394, so the box is drawn at 397.
    const int x = LayoutSum(static_cast<long long>(RightSide(y)) - fullWidth);
    R.push_back({x, y, endY, kNoIndentOwner});
    return LayoutAdd(x, hSpaceLeft);
  }
  // A side that is neither left nor right records nothing.
  return 0;
}

void IndentManager::UpdateBlock(int y, int x, TFloatSide side, int height) {
  const int endY = LayoutAdd(y, height);
  if (side == TFloatSide::Left)
    L.push_back({LayoutSum(static_cast<long long>(x) - LfEdge), y, endY, kNoIndentOwner});
  else if (side == TFloatSide::Right)
    R.push_back({LayoutSum(static_cast<long long>(RightSide(y)) - x), y, endY, kNoIndentOwner});
}

int IndentManager::Clearance(TClear clear, int y) const {
  int left = 0, right = 0;
  GetClearY(left, right);
  // Each amount is how far y must move down past the bottom GetClearY reports for that side, never
  // negative. For example, a left bottom of 120 and y 100 give 19.
  const int cl = std::max(0, left - y - 1), cr = std::max(0, right - y - 1);
  switch (clear) {
    case TClear::Left: return cl;
    case TClear::Right: return cr;
    case TClear::Both: return std::max(cl, cr);
    default: return 0;
  }
}

// ---------------------------------------------------------------- TDrawList

void TDrawList::AddImage(TImageObj* image, platform::Canvas* canvas, int x, int topY,
                         int baseline, TFontObj* fontRun) {
  const platform::Point origin = canvas ? canvas->WindowOrg() : platform::Point{};
  Add(std::make_unique<TImageRec>(TImageRec{image, canvas, x, topY, baseline, fontRun, origin}));
}

void TDrawList::DrawImages(const std::function<void(const TImageRec&)>& draw) const {
  if (!draw) return;
  for (int i = 0; i < Count(); ++i) {
    const TImageRec& r = *(*this)[i];
    if (!r.Canvas) {
      draw(r);
      continue;
    }
    // The origin recorded at AddImage is set for the draw, and the current origin comes back
    // afterwards, also when the draw throws. Records without a canvas are drawn as they are.
    const platform::Point now = r.Canvas->WindowOrg();
    r.Canvas->SetWindowOrg(r.Origin.x, r.Origin.y);
    try {
      draw(r);
    } catch (...) {
      r.Canvas->SetWindowOrg(now.x, now.y);
      throw;
    }
    r.Canvas->SetWindowOrg(now.x, now.y);
  }
}

// ------------------------------------------------------------- TSectionBase

TSectionBase::TSectionBase(TSectionListBase* root) : Root(root) {}

int TSectionBase::YPosition() const { return SectionTop; }

void TSectionBase::CopyText(SelTextCount&) {}

int TSectionBase::Layout(platform::Canvas&, int, int y, int, int, int, int, int, IndentManager&,
                         int& maxWidth, int& curs) {
  // By default, a section sits at y with its fixed SectionHeight, reports no width and leaves curs
  // where it was.
  StartCurs = curs;
  DrawHeight = SectionHeight;
  maxWidth = 0;
  SectionTop = y;
  ContentTop = y;
  DrawTop = y;
  SectionBottom = y + SectionHeight;
  ContentBot = y + DrawHeight;
  return SectionHeight;
}

int TSectionBase::Draw(platform::Canvas&, TDrawContext&, const platform::Rect&, int, int, int) {
  // The default draw draws nothing and returns the section's bottom.
  return DrawTop + SectionHeight;
}

// The default queries find nothing: no link, no object, -1 for positions and false for characters.
unsigned TSectionBase::HitLink(platform::Canvas&, int, int, std::unique_ptr<TUrlTarget>&,
                               TFormControlObj*&, std::string&) {
  return 0;
}

bool TSectionBase::HitObject(int, int, TFloatingObj*&, int&, int&) { return false; }

int TSectionBase::CursorAt(platform::Canvas&, int, int, int&, int&, int&, bool&) { return -1; }

int TSectionBase::FindForward(int, const std::u16string&, bool) { return -1; }

int TSectionBase::FindBackward(int, const std::u16string&, bool) { return -1; }

int TSectionBase::SourcePosOf(int) { return -1; }

int TSectionBase::DocPosOf(int, bool) { return -1; }

bool TSectionBase::CursorToXY(platform::Canvas*, int, int&, int&) { return false; }

bool TSectionBase::CharAt(int, char16_t&, TSectionBase*&) { return false; }

void TSectionBase::WidthRange(platform::Canvas&, int& minWidth, int& maxWidth) {
  minWidth = 0;
  maxWidth = 0;
}

void TSectionBase::AddToPositionList() {
  if (Root) Root->PositionList.push_back(this);
}

void TSectionBase::Dump(LayoutDumpWriter& writer) const {
  writer.Line("sectionbase y=" + std::to_string(SectionTop) + " h=" + std::to_string(SectionHeight) +
              " doc " + LayoutDumpWriter::Range(StartCurs, StartCurs + Len));
}

bool TSectionBase::CloseForCell(int) { return true; }

bool TSectionBase::IsAbsolutePositioned() const { return false; }

bool TSectionBase::HidesOverflow() const { return false; }

bool TSectionBase::DropDefaultBottomMargin() { return false; }

void TSectionBase::DrawnBand(int& top, int& bottom) {
  if (SectionTop == kNotLaidOut) {   // nothing known: never skipped
    // A section not yet laid out claims the whole int range, so culling by band never skips it.
    top = std::numeric_limits<int>::min();
    bottom = std::numeric_limits<int>::max();
    return;
  }
  top = std::min(ContentTop, DrawTop);
  // The band spans both the content and the drawn box, whichever reaches farther.
  bottom = std::max(ContentBot, LayoutAdd(DrawTop, std::max(SectionHeight, DrawHeight)));
}

// ---------------------------------------------------------------- DrawReach

void DrawReach::Build(int count, const std::function<void(int, int&, int&)>& bandOf) {
  constexpr int kShortList = 8;
  top_ = std::numeric_limits<int>::max();
  bottom_ = std::numeric_limits<int>::min();
  // Lists of 8 or fewer children keep no index; Span then returns every child.
  if (count > kShortList) {
    if (!index_) index_ = std::make_unique<Index>();
    index_->reachDown.resize(count);
    index_->reachUp.resize(count);
  } else {
    index_.reset();
  }
  for (int i = 0; i < count; ++i) {
    int t = 0, b = 0;
    bandOf(i, t, b);
    top_ = std::min(top_, t);
    bottom_ = std::max(bottom_, b);
    if (index_) {
      // reachDown holds the running maximum of bottoms, and the loop below turns reachUp into a
      // suffix minimum of tops. Both are then nondecreasing, which the binary searches in Span
      // need.
      index_->reachDown[i] = bottom_;
      index_->reachUp[i] = t;
    }
  }
  if (index_) {
    std::vector<int>& up = index_->reachUp;
    for (int i = count - 2; i >= 0; --i) up[i] = std::min(up[i], up[i + 1]);
  }
  built_ = true;
}

std::pair<int, int> DrawReach::Span(int count, int top, int bottom) const {
  // An index built for a different count cannot be searched, so every child is returned.
  if (!index_ || index_->reachDown.size() != static_cast<size_t>(count)) return {0, count};
  const std::vector<int>& down = index_->reachDown;
  const std::vector<int>& up = index_->reachUp;
  // first is the first child whose running bottom reaches top; children from last onwards start
  // below bottom. For example, bands 0..10, 10..20 and 20..30 asked for 15..25 give first 1 and
  // last 3.
  const int first = static_cast<int>(std::lower_bound(down.begin(), down.end(), top) - down.begin());
  const int last = static_cast<int>(std::upper_bound(up.begin(), up.end(), bottom) - up.begin());
  return {first, std::max(first, last)};
}

bool TSectionBase::MeetsClip(const platform::Rect& aRect) const {
  const int yOff = Root ? Root->YOff : 0;
  // The overlap test uses window coordinates: the scroll offset is taken off the document y.
  const int top = DrawTop - yOff;
  const int bottom = top + std::max(SectionHeight, DrawHeight);
  return top < aRect.bottom && bottom > aRect.top;
}

}  // namespace htmlview
