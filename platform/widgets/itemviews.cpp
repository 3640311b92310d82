#include "platform/widgets/itemviews.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

// The highest-reaching accented capitals of the Latin, Greek and Cyrillic
// letters users' names hold.
constexpr char16_t kTallLetters[] = u"ÅÄÖÜÉÈÂÊÎÔÛŇŠŽĚŘĎŤŐŰÁÍÓÚÝÑÃÕŸΪЙЁ";

class TAccentRoomDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    if (view) size.setHeight(std::max(size.height(), RowHeightForAccents(*view)));
    return size;
  }
};

}  // namespace

int RowHeightForAccents(const QAbstractItemView& view) {
  const QFontMetrics metrics(view.font());
  const QRect tall = metrics.boundingRect(QString::fromUtf16(kTallLetters));
  // From the top of the tallest accent to the lowest descender, and a pixel
  // so that the accent does not touch the row above.
  return std::max(metrics.height(), -tall.top() + metrics.descent() + 1);
}

void GiveRowsRoomForAccents(QAbstractItemView& view) { view.setItemDelegate(new TAccentRoomDelegate(&view)); }

}  // namespace platform
