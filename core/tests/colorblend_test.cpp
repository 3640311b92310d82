/*
 * Tests conversion between RGB colours and hue, lightness and saturation, each in 0..1, and the
 * way back. It also tests blending two colours in HLS by where a value falls between two bounds.
 */
#include "core/colorblend.h"

#include <gtest/gtest.h>

namespace core {
namespace {

using platform::Rgb;

// For orange (255,128,0), max 255 and min 0 give L = 0.5 and S = 1. The hue is (G−B)/(max−min)/6,
// which is 128/255/6.
TEST(ColourBlend, HlsConversionsFollowTheTable) {
  struct Case {
    platform::Colour colour;
    double h, l, s;
  };
  const Case cases[] = {
      {Rgb(255, 0, 0), 0, 0.5, 1},        {Rgb(0, 255, 0), 1.0 / 3, 0.5, 1},
      {Rgb(0, 0, 255), 2.0 / 3, 0.5, 1},  {Rgb(0, 0, 0), 0, 0, 0},
      {Rgb(255, 255, 255), 0, 1, 0},      {Rgb(128, 128, 128), 0, 128 / 255.0, 0},
      {Rgb(255, 128, 0), 128 / 255.0 / 6, 0.5, 1},
  };
  for (const Case& c : cases) {
    const THLSColor hls = ColorToHLS(c.colour);
    EXPECT_NEAR(hls.H, c.h, 1e-9) << std::hex << c.colour;
    EXPECT_NEAR(hls.L, c.l, 1e-9) << std::hex << c.colour;
    EXPECT_NEAR(hls.S, c.s, 1e-9) << std::hex << c.colour;
    EXPECT_EQ(HLSToColor(hls), c.colour) << std::hex << c.colour;
  }
  // Greys of every level keep S = 0 and come back unchanged.
  for (int v = 0; v <= 255; v += 17) {
    // Equal channels give zero saturation exactly, so no tolerance is used.
    EXPECT_EQ(ColorToHLS(Rgb(v, v, v)).S, 0);
    EXPECT_EQ(HLSToColor(ColorToHLS(Rgb(v, v, v))), Rgb(v, v, v));
  }
  // System colours convert through the fixed table.
  EXPECT_EQ(HLSToColor(ColorToHLS(platform::clWindow)), Rgb(255, 255, 255));
}

TEST(ColourBlend, BlendByValue) {
  const platform::Colour red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  struct Case {
    const char* name;
    platform::Colour low, high;
    double value, lo, hi;
    platform::Colour expected;
  };
  // Red has hue 0 and blue 2/3, so the midpoint is 1/3, which is green rather than going the other
  // way round through magenta. When lo equals hi, a value equal to it gives the low colour and a
  // value above it gives the high colour.
  const Case cases[] = {
      {"red to blue at 0.5 is green (hue not wrapped)", red, blue, 5, 0, 10, Rgb(0, 255, 0)},
      {"at low: the low colour", red, blue, 0, 0, 10, red},
      {"below low: the low colour", red, blue, -3, 0, 10, red},
      {"at high: the high colour", red, blue, 10, 0, 10, blue},
      {"above high: the high colour", red, blue, 99, 0, 10, blue},
      {"black to white halfway is mid grey", Rgb(0, 0, 0), Rgb(255, 255, 255), 1, 0, 2, Rgb(128, 128, 128)},
      {"empty range at its value: the low colour", red, blue, 4, 4, 4, red},
      {"empty range above it: the high colour", red, blue, 5, 4, 4, blue},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendColorByValue(c.low, c.high, c.value, c.lo, c.hi), c.expected) << c.name;
}

}  // namespace
}  // namespace core
