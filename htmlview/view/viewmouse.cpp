// The interactive side of the viewer: selecting with the mouse, words on a
// double click, links with hover and follow, image clicks, the right click,
// middle-button drag scrolling, and scrolling while a selection is dragged
// beyond the window. Scrolling beyond the window runs as a state machine on
// the 100 ms timer that reads the last mouse position on every tick; it
// never runs a nested event loop.
#include <algorithm>

#include "htmlview/images/imagemodule.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/view/docbuilder.h"
#include "htmlview/view/htmlview.h"
#include "platform/widgets/cursors.h"
#include "platform/os/guard.h"
#include "platform/os/sysutils.h"
#include "platform/os/timers.h"

namespace htmlview {

namespace {

// Word characters are ASCII digits and letters plus every UTF-16 code unit of 192 or more, so
// accented letters and other scripts join words while spaces and punctuation split them.
bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 192;
}

}  // namespace

// Keeps shownCursor_ in step with the panel's cursor, so later code can restore or compare the
// shape the user sees.
void THtmlView::SetCursorShown(int cursor) {
  shownCursor_ = cursor;
  paintPanel_->SetCursorId(cursor);
}

bool THtmlView::HoverTimerRunning() const { return TimerActive(kHoverTimer); }

// --------------------------------------------------------------- hit tests

unsigned THtmlView::GetURLAtPoint(int x, int y, std::unique_ptr<TUrlTarget>& url, TFormControlObj*& control,
                                  std::string& title) {
  // Cleared first because GetURL may leave it untouched when no control is under the point; y
  // moves from window to document coordinates by adding the scroll offset YOff.
  control = nullptr;
  return sectionList_->GetURL(MeasureCanvas(), x, y + sectionList_->YOff, url, control, title);
}

bool THtmlView::GetWordAtPoint(int x, int y, std::u16string& word, int& start, int& end) {
  word.clear();
  int xr = 0, yr = 0, caretHt = 0;
  bool inText = false;
  const int pos = sectionList_->FindCursor(MeasureCanvas(), x, y + sectionList_->YOff, xr, yr, caretHt, inText);
  if (pos < 0) return false;
  // The caret moves to the hit position even when no word is found there.
  caretPos_ = pos;
  char16_t ch = 0;
  TSectionBase* section = nullptr;
  // A point off text, or on a non-word character, yields false with word left empty.
  if (!sectionList_->GetChAtPos(pos, ch, section) || !IsWordChar(ch)) return false;
  // A neighbour counts only when it lies in the same section, so a word never runs across section
  // boundaries.
  auto wordAt = [&](int p) {
    char16_t c = 0;
    TSectionBase* s = nullptr;
    return sectionList_->GetChAtPos(p, c, s) && s == section && IsWordChar(c);
  };
  // The range [start, end) grows right, then left, from the hit character; for "foo-bar" hit on
  // 'a' it covers "bar", because '-' stops both loops.
  start = pos;
  end = pos + 1;
  while (wordAt(end)) ++end;
  while (start > 0 && wordAt(start - 1)) --start;
  for (int p = start; p < end; ++p) {
    char16_t c = 0;
    TSectionBase* s = nullptr;
    sectionList_->GetChAtPos(p, c, s);
    word += c;
  }
  return true;
}

void THtmlView::TakeLinkText(const TUrlTarget& url) {
  linkText_.clear();
  linkPoint_ = {0, 0};
  const int start = url.Start(), last = url.Last();
  // Only a link with a non-empty character range has text; otherwise linkText_ stays empty and
  // linkPoint_ stays at the origin.
  if (!(start >= 0 && last >= 0 && start < last)) return;
  // The document selection is borrowed to read the link's text through SelectedText and restored
  // afterwards, so the user's selection is unchanged.
  const int oldB = sectionList_->SelB, oldE = sectionList_->SelE;
  const int b = sectionList_->FindDocPos(start, false);
  const int e = sectionList_->FindDocPos(last, true);
  sectionList_->SelB = b;
  sectionList_->SelE = e;
  linkText_ = sectionList_->SelectedText();
  int x = 0, y = 0;
  // linkPoint_ is the link's start in window coordinates: the document y less the vertical scroll
  // position.
  if (sectionList_->CursorToXY(&MeasureCanvas(), b, x, y)) linkPoint_ = {x, y - vScroll_->Position()};
  sectionList_->SelB = oldB;
  sectionList_->SelE = oldE;
}

// ---------------------------------------------------------------- the mouse

void THtmlView::HTMLMouseDown(platform::MouseButton button, platform::ShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  SetFocus();
  linkClicked_ = false;
  // A press of any button while middle-button drag scrolling is on only ends that mode.
  if (dragScroll_) {
    dragScroll_ = false;
    SetCursorShown(cursor_);
    StopAutoScroll();
    return;
  }
  // The middle button starts drag scrolling unless wheel handling is turned off; the press y is
  // the reference that later moves are measured from.
  if (button == platform::MouseButton::Middle && !(options_ & htNoWheelMouse)) {
    dragScroll_ = true;
    dragStartY_ = y;
    SetCursorShown(crUpDownCursor);
    return;
  }
  if (button != platform::MouseButton::Left) return;
  leftDown_ = true;
  selecting_ = true;
  // With link highlighting off, a press on a link starts no selection, so the release can follow
  // the link.
  if (options_ & htNoLinkHilite) {
    std::unique_ptr<TUrlTarget> url;
    TFormControlObj* control = nullptr;
    std::string title;
    if (GetURLAtPoint(x, y, url, control, title) & guUrl) selecting_ = false;
  }
  int xr = 0, yr = 0, caretHt = 0;
  bool inText = false;
  mouseDownPos_ = sectionList_->FindCursor(MeasureCanvas(), x, y + sectionList_->YOff, xr, yr, caretHt, inText);
  if (mouseDownPos_ >= 0) {
    // Repaint only when an old selection will vanish or a shift-click will build one.
    if (sectionList_->SelE > sectionList_->SelB || (shift & platform::ssShift)) paintPanel_->Invalidate();
    if (shift & platform::ssShift) {
      if (!noSelect_) {
        // Shift-click selects between the previous caret and the press point, in either order.
        sectionList_->SelB = std::min(caretPos_, mouseDownPos_);
        sectionList_->SelE = std::max(caretPos_, mouseDownPos_);
      }
    } else {
      if (!noSelect_) sectionList_->SelB = sectionList_->SelE = mouseDownPos_;
      caretPos_ = mouseDownPos_;
    }
  }
  sectionList_->SetImagePressed(true);
}

void THtmlView::HTMLMouseMove(platform::ShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
  if (dragScroll_) {
    // Moving more than 20 pixels from the press y starts auto-scroll, whose ticks read the mouse
    // position from then on.
    if (!autoScrolling_ && std::abs(y - dragStartY_) > 20) StartAutoScroll();
    return;
  }
  int cursor = platform::crArrow;
  titleUnderMouse_.clear();
  std::string url, target;
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  const unsigned flags = GetURLAtPoint(x, y, link, control, title);
  if (flags & guTitle) titleUnderMouse_ = title;
  if ((flags & guUrl) && link) {
    cursor = crLinkCursor;
    url = link->URL;
    target = link->Target;
    linkAttributes_ = SplitLines(link->Attr);
    TakeLinkText(*link);
  }
  if (flags & guControl) cursor = crLinkCursor;
  bool overImage = false;
  if (OnImageClick || OnImageOver) {
    TFloatingObj* obj = nullptr;
    int ix = 0, iy = 0;
    if (sectionList_->PtInObject(x, y + sectionList_->YOff, obj, ix, iy))
      if (auto* image = dynamic_cast<TImageObj*>(obj)) {
        overImage = true;
        if (cursor != crLinkCursor) cursor = platform::crArrow;
        if (OnImageOver) OnImageOver(this, image, shift, ix, iy);
      }
  }
  // Over plain text the viewer's text cursor replaces the arrow; links and images keep theirs.
  if (!overImage && cursor != crLinkCursor) {
    int xr = 0, yr = 0, caretHt = 0;
    bool inText = false;
    const int pos = sectionList_->FindCursor(MeasureCanvas(), x, y + sectionList_->YOff, xr, yr, caretHt, inText);
    if (pos >= 0 && inText) cursor = cursor_;
  }
  SetCursorShown(cursor);
  // The 200 ms hover timer runs while the pointer is over a link or an active image, so HoverTick
  // can end the hover once the mouse leaves the panel.
  if (cursor == crLinkCursor || sectionList_->ActiveImage) {
    if (!TimerActive(kHoverTimer)) SetTimer(kHoverTimer, 200);
  } else {
    KillTimer(kHoverTimer);
  }
  // OnHotSpotCovered fires only when the URL or target changes, with an empty URL when the pointer
  // leaves a link.
  if (url != hoverUrl_ || target != hoverTarget_) {
    hoverUrl_ = url;
    hoverTarget_ = target;
    if (OnHotSpotCovered) OnHotSpotCovered(this, url);
  }
  // Dragging a selection to row 0 or above, or to the window's height or below, starts scrolling
  // that way.
  if (leftDown_ && !autoScrolling_ && (y < 1 || y >= height())) StartAutoScroll();
  if (leftDown_ && !noSelect_) ExtendSelection(x, y);
}

void THtmlView::ExtendSelection(int x, int y) {
  // Does nothing unless the press began a selection at a found position.
  if (!selecting_ || mouseDownPos_ < 0) return;
  // Clamping lets a point above or below the window pick the top or bottom row; for a height of
  // 400, y = -30 becomes 0.
  y = std::clamp(y, 0, height());
  int xr = 0, yr = 0, caretHt = 0;
  bool inText = false;
  const int pos = sectionList_->FindCursor(MeasureCanvas(), x, y + sectionList_->YOff, xr, yr, caretHt, inText);
  if (pos >= 0 && !noSelect_) {
    sectionList_->SelB = std::min(pos, mouseDownPos_);
    sectionList_->SelE = std::max(pos, mouseDownPos_);
    paintPanel_->Invalidate();
  }
  // The caret follows the dragged end even when selecting is disabled.
  if (pos >= 0) caretPos_ = pos;
}

void THtmlView::HTMLMouseUp(platform::MouseButton button, platform::ShiftState shift, int x, int y) {
  if (dragScroll_) {
    // A middle release at the press y counts as a click and leaves drag scrolling on until the
    // next press; any other release ends it.
    if (button == platform::MouseButton::Middle && y == dragStartY_) return;
    dragScroll_ = false;
    StopAutoScroll();
    SetCursorShown(cursor_);
    return;
  }
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  if (OnImageClick || OnRightClick) {
    TFloatingObj* obj = nullptr;
    int ix = 0, iy = 0;
    TImageObj* image = nullptr;
    if (sectionList_->PtInObject(x, y + sectionList_->YOff, obj, ix, iy)) image = dynamic_cast<TImageObj*>(obj);
    if (image && OnImageClick) OnImageClick(this, image, button, shift, ix, iy);
    if (button == platform::MouseButton::Right && OnRightClick) {
      TRightClickParameters params;
      params.Image = image;
      params.ImageX = ix;
      params.ImageY = iy;
      std::unique_ptr<TUrlTarget> link;
      TFormControlObj* control = nullptr;
      std::string title;
      if ((GetURLAtPoint(x, y, link, control, title) & guUrl) && link) {
        params.URL = link->URL;
        params.Target = link->Target;
      }
      int s = 0, e = 0;
      GetWordAtPoint(x, y, params.ClickWord, s, e);
      const bool hover = TimerActive(kHoverTimer);
      KillTimer(kHoverTimer);
      OnRightClick(this, params);
      // The hover timer is paused during the right-click handler and restarted only if it was
      // running before.
      if (hover) SetTimer(kHoverTimer, 200);
    }
  }
  // Only an unshifted left release goes on to end a selection or follow a link.
  if (button != platform::MouseButton::Left || (shift & platform::ssShift)) {
    if (button == platform::MouseButton::Left) leftDown_ = false;
    return;
  }
  StopAutoScroll();
  ExtendSelection(x, y);
  selecting_ = false;
  sectionList_->SetImagePressed(false);
  const bool wasDown = leftDown_;
  leftDown_ = false;
  // A release without a matching press, or after a drag that selected text, follows nothing.
  if (!wasDown || sectionList_->SelE > sectionList_->SelB) return;
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  const unsigned flags = GetURLAtPoint(x, y, link, control, title);
  if ((flags & guControl) && control) {
    // Of the form controls, only image controls react to the click here.
    if (auto* image = dynamic_cast<TImageFormControlObj*>(control)) image->ImageClick();
    return;
  }
  if (!(flags & guUrl) || !link) return;
  hoverUrl_ = link->URL;
  hoverTarget_ = link->Target;
  linkAttributes_ = SplitLines(link->Attr);
  TakeLinkText(*link);
  // Focus moves to the clicked link's tab control so Tab continues from it; the flag keeps that
  // focus change from scrolling the view.
  for (TFontObj* run : sectionList_->Links) {
    if (!run->UrlTarget || run->LinkID() != link->ID) continue;
    if (ThtTabcontrol* tab = run->TabControl(); tab && tab->isEnabled() && tab->focusPolicy() != Qt::NoFocus) {
      suppressScrollIntoView_ = true;
      tab->SetFocus();
      suppressScrollIntoView_ = false;
      break;
    }
  }
  // linkClicked_ stops a double click whose first click followed this link from selecting a word.
  linkClicked_ = true;
  FollowLink();
}

void THtmlView::HTMLMouseDblClk(platform::ShiftState shift, int x, int y) {
  sectionList_->SetImagePressed(true);
  if (!busy_ && !linkClicked_ && !noSelect_) {
    std::u16string word;
    int start = 0, end = 0;
    if (GetWordAtPoint(x, y, word, start, end)) {
      sectionList_->SelB = start;
      sectionList_->SelE = end;
      caretPos_ = start;
      paintPanel_->Invalidate();
      // The press of the double click must not start a new selection.
      selecting_ = false;
    }
  }
  if (OnMouseDouble) OnMouseDouble(this, platform::MouseButton::Left, shift, x, y);
}

// --------------------------------------------------------------- auto-scroll

void THtmlView::StartAutoScroll() {
  autoScrolling_ = true;
  // The machine starts after the current mouse handler has returned.
  platform::Post(this, [this] {
    // The check catches a stop that came between posting and running.
    if (!autoScrolling_) return;
    // Resetting the step time lets the first tick scroll at once.
    lastScrollStep_ = 0;
    SetTimer(kAutoScrollTimer, 100);
    AutoScrollTick();
  });
}

void THtmlView::StopAutoScroll() {
  autoScrolling_ = false;
  KillTimer(kAutoScrollTimer);
}

void THtmlView::AutoScrollTick() {
  const platform::Point p = paintPanel_->LastMousePos();
  // Selection scrolling goes on while the left button is down and the pointer is at row 0 or
  // above, or below the window's height.
  const bool selectingOut = leftDown_ && autoScrolling_ && (p.y <= 0 || p.y > height());
  const bool dragging = dragScroll_ && std::abs(p.y - dragStartY_) > 20;
  if (!selectingOut && !dragging) {
    StopAutoScroll();
    if (dragScroll_) SetCursorShown(crUpDownCursor);
    return;
  }
  const int64_t now = platform::TickCount();
  // Ticks closer than 100 ms apart are dropped; the stored time is at least 1, since 0 means no
  // step yet.
  if (lastScrollStep_ != 0 && now - lastScrollStep_ < 100) return;
  lastScrollStep_ = std::max<int64_t>(now, 1);
  int step = 0;
  const int small = vScroll_->SmallChange;
  if (!leftDown_ && dragScroll_) {
    // The drag distance picks the speed: d = -40 gives -8 pixels a tick, d = -70 gives -32, d = 70
    // gives 32, and within 20 pixels nothing moves.
    const int d = p.y - dragStartY_;
    if (d < -60)
      step = -32;
    else if (d < -20)
      step = -8;
    else if (d >= 61)
      step = 32;
    else if (d > 20)
      step = 8;
    SetCursorShown(step < 0 ? crUpOnlyCursor : step > 0 ? crDownOnlyCursor : crUpDownCursor);
  } else {
    // Selection scrolling moves by SmallChange, or eight times it once the pointer is more than 15
    // pixels outside; p.y = -20 gives -8 * SmallChange.
    if (p.y < -15)
      step = -8 * small;
    else if (p.y <= 0)
      step = -small;
    else if (p.y > height() + 15)
      step = 8 * small;
    else
      step = small;
  }
  int y = vScroll_->Position() + step;
  // Clamped to [0, docHeight_ - panel height]; a document shorter than the panel stays at 0.
  y = std::max(0, std::min(y, docHeight_ - paintPanel_->height()));
  sectionList_->SetYOffset(y);
  vScroll_->SetPosition(y);
  // The selection follows the scroll, so text passing under the pointer is taken in.
  if (leftDown_) ExtendSelection(p.x, p.y);
  paintPanel_->Invalidate();
}

// ---------------------------------------------------------------------- hover

void THtmlView::HoverTick() {
  // While the pointer is inside the panel the hover stays; once it has left, the hover ends here.
  if (paintPanel_->underMouse() && paintPanel_->rect().contains(paintPanel_->mapFromGlobal(QCursor::pos()))) return;
  sectionList_->CancelHovers();
  KillTimer(kHoverTimer);
  // Listeners hear an empty URL only once, and only when a hover was active.
  if (!hoverUrl_.empty() || !hoverTarget_.empty()) {
    hoverUrl_.clear();
    hoverTarget_.clear();
    if (OnHotSpotCovered) OnHotSpotCovered(this, "");
  }
}

void THtmlView::Timer(int id) {
  if (id == kHoverTimer)
    HoverTick();
  else if (id == kAutoScrollTimer)
    AutoScrollTick();
}

// --------------------------------------------------------------------- links

bool THtmlView::HotSpotClickHandled() {
  bool handled = false;
  if (OnHotSpotClick) OnHotSpotClick(this, hoverUrl_, handled);
  return handled;
}

void THtmlView::FollowLink() {
  // A handler that reports the click handled stops the viewer's own navigation.
  if (HotSpotClickHandled()) return;
  const int64_t position = Position();
  std::string s = hoverUrl_;
  const size_t hash = s.find('#');
  // A bare "#name" scrolls within the current document; history and the visited link are recorded
  // only when the name was found.
  if (!s.empty() && s[0] == '#') {
    if (ScrollToName(s)) {
      AddHistoryEntry(currentFile_, title_, position, nullptr, currentFileType_);
      AddVisitedLink(currentFile_ + s);
    }
    return;
  }
  std::string name;
  // "page.htm#sec" splits into s = "page.htm" and name = "#sec"; a hash at index 0 was handled
  // above.
  if (hash != std::string::npos && hash > 0) {
    name = s.substr(hash);
    s = s.substr(0, hash);
  }
  s = ExpandDocFileName(s);
  // At most five extension characters are compared, upper-cased, so ".html" becomes ".HTML"; any
  // other extension leaves the view as it is.
  const std::string ext = platform::UpperCase(platform::ExtractFileExt(s).substr(0, 5));
  if (ext == ".HTM" || ext == ".HTML") {
    // A different file is loaded; the current file only scrolls to the name.
    if (s != currentFile_) {
      LoadWithHistory(s + name, HTMLType);
      AddVisitedLink(s + name);
    } else if (ScrollToName(name)) {
      AddHistoryEntry(currentFile_, title_, position, nullptr, HTMLType);
      AddVisitedLink(s + name);
    }
  } else if (ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG") {
    LoadWithHistory(s, ImgType);
  }
}

void THtmlView::LoadWithHistory(const std::string& file, int fileType) {
  // Loads nothing while busy or for an empty name.
  if (busy_ || file.empty()) return;
  const std::string oldFile = currentFile_;
  const std::string oldTitle = title_;
  const int64_t oldPos = Position();
  const int oldType = currentFileType_;
  // Form data is taken before the load replaces the document, so the history entry can bring back
  // what the user typed.
  std::unique_ptr<TFormData> formData = GetFormData();
  // A load that raises frees the saved form data with this frame.
  LoadDocumentFile(file, fileType);
  // A load that left file and type unchanged adds no history entry.
  if (currentFile_ == oldFile && currentFileType_ == oldType) return;
  AddHistoryEntry(oldFile, oldTitle, oldPos, std::move(formData), oldType);
}

}  // namespace htmlview
