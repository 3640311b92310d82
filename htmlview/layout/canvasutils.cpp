/*
 * Implements the canvas helpers above: text fitting through the platform's fit count, text extent,
 * wrapped drawing with the caller's alignment restored afterwards, and TDib, which works out the
 * header and bit sizes of a bitmap's copy.
 */
#include "htmlview/layout/canvasutils.h"

#include <algorithm>
#include <vector>

#include "platform/widgets/fonts.h"

namespace htmlview {

int FitText(platform::Canvas& canvas, std::u16string_view text, int width, int& extent) {
  std::vector<int> extents;
  const int n = platform::TextFitCount(canvas.font, text, std::max(0, width), &extents);
  // The entry for the n-th fitted character is taken as the width of all n; when nothing fits the
  // extent is 0.
  extent = n > 0 ? extents[n - 1] : 0;
  return n;
}

platform::Size GetTextExtent(platform::Canvas& canvas, std::u16string_view text) {
  return canvas.TextExtent(text);
}

void WrapTextW(platform::Canvas& canvas, const platform::Rect& rect, std::u16string_view text) {
  const unsigned align = canvas.textAlign;
  canvas.textAlign = platform::TA_LEFT | platform::TA_TOP;
  canvas.DrawWrappedText(rect, text);
  canvas.textAlign = align;
}

// ------------------------------------------------------------ TDib

TDib::TDib(const platform::Bitmap& bitmap) : copy_(bitmap) {
  if (bitmap.IsNull()) throw platform::EOutOfResources("Out of Resources");
  // 16 and 32 bits are stored as 24; palette formats carry their table.
  const int depth = bitmap.BitDepth();
  bits_ = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
  // A 40-byte header plus 4 bytes per palette entry: 8 bits gives 40 + 4 * 256 = 1064, 24 bits
  // just 40.
  infoSize_ = 40 + (bits_ <= 8 ? 4 * (1 << bits_) : 0);
  // Rows pad to whole 32-bit words: width 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8 words, 32
  // bytes.
  const int64_t rowBytes = ((int64_t(bitmap.Width()) * bits_ + 31) / 32) * 4;
  imageSize_ = rowBytes * bitmap.Height();
}

platform::Bitmap TDib::CreateDIBmp() const {
  platform::Bitmap b(copy_.Image().copy());
  if (b.IsNull()) throw platform::EOutOfResources("Out of Resources");
  b.SetBitDepth(bits_);
  return b;
}

}  // namespace htmlview
