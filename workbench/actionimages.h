#pragma once
// The pictures of the main window, drawn for this program: the action image
// list (24 x 24 pixels, by index: 0 save, 1 verify, 2 add fit, 3 remove fit,
// 4 build, 5 send, 6 install, 7 try, 8 help, 9 database) and the navigation
// images (previous, next, verify current file).
#include <QImage>

namespace workbench {

inline constexpr int kActionImageCount = 10;
inline constexpr int kActionImageSize = 24;

// Index outside 0..9: a transparent picture.
QImage ActionImage(int index);

enum class TNavigationImage { Previous, Next, Verify };
QImage NavigationImage(TNavigationImage which);

}  // namespace workbench
