#pragma once
// A text colour a window chooses for one of its widgets (a notice in maroon,
// a summary in grey), kept readable on whatever palette the desktop gives:
// the widget's text takes the colour, or on a palette where it would not
// read (a dark scheme) the variant ReadableOn gives, and again whenever the
// palette changes while the program runs.
#include "platform/widgets/colors.h"

class QWidget;

namespace platform {

void SetTextColour(QWidget* widget, Colour colour);

}  // namespace platform
