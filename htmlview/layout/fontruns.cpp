/*
 * Measures fonts for text runs and keeps a section's runs (TFontObj) in text order in TFontList,
 * including link runs with their hover and visited fonts and a tab stop per link. TRunFont gets
 * its font from a per-thread list of the eight fonts measured most recently, so runs of the same
 * style share one measured copy. A link split over several runs fills neighbouring entries of the
 * root's link list with one LinkID. One piece owns the ThtTabcontrol and the other pieces point at
 * it. Focus and key events go from that control to its run and on to the root through
 * TSectionListObjects.
 */
#include "htmlview/layout/fontruns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "htmlview/layout/cells.h"
#include "htmlview/layout/sections.h"
#include "platform/widgets/fonts.h"

namespace htmlview {

namespace {

// Sizes from hostile text must not reach the font engine.
constexpr double kMaxRunPoints = 2000;
// Used when a size is not finite or not above zero.
constexpr double kFallbackPoints = 12;

// The cache key: the font plus every measured and extra field, so fonts that differ only in
// metrics or background are measured apart.
bool SameFont(const TMyFont& a, const TMyFont& b) {
  return static_cast<const platform::Font&>(a) == static_cast<const platform::Font&>(b) &&
         a.BgColor == b.BgColor && a.tmHeight == b.tmHeight && a.tmDescent == b.tmDescent &&
         a.tmExternalLeading == b.tmExternalLeading && a.tmAveCharWidth == b.tmAveCharWidth &&
         a.tmMaxCharWidth == b.tmMaxCharWidth && a.tmCharset == b.tmCharset &&
         a.CharExtra == b.CharExtra;
}

}  // namespace

// The fonts runs were given lately, the latest first, each with its measured
// font (and the engine that measured it): a page's runs come from few
// styles, and a section mostly repeats the fonts of the one before.
struct TRunFont::Recent {
  // The font as the run gave it, compared with SameFont.
  TMyFont given;
  platform::FontBackend backend;
  TSharedValue<TMyFont> measured;
};

TRunFont::TRunFont(const TMyFont& font) : font_(Measured(font)) {}

// Most recent first, one list per thread. On a hit the entry moves to the front: with [A,B,C],
// asking for C rotates the first three entries to [C,A,B]. On a miss the font is measured and put
// at the front, and the oldest entry is dropped once eight are kept.
TSharedValue<TMyFont> TRunFont::Measured(const TMyFont& font) {
  constexpr size_t kKept = 8;
  thread_local std::vector<Recent> recent;
  // Part of the key, since another engine measures the same font differently.
  const platform::FontBackend backend = platform::CurrentFontBackend();
  for (size_t i = 0; i < recent.size(); ++i) {
    if (recent[i].backend != backend || !SameFont(recent[i].given, font)) continue;
    std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return recent.front().measured;
  }
  TMyFont measured = font;
  MeasureFont(measured);
  // The charset becomes the one the measurement reports.
  measured.charset = measured.tmCharset;
  if (recent.size() == kKept) recent.pop_back();
  recent.insert(recent.begin(), Recent{font, backend, TSharedValue<TMyFont>(std::move(measured))});
  return recent.front().measured;
}

// A run or list without a root gets null and skips every root call.
TSectionListObjects* ObjectsOf(TSectionListBase* root) { return root ? root->Objects() : nullptr; }

void MeasureFont(TMyFont& font) {
  const platform::TextMetrics tm = platform::GetTextMetrics(font);
  font.tmHeight = tm.height;
  font.tmDescent = tm.descent;
  font.tmExternalLeading = tm.externalLeading;
  font.tmAveCharWidth = tm.aveCharWidth;
  font.tmMaxCharWidth = tm.maxCharWidth;
}

// ------------------------------------------------------------ ThtTabcontrol

ThtTabcontrol::ThtTabcontrol(QWidget* parent) : platform::Control(parent) {
  // Placed far left at 1×1, so it never shows on the page but still takes keyboard focus.
  setFocusPolicy(Qt::StrongFocus);   // a tab stop
  SetBounds(-4000, 0, 1, 1);
}

void ThtTabcontrol::FocusIn(Qt::FocusReason) {
  // Run is cleared by DropTabControl, so a dying run gets no events.
  if (Run) Run->EnterLink();
}

void ThtTabcontrol::FocusOut(Qt::FocusReason) {
  if (Run) Run->ExitLink();
}

void ThtTabcontrol::KeyDown(int& key, platform::ShiftState shift) {
  if (Run) Run->KeyOnLink(key, shift);
}

// Claims the arrow keys so they reach KeyDown, and through it the root's LinkKeyDown.
bool ThtTabcontrol::WantsKey(int vk, platform::ShiftState) {
  return vk == platform::VK_LEFT || vk == platform::VK_RIGHT || vk == platform::VK_UP ||
         vk == platform::VK_DOWN;
}

// ------------------------------------------------------------------ TFontObj

TFontObj::TFontObj(TSectionBase* section, const TMyFont& font, int start)
    : Section(section), TheFont(font), Pos(start) {}

// Copies the text, font, target and the link's font table (deeply) into another section; hover,
// visited, active and the tab control are not copied.
TFontObj::TFontObj(TSectionBase* section, const TFontObj& run)
    : Section(section),
      Title(run.Title),
      TheFont(run.TheFont),
      UrlTarget(run.UrlTarget),
      Pos(run.Pos),
      SScript(run.SScript) {
  if (const TFontInfoArray* fonts = run.LinkFontTable())
    Link().fonts = std::make_unique<TFontInfoArray>(*fonts);
}

TFontObj::~TFontObj() { DropTabControl(); }

void TFontObj::DropTabControl() {
  if (ThtTabcontrol* control = TabControl()) {
    control->Run = nullptr;   // no events reach a run that is going
    delete control;
  }
  // Afterwards TabControl() is null, so a later call finds nothing to delete.
  if (link_) link_->tab.clear();
}

TSectionListBase* TFontObj::Root() const { return Section ? Section->Root : nullptr; }

TSectionListObjects* TFontObj::Objects() const { return ObjectsOf(Root()); }

void TFontObj::ReplaceFont(const TMyFont& font) { TheFont = TRunFont(font); }

void TFontObj::ConvertFont(const ThtFontInfo& info) {
  TMyFont f = TheFont;
  f.name = info.Name;
  // With 96 pixels per inch, a size of 0 becomes 12 points and so a height of -16.
  double points = std::isfinite(info.Size) && info.Size > 0 ? info.Size : kFallbackPoints;
  // Larger sizes are capped at 2000 points.
  points = std::min(points, kMaxRunPoints);
  f.height = -RoundHalfEven(platform::kPixelsPerInch * points / 72);
  f.SetStyle(info.Style);
  f.BgColor = info.BgColor;
  f.color = info.Color;
  f.charset = info.Charset;
  f.tmCharset = info.Charset;
  TheFont = TRunFont(f);
}

void TFontObj::SetLinkFonts(const TFontInfoArray& fonts) {
  Link().fonts = std::make_unique<TFontInfoArray>(fonts);
  ApplyLinkFont();
}

// Picks the table entry: hover with visited gives VisitedHover, hover alone Hover, visited alone
// Visited, otherwise Link.
void TFontObj::ApplyLinkFont() {
  const TFontInfoArray* fonts = LinkFontTable();
  if (!fonts) return;
  LinkFontState state = LinkStateLink;
  if (Hover) state = Visited ? LinkStateVisitedHover : LinkStateHover;
  else if (Visited) state = LinkStateVisited;
  ConvertFont((*fonts)[state]);
}

void TFontObj::SetVisited(bool value) {
  // No change, no new font: each change measures a font again.
  if (value == Visited) return;
  Visited = value;
  ApplyLinkFont();
}

void TFontObj::SetHover(bool value) {
  if (value == Hover) return;
  Hover = value;
  ApplyLinkFont();
}

int TFontObj::LinkIndex(const std::vector<TFontObj*>& list) const {
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The pieces before and after this one with the same LinkID all change their hover.
void TFontObj::SetAllHovers(bool value) {
  SetHover(value);
  TSectionListObjects* objects = Objects();
  std::vector<TFontObj*>* list = objects ? objects->LinkList() : nullptr;
  if (!list) return;
  const int index = LinkIndex(*list);
  if (index < 0) return;
  // The pieces of one link stand next to each other in the list.
  for (int i = index - 1; i >= 0 && (*list)[i]->LinkID() == LinkID(); --i) (*list)[i]->SetHover(value);
  for (int i = index + 1; i < static_cast<int>(list->size()) && (*list)[i]->LinkID() == LinkID(); ++i)
    (*list)[i]->SetHover(value);
}

// Only a run in the root's link list with a paint panel can get a control; its pieces after it in
// the list point their link at it.
void TFontObj::CreateTabControl(int tabIndex) {
  // One control per link: this or an earlier piece of the link may hold it.
  if (TabControl() || LinkControl()) return;
  TSectionListObjects* objects = Objects();
  if (!objects) return;
  std::vector<TFontObj*>* list = objects->LinkList();
  // The run asking is the latest piece of the list at parse time: look for
  // it from the end, and at the pieces of its link around it.
  int index = -1;
  if (list) {
    const auto it = std::find(list->rbegin(), list->rend(), this);
    // Converts the reverse iterator to a forward index: in a list of 5, a hit on the last entry
    // gives 5 - 0 - 1 = 4.
    if (it != list->rend()) index = static_cast<int>(list->rend() - it) - 1;
    for (int i = index - 1; i >= 0 && (*list)[i]->LinkID() == LinkID(); --i)
      if ((*list)[i]->TabControl()) return;
  }
  QWidget* panel = objects->PaintPanel();
  if (!panel) return;
  auto* control = new ThtTabcontrol(panel);
  control->Run = this;
  control->show();
  // tab marks the owner, which deletes the control; link is what every piece uses.
  Link().tab = control;
  Link().link = control;
  if (list && index >= 0)
    for (int i = index + 1; i < static_cast<int>(list->size()) && (*list)[i]->LinkID() == LinkID(); ++i)
      (*list)[i]->Link().link = control;
  if (tabIndex > 0) {
    // Explicit tab indexes sort first, in their order, ties in document order.
    char key[32];
    // Five-digit tab index then three-digit arrival count: index 7 as the 13th entry gives
    // "00007012", so a string sort orders by index, then by arrival.
    std::snprintf(key, sizeof key, "%.5d%.3d", tabIndex, objects->TabOrderCount());
    objects->AddTabOrder(key, control);
  }
}

// A piece that follows another piece of the same link and owns no control shares the earlier
// piece's control, or none if that piece has none.
void TFontObj::ContinueLink(const TFontObj& before) {
  if (&before != this && before.IsLink() && before.LinkID() == LinkID() && !TabControl()) {
    if (before.link_) Link().link = before.link_->link;
    else if (link_) link_->link.clear();
  }
}

// A non-owner piece writes its y to the run that owns the control, so the link's position is the
// one its tab stop uses.
void TFontObj::SetYValue(int y) {
  ThtTabcontrol* control = LinkControl();
  if (!TabControl() && control && control->Run) control->Run->YValue = y;
  else YValue = y;
}

// Marks this run and the pieces after it in the list; pieces before it are left as they are.
void TFontObj::SetActiveOnLink(bool value) {
  Active = value;
  TSectionListObjects* objects = Objects();
  std::vector<TFontObj*>* list = objects ? objects->LinkList() : nullptr;
  if (!list) return;
  const int index = LinkIndex(*list);
  if (index < 0) return;
  for (int i = index + 1; i < static_cast<int>(list->size()) && (*list)[i]->LinkID() == LinkID(); ++i)
    (*list)[i]->Active = value;
}

// Called when the tab control gets focus: the root scrolls to the link, and the panel repaints it
// as active.
void TFontObj::EnterLink() {
  SetActiveOnLink(true);
  if (TSectionListObjects* objects = Objects()) {
    objects->LinkEntered(*this);
    objects->InvalidatePaintPanel();
  }
}

void TFontObj::ExitLink() {
  SetActiveOnLink(false);
  if (TSectionListObjects* objects = Objects()) objects->InvalidatePaintPanel();
}

void TFontObj::KeyOnLink(int& key, platform::ShiftState shift) {
  if (TSectionListObjects* objects = Objects()) objects->LinkKeyDown(*this, key, shift);
}

// ----------------------------------------------------------------- TFontList

TFontObj* TFontList::Add(std::unique_ptr<TFontObj> run) {
  // Doubles the capacity when full; the first array copies the single inline handle, which is not
  // deleted.
  if (count_ == capacity_) {
    const uint32_t capacity = capacity_ * 2;
    auto* items = new TRunHandle[capacity];
    std::copy(Items(), Items() + count_, items);
    if (capacity_ > 1) delete[] many_;
    many_ = items;
    capacity_ = capacity;
  }
  TRunHandle& added = Items()[count_];
  added.run_ = run.release();
  ++count_;
  return added.run_;
}

// Moves the later handles down first, then deletes the run the list owned.
void TFontList::Delete(int i) {
  TRunHandle* items = Items();
  TFontObj* gone = items[i].run_;
  std::copy(items + i + 1, items + count_, items + i);
  --count_;
  delete gone;
}

// Deletes every run and goes back to one inline handle and capacity 1.
void TFontList::Clear() {
  TRunHandle* items = Items();
  for (uint32_t i = 0; i < count_; ++i) delete items[i].run_;
  if (capacity_ > 1) delete[] many_;
  one_ = TRunHandle{};
  count_ = 0;
  capacity_ = 1;
}

// Deep copy: each run is cloned into the given section.
void TFontList::CopyFrom(TSectionBase* section, const TFontList& other) {
  Clear();
  for (const auto& run : other) Add(std::make_unique<TFontObj>(section, *run));
}

int TFontList::FirstAfter(int pos) const {
  // Runs stand in text order: a binary search keeps a long section (a whole
  // listing in one PRE) from costing the square of its runs.
  const auto it = std::upper_bound(begin(), end(), pos,
                                   [](int p, const TRunHandle& run) { return p < run->Pos; });
  return static_cast<int>(it - begin());
}

// The last run starting at or before pos, or the first run when pos comes before all. With runs at
// 0, 5 and 9, pos 7 gives index 1.
TFontObj* TFontList::GetFontObjAt(int pos, int& index) const {
  index = -1;
  if (Count() == 0) return nullptr;
  index = std::max(0, FirstAfter(pos) - 1);
  return (*this)[index];
}

TFontObj* TFontList::GetFontObjAt(int pos) const {
  int index;
  return GetFontObjAt(pos, index);
}

const TMyFont* TFontList::GetFontAt(int pos, int& overhang) const {
  overhang = 0;
  TFontObj* run = GetFontObjAt(pos);
  if (!run) return nullptr;
  overhang = run->Overhang();
  return &*run->TheFont;
}

// Characters from pos up to the next run's start, or to length after the last run: with runs at 0,
// 5 and 9, pos 7 gives 2.
int TFontList::GetFontCountAt(int pos, int length) const {
  const int next = FirstAfter(pos);
  return next < Count() ? (*this)[next]->Pos - pos : length - pos;
}

// Searches from the end, where newer links sit; only the last copy of the run is removed.
void ForgetLinkRun(std::vector<TFontObj*>& links, const TFontObj* run) {
  if (!run || !run->UrlTarget || !run->IsLink()) return;
  const auto it = std::find(links.rbegin(), links.rend(), run);
  if (it != links.rend()) links.erase(std::next(it).base());
}

// One character at n is gone: every run starting after n moves back by one. A run that then starts
// where the next one does covers nothing and is deleted, dropped from the link list, and its tab
// control passes to the next run if it is the same link and has none. Runs at 4 and 5 with n = 4
// both start at 4, so the first goes.
void TFontList::Decrement(int n, TSectionListBase* root) {
  TSectionListObjects* objects = ObjectsOf(root);
  std::vector<TFontObj*>* links = objects ? objects->LinkList() : nullptr;
  int i = 0;
  while (i < Count()) {
    TFontObj* run = (*this)[i];
    if (run->Pos > n) --run->Pos;
    if (i > 0 && (*this)[i - 1]->Pos == run->Pos) {
      // The run before now covers no character.
      TFontObj* empty = (*this)[i - 1];
      if (links) ForgetLinkRun(*links, empty);
      if (ThtTabcontrol* control = empty->TabControl()) {
        if (run->LinkID() == empty->LinkID() && !run->TabControl()) {
          run->Link().tab = control;
          control->Run = run;
          empty->link_->tab.clear();
        } else if (objects) {
          objects->RemoveTabOrder(control);
        }
      }
      Delete(i - 1);
    } else {
      ++i;
    }
  }
}

}  // namespace htmlview
