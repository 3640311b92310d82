#pragma once
// The pictures of the main window, drawn for this program: the action image
// list (24 x 24 pixels, by index: 0 save, 1 verify, 2 add fit, 3 remove fit,
// 4 build, 5 send, 6 install, 7 try, 8 help, 9 database) and the navigation
// images (previous, next, verify current file).
#include <QImage>

namespace workbench {

// The pictures of the action image list by name; each value is its index.
enum class TActionImage {
  Save = 0,
  Verify = 1,
  AddFit = 2,
  RemoveFit = 3,
  Build = 4,
  Send = 5,
  Install = 6,
  Try = 7,
  Help = 8,
  Database = 9,
};
inline constexpr int kActionImageCount = 10;
inline constexpr int kActionImageSize = 24;

// A value outside the list: a transparent picture.
QImage ActionImage(TActionImage which);

enum class TNavigationImage { Previous, Next, Verify };
QImage NavigationImage(TNavigationImage which);

}  // namespace workbench
