#pragma once
// Readable texts under a desktop's colour scheme: every text a window shows
// (labels, buttons, entry fields, lists and their headers, tabs, menus, the
// status line) is measured on the window as drawn, its ink against the
// background it stands on, and must reach platform::kReadableContrast.
#include <QPalette>
#include <QStyle>

#include <memory>
#include <string>

class QWidget;

namespace contrastfixture {

// Puts the application under a palette (and the Fusion style, which draws
// with the palette alone) for its lifetime; the earlier ones come back.
class PaletteScope {
 public:
  explicit PaletteScope(const QPalette& palette);
  ~PaletteScope();
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  QPalette saved_;
  std::string savedStyle_;
};

// Checks every visible, enabled text of the shown window (gtest failures
// naming the window and the text); returns how many texts were measured.
int ExpectReadableTexts(QWidget& window, const std::string& name);

// With DRAVLEN_TEST_SHOTS set to a folder, the window as drawn is saved
// there as "<name>.png", for a person to look at; otherwise nothing.
void Shoot(QWidget& window, const std::string& name);

}  // namespace contrastfixture
