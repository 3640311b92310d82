/*
 * Builds a box's background picture tiled over its padding box, and lets TBackground compose it
 * once per layout when the box is drawn. ComposeBackground uses TileStart to place the first tile
 * on each axis. On a repeating axis it steps that start back so the tiles also cover the box's
 * left and top edges, then draws tiles until the box is filled. TBackground::Compose waits until
 * the picture has arrived, and drops both the picture and the tiled bitmap if it failed.
 */
#include "htmlview/layout/background.h"

#include "htmlview/images/imageload.h"
#include "htmlview/layout/imageobj.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/geometry.h"

namespace htmlview {

namespace {

// Where the first tile of an axis starts and whether tiles repeat along it.
int TileStart(const PositionRec& p, int size, int image) {
  switch (p.PosType) {
    case TBgPos::Top:
    case TBgPos::Left:
      return 0;
    case TBgPos::Center:
      // Centred: a 100-pixel box with a 30-pixel picture starts it at 35. A picture wider than the
      // box starts left of the box.
      return (size - image) / 2;
    case TBgPos::Bottom:
    case TBgPos::Right:
      return size - image;
    case TBgPos::Percent:
      // Percent lines up the same point of picture and box: 50% of (100 - 30) is 35. The product
      // is taken in long long and saturated to int.
      return platform::SaturatedInt(static_cast<long long>(size - image) * p.Value / 100);
    default:
      // Any other kind is an offset in pixels from the box's edge.
      return p.Value;
  }
}

}  // namespace

std::unique_ptr<platform::Bitmap> ComposeBackground(const platform::Bitmap& picture,
                                                    const platform::Bitmap* mask,
                                                    const PositionRecArray& pos, int width,
                                                    int height) {
  const int iw = picture.Width(), ih = picture.Height();
  if (width <= 0 || height <= 0 || iw <= 0 || ih <= 0) return nullptr;
  auto out = std::make_unique<platform::Bitmap>(width, height);
  if (out->IsNull()) return nullptr;
  out->Image().fill(0);   // transparent: the box's own colour shows through
  const platform::Bitmap tile = MaskedAsAlpha(picture, mask);
  int x0 = TileStart(pos[0], width, iw), y0 = TileStart(pos[1], height, ih);
  const bool repeatX = pos[0].RepeatD, repeatY = pos[1].RepeatD;
  // A repeating axis steps back by whole tiles so it starts at or left of 0: start 35 with tile 30
  // goes back two tiles to -25. The bool factor leaves starts already at or below 0 alone.
  if (repeatX) x0 -= ((x0 + iw - 1) / iw) * iw * (x0 > 0);
  if (repeatY) y0 -= ((y0 + ih - 1) / ih) * ih * (y0 > 0);
  // A start more than one tile left of the edge is cut to less than one tile: -70 with tile 30
  // becomes -10.
  if (repeatX && x0 < -iw) x0 = -((-x0) % iw);
  if (repeatY && y0 < -ih) y0 = -((-y0) % ih);
  platform::Canvas canvas(&out->Image());
  for (int y = y0; y < height; y += ih) {
    for (int x = x0; x < width; x += iw) {
      canvas.Draw(x, y, tile);
      // An axis that does not repeat draws only its first tile.
      if (!repeatX) break;
    }
    if (!repeatY) break;
  }
  return out;
}

TBackground::TBackground(std::unique_ptr<TImageObj> picture, const PositionRecArray& pos)
    : Image(std::move(picture)), Pos(pos) {}

TBackground::~TBackground() = default;

void TBackground::Compose(int width, int height) {
  if (!Image || !NeedCompose) return;
  const TImageObj::PictureKind kind = Image->Kind();
  // A failed picture is dropped, so later calls return at once and no tiled bitmap is kept.
  if (kind == TImageObj::PictureKind::Error) {
    Image.reset();
    Tiled.reset();
    NeedCompose = false;
  } else if (kind == TImageObj::PictureKind::Picture) {
    if (const platform::Bitmap* picture = Image->Bitmap())
      Tiled = ComposeBackground(*picture, Image->Mask(), Pos, width, height);
    // Cleared even when the picture has no bitmap. Kinds other than Error and Picture leave
    // NeedCompose set, so the next draw tries again.
    NeedCompose = false;
  }
}

}  // namespace htmlview
