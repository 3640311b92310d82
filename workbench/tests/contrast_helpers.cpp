/*
 * Checks that a window's texts stay readable under a given palette. PaletteScope switches the
 * application to the Fusion style and that palette, and its destructor puts back the style and
 * palette it saved. ExpectReadableTexts grabs the drawn window and asks TextAreas for the window
 * rectangle of each visible, enabled widget's text. For each area it counts pixel colours, takes
 * the most frequent as the background, and expects the colour contrasting most with it to reach
 * platform::kReadableContrast. Shoot saves the same grab as a PNG only when an environment
 * variable names a folder.
 */
#include "contrast_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTabBar>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "platform/widgets/colors.h"
#include "platform/widgets/render.h"

namespace contrastfixture {

// The initialisers capture the current palette and style name before the body changes them. The
// destructor rebuilds the style from that name through QStyleFactory.
PaletteScope::PaletteScope(const QPalette& palette)
    : saved_(QApplication::palette()), savedStyle_(QApplication::style()->name().toStdString()) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(palette);
  QApplication::processEvents();   // the palette reaches widgets through posted events
}

PaletteScope::~PaletteScope() {
  QApplication::setStyle(QStyleFactory::create(QString::fromStdString(savedStyle_)));
  QApplication::setPalette(saved_);
  QApplication::processEvents();
}

namespace {

// One text to measure; text only names the area in failure messages.
struct TextArea {
  std::string text;
  QRect rect;   // in the window's coordinates
};

platform::Colour ColourOf(QRgb p) { return platform::Rgb(qRed(p), qGreen(p), qBlue(p)); }

// The areas of the window where a text is drawn, each named by its text.
std::vector<TextArea> TextAreas(QWidget& window) {
  std::vector<TextArea> areas;
  auto add = [&](QWidget* w, const QString& text, const QRect& local) {
    // Texts that are empty or only whitespace, and areas of zero size, are dropped because there
    // is no ink to measure.
    if (text.trimmed().isEmpty() || local.isEmpty()) return;
    // Only the top-left corner is mapped; the size is kept. The result is clipped to the window,
    // so cut-off parts and off-window parts are never sampled.
    const QRect rect(w->mapTo(&window, local.topLeft()), local.size());
    areas.push_back({text.toStdString(), rect.intersected(window.rect())});
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Hidden widgets are skipped, and so are disabled ones, whose greyed text is not held to the
    // threshold.
    if (!w->isVisibleTo(&window) || !w->isEnabled()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // A label that shows a pixmap is skipped.
      if (label->pixmap().isNull()) add(w, label->text(), label->contentsRect());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      add(w, button->text(), button->rect());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      add(w, edit->text(), edit->rect());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      add(w, combo->currentText(), combo->rect());
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) add(w, tabs->tabText(i), tabs->tabRect(i));
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
      for (QAction* action : bar->actions()) add(w, action->text(), bar->actionGeometry(action));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      // The title strip is an estimate: the box's full width, one line of the font high plus 4
      // pixels, at the top.
      add(w, box->title(), QRect(0, 0, box->width(), box->fontMetrics().height() + 4));
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString text = header->model()->headerData(i, header->orientation()).toString();
        // Section positions are viewport coordinates, so the area is mapped from the viewport
        // rather than the header.
        const int at = header->sectionViewportPosition(i), size = header->sectionSize(i);
        add(header->viewport(), text,
            header->orientation() == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                     : QRect(0, at, header->width(), size));
      }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      QAbstractItemModel* model = view->model();
      if (!model) continue;
      for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
          const QModelIndex index = model->index(row, column, view->rootIndex());
          // A cell scrolled out of the viewport clips to an empty rectangle, which add then drops.
          const QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
          add(view->viewport(), index.data().toString(), rect);
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
      add(memo->viewport(), memo->toPlainText(), memo->viewport()->rect());
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
      add(rich->viewport(), rich->toPlainText(), rich->viewport()->rect());
    }
  }
  return areas;
}

}  // namespace

int ExpectReadableTexts(QWidget& window, const std::string& name) {
  // ARGB32 lets pixel() return packed QRgb values.
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  int measured = 0;
  for (const TextArea& area : TextAreas(window)) {
    if (area.rect.isEmpty()) continue;
    // The background: the colour most of the area has; the ink: the pixel
    // standing out most from it (the core of the glyphs).
    std::map<QRgb, int> counts;
    for (int y = area.rect.top(); y <= area.rect.bottom(); ++y)
      for (int x = area.rect.left(); x <= area.rect.right(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
      if (n > most) most = n, background = colour;
    // Starts at 1.0, a colour's ratio with itself.
    double best = 1.0;
    for (const auto& [colour, n] : counts)
      best = std::max(best, platform::ContrastRatio(ColourOf(colour), ColourOf(background)));
    // An area with one colour has no ink. It is not counted and gets no expectation.
    if (counts.size() < 2) continue;   // nothing drawn there (scrolled away)
    ++measured;
    EXPECT_GE(best, platform::kReadableContrast)
        << name << ": \"" << area.text << "\" at " << area.rect.x() << "," << area.rect.y() << " "
        << area.rect.width() << "x" << area.rect.height() << " on #" << std::hex << background;
  }
  // Returning the count lets a caller check that anything was measured at all.
  return measured;
}

void Shoot(QWidget& window, const std::string& name) {
  const char* folder = std::getenv("DRAVLEN_TEST_SHOTS");
  // If the variable is unset or empty, nothing is saved.
  if (folder == nullptr || *folder == '\0') return;
  window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace contrastfixture
