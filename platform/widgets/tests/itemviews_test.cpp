// Rows of the lists that show names from files hold the accents of capitals.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QListWidget>
#include <QTreeWidget>

#include "platform/widgets/itemviews.h"

namespace platform {
namespace {

// The accented capital reaches above the row's top edge unless the row is
// high enough: a row must hold the glyph's whole height, and the widest
// descender, at every usual size.
TEST(ItemViews, RowsHoldAccentedCapitalsAndDescendersAtEverySize) {
  for (int points : {7, 8, 9, 10, 11, 12, 14, 18}) {
    SCOPED_TRACE(points);
    QListWidget list;
    QFont font = list.font();
    font.setPointSize(points);
    list.setFont(font);
    GiveRowsRoomForAccents(list);
    list.addItem(QString::fromUtf8("NHR-110 Ü"));
    list.addItem(QString::fromUtf8("Ångström Éclair gÿp"));
    list.resize(300, 200);
    list.show();
    const QFontMetrics metrics(font);
    for (const char* text : {"Ü", "Å", "É", "Ÿ"}) {
      const QRect glyph = metrics.boundingRect(QString::fromUtf8(text));
      const int needed = -glyph.top() + metrics.descent();
      for (int row = 0; row < list.count(); ++row)
        EXPECT_GE(list.visualItemRect(list.item(row)).height(), needed) << text;
    }
    EXPECT_GE(RowHeightForAccents(list), metrics.height());
  }

  // Trees too, and a row never shrinks below what the view would give it.
  QTreeWidget tree;
  tree.setColumnCount(2);
  auto* plain = new QTreeWidgetItem(&tree, {"a", "b"});
  tree.resize(300, 200);
  tree.show();
  const int before = tree.visualItemRect(plain).height();
  GiveRowsRoomForAccents(tree);
  tree.doItemsLayout();
  EXPECT_GE(tree.visualItemRect(plain).height(), std::max(before, RowHeightForAccents(tree)));
}

}  // namespace
}  // namespace platform
