#pragma once
// Rows of the item views (lists, trees, tables) that show names from files
// and folders. Qt sizes a row by the font's ascent and descent, and with the
// usual desktop fonts at their usual sizes the accents of capitals ("Ü",
// "Å", "É") stand above the ascent: in a row of that height "NHR-110 Ü"
// shows as "NHR-110 U".
class QAbstractItemView;

namespace platform {

// Makes every row of the view at least as high as the font's accented
// capitals and descenders need. The view keeps its own delegate's painting.
void GiveRowsRoomForAccents(QAbstractItemView& view);
// The row height that holds the accented capitals and the descenders of the
// view's font.
int RowHeightForAccents(const QAbstractItemView& view);

}  // namespace platform
