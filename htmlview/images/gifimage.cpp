/*
 * Draws a decoded GIF strip and runs its frame animation. ThtBitmap holds the strip, an optional
 * mask and palette; StretchDraw draws any source rectangle, and for masked drawing asks Masked for
 * an ARGB piece with hidden pixels cleared, caching those pieces. TGIFImage keeps a 1-based
 * current frame whose cell of the strip Draw paints, and CheckTime steps frames by elapsed ticks
 * and invalidates the last drawn rectangle. CreateGifImageFromStream runs TGif, copies its
 * per-frame data and returns null on any exception.
 */
#include "htmlview/images/gifimage.h"

#include <algorithm>
#include <exception>

#include "htmlview/images/gifdecoder.h"
#include "platform/widgets/control.h"
#include "platform/os/timers.h"

namespace htmlview {

// --- ThtBitmap.

void ThtBitmap::Draw(platform::Canvas& canvas, const platform::Rect& rect) const {
  // The whole bitmap is the source, scaled to fill rect.
  StretchDraw(canvas, rect, platform::RectOfSize(0, 0, Width(), Height()));
}

void ThtBitmap::StretchDraw(platform::Canvas& canvas, const platform::Rect& dest,
                            const platform::Rect& source) const {
  // A null bitmap or an empty rectangle on either side draws nothing.
  if (bitmap.IsNull() || dest.IsEmpty() || source.IsEmpty()) return;
  const platform::Palette* oldPalette = nullptr;
  // The palette is selected and realized before drawing and the previous one is put back at the
  // end.
  if (palette) {
    oldPalette = canvas.SelectPalette(&*palette);
    canvas.RealizePalette();
  }
  // Halftone (smooth) stretching only where a true-colour picture meets a
  // palette screen; elsewhere pixels are repeated or dropped.
  const int depth = bitmap.BitDepth();
  const bool smooth = platform::ScreenDepth() <= 8 && (depth == 15 || depth == 16 || depth == 24);

  // The masked path needs both the flag and a non-null mask; otherwise the bitmap is drawn opaque.
  if (htTransparent && htMask && !htMask->IsNull()) {
    // Only the part of the source inside the bitmap is drawn.
    const platform::Rect part = source.Intersect(platform::RectOfSize(0, 0, Width(), Height()));
    if (!part.IsEmpty()) {
      // The destination shrinks with the source where the source was cut.
      const double sx = double(dest.Width()) / source.Width();
      const double sy = double(dest.Height()) / source.Height();
      const platform::Rect target{dest.left + int((part.left - source.left) * sx),
                                  dest.top + int((part.top - source.top) * sy),
                                  dest.left + int((part.right - source.left) * sx),
                                  dest.top + int((part.bottom - source.top) * sy)};
      // Masked returns a piece whose origin is the part's corner, hence the source rectangle at
      // 0,0.
      canvas.DrawPart(target, Masked(part), platform::RectOfSize(0, 0, part.Width(), part.Height()), smooth);
    }
  } else {
    canvas.DrawPart(dest, bitmap, source, smooth);
  }
  if (palette) canvas.SelectPalette(oldPalette);
}

platform::Bitmap ThtBitmap::Masked(const platform::Rect& part) const {
  const QImage& pixels = bitmap.Image();
  const QImage& mask = htMask->Image();
  const qint64 bitmapKey = pixels.cacheKey(), maskKey = mask.cacheKey();
  // Entries made from a different bitmap or mask image are dropped, so changing either image
  // invalidates every kept piece.
  std::erase_if(maskedParts_, [&](const MaskedPart& m) { return m.bitmapKey != bitmapKey || m.maskKey != maskKey; });
  for (const MaskedPart& m : maskedParts_)
    if (m.part == part) return m.image;

  // The pixels over the part, read as ARGB32 rows.
  QImage sourceRows = pixels;  // shared, not copied
  int sourceX = part.left, sourceY = part.top;
  // An ARGB32 bitmap is read in place at the part's coordinates; any other format is copied over
  // just the part and converted, so its offsets become 0.
  if (pixels.format() != QImage::Format_ARGB32) {
    sourceRows = pixels.copy(part.left, part.top, part.Width(), part.Height()).convertToFormat(QImage::Format_ARGB32);
    sourceX = sourceY = 0;
  }
  // The mask over the part, likewise; pixels outside the mask are clear.
  const platform::Rect inMask = part.Intersect(platform::RectOfSize(0, 0, mask.width(), mask.height()));
  QImage maskRows;
  int maskX = 0, maskY = 0;
  if (!inMask.IsEmpty()) {
    // Likewise for the mask: in place it keeps absolute coordinates (offset 0), while a converted
    // copy starts at inMask's corner, which maskX and maskY then subtract.
    if (mask.format() == QImage::Format_ARGB32) {
      maskRows = mask;
    } else {
      maskRows = mask.copy(inMask.left, inMask.top, inMask.Width(), inMask.Height())
                     .convertToFormat(QImage::Format_ARGB32);
      maskX = inMask.left;
      maskY = inMask.top;
    }
  }
  QImage piece(part.Width(), part.Height(), QImage::Format_ARGB32);
  // A failed allocation gives a null bitmap.
  if (piece.isNull() || sourceRows.isNull()) return platform::Bitmap();

  // Clear where the mask is transparent or white; elsewhere the pixel shows
  // fully opaque. Rows are plain loops over scan lines: one pass over a cell
  // of millions of pixels.
  const int width = part.Width();
  // Columns firstX..lastX, counted from the part's left edge, are the ones the mask covers; all
  // others stay clear.
  const int firstX = maskRows.isNull() ? 0 : inMask.left - part.left;
  const int lastX = maskRows.isNull() ? 0 : inMask.right - part.left;
  for (int y = 0; y < piece.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(piece.scanLine(y));
    const int row = part.top + y;
    if (maskRows.isNull() || row < inMask.top || row >= inMask.bottom) {
      std::fill_n(out, width, QRgb(0));
      continue;
    }
    const auto* in = reinterpret_cast<const QRgb*>(sourceRows.constScanLine(row - part.top + sourceY)) + sourceX;
    const auto* m = reinterpret_cast<const QRgb*>(maskRows.constScanLine(row - maskY)) + (part.left - maskX);
    std::fill(out, out + firstX, QRgb(0));
    for (int x = firstX; x < lastX; ++x) {
      const QRgb mp = m[x];
      // Example: opaque black 0xFF000000 shows; 0xFFFFFFFF and any zero-alpha pixel do not.
      const bool shows = (mp >> 24) != 0 && (mp & 0xFFFFFFu) != 0xFFFFFFu;
      out[x] = shows ? (in[x] | 0xFF000000u) : QRgb(0);
    }
    std::fill(out + lastX, out + width, QRgb(0));
  }

  platform::Bitmap image(piece);
  // Kept parts stay within the size of the bitmap itself; the oldest go
  // first.
  const int64_t budget = std::max(int64_t(Width()) * Height(), int64_t(part.Width()) * part.Height());
  int64_t used = int64_t(part.Width()) * part.Height();
  for (const MaskedPart& m : maskedParts_) used += int64_t(m.image.Width()) * m.image.Height();
  while (used > budget && !maskedParts_.empty()) {
    used -= int64_t(maskedParts_.front().image.Width()) * maskedParts_.front().image.Height();
    maskedParts_.erase(maskedParts_.begin());
  }
  maskedParts_.push_back({part, bitmapKey, maskKey, image});
  return image;
}

// --- TGIFImage.

TGIFImage::TGIFImage(const TGIFImage& source)
    : isAnimated_(source.isAnimated_),
      currentFrame_(1),
      width_(source.width_),
      height_(source.height_),
      numFrames_(source.numFrames_),
      numIterations_(source.numIterations_),
      isTransparent_(source.isTransparent_),
      visible_(source.visible_),
      strip_(source.strip_),
      frames_(source.frames_),
      currentIteration_(1),
      isCopy_(true) {
  // The copy shares the strip, marks every frame as a copy and restarts at frame 1, iteration 1.
  for (TgfFrame& f : frames_) f.isCopy = true;
  if (isAnimated_) lastDisposal_ = 2;
}

TGIFImage::~TGIFImage() = default;

const platform::Bitmap& TGIFImage::GetBitmap() {
  // Built once: the first frame's cell, clipped to the strip's width, with a 1-bit mask cut from
  // the same columns.
  if (!bitmap_) {
    bitmap_ = std::make_unique<platform::Bitmap>();
    if (strip_ && !strip_->bitmap.IsNull()) {
      const int w = std::min(width_, strip_->Width());
      *bitmap_ = platform::Bitmap(strip_->bitmap.Image().copy(0, 0, w, strip_->Height()));
      bitmap_->SetBitDepth(strip_->bitmap.BitDepth());
      if (strip_->htMask && !strip_->htMask->IsNull()) {
        mask_ = std::make_unique<platform::Bitmap>(strip_->htMask->Image().copy(0, 0, w, strip_->Height()));
        mask_->SetBitDepth(1);
      }
    }
  }
  return *bitmap_;
}

const platform::Bitmap* TGIFImage::GetMaskImage() {
  // Non-transparent images have no mask; otherwise GetBitmap is run first so mask_ exists.
  if (!isTransparent_) return nullptr;
  GetBitmap();
  return mask_.get();
}

void TGIFImage::Draw(platform::Canvas& canvas, int x, int y, int width, int height) {
  // The rectangle is kept even when nothing is drawn, because CheckTime invalidates it.
  drawnRect_ = platform::RectOfSize(x, y, width, height);
  if (!visible_ || numFrames_ < 1 || !strip_) return;
  // Frame n's cell begins at column (n-1)*width_; frame 3 of a 40-wide GIF starts at 80.
  const platform::Rect cell = platform::RectOfSize((currentFrame_ - 1) * width_, 0, width_, height_);
  strip_->StretchDraw(canvas, drawnRect_, cell);
}

void TGIFImage::SetAnimate(bool value) {
  if (value == animate_) return;
  animate_ = value;
  if (animate_ && numFrames_ > 1) {
    // Starting resets the clock so the current frame shows for its full delay, at least 1 tick.
    currentInterval_ = std::max(frames_[currentFrame_ - 1].delay, 1);
    lastTime_ = platform::TickCount();
  }
}

void TGIFImage::SetCurrentFrame(int n) {
  if (n == currentFrame_ || numFrames_ < 1) return;
  lastDisposal_ = frames_[currentFrame_ - 1].disposal;
  // A number past the last frame wraps to 1; zero or negative goes to the last frame.
  if (n > numFrames_)
    currentFrame_ = 1;
  else if (n >= 1)
    currentFrame_ = n;
  else
    currentFrame_ = numFrames_;
  if (isAnimated_) lastDisposal_ = 2;
}

void TGIFImage::CheckTime(platform::Control* control) {
  if (!animate_ || numFrames_ < 1) return;
  const int64_t now = platform::TickCount();
  // Not due yet: the frame stays.
  if (now - lastTime_ < currentInterval_) return;
  lastTime_ = now;
  if (currentFrame_ == numFrames_) {
    // Only after the last frame is the iteration count checked; numIterations_ 0 never stops.
    if (numIterations_ >= 1 && currentIteration_ >= numIterations_) {
      animate_ = false;  // the last frame stays
      return;
    }
    ++currentIteration_;
  }
  lastDisposal_ = frames_[currentFrame_ - 1].disposal;
  // Example with 4 frames: 4 becomes 1, 2 becomes 3.
  currentFrame_ = currentFrame_ % numFrames_ + 1;
  if (control) control->InvalidateRect(drawnRect_);
  // The new frame's own delay sets the wait before the next step.
  currentInterval_ = std::max(frames_[currentFrame_ - 1].delay, 1);
}

// --- Creation.

std::unique_ptr<TGIFImage> CreateGifImageFromStream(bool& notAnimated, platform::TReadStream& stream,
                                                    const platform::Palette* screenPalette) {
  try {
    TGif gif;
    gif.LoadFromStream(stream);
    auto image = std::make_unique<TGIFImage>();
    image->numFrames_ = gif.ImageCount();
    image->isAnimated_ = image->numFrames_ > 1;
    image->width_ = gif.Width();
    image->height_ = gif.Height();
    const int loops = gif.LoopCount();
    // No loop value (-1) plays once, 0 loops forever (stored as 0), and n plays n+1 times, so 2
    // gives 3.
    image->numIterations_ = loops < 0 ? 1 : loops > 0 ? loops + 1 : 0;
    image->isTransparent_ = gif.IsTransparent();

    platform::Bitmap mask;
    platform::Bitmap strip = gif.GetStripBitmap(mask);
    auto ht = std::make_shared<ThtBitmap>();
    ht->bitmap = std::move(strip);
    ht->htTransparent = !mask.IsNull();
    if (ht->htTransparent) ht->htMask = std::make_unique<platform::Bitmap>(std::move(mask));
    if (screenPalette) ht->palette = *screenPalette;
    image->strip_ = std::move(ht);

    image->frames_.reserve(gif.ImageCount());
    for (int i = 0; i < gif.ImageCount(); ++i) {
      TgfFrame f;
      f.left = gif.ImageLeft(i);
      f.top = gif.ImageTop(i);
      f.width = gif.ImageWidth(i);
      f.height = gif.ImageHeight(i);
      f.disposal = gif.ImageDisposal(i);
      // Hundredths are multiplied by 10 with a floor of 30: a delay of 1 gives 30, 5 gives 50.
      f.delay = std::max(30, gif.ImageDelay(i) * 10);
      image->frames_.push_back(f);
    }
    if (image->isAnimated_) image->lastDisposal_ = 2;
    notAnimated = !image->isAnimated_;
    return image;
  } catch (const std::exception&) {
    // Any std::exception, EGifError included, yields null instead of an image.
    return nullptr;
  }
}

std::unique_ptr<TGIFImage> CreateGifImageFromFile(bool& notAnimated, const std::string& path,
                                                  const platform::Palette* screenPalette) {
  try {
    platform::TFileStream stream(path);
    return CreateGifImageFromStream(notAnimated, stream, screenPalette);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace htmlview
