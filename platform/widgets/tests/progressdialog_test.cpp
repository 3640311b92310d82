// The progress dialog of a long work: every way to close it asks to stop
// (Cancel, its default, Enter, Escape, the close button) and it stays up
// until its owner hides it; the item being worked on stays on one line,
// shortened in its middle, whole in its tool tip, so that the dialog keeps
// its size from item to item.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/widgets/dialogs.h"
#include "platform/widgets/progressdialog.h"

namespace {

struct TClose {
  const char* how;
  std::function<void(platform::ProgressDialog&)> close;
};

TEST(ProgressDialogTest, EveryWayToCloseItAsksToStopOnceAndItStaysUp) {
  const TClose closes[] = {
      {"Cancel", [](platform::ProgressDialog& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
      {"Enter", [](platform::ProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }},
      {"Escape", [](platform::ProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"the close button", [](platform::ProgressDialog& d) { d.close(); }},
  };
  QWidget window;
  window.resize(600, 400);
  window.show();
  for (const TClose& way : closes) {
    platform::ProgressDialog dialog(&window);
    int asked = 0;
    dialog.OnCancel = [&] { ++asked; };
    dialog.SetProgress("Build All: 1 of 3 files done", "/data/b.ini", 1, 3);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(dialog.CancelButton()->isDefault());
    way.close(dialog);
    EXPECT_EQ(asked, 1) << way.how;
    EXPECT_TRUE(dialog.isVisible()) << way.how;
    EXPECT_FALSE(dialog.CancelButton()->isEnabled()) << way.how;
    // Asked once: a second press while the work comes to its stop is none.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(asked, 1) << way.how;
  }
}

TEST(ProgressDialogTest, ALongPathStaysOneLineAndTheDialogKeepsItsSize) {
  QWidget window;
  window.show();
  platform::ProgressDialog dialog(&window);
  dialog.SetProgress("Verify All: 0 of 2 files done", "/a/b.ini", 0, 2);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QSize size = dialog.size();
  const std::string deep = "/daten/Kältedaten/Prüfstand ü/" + std::string(300, 'x') + "/Bereich 7.ini";
  dialog.SetProgress("Verify All: 1 of 2 files done", deep, 1, 2);
  EXPECT_EQ(dialog.size(), size);
  auto* item = dialog.findChild<QLabel*>("progressItem");
  ASSERT_NE(item, nullptr);
  const QString shown = item->text();
  EXPECT_TRUE(shown.startsWith("/daten/Kältedaten")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("Bereich 7.ini")) << shown.toStdString();
  EXPECT_LE(item->fontMetrics().horizontalAdvance(shown), item->width());
  EXPECT_EQ(item->toolTip().toStdString(), deep);
  EXPECT_EQ(dialog.Text(), "Verify All: 1 of 2 files done\n" + deep);
  EXPECT_EQ(dialog.Done(), 1);
  EXPECT_EQ(dialog.findChild<QProgressBar*>()->maximum(), 2);
}

}  // namespace
