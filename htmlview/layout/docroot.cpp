/*
 * The root of a viewed document: it keeps the document-wide lists (IDs, links, images, maps,
 * animated GIFs, inline borders, tab order, forms and background) and wraps the cell layout, draw
 * and hit test in the steps that need the whole document. Layout counts a new cycle, resets the
 * layout context, lays the sections out, then restarts the GIF animations and the timer that
 * advances them and builds the position list once. Draw turns the timer off, hides every animation
 * until its image draws it, draws the sections and then the images they queued, and turns the
 * timer back on only when something animates. Images come through one cache, filled from the
 * bitmap or stream handlers or from files. Clear empties the lists before freeing the sections,
 * and frees the forms last.
 */
#include "htmlview/layout/docroot.h"

#include <algorithm>
#include <cctype>

#include <QGuiApplication>

#include "htmlview/images/imageload.h"
#include "htmlview/images/imagemodule.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/parse/vocabulary.h"
#include "platform/os/sysutils.h"

namespace htmlview {

namespace {

// The one id used to arm, kill and fire the timer; a tick under any other id is ignored in Timer.
constexpr int kAnimationTimerId = 1;
// The first tick after a layout comes at this interval; AnimationTick then switches to
// kTickInterval for every later tick.
constexpr int kFirstTickInterval = 50;
constexpr int kTickInterval = 40;
// SetDefaults keeps at most this many characters of the preformatted font name.
constexpr int kPreFontNameMax = 32;
// Base of the inline border conversion (percentages of nothing in particular).
constexpr int kInlineBase = 200;

// A name of the ID list that leads to an object the list does not own (a
// section, an image, a control): the owner tells the root before it goes.
class TIDRef : public TIDObject {
 public:
  // Its owner calls RemoveIDObject before it goes, which nulls Target; a nulled reference reports
  // Y 0.
  explicit TIDRef(TIDObject* target) : Target(target) {}
  int YPosition() const override { return Target ? Target->YPosition() : 0; }
  TIDObject* Target;
};

// Both GIF signatures take the GIF decoder path in LoadFile and LoadStream.
bool IsGifKind(TImageKind kind) { return kind == ikGif87 || kind == ikGif89; }

// A GIF of one frame is kept as a plain bitmap of that frame, with a copy of
// the decoder's mask when it is transparent (else a lower-left mask when
// that is asked for).
std::unique_ptr<TViewImage> StillFromGif(TGIFImage& gif, TImageTransparency& transparency,
                                         std::unique_ptr<platform::Bitmap>& mask) {
  // A null current frame gives no image, so FromGif returns nullptr and the caller sees a failed
  // load.
  platform::Bitmap still(gif.GetBitmap());
  if (still.IsNull()) return nullptr;
  // The caller's mask is always dropped, so an earlier load's mask never rides along with this
  // still.
  mask.reset();
  if (gif.IsTransparent()) {
    if (const platform::Bitmap* m = gif.GetMaskImage()) {
      mask = std::make_unique<platform::Bitmap>(*m);
      // Transparency is set only when the decoder has a mask image; a transparent GIF without one
      // leaves both mask and transparency as they were.
      transparency = ttGifMask;
    }
  } else if (transparency == ttLowerLeft) {
    // An opaque GIF asked for lower-left transparency gets its mask built from the still bitmap.
    mask = MakeImageMask(still, false, 0);
  }
  return std::make_unique<TViewImage>(std::move(still));
}

// A null decoder gives no image; a single-frame GIF becomes a still; an animated one keeps the
// decoder and leaves transparency and mask untouched.
std::unique_ptr<TViewImage> FromGif(std::unique_ptr<TGIFImage> gif, bool notAnimated,
                                    TImageTransparency& transparency,
                                    std::unique_ptr<platform::Bitmap>& mask) {
  if (!gif) return nullptr;
  if (notAnimated) return StillFromGif(*gif, transparency, mask);
  return std::make_unique<TViewImage>(std::move(gif));
}

}  // namespace

// ------------------------------------------------------------ TAnimationTimer

TAnimationTimer::TAnimationTimer(QWidget* owner) : platform::Control(owner) {
  // Only a holder of the timer: never seen, never focused.
  setFocusPolicy(Qt::NoFocus);
  // The control only holds the timer and is never shown on screen.
  setAttribute(Qt::WA_DontShowOnScreen);
  hide();
  // The timer is armed at construction; Layout switches it off right after creating it and sets
  // the first interval before anything animates.
  SetTimer(kAnimationTimerId, interval_);
}

void TAnimationTimer::SetEnabled(bool enabled) {
  // A repeated call changes nothing, so it never re-arms the timer and restarts its delay.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_)
    SetTimer(kAnimationTimerId, interval_);
  else
    KillTimer(kAnimationTimerId);
}

void TAnimationTimer::SetInterval(int milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  // While disabled the interval is only stored; the next SetEnabled(true) arms with it.
  if (enabled_) SetTimer(kAnimationTimerId, interval_);
}

bool TAnimationTimer::Fire() { return FireTimer(kAnimationTimerId); }

void TAnimationTimer::Timer(int id) {
  // Ticks for another id, ticks after the timer was disabled, and ticks with no handler set do
  // nothing.
  if (id == kAnimationTimerId && enabled_ && OnTimer) OnTimer();
}

// --------------------------------------------------------------- TSectionList

TSectionList::TSectionList(QWidget* owner, platform::Control* paintPanel)
    : Viewer(owner), PaintPanelControl(paintPanel), Styles(&LinksActive), IDNameList(this) {
  // The forms part of the root gets the same owner widget as the viewer.
  TSectionListForms::Owner = owner;
}

TSectionList::~TSectionList() {
  Clear();
  // A link run freed with a section may still ask for the link list; the
  // sections are gone now, so nothing else refers to the root.
}

void TSectionList::SetDefaults(const std::string& fontName, const std::string& preFontName,
                               double defFontSize, platform::Colour defFontColor,
                               platform::Colour hotSpotColor, platform::Colour visitedColor,
                               platform::Colour overColor, platform::Colour background,
                               bool linksActive, bool underlineLinks, int charSet, int marginHeight,
                               int marginWidth) {
  // Styles are set up first, then the font sizes are worked out from the same default size.
  Styles.InitDefaultStyles(fontName, preFontName, defFontSize, defFontColor, hotSpotColor,
                           visitedColor, overColor, underlineLinks, charSet, marginHeight,
                           marginWidth);
  RecomputeFontSizes(defFontSize);
  // A longer name is cut to its first 32 characters; a shorter one is kept whole.
  PreFontName = preFontName.substr(0, kPreFontNameMax);
  LinksActive = linksActive;
  // Set through SetBackground so that OnBackgroundChange hears of the new colour.
  SetBackground(background);
}

void TSectionList::SetBackground(platform::Colour colour) {
  Background = colour;
  if (OnBackgroundChange) OnBackgroundChange(*this);
}

void TSectionList::SetBackgroundImage(const std::string& name, const PositionRecArray& pos) {
  // A background fetched before holds a use of its cache entry.
  if (backgroundUse_) BitmapList()->ReleaseUse(backgroundKey_);
  backgroundUse_ = false;
  BackgroundName = name;
  BackgroundPos = pos;
  BackgroundImage = nullptr;
  BackgroundBitmap = nullptr;
  BackgroundMasked = {};
  // An animated background leaves the animated list, so ticks stop advancing a picture nothing
  // shows.
  if (BackgroundGif) RemoveAnimated(BackgroundGif);
  BackgroundGif = nullptr;
  // With BackgroundLoaded cleared, the next LoadBackground fetches the new name.
  BackgroundLoaded = false;
}

void TSectionList::ClearBackground() {
  BackgroundImage = nullptr;
  BackgroundBitmap = nullptr;
  BackgroundMasked = {};
  BackgroundGif = nullptr;
  // Only a fetch that took a use gives one back; releasing under the cache
  // key (the name as written would miss an entry filed in upper case).
  if (backgroundUse_) BitmapList()->ReleaseUse(backgroundKey_);
  backgroundUse_ = false;
  backgroundKey_.clear();
  BackgroundName.clear();
  BackgroundLoaded = false;
}

void TSectionList::Clear() {
  // A copy leaves the ID list, position list and styles as they are; only a list that is not a
  // copy empties them.
  if (!IsCopy) {
    IDNameList.Clear();
    PositionList.clear();
  }
  InlineList.Clear();
  ClearBackground();
  AnimatedList.clear();
  // With the timer freed, the next Layout creates a new one.
  FreeTimer();
  SelB = SelE = 0;
  MapList.Clear();
  MissingImages.clear();
  Links.clear();
  NoLinkTabStops = false;
  LinkHover = nullptr;
  ActiveImage = nullptr;
  PanelList.clear();
  if (!IsCopy) Styles.Clear();
  tabOrder_.clear();
  // Sections last: their runs and images report to the lists above as
  // they go, and those lists are empty by now. Then the forms with their
  // controls.
  TFreeList<TSectionBase>::Clear();
  // The shared box values are cleared only after the sections that used them are gone.
  Memory().BoxValues.Clear();   // nothing holds them now; the tag names stay
  ClearForms();
  SectionCount = 0;
  StartCurs = Len = 0;
  TableGridPositions = 0;
}

void TSectionList::FreeTimer() {
  // Deleting through data() and then clearing leaves timer_ empty, which is what Layout checks
  // before creating a timer.
  delete timer_.data();
  timer_.clear();
}

TStringBitmapList* TSectionList::BitmapList() {
  // A cache handed in from outside takes precedence; otherwise a private cache is made on first
  // use and kept for the root's life.
  if (Cache) return Cache;
  if (!ownCache_) ownCache_ = std::make_unique<TStringBitmapList>();
  return ownCache_.get();
}

// ------------------------------------------------------------------ layout

void TSectionList::InsertTabOrder(TabOrderEntry entry) {
  // upper_bound keeps tabOrder_ sorted by key and puts a new entry after any with an equal key, so
  // equal keys keep the order they were added in. Keys compare as strings: with "1" and "2"
  // present, "10" lands between them.
  auto it = std::upper_bound(tabOrder_.begin(), tabOrder_.end(), entry.Key,
                             [](const std::string& key, const TabOrderEntry& e) { return key < e.Key; });
  tabOrder_.insert(it, std::move(entry));
}

void TSectionList::AddTabOrder(const std::string& key, ThtTabcontrol* control) {
  // A null control is ignored; each entry holds either a tab control or a form control, never
  // both.
  if (control) InsertTabOrder({key, control, nullptr});
}

void TSectionList::AddControlTabOrder(const std::string& key, TFormControlObj* control) {
  if (control) InsertTabOrder({key, nullptr, control});
}

void TSectionList::RemoveTabOrder(ThtTabcontrol* control) {
  std::erase_if(tabOrder_, [&](const TabOrderEntry& e) { return e.Link == control; });
}

void TSectionList::AssignTabOrders() {
  // Tab order is a chain on this platform: each window follows the one put
  // before it. The explicit tab indexes come first, in their sorted order;
  // behind them every other focusable window of the page, in document
  // order (the order the parser created them on the paint panel).
  std::vector<QWidget*> chain;
  for (const TabOrderEntry& e : tabOrder_) {
    QWidget* w = e.Link.data();
    // A control freed while waiting has left the control list.
    if (!w && e.Control && std::find(FormControlList.begin(), FormControlList.end(), e.Control) !=
                               FormControlList.end())
      w = e.Control->TheControl();
    // A window named twice keeps the first of its places in the chain.
    if (w && std::find(chain.begin(), chain.end(), w) == chain.end()) chain.push_back(w);
  }
  // The entries are used up, so each layout assigns only the tab orders added since the previous
  // one.
  tabOrder_.clear();
  if (chain.empty()) return;
  if (QWidget* panel = PaintPanelControl.data()) {
    std::vector<QWidget*> sorted(chain.begin(), chain.end());
    // A sorted copy of the chain lets each panel child be checked with a binary search.
    std::sort(sorted.begin(), sorted.end());
    for (QObject* child : panel->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      // Children that are not widgets, and widgets that never take focus, stay out of the chain.
      if (!w || w->focusPolicy() == Qt::NoFocus) continue;
      if (std::binary_search(sorted.begin(), sorted.end(), w)) continue;
      chain.push_back(w);
    }
  }
  QWidget* previous = nullptr;
  for (QWidget* w : chain) {
    // Tab order is linked only between widgets of the same top-level window; for A, B (another
    // window), C the pairs A-B and B-C are each skipped unless both sides share a window.
    if (previous && previous->window() == w->window()) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

void TSectionList::ShowHiddenControlsOffscreen() {
  // Copies and a hidden viewer leave the form controls where they are.
  if (IsCopy || !ViewerVisible()) return;
  ShowFormControlsOffScreen();
}

bool TSectionList::ViewerVisible() const { return Viewer && Viewer->isVisible(); }

// Each of these forwarders does nothing when its handler is not set.
void TSectionList::ControlEntered(TFormControlObj& control) {
  if (OnControlEntered) OnControlEntered(control);
}

void TSectionList::ControlKeyDown(TFormControlObj& control, int& key, platform::ShiftState shift) {
  if (OnControlKeyDown) OnControlKeyDown(control, key, shift);
}

void TSectionList::ControlMouseMove(TFormControlObj& control, platform::ShiftState shift, int x,
                                    int y) {
  if (OnControlMouseMove) OnControlMouseMove(control, shift, x, y);
}

int TSectionList::Layout(platform::Canvas& canvas, int y, int width, int aHeight, int blHt,
                         int& maxWidth, int& curs) {
  // Sections use this count to know when a value they worked out belongs to an earlier layout.
  ++CycleNumber;
  LayoutContext().Start();
  // The timer stays off while the sections are laid out; it is switched on again below only when
  // something animates.
  if (timer_) timer_->SetEnabled(false);
  SetFormControlSizes(canvas);
  canvas.SetTextJustification(0, 0);
  // Document positions may move in this layout, so the inline borders are converted again on the
  // next query.
  InlineList.NeedsConverting = true;
  // Tab orders gathered while parsing are linked before the layout.
  if (!tabOrder_.empty()) AssignTabOrders();

  const int height = TCell::Layout(canvas, y, width, aHeight, blHt, maxWidth, curs);

  // Switching off and on restarts the current frame's delay.
  for (TGIFImage* gif : AnimatedList) {
    gif->SetAnimate(false);
    if (!IsCopy) gif->SetAnimate(true);
  }
  // Only a list that is not a copy gets a timer, created once, off, and set to the first-tick
  // interval; AnimationTick moves it to the regular interval.
  if (!IsCopy && !timer_) {
    timer_ = new TAnimationTimer(Viewer.data());
    timer_->SetEnabled(false);
    timer_->SetInterval(kFirstTickInterval);
    timer_->OnTimer = [this] { AnimationTick(); };
  }
  if (timer_) timer_->SetEnabled(!AnimatedList.empty());
  ShowHiddenControlsOffscreen();
  // The position list is built once, on the first layout that finds it empty.
  if (!IsCopy && PositionList.empty()) AddSectionsToList();
  return height;
}

// ----------------------------------------------------------------- drawing

int TSectionList::Draw(platform::Canvas& canvas, TDrawContext& context,
                       const platform::Rect& aRect, int clipWidth, int x, int y, int xRef,
                       int yRef) {
  const platform::Rect rect = aRect;
  // Draw context fields are reset for every paint, so nothing from an earlier paint or printed
  // page carries over.
  context.DrawOrigin = canvas.WindowOrg();
  // The horizontal origin of this draw is kept for later hit tests and caret placement.
  XOff = x;
  // The bottom of the painted area in document pixels: with YOff 300 and rect.bottom 500 it is
  // 800.
  context.PageBottom = YOff + rect.bottom;
  context.FirstLineDrawn = true;
  context.DrawnTableDepth = 0;
  if (timer_) timer_->SetEnabled(false);
  // Image objects mark their animation visible when they draw it, so after
  // the draw only the pictures on the page are visible to the timer.
  for (TGIFImage* gif : AnimatedList) gif->SetVisible(false);
  // No image object draws the background, so its animation is marked visible here.
  if (BackgroundGif && !IsCopy) BackgroundGif->SetVisible(true);

  const platform::Palette* oldPalette = nullptr;
  // A palette is selected only on screens of 8 bits per pixel or fewer that have one.
  const bool palette = ScreenColorBits() <= 8 && ScreenPalette();
  if (palette) {
    oldPalette = canvas.SelectPalette(ScreenPalette());
    canvas.RealizePalette();
  }

  // Images that sections queue while drawing are painted after all sections, so they lie over what
  // the sections drew.
  context.DrawList.Clear();
  int bottom = y;
  try {
    bottom = TCell::Draw(canvas, context, rect, clipWidth, x, y, xRef, yRef);
    context.DrawList.DrawImages([](const TImageRec& r) {
      if (r.Image && r.Canvas) r.Image->Draw(*r.Canvas, r.X, r.TopY, r.Baseline, r.FontRun);
    });
  } catch (...) {
    if (palette) canvas.SelectPalette(oldPalette);
    if (timer_) timer_->SetEnabled(!AnimatedList.empty());
    throw;
  }
  if (palette) canvas.SelectPalette(oldPalette);

  // Parking the controls and hiding the panels no section placed is the
  // screen's business: a printed page, and the run that only finds where
  // one ends, leave the windows as the screen has them, and the screen's
  // next draw still does it.
  if (YOffChange && !context.Printing) {
    ShowHiddenControlsOffscreen();
    for (TDocPanel* p : PanelList) {
      if (!p || p->ShowIt) continue;
      if (QWidget* w = p->WindowedControl()) w->hide();
    }
    YOffChange = false;
  }
  // The timer runs again only when there is something to animate.
  if (timer_) timer_->SetEnabled(!AnimatedList.empty());
  return bottom;
}

void TSectionList::AnimationTick() {
  if (IsCopy) return;
  // The background's frame is noted so the panel is invalidated only when that frame actually
  // advanced.
  const int backgroundFrame = BackgroundGif ? BackgroundGif->CurrentFrame() : 0;
  // A copy of the list: an advancing picture may not change it, but a
  // handler of the invalidation might.
  const std::vector<TGIFImage*> animated = AnimatedList;
  for (TGIFImage* gif : animated)
    if (gif->Visible()) gif->CheckTime(PaintPanelControl.data());
  if (BackgroundGif && BackgroundGif->CurrentFrame() != backgroundFrame) InvalidatePaintPanel();
  // After the first tick the timer runs at the regular interval.
  if (timer_) timer_->SetInterval(kTickInterval);
}

void TSectionList::LoadBackground() {
  // Once BackgroundLoaded is set nothing is fetched again until SetBackgroundImage or
  // ClearBackground clears it.
  if (!ShowImages || BackgroundName.empty() || BackgroundLoaded || BackgroundBitmap ||
      BackgroundImage)
    return;
  std::string name = BackgroundName;
  // Without image request handlers the name goes through the document file-name handler; otherwise
  // through ExpandName.
  if (!ImageRequestsAssigned())
    name = ExpandDocFileName(name);
  else
    ExpandName(name);
  TImageTransparency transparency = ttNone;
  bool delayed = false, fromCache = false;
  const platform::Bitmap* mask = nullptr;
  TViewImage* image = FetchImage(name, transparency, delayed, fromCache, mask);
  if (image) {
    // The use is recorded under the cache key, so ClearBackground and SetBackgroundImage release
    // exactly this entry.
    backgroundUse_ = true;
    backgroundKey_ = ImageCacheKey(name);
    if (TGIFImage* gif = image->Gif()) {
      // A GIF background draws from the decoder's current frame.
      BackgroundBitmap = &gif->GetBitmap();
      mask = gif->GetMaskImage();
      // Only an animated GIF in a list that is not a copy is tracked and animated.
      if (gif->IsAnimated() && !IsCopy) {
        BackgroundGif = gif;
        AddAnimated(gif);
        gif->SetAnimate(true);
      }
    } else {
      BackgroundImage = image;
      BackgroundBitmap = image->Bitmap();
    }
    // A still background with a mask is drawn from a copy carrying the mask as alpha; an animated
    // one keeps drawing the live frame.
    if (BackgroundBitmap && mask && !BackgroundGif) {
      BackgroundMasked = MaskedAsAlpha(*BackgroundBitmap, mask);
      BackgroundBitmap = &BackgroundMasked;
    }
  } else if (delayed) {
    // A delayed background is recorded as missing with no image object waiting on it.
    AddMissingImage(BackgroundName, nullptr);
  }
  // Set even when the fetch failed, so a failed background is not tried again on every call.
  BackgroundLoaded = true;
}

// -------------------------------------------------------------- hit tests

void TSectionList::InvalidatePaintPanel() {
  if (PaintPanelControl) PaintPanelControl->Invalidate();
}

void TSectionList::SetLinkHover(TFontObj* run, bool hover) {
  // Every run of the same link that has a URL target changes together, so a link split over
  // several runs lights up as one.
  if (!run) return;
  const int id = run->LinkID();
  for (TFontObj* r : Links)
    if (r == run || (r->UrlTarget && r->LinkID() == id)) r->SetHover(hover);
}

unsigned TSectionList::GetURL(platform::Canvas& canvas, int x, int y,
                              std::unique_ptr<TUrlTarget>& urlTarget, TFormControlObj*& formControl,
                              std::string& title) {
  TFontObj* oldLink = LinkHover;
  TImageObj* oldImage = ActiveImage;
  // Both are cleared before the hit test; what the hit test leaves in them is compared with the
  // old values below.
  LinkHover = nullptr;
  ActiveImage = nullptr;
  const unsigned flags = TCell::GetURL(canvas, x, y, urlTarget, formControl, title);
  // Link highlighting changes only when links are active and the pointer moved to a different
  // link.
  if (LinksActive && LinkHover != oldLink) {
    SetLinkHover(oldLink, false);
    SetLinkHover(LinkHover, true);
    InvalidatePaintPanel();
  }
  if (ActiveImage != oldImage) {
    if (oldImage) oldImage->SetHover(0);
    if (ActiveImage)
      ActiveImage->SetHover((QGuiApplication::mouseButtons() & Qt::LeftButton) ? 2 : 1);
  }
  return flags;
}

void TSectionList::SetImagePressed(bool down) {
  if (!ActiveImage) return;
  ActiveImage->SetHover(down ? 2 : 1);
  InvalidatePaintPanel();
}

void TSectionList::CancelHovers() {
  // The panel is invalidated before the fields are cleared, since afterwards nothing would tell
  // that a hover was shown.
  if (LinkHover || ActiveImage) InvalidatePaintPanel();
  SetLinkHover(LinkHover, false);
  LinkHover = nullptr;
  if (ActiveImage) ActiveImage->SetHover(0);
  ActiveImage = nullptr;
}

void TSectionList::SetYOffset(int y) {
  YOff = y;
  // The next screen draw sees YOffChange and parks the controls and hides the panels no section
  // placed.
  YOffChange = true;
  HideControls();
}

void TSectionList::HideControls() {
  HideFormControls();
  // Every panel is marked not shown; a panel still marked so at the next screen draw after a
  // scroll is hidden there.
  for (TDocPanel* p : PanelList)
    if (p) p->ShowIt = false;
}

void TSectionList::LinkEntered(TFontObj& run) {
  if (OnLinkEntered) OnLinkEntered(run);
}

void TSectionList::LinkKeyDown(TFontObj& run, int& key, platform::ShiftState shift) {
  if (OnLinkKeyDown) OnLinkKeyDown(run, key, shift);
}

// --------------------------------------------------------------- selection

int TSectionList::SelectionLength() {
  if (SelE <= SelB) return 0;
  // A counting pass: CopyToClipboard hands the selected text to a holder that only counts it.
  SelTextCount counter;
  CopyToClipboard(counter);
  return counter.Count();
}

int TSectionList::SelectionText(char16_t* buffer, int bufSize) {
  // A null buffer is treated as one of size zero.
  if (!buffer) bufSize = 0;
  SelTextBuf holder(buffer, bufSize);   // starts the buffer empty
  // An empty selection copies nothing and returns 1 when the buffer has room for at least one
  // character, else 0.
  if (SelE <= SelB) return bufSize >= 1 ? 1 : 0;
  CopyToClipboard(holder);
  return holder.Terminate();
}

std::u16string TSectionList::SelectedText() {
  const int length = SelectionLength();
  if (length <= 0) return {};
  // For a length of 5, six characters are allocated and SelectionText may fill up to six,
  // terminator included.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SelectionText(text.data(), length + 1);
  // The string is cut at the first terminator, so the result never includes the padding.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// --------------------------------------------------------------- positions

TSectionBase* TSectionList::FindPositionObject(int y, int& posY, int& index) const {
  // Walks from the end, so it returns the last section whose Y is at or above y; with Ys 0, 120
  // and 300 and y 200 it gives index 1 and posY 120. posY and index stay untouched when no section
  // qualifies.
  for (int i = static_cast<int>(PositionList.size()) - 1; i >= 0; --i) {
    TSectionBase* s = PositionList[i];
    const int sy = s->YPosition();
    if (sy <= y) {
      posY = sy;
      index = i;
      return s;
    }
  }
  return nullptr;
}

int TSectionList::FindDocPos(int sourcePos, bool prev) {
  const int pos = TCellBasic::FindDocPos(sourcePos, prev);
  // A position the cells cannot find maps to Len, the end of the document.
  return pos < 0 ? Len : pos;
}

bool TSectionList::CursorToXY(platform::Canvas* canvas, int cursor, int& x, int& y) {
  const bool beyond = cursor >= Len;
  // A cursor at or past the end is placed on the last character, then moved 15 pixels to the
  // right.
  if (beyond) cursor = Len - 1;
  const bool found = TCellBasic::CursorToXY(canvas, cursor, x, y);
  if (beyond) x += 15;
  return found;
}

bool TSectionList::FindDocPosY(int chPos, int& y) const {
  // const is cast away to reuse FindDocPos and CursorToXY; y is set only through CursorToXY, and
  // false comes back when it finds no place.
  auto* self = const_cast<TSectionList*>(this);
  const int pos = self->FindDocPos(chPos, false);
  int x = 0;
  return self->CursorToXY(nullptr, pos, x, y);
}

// --------------------------------------------------------------------- IDs

void TSectionList::AddChPosObject(const std::string& name, int position) {
  if (name.empty()) return;
  // Empty names are ignored; names are kept upper-cased, and FindID upper-cases its query the same
  // way, so lookups ignore case.
  IDNameList.AddChPosObject(platform::UpperCase(name), position);
}

void TSectionList::AddIDObject(const std::string& name, TIDObject* object) {
  if (name.empty() || !object) return;
  // The list holds only a TIDRef to the object, never the object itself.
  IDNameList.AddObject(platform::UpperCase(name), std::make_unique<TIDRef>(object));
}

TIDObject* TSectionList::FindID(const std::string& name) const {
  TIDObject* found = IDNameList.Find(platform::UpperCase(name));
  // A reference is unwrapped to its target (null once removed); any other entry comes back as it
  // is.
  if (auto* ref = dynamic_cast<TIDRef*>(found)) return ref->Target;
  return found;
}

void TSectionList::RemoveIDObject(const TIDObject* object) {
  if (!object) return;
  // Every name leading to the object keeps its entry but loses its target, so FindID then returns
  // null for it.
  for (const std::string& name : IDNameList.Names())
    if (auto* ref = dynamic_cast<TIDRef*>(IDNameList.Find(name)); ref && ref->Target == object)
      ref->Target = nullptr;
}

// ----------------------------------------------------------------- images

std::string TSectionList::ExpandDocFileName(const std::string& name) {
  return ExpandDocFileNameHandler ? ExpandDocFileNameHandler(name) : name;
}

bool TSectionList::ExpandName(std::string& name) {
  // Without a handler the name stays as it is and false comes back; the handler writes its result
  // into a copy that then replaces name.
  if (!ExpandNameHandler) return false;
  std::string expanded = name;
  ExpandNameHandler(Viewer.data(), name, expanded);
  name = expanded;
  return true;
}

bool TSectionList::IsMissingImage(const std::string& source) const {
  // Names are compared ignoring case.
  return std::any_of(MissingImages.begin(), MissingImages.end(),
                     [&](const MissingImage& m) { return platform::SameText(m.Name, source); });
}

void TSectionList::AddMissingImage(const std::string& source, TImageObj* waiting) {
  MissingImages.push_back({source, waiting});
}

void TSectionList::AddAnimated(TGIFImage* image) {
  // Null and images already listed are ignored, so each GIF is advanced at most once per tick.
  if (image && std::find(AnimatedList.begin(), AnimatedList.end(), image) == AnimatedList.end())
    AnimatedList.push_back(image);
}

void TSectionList::RemoveAnimated(TGIFImage* image) { std::erase(AnimatedList, image); }

const TMapItem* TSectionList::FindMap(const std::string& name) const {
  // A linear, case-insensitive search that returns the first map of that name.
  for (int i = 0; i < MapList.Count(); ++i)
    if (platform::SameText(MapList[i]->MapName, name)) return MapList[i];
  return nullptr;
}

std::unique_ptr<TViewImage> TSectionList::LoadFile(const std::string& name,
                                                   TImageTransparency& transparency,
                                                   std::unique_ptr<platform::Bitmap>& mask) {
  const std::string path = platform::ResolveFilePath(name);
  // The file's kind picks the GIF decoder; every other kind goes to the general loader.
  if (IsGifKind(ImageKindOfFile(path))) {
    bool notAnimated = false;
    std::unique_ptr<TGIFImage> gif = CreateGifImageFromFile(notAnimated, path, ScreenPalette());
    return FromGif(std::move(gif), notAnimated, transparency, mask);
  }
  return LoadImageFromFile(path, transparency, mask);
}

std::unique_ptr<TViewImage> TSectionList::LoadStream(platform::TStream& stream,
                                                     TImageTransparency& transparency,
                                                     std::unique_ptr<platform::Bitmap>& mask) {
  // Up to 8 bytes of signature are read, then the stream is rewound; a negative read counts as 0
  // bytes.
  uint8_t head[8] = {};
  stream.SetPosition(0);
  const int64_t n = stream.Read(head, sizeof head);
  stream.SetPosition(0);
  std::unique_ptr<TViewImage> image;
  if (IsGifKind(ImageKindFromSignature(head, static_cast<size_t>(std::max<int64_t>(n, 0))))) {
    bool notAnimated = false;
    std::unique_ptr<TGIFImage> gif = CreateGifImageFromStream(notAnimated, stream, ScreenPalette());
    image = FromGif(std::move(gif), notAnimated, transparency, mask);
    // Rewound again, so the general loader below reads from the start when the GIF decoder made
    // nothing.
    stream.SetPosition(0);
  }
  if (!image) image = LoadImageFromStream(&stream, transparency, mask);
  return image;
}

TViewImage* TSectionList::FetchImage(const std::string& url, TImageTransparency& transparency,
                                     bool& delayed, bool& fromCache,
                                     const platform::Bitmap*& mask) {
  // All outputs are reset first, so an early return never leaves a previous call's values.
  mask = nullptr;
  delayed = false;
  fromCache = false;
  if (url.empty()) return nullptr;
  const std::string key = ImageCacheKey(url);
  if (key.empty()) return nullptr;

  TStringBitmapList* cache = BitmapList();
  {
    // A cache hit sets fromCache even when the entry turns out to have no image.
    const int index = cache->IndexOf(key);
    if (index >= 0) {
      TBitmapItem* item = cache->Objects(index);
      TViewImage* image = cache->TakeImage(index);
      fromCache = true;
      if (!item || !image) return nullptr;
      if (const platform::Bitmap* b = image->Bitmap()) {
        // A stored GIF-mask or PNG-colour transparency overrides the request; a lower-left request
        // builds the mask once and records it on the entry, so later hits reuse it.
        if (item->Transparency == ttGifMask || item->Transparency == ttPngColor) {
          transparency = item->Transparency;
        } else if (transparency == ttLowerLeft) {
          if (!item->Mask) item->Mask = MakeImageMask(*b, false, 0);
          item->Transparency = ttLowerLeft;
        }
      }
      mask = item->Mask.get();
      return image;
    }
  }

  std::unique_ptr<TViewImage> image;
  std::unique_ptr<platform::Bitmap> ownMask;
  try {
    // The source: with neither handler the file is loaded directly; GetBitmap is used when set,
    // even if GetImage is set too; otherwise GetImage supplies a stream.
    if (!GetBitmap && !GetImage) {
      image = LoadFile(url, transparency, ownMask);
    } else if (GetBitmap) {
      platform::Bitmap bitmap;
      // All bits set marks no transparent colour; a handler that changes it names the colour to
      // mask out.
      platform::Colour colour = static_cast<platform::Colour>(-1);
      GetBitmap(Viewer.data(), url, bitmap, colour);
      if (!bitmap.IsNull()) {
        if (colour != static_cast<platform::Colour>(-1)) {
          ownMask = MakeImageMask(bitmap, true, colour);
          transparency = ttGifMask;
        } else if (transparency == ttLowerLeft) {
          ownMask = MakeImageMask(bitmap, false, 0);
        }
        image = std::make_unique<TViewImage>(std::move(bitmap));
      }
    } else {
      platform::TStream* stream = nullptr;
      GetImage(Viewer.data(), url, stream);
      // The wait stream means the picture comes later: delayed is set and nothing is cached.
      if (stream && stream == ImageWaitStream()) {
        delayed = true;
      } else if (!stream) {
        // A handler that gives no stream falls back to loading the document-relative file.
        image = LoadFile(ExpandDocFileName(url), transparency, ownMask);
      } else if (stream->Size() > 0) {
        image = LoadStream(*stream, transparency, ownMask);
      }
    }
  } catch (const EGDIPlus&) {
    // The graphics library could not make the picture: a failed fetch.
    image.reset();
    ownMask.reset();
  }
  if (!image) return nullptr;
  // Transparency is stored only together with a mask; without one the entry records none.
  const TImageTransparency stored = ownMask ? transparency : ttNone;
  // The cache takes ownership; the image and mask pointers returned point into the cache entry.
  const int index =
      cache->AddObject(key, std::make_unique<TBitmapItem>(std::move(image), std::move(ownMask), stored));
  TBitmapItem* item = cache->Objects(index);
  mask = item->Mask.get();
  return item->Image.get();
}

// ----------------------------------------------------------- inline borders

void TSectionList::AddInlineBorder(int position, const TProperties& prop, bool isStart) {
  // A start opens a record for the element's ID, open to the end of the document until its end tag
  // closes it.
  if (isStart) {
    auto rec = std::make_unique<InlineRec>();
    rec->StartSource = position;
    rec->ID = prop.ID;
    rec->EndB = 999999;
    int autoCount = 0;
    // The vertical margins are converted with 200 for both bases.
    ConvMargArray(prop.GetVMarginArray(), kInlineBase, kInlineBase, prop.EmSize, prop.ExSize,
                  rec->MargArray, autoCount);
    InlineList.Add(std::move(rec));
    InlineList.NeedsConverting = true;
    return;
  }
  // An end closes the most recently opened record with the same ID; an end with no matching record
  // is ignored.
  for (int i = InlineList.Count() - 1; i >= 0; --i)
    if (InlineList[i]->ID == prop.ID) {
      InlineList[i]->EndSource = position;
      InlineList.NeedsConverting = true;
      return;
    }
}

void TSectionList::ConvertInlineList() {
  for (int i = 0; i < InlineList.Count(); ++i) {
    InlineRec& r = *InlineList[i];
    // Source positions become document positions, which is why a layout marks the list for
    // converting again.
    r.StartB = FindDocPos(r.StartSource, false);
    // An element the document never closed keeps its border open to the end.
    r.EndB = r.EndSource > 0 ? FindDocPos(r.EndSource, false) : 999999;
    // An empty border is widened to one position: start and end both at 40 gives StartB 39.
    if (r.StartB == r.EndB) --r.StartB;
  }
  InlineList.NeedsConverting = false;
}

void TSectionList::SectionLaidOut(int sectionNumber) {
  if (SectionCount <= 0 || !OnLayoutProgress) return;
  // Progress runs from ProgressStart to 100: with ProgressStart 20 and section 5 of 10 it reports
  // 20 + 80 * 5 / 10 = 60. The product is taken in long long so large section counts cannot
  // overflow int.
  OnLayoutProgress(ProgressStart + static_cast<int>(static_cast<long long>(100 - ProgressStart) *
                                                    sectionNumber / SectionCount));
}

const InlineRec* TSectionList::InlineBorder(int i) {
  if (i < 0 || i >= InlineList.Count()) return nullptr;
  // Conversion happens lazily, on the first query after something marked the list.
  if (InlineList.NeedsConverting) ConvertInlineList();
  return InlineList[i];
}

int TSectionList::InlineStart(int i) {
  const InlineRec* rec = InlineBorder(i);
  // An index out of range gives 99999999 for both start and end.
  return rec ? rec->StartB : 99999999;
}

int TSectionList::InlineEnd(int i) {
  const InlineRec* rec = InlineBorder(i);
  return rec ? rec->EndB : 99999999;
}

}  // namespace htmlview
