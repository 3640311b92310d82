#pragma once
// The colour blend the plots draw their curves with: colours converted to
// hue, lightness and saturation and mixed there, so that a family of curves
// runs from one colour to another through the hues between.
#include "platform/widgets/colors.h"

namespace core {

struct THLSColor {
  double H = 0, L = 0, S = 0;  // each 0..1
};
THLSColor ColorToHLS(platform::Colour colour);
platform::Colour HLSToColor(const THLSColor& hls);
platform::Colour HLSToColor(double h, double l, double s);
// The colour between two colours at value's place in low..high, blended in
// HLS (hue as a plain number: red to blue passes through green).
platform::Colour BlendColorByValue(platform::Colour lowColour, platform::Colour highColour, double value,
                                   double low, double high);

}  // namespace core
