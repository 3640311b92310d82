/*
 * Converts colours between RGB and hue, lightness and saturation, each scaled 0..1, and blends two
 * colours by where a value lies in a range. ColorToHLS and HLSToColor are inverses apart from
 * rounding each channel to 0..255. BlendColorByValue converts both end colours, mixes each
 * component by the same fraction and converts the result back.
 */
#include "core/colorblend.h"

#include <algorithm>
#include <cmath>

namespace core {

THLSColor ColorToHLS(platform::Colour colour) {
  const platform::Colour c = platform::ColourToRgb(colour);
  const double r = platform::RedOf(c) / 255.0, g = platform::GreenOf(c) / 255.0, b = platform::BlueOf(c) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THLSColor out;
  out.L = (mx + mn) / 2;
  // Grey (all channels equal) has no hue or saturation, so both stay 0. For contrast, pure red
  // gives L 0.5, S 1 and H 0.
  if (mx == mn) return out;
  const double d = mx - mn;
  out.S = out.L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  const double dr = ((mx - r) / 6 + d / 2) / d;
  const double dg = ((mx - g) / 6 + d / 2) / d;
  const double db = ((mx - b) / 6 + d / 2) / d;
  if (r == mx)
    out.H = db - dg;
  else if (g == mx)
    out.H = 1.0 / 3 + dr - db;
  else
    out.H = 2.0 / 3 + dg - dr;
  // Wraps the hue into 0..1.
  if (out.H > 1) out.H -= 1;
  if (out.H < 0) out.H += 1;
  return out;
}

namespace {
// Rounds to the nearest level and clamps results outside 0..255.
int Channel(double v) { return std::clamp(static_cast<int>(std::nearbyint(v * 255)), 0, 255); }

// Channel level for hue position h: it rises from t1 to t2 over the first sixth, stays at t2 up to
// one half, falls back to t1 by two thirds, then stays there.
double Hue(double t1, double t2, double h) {
  if (h > 1) h -= 1;
  if (h < 0) h += 1;
  if (6 * h < 1) return t1 + (t2 - t1) * 6 * h;
  if (2 * h < 1) return t2;
  if (3 * h < 2) return t1 + (t2 - t1) * (2.0 / 3 - h) * 6;
  return t1;
}
}  // namespace

platform::Colour HLSToColor(double h, double l, double s) {
  // Zero saturation is grey: every channel takes the lightness.
  if (s == 0) {
    const int v = Channel(l);
    return platform::Rgb(v, v, v);
  }
  const double t2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double t1 = 2 * l - t2;
  // Red, green and blue sample the hue a third ahead of h, at h, and a third behind it.
  return platform::Rgb(Channel(Hue(t1, t2, h + 1.0 / 3)), Channel(Hue(t1, t2, h)), Channel(Hue(t1, t2, h - 1.0 / 3)));
}

platform::Colour HLSToColor(const THLSColor& hls) { return HLSToColor(hls.H, hls.L, hls.S); }

platform::Colour BlendColorByValue(platform::Colour lowColour, platform::Colour highColour, double value,
                                   double low, double high) {
  double f;
  if (high == low)
    f = value > low ? 1 : 0;  // an empty range would divide by zero
  else
    f = (value - low) / (high - low);
  // Clamps f to 0..1, and the negated test sends NaN to 0. With low 0, high 10 and value 5, f is
  // 0.5, the HLS midpoint of the two colours.
  if (!(f >= 0)) f = 0;  // NaN too
  if (f > 1) f = 1;
  const THLSColor a = ColorToHLS(lowColour), b = ColorToHLS(highColour);
  return HLSToColor((1 - f) * a.H + f * b.H, (1 - f) * a.L + f * b.L, (1 - f) * a.S + f * b.S);
}

}  // namespace core
