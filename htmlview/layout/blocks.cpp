/*
 * Lays out, draws and hit-tests block boxes, with variants for tables, a table together with its
 * caption, horizontal rules and the body. Each constructor copies style and attribute values into
 * the unresolved box values MargArrayO and flags, and most then fold the top margin into the
 * preceding sibling's bottom margin. Layout resolves those values into MargArray, places the
 * block, finds its width through the virtual FindWidth, and lays out the child cell MyCell. It
 * then sets the bottoms, marks the background for composing, reserves room in the float manager
 * and builds the z-ordered draw list. Draw rebuilds the border and padding boxes from those
 * fields, then paints background, children in draw order and border. Title, class, draw list and a
 * private float manager live in Rare, which is created only when needed.
 */
#include "htmlview/layout/blocks.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "htmlview/images/imageload.h"
#include "htmlview/layout/docroot.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/layout/layoutdump.h"
#include "htmlview/layout/simplesections.h"
#include "htmlview/layout/tables.h"
#include "htmlview/layout/tablewidths.h"
#include "htmlview/layout/viewdraw.h"
#include "htmlview/parse/attributes.h"
#include "platform/os/sysutils.h"

namespace htmlview {

namespace {

// A table's ALIGN: centred in the block that holds it, or floated to a side
// where nothing else places the table.
void TakeTableAlign(TBlock& block, std::string_view word) {
  const std::optional<TTextAlign> align = TextAlignOf(word, {.foldCase = true, .trim = true});
  // Center only centres the table. Left or Right floats it, unless the style already floats it or
  // positions it absolutely. An unknown word changes nothing.
  if (align == TTextAlign::Center)
    block.Justification = TTextAlign::Center;
  else if (align && !block.Floats() && block.Positioning != TPositioning::Absolute)
    block.FloatLR = align == TTextAlign::Left ? TFloatSide::Left : TFloatSide::Right;
}

bool IsTableKind(const TSectionBase* s) {
  return dynamic_cast<const TTableBlock*>(s) || dynamic_cast<const TTableAndCaptionBlock*>(s);
}

// The vertical margins as pixels, with whether each is the default margin.
void VertMargins(const TVMarginArray& vm, int em, int ex, int& top, bool& topDefault, int& bottom,
                 bool& bottomDefault) {
  ConvVertMargins(vm, kBlockBaseHeight, em, ex, top, topDefault, bottom, bottomDefault);
}

// Sections that are not blocks count as z 0, so they sort among the unpositioned blocks.
int ZOf(const TSectionBase* s) {
  const auto* b = dynamic_cast<const TBlock*>(s);
  return b ? b->ZIndex : 0;
}

}  // namespace

// ---------------------------------------------------------------------- TBlock

TBlock::TBlock(TSectionListBase* master, TProperties& prop, TCellBasic* ownerCell,
               const TAttributeList* attributes)
    : TBlock(master, prop, ownerCell, attributes, true) {}

TBlock::TBlock(TSectionListBase* master, TProperties& prop, TCellBasic* ownerCell,
               const TAttributeList* attributes, bool collapseTop)
    : TSectionBase(master),
      MyCell(master),
      OwnerCell(ownerCell),
      ownerID_(NewIndentOwnerID()) {
  MyCell.SetOwnerTag(prop.PropTag);
  MyCell.OwnerBlock = this;
  // The margin, border, padding and size values come from the style unresolved; they are turned
  // into pixels per layout by ConvertMargins.
  MargArrayO.Assign(prop.GetVMarginArray(), BoxValuesOf(master).Given);
  platform::Colour bg;
  // With no background colour the entry is emptied, so drawing later skips the fill.
  if (!prop.GetBackgroundColor(bg)) SetBoxValue(PropBackgroundColor, PropValue());
  EmSize = prop.EmSize;
  ExSize = prop.ExSize;
  if (prop.Props[PropColor].IsInt()) FGColor = prop.Props[PropColor].Colour();
  BlockBorderStyle = static_cast<BorderStyle>(prop.GetBorderStyle());
  TFloatSide f;
  if (prop.GetFloat(f) && f != TFloatSide::None) FloatLR = f;
  TClear clear;
  if (prop.GetClear(clear)) ClearAttr = clear;
  DisplayNone = prop.DisplayNone();
  std::string title = prop.PropTitle;
  if (title.empty() && attributes) title = attributes->GetTitle();
  // The style's title wins over the TITLE attribute. Rare is created only when there is a title or
  // class, so plain blocks carry none.
  if (!title.empty()) MakeRare().Title = std::move(title);
  if (!prop.PropClass.empty()) MakeRare().Class = prop.PropClass;
  overflowHidden_ = prop.IsOverflowHidden();
  std::string image;
  if (prop.GetBackgroundImage(image) && !image.empty()) {
    PositionRecArray pos{};
    prop.GetBackgroundPos(EmSize, ExSize, pos);
    // A background object exists only when the style names a picture.
    Background = std::make_unique<TBackground>(std::make_unique<TImageObj>(master, image), pos);
  }
  Positioning = prop.GetPosition();
  // An absolutely positioned block never floats.
  if (Positioning == TPositioning::Absolute) FloatLR = TFloatSide::None;
  if (Positioning != TPositioning::Static) {
    // Positioned blocks take ten times the style's z-index, saturating on overflow. Absolute ones
    // are at least 1, so they sort after z-0 content.
    ZIndex = SaturatedMul(prop.GetZIndex(), 10);
    if (Positioning == TPositioning::Absolute) ZIndex = std::max(ZIndex, 1);
  }
  // A float with no z-index gets 1, so the stable sort in BuildDrawList draws it after in-flow
  // content, and hit tests, which walk the list backwards, find it first.
  if (Floats() && ZIndex == 0) ZIndex = 1;
  if (const PropValue& align = prop.Props[PropTextAlign]; align.IsText())
    Justification =
        TextAlignOf(align.Text(), {.foldCase = true, .trim = true}).value_or(TTextAlign::Left);
  Visibility = prop.GetVisibility();
  prop.GetPageBreaks(PageBreakBefore, PageBreakAfter, KeepIntact);
  if (attributes) {
    const std::string id = attributes->GetID();
    // The id is registered so the block can be found by it; the destructor removes it again.
    if (!id.empty())
      if (TSectionListObjects* objects = ObjectsOf(master)) objects->AddIDObject(id, this);
  }
  // Variants pass false and call CollapseMargins themselves once their own margins are set.
  if (collapseTop) CollapseMargins();
}

TBlock::~TBlock() {
  if (TSectionListObjects* objects = ObjectsOf(Root)) objects->RemoveIDObject(this);
}

TBlock::Rare& TBlock::MakeRare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

std::string TBlock::TagClass() const {
  const std::string& tag = MyCell.OwnerTag;
  // For example "p.note", or just "p." for a block without Rare.
  return rare_ ? tag + "." + rare_->Class : tag + ".";
}

const std::string& TBlock::BlockTitle() const {
  // A static empty string lets callers keep the returned reference.
  static const std::string kNone;
  return rare_ ? rare_->Title : kNone;
}

void TBlock::CollapseMargins() {
  int top, bottom;
  bool topDefault, bottomDefault;
  VertMargins(MargArrayO, EmSize, ExSize, top, topDefault, bottom, bottomDefault);
  auto setTop = [this](int v) { SetBoxValue(PropMarginTop, PropValue(v)); };
  // Absolutely positioned blocks do not collapse; only a default top margin is dropped.
  if (Positioning == TPositioning::Absolute) {
    if (topDefault) setTop(0);
    return;
  }
  // Floats and blocks with no owner cell keep their margins as given.
  if (Floats() || !OwnerCell) return;
  TSectionBase* prev = nullptr;
  // Finds the nearest preceding in-flow sibling: the last section of the owner cell, skipping this
  // block and absolutely positioned sections.
  for (int i = OwnerCell->Count() - 1; i >= 0; --i) {
    TSectionBase* s = (*OwnerCell)[i];
    if (s == this || s->IsAbsolutePositioned()) continue;
    prev = s;
    break;
  }
  if (auto* block = dynamic_cast<TBlock*>(prev)) {
    // After a floated table, a default top margin is dropped and nothing collapses.
    if (IsTableKind(block) && block->Floats()) {
      if (topDefault) setTop(0);
      return;
    }
    int pTop, p;
    bool d1, d2;
    VertMargins(block->MargArrayO, block->EmSize, block->ExSize, pTop, d1, p, d2);
    // The previous block's bottom margin is zeroed and folded into this top margin. Both
    // non-negative takes the larger (20 and 10 give 20), both negative the more negative (-5 and
    // -8 give -8), and mixed signs add (20 and -5 give 15).
    block->SetBoxValue(PropMarginBottom, PropValue(0));
    int t = top;
    if (t >= 0 && p >= 0)
      t = std::max(t, p);
    else if (t < 0 && p < 0)
      t = std::min(t, p);
    else
      t = t + p;
    setTop(t);
  } else if (prev) {
    const bool isList = MyCell.OwnerTag == "ul" || MyCell.OwnerTag == "ol";
    // A list directly inside a list item after other content loses its default top margin.
    if (isList && OwnerCell->OwnerTag == "li" && topDefault) setTop(0);
  } else {
    // First in its cell: a default top margin is dropped. Inside the body, a given one is reduced
    // by the enclosing block's top margin, but never below 0: 30 with 8 enclosing gives 22.
    if (topDefault) {
      setTop(0);
    } else if (OwnerCell->OwnerTag == "default" || OwnerCell->OwnerTag == "body") {
      int enclosing = 0;
      if (auto* owner = dynamic_cast<TBlock*>(OwnerCell->OwnerBlock)) {
        int b;
        bool d1, d2;
        VertMargins(owner->MargArrayO, owner->EmSize, owner->ExSize, enclosing, d1, b, d2);
      }
      setTop(std::max(0, top - enclosing));
    }
  }
}

void TBlock::SetBoxValue(int index, PropValue value) {
  // Changes the unresolved values only; MargArray picks the change up at the next ConvertMargins.
  MargArrayO.Set(index, std::move(value), BoxValuesOf(Root).Given);
}

void TBlock::ConvertMargins(int baseWidth, int baseHeight, int& autoCount) {
  // Resolves MargArrayO into MargArray's own values against the base width and height, and adds
  // the number of auto entries to autoCount.
  ConvMargArray(MargArrayO, baseWidth, baseHeight, EmSize, ExSize, MargArray.Own(), autoCount);
}

int TBlock::LeftBorderPadding() const {
  return MargArray[PropBorderLeftWidth] + MargArray[PropPaddingLeft];
}
int TBlock::RightBorderPadding() const {
  return MargArray[PropBorderRightWidth] + MargArray[PropPaddingRight];
}
int TBlock::LeftExtra() const {
  const int m = MargArray[PropMarginLeft];
  // An auto margin counts as 0 here, as it does in RightExtra.
  return (m == LengthAuto ? 0 : m) + LeftBorderPadding();
}
int TBlock::RightExtra() const {
  const int m = MargArray[PropMarginRight];
  return (m == LengthAuto ? 0 : m) + RightBorderPadding();
}

bool TBlock::WidthGiven() const {
  // Both the auto marker and zero or negative widths count as not given.
  return MargArray[PropWidth] != LengthAuto && MargArray[PropWidth] > 0;
}

void TBlock::WidthRange(platform::Canvas& canvas, int& minWidth, int& maxWidth) {
  minWidth = maxWidth = 0;
  // Hidden and absolutely positioned blocks add no width to their container.
  if (DisplayNone || Positioning == TPositioning::Absolute) return;
  int autoCount = 0;
  ConvertMargins(0, kBlockBaseHeight, autoCount);
  TMarginArray& m = MargArray.Own();
  // Auto margins and width count as 0 when measuring.
  for (int i : {PropMarginLeft, PropMarginRight, PropWidth})
    if (m[i] == LengthAuto) m[i] = 0;
  const int width = std::max(0, MargArray[PropWidth]);
  int mn = 0, mx = 0;
  // A hidden-overflow block wider than 20 pixels measures as its given width, and its content is
  // not measured.
  if (overflowHidden_ && width > 20)
    mn = mx = width;
  else
    ContentWidthRange(canvas, mn, mx);
  const int left = LeftExtra(), right = RightExtra();
  // Example: no width, content 50 to 200, extras 10 and 10 give a range of 70 to 220. A given
  // width fixes the maximum at the minimum.
  minWidth = std::max(mn, width) + left + right;
  maxWidth = width > 0 ? minWidth : left + right + std::max(mx, width);
  MargArray.Share(BoxValuesOf(Root).Resolved);
}

void TBlock::ContentWidthRange(platform::Canvas& canvas, int& minWidth, int& maxWidth) {
  // Results are cached per layout cycle of Root. Without Root nothing is cached and each call
  // measures again.
  if (Root && contentWidthCycle_ == Root->CycleNumber) {
    minWidth = contentMinWidth_;
    maxWidth = contentMaxWidth_;
    return;
  }
  MyCell.MinMaxWidth(canvas, minWidth, maxWidth);
  if (!Root) return;
  contentWidthCycle_ = Root->CycleNumber;
  contentMinWidth_ = minWidth;
  contentMaxWidth_ = maxWidth;
}

int TBlock::FindWidth(platform::Canvas& canvas, int aWidth, int aHeight, int autoCount) {
  int mn = 0, mx = 0;
  ContentWidthRange(canvas, mn, mx);
  const int lr = LeftBorderPadding() + RightBorderPadding();
  TMarginArray& m = MargArray.Own();
  int& ml = m[PropMarginLeft];
  int& mr = m[PropMarginRight];
  int& w = m[PropWidth];
  // Room left after border, padding and given margins. An absolute block takes it less its left
  // offset, a float shrinks to its content's widest line within it, and a block in flow fills it
  // but never narrows below its content's minimum.
  auto widthRule = [&] {
    const int avail = aWidth - lr - (ml == LengthAuto ? 0 : ml) - (mr == LengthAuto ? 0 : mr);
    if (Positioning == TPositioning::Absolute) return std::max(mn, avail - LeftP);
    if (Floats()) return std::min(mx, avail);
    return std::max(mn, avail);
  };
  switch (autoCount) {
    case 0:
      // Everything given: the width still grows to the content's minimum unless overflow is
      // hidden.
      if (!HideOverflow) w = std::max(mn, w);
      // Zero margins with centred or right text place the block in the room left: aWidth 500,
      // width 300 and border plus padding 20 leave 180, so 90 each side, or 180 on the left.
      if ((Justification == TTextAlign::Center || Justification == TTextAlign::Right) &&
          Positioning == TPositioning::Static && !Floats() && ml == 0 && mr == 0) {
        const int rest = std::max(0, aWidth - w - lr);
        if (Justification == TTextAlign::Center)
          ml = mr = rest / 2;
        else
          ml = rest;
      }
      break;
    case 1:
      if (w != LengthAuto) {
        if (!HideOverflow) w = std::max(w, mn);
        // One auto margin takes the rest: aWidth 500, extras 20, left margin 30 and width 300 give
        // a right margin of 150. A float's auto right margin is 0 instead.
        if (mr == LengthAuto) mr = Floats() ? 0 : std::max(0, aWidth - lr - ml - w);
        if (ml == LengthAuto) ml = std::max(0, aWidth - lr - mr - w);
      } else {
        w = widthRule();
      }
      break;
    case 2:
      if (w != LengthAuto) {
        if (!HideOverflow) w = std::max(w, mn);
        // Two auto margins with a given width centre the block, halving the room left.
        ml = mr = std::max(0, aWidth - w - lr) / 2;
      } else {
        // An auto width with one auto margin treats that margin as 0.
        if (ml == LengthAuto) ml = 0;
        if (mr == LengthAuto) mr = 0;
        w = widthRule();
      }
      break;
    default:
      // Three autos: margins 0 and the width from widthRule.
      ml = mr = 0;
      w = widthRule();
      break;
  }
  // No auto marker is left, so later sums of margins stay true pixels.
  if (ml == LengthAuto) ml = 0;
  if (mr == LengthAuto) mr = 0;
  return w;
}

void TBlock::BuildDrawList() {
  // Emptied first; an empty list means the cell's own order is drawn.
  if (rare_) rare_->DrawList.clear();
  const int count = MyCell.Count();
  // Each child learns it belongs to this block.
  for (int i = 0; i < count; ++i) MyCell[i]->OwnerBlock = this;
  auto byZ = [](const TSectionBase* a, const TSectionBase* b) { return ZOf(a) < ZOf(b); };
  // A separate list is kept only when the children are not already in z order. stable_sort keeps
  // document order among equal z.
  if (!std::is_sorted(MyCell.begin(), MyCell.end(),
                      [&byZ](const auto& a, const auto& b) { return byZ(a.get(), b.get()); })) {
    std::vector<TSectionBase*>& order = MakeRare().DrawList;
    order.reserve(count);
    for (int i = 0; i < count; ++i) order.push_back(MyCell[i]);
    std::stable_sort(order.begin(), order.end(), byZ);
  }
  // The flag keeps Layout from rebuilding the list on every pass. The drawn reach is reset because
  // the order may have changed.
  drawListBuilt_ = true;
  drawReach_.Reset();
}

int TBlock::DrawCount() const {
  return rare_ && !rare_->DrawList.empty() ? static_cast<int>(rare_->DrawList.size())
                                           : MyCell.Count();
}

TSectionBase* TBlock::DrawnSection(int i) const {
  // Both DrawCount and this follow the sorted list when one exists, else the cell's order.
  return rare_ && !rare_->DrawList.empty() ? rare_->DrawList[i] : MyCell[i];
}

platform::Rect TBlock::MyRect() const { return rare_ ? rare_->TitleRect : platform::Rect{}; }

std::vector<TSectionBase*> TBlock::DrawOrder() const {
  std::vector<TSectionBase*> order;
  for (int i = 0; i < DrawCount(); ++i) order.push_back(DrawnSection(i));
  return order;
}

void TBlock::DrawnBand(int& top, int& bottom) {
  TSectionBase::DrawnBand(top, bottom);
  // A block not laid out yet adds nothing beyond the base band.
  if (SectionTop == kNotLaidOut) return;
  // The content may reach beyond the block's own box: floats, absolutely
  // positioned blocks, overflow. It moves with the block's relative offset.
  if (!drawReach_.Built())
    drawReach_.Build(DrawCount(), [this](int i, int& t, int& b) { DrawnSection(i)->DrawnBand(t, b); });
  // Top above Bottom means the reach holds something.
  if (drawReach_.Top() <= drawReach_.Bottom()) {
    const int shift = DrawShift().y;
    top = std::min(top, LayoutAdd(drawReach_.Top(), shift));
    bottom = std::max(bottom, LayoutAdd(drawReach_.Bottom(), shift));
  }
  top = std::min(top, DrawTop);
  bottom = std::max(bottom, DrawBottom);
}

void TBlock::DrawContent(platform::Canvas& canvas, TDrawContext& context,
                         const platform::Rect& aRect, int x, int xRef, int yRef) {
  // Passes the sections in draw order, the area and the scroll offset to drawReach_, which calls
  // back to draw each one it picks.
  drawReach_.ForShown(
      DrawCount(), [this](int i) { return DrawnSection(i); }, aRect, YOffOf(Root),
      [&](TSectionBase* s) { s->Draw(canvas, context, aRect, x, xRef, yRef); });
}

int TBlock::Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth,
                   int aHeight, int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
  StartCurs = curs;
  // display:none takes no room and advances no cursor; Len is 0 and the block's band is empty at
  // y.
  if (DisplayNone) {
    SectionHeight = DrawHeight = Len = 0;
    SectionTop = ContentTop = DrawTop = SectionBottom = ContentBot = y;
    maxWidth = 0;
    return 0;
  }
  // Clearance pushes the block below floats it must clear.
  ClearAddon = iMgr.Clearance(ClearAttr, y);
  maxWidth = aWidth;

  int autoCount = 0;
  ConvertMargins(aWidth, aHeight, autoCount);
  // Same 20-pixel rule as WidthRange, read from the freshly resolved values.
  HideOverflow = overflowHidden_ && WidthGiven() && MargArray[PropWidth] > 20;
  // Position must run before FindWidth, because the right-side offset of an absolute block uses
  // the resolved width and margins.
  const platform::Point at = Position(x, y, yRef, aWidth, autoCount);
  x = at.x;
  y = at.y;
  NewWidth = FindWidth(canvas, aWidth, aHeight, autoCount);

  // Needs NewWidth from FindWidth, since an absolute block's own float manager is reset to that
  // width.
  IndentManager& mgr = ContentManager(iMgr);
  IndentOwnerScope owner(mgr, ownerID_);
  const int topEdge = y + ClearAddon;
  const int mt = MargArray[PropMarginTop];
  DrawTop = y;
  // A negative top margin pulls the section's top up above y.
  SectionTop = mt < 0 ? topEdge + mt : topEdge;
  Indent = IndentBesideFloats(mgr, x, aWidth, topEdge);
  ContentLeft = x + Indent;
  const int contentTop = topEdge + mt + MargArray[PropPaddingTop] + MargArray[PropBorderTopWidth];
  // Until owner.End, floats inside the content stay within the content's edges.
  owner.OpenEdges(ContentLeft, ContentLeft + NewWidth, contentTop);

  const int heightLimit = ContentHeightLimit(aHeight, blHt);
  const platform::Point ref = ContentReference(x, xRef, yRef);
  int contentWidth = 0;
  const int contentHeight = MyCell.DoLayout(canvas, ContentLeft, contentTop, ref.x, ref.y,
                                             NewWidth, heightLimit, blHt, contentWidth, curs);
  // Len is how far the cursor moved through this block's content.
  Len = curs - StartCurs;
  maxWidth = WidthAcross(contentWidth, x);
  ContentBottom = ContentBottomOf(contentTop, contentHeight, mgr);
  SetBottoms(y);
  // Runs after the bottoms are known, so Compose can size the tiled picture at draw time.
  LoadBackground(canvas);

  // The content's scope closes before the block itself takes room in the outer float manager.
  owner.End();
  TakeRoomInFlow(iMgr, y);
  if (!drawListBuilt_) BuildDrawList();
  drawReach_.Reset();
  SetBand(y);
  // The resolved values are shared again once layout no longer changes them.
  MargArray.Share(BoxValuesOf(Root).Resolved);
  return SectionHeight;
}

platform::Point TBlock::Position(int x, int y, int yRef, int aWidth, int autoCount) {
  TopP = LeftP = 0;
  // A relative offset only moves drawing and hit tests; the flow position stays x, y.
  if (Positioning == TPositioning::Relative) {
    TopP = MargArray[PropTop] == LengthAuto ? 0 : MargArray[PropTop];
    LeftP = MargArray[PropLeft] == LengthAuto ? 0 : MargArray[PropLeft];
  } else if (Positioning == TPositioning::Absolute) {
    TopP = MargArray[PropTop] == LengthAuto ? 0 : MargArray[PropTop];
    if (MargArray[PropLeft] != LengthAuto) {
      LeftP = MargArray[PropLeft];
    } else if (MargArray[PropRight] != LengthAuto && autoCount == 0) {
      LeftP = aWidth - MargArray[PropRight] - MargArray[PropWidth] - MargArray[PropMarginLeft] -
              MargArray[PropMarginRight] - LeftBorderPadding() - RightBorderPadding();
    }
    // Absolute blocks are placed from the containing reference point, not the flow.
    return {LeftP, yRef + TopP};
  }
  return {x, y};
}

IndentManager& TBlock::ContentManager(IndentManager& iMgr) {
  IndentManager* mgr = &iMgr;
  // An absolute block gets a float manager of its own, cleared every layout, so its floats do not
  // push the outer flow.
  if (Positioning == TPositioning::Absolute) {
    std::unique_ptr<IndentManager>& own = MakeRare().OwnIMgr;
    if (!own) own = std::make_unique<IndentManager>();
    own->Clear();
    own->Reset(0, NewWidth);
    mgr = own.get();
  }
  MyCell.IMgr = mgr;
  return *mgr;
}

int TBlock::IndentBesideFloats(const IndentManager& mgr, int x, int aWidth, int top) const {
  // A left float sits at the outer left float edge or x, whichever is further right: x 0, float
  // edge 100 and left extras 10 give an indent of 110.
  if (FloatLR == TFloatSide::Left) return std::max(x, mgr.LeftIndent(top)) + LeftExtra() - x;
  if (FloatLR == TFloatSide::Right)
    return std::min(x + aWidth, mgr.RightSide(top)) - RightExtra() - NewWidth - x;
  return LeftExtra();
}

platform::Point TBlock::ContentReference(int x, int xRef, int yRef) const {
  // Positioned blocks become the reference for their content, at the inner edge of their left and
  // top borders; static blocks pass the outer reference on.
  if (Positioning == TPositioning::Static) return {xRef, yRef};
  return {x + MargArray[PropMarginLeft] + MargArray[PropBorderLeftWidth],
          DrawTop + ClearAddon + MargArray[PropMarginTop] + MargArray[PropBorderTopWidth]};
}

int TBlock::WidthAcross(int contentWidth, int x) const {
  // A positioned block's width is counted from x, including its left offset.
  if (Positioning != TPositioning::Static)
    return contentWidth + LeftExtra() + RightExtra() + LeftP - x;
  return contentWidth + RightExtra() + Indent;
}

int TBlock::ContentBottomOf(int contentTop, int contentHeight, const IndentManager& mgr) const {
  // A negative content height counts as 0.
  int bottom = std::max(contentTop, LayoutAdd(contentTop, contentHeight));
  const int h = MargArray[PropHeight];
  // Hidden overflow with a height cuts the content to it. Otherwise a height of 4 or more acts as
  // a minimum.
  if (HideOverflow && h > 0)
    bottom = LayoutAdd(contentTop, h);
  else if (h >= 4)
    bottom = std::max(bottom, LayoutAdd(contentTop, h));
  // An absolute block also reaches down past the floats in its own manager.
  if (Positioning == TPositioning::Absolute) bottom = std::max(bottom, mgr.ImageBottom());
  return bottom;
}

void TBlock::SetBottoms(int y) {
  const int pbb = MargArray[PropPaddingBottom] + MargArray[PropBorderBottomWidth];
  // MarginBottomY includes the bottom margin. DrawBottom reaches past any content overflow but
  // leaves the margin out.
  MarginBottomY = ContentBottom + pbb + MargArray[PropMarginBottom];
  const int contentDrawBottom = MyCell.Count() > 0 ? MyCell.ContentBot : ContentBottom;
  DrawBottom = std::max(ContentBottom, contentDrawBottom) + pbb;
  SectionHeight = MarginBottomY - y;
  BlockHeight = SectionHeight;
}

void TBlock::LoadBackground(platform::Canvas& canvas) {
  // Needs Root and shown images; otherwise the box shows only its colour.
  if (!Background || !Background->Image || !Root || !Root->ShowImages) return;
  TImageObj& picture = *Background->Image;
  if (picture.Kind() == TImageObj::PictureKind::None)
    picture.Layout(Root, canvas, nullptr, 100, 100);
  if (picture.Kind() == TImageObj::PictureKind::Error)
    Background->Image.reset();
  else
    Background->NeedCompose = true;
}

void TBlock::TakeRoomInFlow(IndentManager& iMgr, int y) {
  // Absolute blocks take no height in the flow.
  if (Positioning == TPositioning::Absolute) {
    DrawHeight = 0;
    SectionHeight = 0;
  } else if (Floats()) {
    DrawHeight = SectionHeight;
    // A float reports its extent and height down to DrawBottom to the outer manager, then takes no
    // section height. A left float passes its right edge, a right float its full width.
    if (FloatLR == TFloatSide::Left)
      iMgr.UpdateBlock(y, ContentLeft + NewWidth + RightExtra(), FloatLR, DrawBottom - y);
    else
      iMgr.UpdateBlock(y, NewWidth + LeftExtra() + RightExtra(), FloatLR, DrawBottom - y);
    SectionHeight = 0;
  } else {
    // A block in flow also covers floats that reach below it.
    DrawHeight = std::max(SectionHeight, iMgr.ImageBottom() - y);
  }
}

void TBlock::SetBand(int y) {
  // The band holds what the content draws above the block too (moved or
  // positioned up), so that hit tests look there.
  ContentTop = std::min(SectionTop, y);
  if (MyCell.Count() > 0) ContentTop = std::min(ContentTop, MyCell.ContentTop);
  // SectionBottom is where the next block starts; ContentBot also reaches any drawing below that.
  SectionBottom = LayoutAdd(y, SectionHeight);
  ContentBot = std::max(LayoutAdd(y, std::max(DrawHeight, BlockHeight)), DrawBottom);
  // The band is where the block is drawn: moved with a relative offset.
  ContentTop = LayoutAdd(ContentTop, DrawShift().y);
  ContentBot = LayoutAdd(ContentBot, DrawShift().y);
}

int TBlock::ContentHeightLimit(int aHeight, int blHt) const {
  // A given height wins, then the height offered; blHt is used only when neither is positive.
  return MargArray[PropHeight] > 0 ? MargArray[PropHeight] : aHeight > 0 ? aHeight : blHt;
}

void TBlock::DrawBackground(platform::Canvas& canvas, const TDrawContext& context,
                            const platform::Rect& aRect, const platform::Rect& paddingBox) {
  // Composed first, so the tiled picture fits the padding box as laid out.
  if (Background) Background->Compose(paddingBox.Width(), paddingBox.Height());
  const platform::Colour bg = MargArray[PropBackgroundColor];
  // When printing, colours are filled only if table backgrounds are printed.
  const bool printed = !context.Printing || context.PrintTableBackground;
  if (bg != NoColorValue && printed) {
    // Only the part inside the area being drawn is filled.
    const platform::Rect fill = paddingBox.Intersect(aRect);
    if (!fill.IsEmpty()) FillRectColor(canvas, fill, bg);
  }
  if (Background && Background->Tiled)
    canvas.Draw(paddingBox.left, paddingBox.top, *Background->Tiled);
}

void TBlock::DrawTheBlock(platform::Canvas& canvas, TDrawContext& context,
                          const platform::Rect& aRect, int x, int xRef, int yRef) {
  const int yOff = YOffOf(Root);
  const int ml = MargArray[PropMarginLeft];
  // For a float, x + Indent - LeftExtra is its left margin edge. Adding the left margin gives the
  // border edge; a block in flow starts from x.
  const int left = Floats() ? x + Indent - LeftExtra() + ml : x + ml;
  const int right = left + MargArray[PropBorderLeftWidth] + MargArray[PropPaddingLeft] + NewWidth +
                    MargArray[PropPaddingRight] + MargArray[PropBorderRightWidth];
  const int top = DrawTop + ClearAddon + MargArray[PropMarginTop] - yOff;
  // A float's section height is 0, so it ends at DrawBottom. A block in flow ends at its bottom
  // margin's top.
  const int bottom = (Floats() ? DrawBottom : MarginBottomY - MargArray[PropMarginBottom]) - yOff;
  const platform::Rect borderBox{left, top, right, bottom};
  const platform::Rect paddingBox{left + MargArray[PropBorderLeftWidth],
                                  top + MargArray[PropBorderTopWidth],
                                  right - MargArray[PropBorderRightWidth],
                                  bottom - MargArray[PropBorderBottomWidth]};
  // The border box and scroll offset are remembered, so HitLink can test the title against where
  // the block was drawn.
  if (rare_ && !rare_->Title.empty()) {
    rare_->TitleRect = borderBox;
    rare_->TitleRectYOff = yOff;
  }

  const int level = canvas.Save();
  // A positioned block inside a table drops the cell's clip, so it can draw outside the cell.
  if (Positioning != TPositioning::Static && context.DrawnTableDepth > 0) canvas.RemoveClip();
  // The background is drawn only when the border box meets the area vertically.
  if (borderBox.top < aRect.bottom && borderBox.bottom > aRect.top)
    DrawBackground(canvas, context, aRect, paddingBox);
  const int clipLevel = canvas.Save();
  // Hidden overflow clips only the content; the border, drawn after the restore, is not cut.
  if (HideOverflow) canvas.IntersectClipRect(paddingBox);

  const platform::Point ref = ContentReference(x, xRef, yRef);
  DrawContent(canvas, context, aRect, x + Indent, ref.x, ref.y);
  canvas.Restore(clipLevel);

  DrawBlockBorder(canvas, context, borderBox, paddingBox);
  canvas.Restore(level);
}

int TBlock::Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
                 int x, int xRef, int yRef) {
  if (DisplayNone) return 0;
  // The same height is returned for hidden blocks, so callers still step past them.
  const int result = DrawTop + SectionHeight;
  // Page breaks are set before the visibility test, so hidden blocks still break pages.
  if (Root && context.Printing) EndPageForBreaks(context, aRect);
  if (Visibility == TVisibility::Hidden) return result;
  switch (Positioning) {
    case TPositioning::Relative: {
      // The content was laid out in place; the whole box is drawn moved, so
      // everything inside keeps its laid-out coordinates and the hit tests
      // move the point back by the same offsets.
      const platform::Point org = canvas.WindowOrg();
      canvas.SetWindowOrg(org.x - LeftP, org.y - TopP);
      DrawTheBlock(canvas, context, aRect.Offset(-LeftP, -TopP), x, xRef, yRef);
      canvas.SetWindowOrg(org.x, org.y);
      break;
    }
    case TPositioning::Absolute: {
      // The content was laid out in a float manager of its own, from the
      // containing block's x, so its floats stand from there. Its
      // preformatted lines reach as far right of their x as those of a
      // block in the flow of the cell it is drawn in.
      TContextSetting<TDrawContext::CellEdges> edges(context.Cell, {xRef, context.Cell.ClipWidth});
      // Drawn from the reference x plus its left offset, not from the flow's x.
      DrawTheBlock(canvas, context, aRect, xRef + LeftP, xRef, yRef);
      break;
    }
    default:
      DrawTheBlock(canvas, context, aRect, x, xRef, yRef);
  }
  return result;
}

void TBlock::EndPageForBreaks(TDrawContext& context, const platform::Rect& aRect) {
  // Only blocks in the flow outside tables break pages: a break inside a
  // table row would cut the row in two.
  if (Floats() || Positioning == TPositioning::Absolute) return;
  if (context.DrawnTableDepth > 0) return;
  const int yOff = Root->YOff;
  // A break on a page that has nothing printed on it yet would leave it
  // empty.
  auto endAt = [&context, yOff](int y) {
    // The page ends at y only if y lies more than 5 pixels below the page's top and above the
    // current page bottom, and no line has been printed yet.
    if (y > yOff + 5 && y < context.PageBottom && !context.FirstLineDrawn) context.PageBottom = y;
  };
  const int top = DrawTop;
  // The border box's bottom: whatever follows starts below it.
  const int bottom = MarginBottomY - std::max(0, MargArray[PropMarginBottom]);
  if (PageBreakBefore) endAt(top);
  // A block that crosses the page bottom but fits within one page height starts a new page, for
  // example top 900 and bottom 1100 with page bottom 1000 and height 800.
  if (KeepIntact && bottom > context.PageBottom && bottom - top <= aRect.Height()) endAt(top);
  if (PageBreakAfter) {
    // The page ends below this block's own lines, so it is never empty.
    if (bottom > yOff + 5 && bottom < context.PageBottom) context.PageBottom = bottom;
  }
}

void TBlock::DrawBlockBorder(platform::Canvas& canvas, const TDrawContext& context,
                             const platform::Rect& borderBox, const platform::Rect& paddingBox) {
  // A border is drawn if the block has a border style, or any side has a style and a positive
  // width.
  bool any = BlockBorderStyle != BorderStyle::None;
  TBorderColors colors;
  TBorderStyles styles;
  for (int side = 0; side < 4; ++side) {
    styles[side] = static_cast<BorderStyle>(MargArray[PropBorderTopStyle + side]);
    if (styles[side] != BorderStyle::None && MargArray[PropBorderTopWidth + side] > 0) any = true;
    // Each side takes its own colour if given, else the general border colour unless it is none,
    // else the text colour.
    if (LengthGiven(MargArrayO[PropBorderTopColor + side]))
      colors[side] = MargArray[PropBorderTopColor + side];
    else if (LengthGiven(MargArrayO[PropBorderColor]) && MargArray[PropBorderColor] != NoColorValue)
      colors[side] = MargArray[PropBorderColor];
    else
      colors[side] = FGColor;
  }
  if (!any) return;
  DrawCssBorder(canvas, borderBox, paddingBox, colors, styles, NoColorValue, context.Printing);
}

platform::Point TBlock::DrawShift() const {
  // Only relative positioning moves the drawn block; absolute ones were placed in layout.
  return Positioning == TPositioning::Relative ? platform::Point{LeftP, TopP}
                                               : platform::Point{0, 0};
}

unsigned TBlock::HitLink(platform::Canvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& url,
                         TFormControlObj*& formControl, std::string& title) {
  url.reset();
  formControl = nullptr;
  if (DisplayNone) return 0;
  // The point is moved back by the relative offset, into laid-out coordinates.
  x -= DrawShift().x;
  y -= DrawShift().y;
  unsigned flags = MyCell.GetURL(canvas, x, y, url, formControl, title);
  // The block's title applies only if no content gave a title and the point lies in the border box
  // recorded at the last draw, adjusted by that draw's scroll offset.
  if (!(flags & guTitle) && rare_ && !rare_->Title.empty() &&
      rare_->TitleRect.Contains(x, y - rare_->TitleRectYOff)) {
    title = rare_->Title;
    flags |= guTitle;
  }
  return flags;
}

bool TBlock::HitObject(int x, int y, TFloatingObj*& obj, int& ix, int& iy) {
  obj = nullptr;
  if (DisplayNone) return false;
  x -= DrawShift().x;
  y -= DrawShift().y;
  // Walks the draw order backwards so the topmost section is tested first, skipping sections whose
  // band misses y.
  for (int i = DrawCount() - 1; i >= 0; --i) {
    TSectionBase* s = DrawnSection(i);
    if (y >= s->ContentTop && y < s->ContentBot && s->HitObject(x, y, obj, ix, iy)) return true;
  }
  return false;
}

int TBlock::CursorAt(platform::Canvas& canvas, int x, int y, int& xr, int& yr, int& caretHt,
                     bool& inText) {
  if (DisplayNone) return -1;
  const platform::Point shift = DrawShift();
  x -= shift.x;
  y -= shift.y;
  for (int i = DrawCount() - 1; i >= 0; --i) {
    TSectionBase* s = DrawnSection(i);
    if (y < s->ContentTop || y >= s->ContentBot) continue;
    const int pos = s->CursorAt(canvas, x, y, xr, yr, caretHt, inText);
    if (pos >= 0) {
      // The caret position found in laid-out coordinates is moved forward by the offset, to where
      // it is drawn.
      xr += shift.x;
      yr += shift.y;
      return pos;
    }
  }
  return -1;
}

int TBlock::FindForward(int from, const std::u16string& text, bool matchCase) {
  return DisplayNone ? -1 : MyCell.FindString(from, text, matchCase);
}

int TBlock::FindBackward(int from, const std::u16string& text, bool matchCase) {
  return DisplayNone ? -1 : MyCell.FindStringR(from, text, matchCase);
}

int TBlock::SourcePosOf(int pos) { return DisplayNone ? -1 : MyCell.FindSourcePos(pos); }

int TBlock::DocPosOf(int sourcePos, bool prev) {
  return DisplayNone ? -1 : MyCell.FindDocPos(sourcePos, prev);
}

bool TBlock::CursorToXY(platform::Canvas* canvas, int cursor, int& x, int& y) {
  if (DisplayNone || !MyCell.CursorToXY(canvas, cursor, x, y)) return false;
  x += DrawShift().x;
  y += DrawShift().y;
  return true;
}

bool TBlock::CharAt(int pos, char16_t& ch, TSectionBase*& obj) {
  return !DisplayNone && MyCell.GetChAtPos(pos, ch, obj);
}

void TBlock::CopyText(SelTextCount& holder) {
  if (DisplayNone) return;
  MyCell.CopyToClipboard(holder);
  if (!Root || MyCell.OwnerTag != "p") return;
  // A paragraph that ends before the selection end adds an empty line after its text.
  if (MyCell.StartCurs + MyCell.Len < Root->SelE) holder.AddTextCR(u"");
}

void TBlock::AddToPositionList() {
  if (!DisplayNone) MyCell.AddSectionsToList();
}

bool TBlock::DropDefaultBottomMargin() {
  const PropValue& v = MargArrayO[PropMarginBottom];
  // Only a bottom margin still at the default value is zeroed; the result tells whether it was.
  if (v.IsInt() && v.Int() == DefaultMargin) {
    SetBoxValue(PropMarginBottom, PropValue(0));
    return true;
  }
  return false;
}

std::string TBlock::DumpLine(const std::string& kind) const {
  using W = LayoutDumpWriter;
  // For example "block p.note" followed by the border box, then any of margin, border, padding,
  // float, positioning and colour details, and the document range.
  std::string line = kind + " " + TagClass();
  if (DisplayNone) return line + " display none";
  const TMarginArray& m = MargArray;
  auto four = [&m](int first) {
    return std::to_string(m[first]) + "," + std::to_string(m[first + 1]) + "," +
           std::to_string(m[first + 2]) + "," + std::to_string(m[first + 3]);
  };
  // Left edge of the border box, from the content's left.
  const int left = ContentLeft - LeftBorderPadding();
  const int top = DrawTop + ClearAddon + m[PropMarginTop];
  const int bottom = Floats() ? DrawBottom : MarginBottomY - m[PropMarginBottom];
  const int width = LeftBorderPadding() + NewWidth + RightBorderPadding();
  line += " " + W::Rect(left, top, width, bottom - top);
  if (m[PropMarginTop] || m[PropMarginRight] || m[PropMarginBottom] || m[PropMarginLeft])
    line += " margin " + four(PropMarginTop);
  if (m[PropBorderTopWidth] || m[PropBorderRightWidth] || m[PropBorderBottomWidth] ||
      m[PropBorderLeftWidth])
    line += " border " + four(PropBorderTopWidth);
  if (m[PropPaddingTop] || m[PropPaddingRight] || m[PropPaddingBottom] || m[PropPaddingLeft])
    line += " padding " + four(PropPaddingTop);
  if (FloatLR == TFloatSide::Left) line += " float left";
  if (FloatLR == TFloatSide::Right) line += " float right";
  if (ClearAddon > 0) line += " clear +" + std::to_string(ClearAddon);
  if (Positioning == TPositioning::Relative)
    line += " relative " + std::to_string(LeftP) + "," + std::to_string(TopP);
  if (Positioning == TPositioning::Absolute)
    line += " absolute " + std::to_string(LeftP) + "," + std::to_string(TopP);
  if (ZIndex != 0) line += " z " + std::to_string(ZIndex);
  if (m[PropBackgroundColor] != static_cast<int>(NoColorValue))
    line += " bg " + W::Colour(m[PropBackgroundColor]);
  if (HideOverflow) line += " overflow hidden";
  if (Visibility == TVisibility::Hidden) line += " hidden";
  line += " doc " + W::Range(StartCurs, StartCurs + Len);
  return line;
}

void TBlock::Dump(LayoutDumpWriter& writer) const {
  writer.Line(DumpLine("block"));
  if (DisplayNone) return;
  LayoutDumpWriter::Nested nested(writer);
  DumpCell(writer, MyCell);
}

// ----------------------------------------------------------------- TTableBlock

TTableBlock::TTableBlock(TSectionListBase* master, TProperties& prop, TCellBasic* ownerCell,
                         std::unique_ptr<ThtmlTable> table, const TAttributeList* tableAttributes)
    : TBlock(master, prop, ownerCell, tableAttributes, false) {
  // The table is the block's only child, added at position 0.
  Table = table.get();
  if (Table) {
    Table->TableBlock = this;
    MyCell.Add(std::move(table), 0);
  }
  if (tableAttributes) {
    for (int i = 0; i < tableAttributes->Count(); ++i) {
      const TAttribute& a = (*tableAttributes)[i];
      switch (a.Which) {
        case HtmlSymbol::Width:
          if (a.Name.find('%') != std::string::npos) {
            if (a.Value > 0) {
              // Percent widths are kept in tenths of a percent, capped at 100%: 50% becomes 500.
              WidthAttr = std::min(a.Value, 100) * 10;
              AsPercent = true;
            }
          } else if (a.Value > 0) {
            WidthAttr = a.Value;
          }
          break;
        case HtmlSymbol::Align:
          TakeTableAlign(*this, a.Name);
          break;
        case HtmlSymbol::BgColor: {
          platform::Colour c;
          if (ColorFromString(a.Name, false, c)) {
            // Used in FindWidth only when the style gives no background colour.
            BkGnd = true;
            BkColor = c;
          }
          break;
        }
        case HtmlSymbol::Background:
          if (!a.Name.empty()) {
            // The BACKGROUND attribute gives a picture at offset 0 on both axes.
            Background = std::make_unique<TBackground>(
                std::make_unique<TImageObj>(master, a.Name),
                PositionRecArray{PositionRec{TBgPos::Dim, 0, true, false},
                                 PositionRec{TBgPos::Dim, 0, true, false}});
          }
          break;
        case HtmlSymbol::Height:
          // The HEIGHT attribute is used only when the style gives no height; a percentage stays
          // text to be resolved against the box.
          if (!LengthGiven(MargArrayO[PropHeight]) && a.Value > 0)
            SetBoxValue(PropHeight, a.Name.find('%') != std::string::npos
                                         ? PropValue(std::to_string(a.Value) + "%")
                                         : PropValue(a.Value));
          break;
        case HtmlSymbol::HSpace:
          // HSPACE is capped at 40 and VSPACE at 200.
          HSpace = std::min(std::abs(a.Value), 40);
          break;
        case HtmlSymbol::VSpace:
          VSpace = std::min(std::abs(a.Value), 200);
          break;
        default:
          break;
      }
    }
  }
  if (Floats() && ZIndex == 0) ZIndex = 1;
  // A table's border attribute becomes an outset border of that width on every side, unless the
  // style sets a border style on any side.
  if (Table && Table->BorderWidth > 0) {
    bool styled = false;
    for (int side = 0; side < 4; ++side) {
      const PropValue& v = MargArrayO[PropBorderTopStyle + side];
      if (v.IsInt() && v.Int() != 0) styled = true;
    }
    if (!styled) {
      for (int side = 0; side < 4; ++side) {
        SetBoxValue(PropBorderTopWidth + side, PropValue(Table->BorderWidth));
        SetBoxValue(PropBorderTopStyle + side, PropValue(static_cast<int>(BorderStyle::Outset)));
      }
      BlockBorderStyle = BorderStyle::Outset;
      TableBorder = true;
    }
  }
  const PropValue& width = MargArrayO[PropWidth];
  // A style width overrides the WIDTH attribute: "75.5%" becomes 755 tenths, capped at 1000.
  if (width.IsText() && width.Text().find('%') != std::string::npos) {
    const double pc = platform::LeadingFloat(width.Text());
    if (pc > 0) {
      WidthAttr = std::min(1000, ClampToInt(pc * 10));
      AsPercent = true;
    }
  } else if (LengthGiven(width)) {
    const int px = width.IsText() ? LengthConv(width.Text(), false, 0, EmSize, ExSize, 0)
                                  : width.Int();
    if (px > 0) {
      WidthAttr = px;
      AsPercent = false;
    }
  }
  // The table block finds its width itself; a width in pixels is also the
  // block's own width, so that a table around it makes room for it.
  SetBoxValue(PropWidth, PropValue());
  // A pixel width includes border and padding, so the block's own width is less: 400 with 12 gives
  // 388, and never less than 1.
  if (WidthAttr > 0 && !AsPercent) {
    TMarginArray m{};
    int count = 0;
    ConvMargArray(MargArrayO, 0, kBlockBaseHeight, EmSize, ExSize, m, count);
    const int bp = m[PropBorderLeftWidth] + m[PropPaddingLeft] + m[PropBorderRightWidth] +
                   m[PropPaddingRight];
    SetBoxValue(PropWidth, PropValue(std::max(1, WidthAttr - bp)));
  }
  // Collapsing runs only now, after the attributes have changed the margins.
  CollapseMargins();
  if (Table) Table->Float = Floats();
}

TTableBlock::~TTableBlock() = default;

int TTableBlock::FindWidth(platform::Canvas& canvas, int aWidth, int aHeight, int autoCount) {
  TMarginArray& m = MargArray.Own();
  int& ml = m[PropMarginLeft];
  int& mr = m[PropMarginRight];
  // With a caption, the wrapping caption block holds the margins.
  if (HasCaption) {
    ml = mr = 0;
  } else {
    if (ml == LengthAuto) ml = 0;
    if (mr == LengthAuto) mr = 0;
    if (Floats()) {
      // A float's zero margins become HSPACE and VSPACE.
      if (ml == 0) ml = HSpace;
      if (mr == 0) mr = HSpace;
      if (m[PropMarginTop] == 0) m[PropMarginTop] = VSpace;
      if (m[PropMarginBottom] == 0) m[PropMarginBottom] = VSpace;
    }
  }
  if (BkGnd && m[PropBackgroundColor] == static_cast<int>(NoColorValue))
    m[PropBackgroundColor] = BkColor;
  const int w = FindWidth1(canvas, aWidth, ml + mr);
  const int room = aWidth - w - LeftExtra() - RightExtra();
  // With no margins, centred or right text shifts the table into the room left.
  if (ml == 0 && mr == 0 && room > 0) {
    if (Justification == TTextAlign::Center)
      ml = room / 2;
    else if (Justification == TTextAlign::Right)
      ml = room;
  }
  m[PropWidth] = w;
  return w;
}

int TTableBlock::FindWidth1(platform::Canvas& canvas, int aWidth, int extMarg) {
  if (!Table) return 0;
  const int bp = LeftBorderPadding() + RightBorderPadding();
  int mn = 0, mx = 0;
  // No width asked: the table's widest width if it fits, else the room, but never below its
  // minimum. For example max 800, room 600 and min 300 give 600.
  if (WidthAttr == 0) {
    Table->SpecWidth = 0;
    Table->WidthRange(canvas, mn, mx);
    const int avail = aWidth - extMarg - bp;
    return mx <= avail ? mx : std::max(mn, avail);
  }
  // A percentage of aWidth in tenths: 500 of 800 asks for 400, less the outer margins and border
  // plus padding.
  const int want = AsPercent ? MulDiv(aWidth, WidthAttr, 1000) - extMarg - bp : WidthAttr - bp;
  Table->SpecWidth = std::max(0, want);
  // The table measures with the asked width, then is told the final width, which never falls below
  // its minimum.
  Table->WidthRange(canvas, mn, mx);
  const int w = std::max(mn, want);
  Table->SpecWidth = std::max(0, w);
  return w;
}

int TTableBlock::Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth,
                        int aHeight, int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
  TableIndent = 0;
  // A table in flow starts after left floats and narrows to end at right floats: a left float edge
  // at 150 with x at 0 indents it by 150.
  if (!Floats() && Positioning != TPositioning::Absolute) {
    const int left = iMgr.LeftIndent(y);
    const int right = iMgr.RightSide(y);
    if (left > x) TableIndent = left - x;
    aWidth = std::min(aWidth - TableIndent, right - x - TableIndent);
  }
  return TBlock::Layout(canvas, x + TableIndent, y, xRef, yRef, aWidth, aHeight, blHt, iMgr,
                        maxWidth, curs);
}

int TTableBlock::ContentHeightLimit(int, int) const {
  // Only a height the table is given stretches its rows: the height of the
  // box around it (a table cell, the window) is room, not a request.
  return MargArray[PropHeight] > 0 ? MargArray[PropHeight] : 0;
}

int TTableBlock::Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
                      int x, int xRef, int yRef) {
  // TableIndent is added again, since callers pass the flow's x.
  return TBlock::Draw(canvas, context, aRect, x + TableIndent, xRef, yRef);
}

void TTableBlock::AddToPositionList() {
  if (Table && !DisplayNone) Table->AddToPositionList();
}

void TTableBlock::Dump(LayoutDumpWriter& writer) const {
  std::string line = DumpLine("tableblock");
  if (TableBorder && Table) line += " frame " + std::to_string(Table->BorderWidth);
  writer.Line(line);
  if (DisplayNone) return;
  LayoutDumpWriter::Nested nested(writer);
  DumpCell(writer, MyCell);
}

void TTableBlock::DrawBlockBorder(platform::Canvas& canvas, const TDrawContext& context,
                                  const platform::Rect& borderBox,
                                  const platform::Rect& paddingBox) {
  // A table border from the HTML attribute is drawn as a 3D frame instead of a CSS border.
  if (!TableBorder || !Table) {
    TBlock::DrawBlockBorder(canvas, context, borderBox, paddingBox);
    return;
  }
  if (Table->DefaultBorderColors())
    RaisedRect(canvas, borderBox, Table->BorderWidth, true,
               Root ? Root->Background : platform::clWhite, context.PrintMonochrome);
  else
    Frame3D(canvas, borderBox, Table->BorderWidth, Table->BorderColorLight, Table->BorderColorDark);
}

// ------------------------------------------------------- TTableAndCaptionBlock

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionListBase* master, TProperties& prop,
                                             TCellBasic* ownerCell,
                                             const TAttributeList* tableAttributes,
                                             TTableBlock* tableBlock)
    : TBlock(master, prop, ownerCell, nullptr, false), TableBlock(tableBlock) {
  // The wrapper draws no background, padding, border or width of its own; the table and caption
  // draw theirs.
  Background.reset();
  if (tableAttributes) {
    // The id is registered for the table block once SetCaptionBlock links it.
    TableID = tableAttributes->GetID();
    if (const TAttribute* a = tableAttributes->Find(HtmlSymbol::Align))
      TakeTableAlign(*this, a->Name);
  }
  if (Floats() && ZIndex == 0) ZIndex = 1;
  for (int i = PropPaddingTop; i <= PropBorderLeftWidth; ++i) SetBoxValue(i, PropValue(0));
  for (int i = PropBorderTopStyle; i <= PropBorderLeftStyle; ++i) SetBoxValue(i, PropValue(0));
  SetBoxValue(PropBackgroundColor, PropValue());
  SetBoxValue(PropWidth, PropValue());
  BlockBorderStyle = BorderStyle::None;
}

TTableAndCaptionBlock::~TTableAndCaptionBlock() = default;

void TTableAndCaptionBlock::Dump(LayoutDumpWriter& writer) const {
  writer.Line(DumpLine("captionblock") + (TopCaption ? " caption top" : " caption bottom"));
  if (DisplayNone) return;
  LayoutDumpWriter::Nested nested(writer);
  DumpCell(writer, MyCell);
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* caption, bool top) {
  CaptionBlock = caption;
  TopCaption = top;
  if (!TableBlock) return;
  // The table's vertical margins move to the wrapper. The table then stops floating and is centred
  // inside it.
  SetBoxValue(PropMarginTop, TableBlock->MargArrayO[PropMarginTop]);
  SetBoxValue(PropMarginBottom, TableBlock->MargArrayO[PropMarginBottom]);
  TableBlock->SetBoxValue(PropMarginTop, PropValue(0));
  TableBlock->SetBoxValue(PropMarginBottom, PropValue(0));
  TableBlock->HasCaption = true;
  TableBlock->FloatLR = TFloatSide::None;
  TableBlock->Justification = TTextAlign::Center;
  // Only the z of 1 given to a static float is undone.
  if (TableBlock->ZIndex == 1 && TableBlock->Positioning == TPositioning::Static)
    TableBlock->ZIndex = 0;
  if (TableBlock->Table) TableBlock->Table->Float = false;
  if (!TableID.empty())
    if (TSectionListObjects* objects = ObjectsOf(Root)) objects->AddIDObject(TableID, TableBlock);
}

void TTableAndCaptionBlock::WidthRange(platform::Canvas& canvas, int& minWidth, int& maxWidth) {
  minWidth = maxWidth = 0;
  if (DisplayNone) return;
  // The wrapper's range is the larger of the table's and the caption's.
  for (TBlock* b : {static_cast<TBlock*>(TableBlock), CaptionBlock}) {
    if (!b) continue;
    int mn = 0, mx = 0;
    b->WidthRange(canvas, mn, mx);
    minWidth = std::max(minWidth, mn);
    maxWidth = std::max(maxWidth, mx);
  }
}

int TTableAndCaptionBlock::FindWidth(platform::Canvas& canvas, int aWidth, int aHeight,
                                     int autoCount) {
  TMarginArray& m = MargArray.Own();
  int& ml = m[PropMarginLeft];
  int& mr = m[PropMarginRight];
  if (ml == LengthAuto) ml = 0;
  if (mr == LengthAuto) mr = 0;
  int w = 0;
  if (TableBlock) {
    int count = 0;
    // The table resolves its values against the room left inside the wrapper's margins.
    TableBlock->ConvertMargins(aWidth - ml - mr, aHeight, count);
    w = TableBlock->FindWidth1(canvas, aWidth, ml + mr) + TableBlock->LeftBorderPadding() +
        TableBlock->RightBorderPadding();
  }
  if (CaptionBlock) {
    int mn = 0, mx = 0;
    CaptionBlock->WidthRange(canvas, mn, mx);
    // The caption can widen the wrapper up to its own minimum width.
    w = std::max(w, mn);
  }
  const int room = aWidth - w - ml - mr;
  if (ml == 0 && mr == 0 && room > 0) {
    if (Justification == TTextAlign::Center)
      ml = room / 2;
    else if (Justification == TTextAlign::Right)
      ml = room;
  }
  m[PropWidth] = w;
  return w;
}

int TTableAndCaptionBlock::DocPosOf(int sourcePos, bool prev) {
  if (DisplayNone) return -1;
  // Searching backwards tries the table first; forwards, the caption first.
  TBlock* first = prev ? static_cast<TBlock*>(TableBlock) : CaptionBlock;
  TBlock* second = prev ? CaptionBlock : static_cast<TBlock*>(TableBlock);
  for (TBlock* b : {first, second}) {
    if (!b) continue;
    const int pos = b->DocPosOf(sourcePos, prev);
    if (pos >= 0) return pos;
  }
  return -1;
}

// ------------------------------------------------------------------- THRBlock

THorzLine* THRBlock::Line() const {
  for (int i = 0; i < MyCell.Count(); ++i)
    if (auto* line = dynamic_cast<THorzLine*>(MyCell[i])) return line;
  return nullptr;
}

int THRBlock::FindWidth(platform::Canvas& canvas, int aWidth, int aHeight, int autoCount) {
  TMarginArray& m = MargArray.Own();
  int& ml = m[PropMarginLeft];
  int& mr = m[PropMarginRight];
  if (ml == LengthAuto) ml = 0;
  if (mr == LengthAuto) mr = 0;
  const int extras = ml + mr + LeftBorderPadding() + RightBorderPadding();
  const int avail = aWidth - extras;
  int w = MargArray[PropWidth];
  // A given width is capped at the room; otherwise the rule fills the room, and is at least 15
  // pixels.
  if (w != LengthAuto && w > 0)
    w = std::min(w, avail);
  else
    w = std::max(15, avail);
  // The rule's own alignment adds to the left margin, except for absolute rules.
  if (Positioning != TPositioning::Absolute) {
    const int room = aWidth - w - extras;
    if (room > 0) {
      if (Align == TTextAlign::Center)
        ml += room / 2;
      else if (Align == TTextAlign::Right)
        ml += room;
    }
  }
  // A given height becomes the line's thickness.
  if (THorzLine* line = Line(); line && MargArray[PropHeight] > 0) line->VSize = MargArray[PropHeight];
  m[PropWidth] = w;
  return w;
}

void THRBlock::Dump(LayoutDumpWriter& writer) const {
  writer.Line(DumpLine("hrblock"));
  if (DisplayNone) return;
  LayoutDumpWriter::Nested nested(writer);
  DumpCell(writer, MyCell);
}

// ------------------------------------------------------------------ TBodyBlock

TBodyBlock::TBodyBlock(TSectionListBase* master, TProperties& prop, TCellBasic* ownerCell,
                       const TAttributeList* attributes)
    : TBlock(master, prop, ownerCell, attributes, false) {
  // The body is never positioned, floated or raised.
  Positioning = TPositioning::Static;
  FloatLR = TFloatSide::None;
  ZIndex = 0;
  if (TSectionListObjects* list = ObjectsOf(master)) {
    platform::Colour bg;
    // The body's colour and picture become the page background held by the document list, and the
    // block itself draws neither.
    if (prop.GetBackgroundColor(bg) && bg != NoColorValue) list->SetBackground(bg);
    std::string image;
    if (prop.GetBackgroundImage(image) && !image.empty()) {
      PositionRecArray pos;
      prop.GetBackgroundPos(EmSize, ExSize, pos);
      list->SetBackgroundImage(image, pos);
    }
  }
  Background.reset();
  SetBoxValue(PropBackgroundColor, PropValue());
}

int TBodyBlock::Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth,
                       int aHeight, int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
  StartCurs = curs;
  DrawTop = SectionTop = y;
  int autoCount = 0;
  ConvertMargins(aWidth, aHeight, autoCount);
  TMarginArray& m = MargArray.Own();
  for (int i : {PropMarginLeft, PropMarginRight, PropWidth})
    if (m[i] == LengthAuto) m[i] = 0;
  const int ml = MargArray[PropMarginLeft], mr = MargArray[PropMarginRight];
  const int mt = MargArray[PropMarginTop], mb = MargArray[PropMarginBottom];
  // The body spans the manager's width, less margins, border and padding.
  NewWidth = iMgr.Width - ml - mr - LeftBorderPadding() - RightBorderPadding();
  Indent = ml + LeftBorderPadding();
  ContentLeft = Indent;
  const int contentTop = y + mt + MargArray[PropPaddingTop] + MargArray[PropBorderTopWidth];
  MyCell.IMgr = &iMgr;
  IndentOwnerScope owner(iMgr, ownerID_);
  owner.OpenEdges(ContentLeft, ContentLeft + NewWidth, contentTop);
  int contentWidth = 0;
  const int contentHeight =
      MyCell.DoLayout(canvas, ContentLeft, contentTop, xRef, yRef, NewWidth,
                       aHeight - mt - mb, blHt, contentWidth, curs);
  owner.End();
  Len = curs - StartCurs;
  ContentBottom = contentTop + std::max(0, contentHeight);
  const int pbb = MargArray[PropPaddingBottom] + MargArray[PropBorderBottomWidth];
  MarginBottomY = ContentBottom + pbb + mb;
  const int contentDrawBottom = MyCell.Count() > 0 ? MyCell.ContentBot : ContentBottom;
  DrawBottom = std::max(ContentBottom, contentDrawBottom) + pbb;
  // Unlike other blocks, the height runs to DrawBottom plus the bottom margin, so content overflow
  // is included.
  SectionHeight = DrawBottom + mb - y;
  BlockHeight = SectionHeight;
  DrawHeight = std::max(SectionHeight, iMgr.ImageBottom() - y);
  // The width reported is at least the manager's width.
  maxWidth = std::max(iMgr.Width, std::max(contentWidth, NewWidth) + ml + mr);
  if (!drawListBuilt_) BuildDrawList();
  drawReach_.Reset();
  ContentTop = MyCell.Count() > 0 ? std::min(y, MyCell.ContentTop) : y;
  SectionBottom = y + SectionHeight;
  ContentBot = std::max(y + DrawHeight, MyCell.Count() > 0 ? MyCell.ContentBot : 0);
  MargArray.Share(BoxValuesOf(Root).Resolved);
  return SectionHeight;
}

int TBodyBlock::Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
                     int x, int xRef, int yRef) {
  // The content is placed from the cell's left edge, not from x; the body draws no background or
  // border.
  DrawContent(canvas, context, aRect, context.Cell.Left + Indent, xRef, yRef);
  return DrawTop + SectionHeight;
}

void TBodyBlock::Dump(LayoutDumpWriter& writer) const {
  writer.Line(DumpLine("body"));
  LayoutDumpWriter::Nested nested(writer);
  DumpCell(writer, MyCell);
}

unsigned TBodyBlock::HitLink(platform::Canvas& canvas, int x, int y,
                             std::unique_ptr<TUrlTarget>& url, TFormControlObj*& formControl,
                             std::string& title) {
  url.reset();
  formControl = nullptr;
  unsigned flags = MyCell.GetURL(canvas, x, y, url, formControl, title);
  // The body's title applies anywhere no content gave a title.
  if (!(flags & guTitle) && !BlockTitle().empty()) {
    title = BlockTitle();
    flags |= guTitle;
  }
  return flags;
}

}  // namespace htmlview
