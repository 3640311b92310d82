// The program's wait for another copy's lock: a dialog over the window it
// happens in, naming the file and the copy that holds it, with Cancel; it
// closes by itself once the lock is had.
#include "platform/widgets/lockwait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/dialogs.h"
#include "platform/os/sysutils.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"

namespace platform {
namespace {

class LockWaitDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testsupport::MakeTempDir("wait") + "/Kühlraum R22.ini";
    lockFile_ = ExtractFilePath(path_) + ".Kühlraum R22.ini.~lock";
    testsupport::WriteAll(path_, "[Header]\r\n");
    // Held on another host since 09:14 today by its clock.
    const time_t now = ::time(nullptr);
    struct tm at;
    ::localtime_r(&now, &at);
    at.tm_hour = 9, at.tm_min = 14, at.tm_sec = 0;
    since_ = "09:14";
    lock_ = "host=werkbank-2\nboot=\npid=4711\nstart=9\ntime=" + std::to_string(::mktime(&at)) + "\nid=00\n";
    testsupport::WriteAll(lockFile_, lock_);
    times_ = SetLockWaitTimes({300, 50, 5000});
    hook_ = SetLockWaitHook(ShowLockWait);
    window_.setWindowTitle("Dravlen");
    window_.resize(600, 400);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  void TearDown() override {
    SetLockWaitHook(hook_);
    SetLockWaitTimes(times_);
    ::unlink(lockFile_.c_str());
  }

  // Calls act with the wait's dialog once it shows (from the dialog's own
  // loop), while the lock is taken.
  void WhenShown(const std::function<void(QDialog&)>& act) {
    auto* poll = new QTimer(&window_);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->objectName() != "lockWait" || !dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      act(*dialog);
    });
    poll->start();
  }

  std::string path_, lockFile_, lock_, since_;
  TLockWaitTimes times_;
  TLockWaitHook hook_;
  QMainWindow window_;
};

// The widget drawn at a scale (1 for 100 %, 1.5 for 150 %), saved for a look
// beside the test program and, where the folder is there, under /work/shots.
void Shot(QWidget& widget, qreal scale, const std::string& name) {
  QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  widget.render(&image);
  const std::string file = name + "-" + std::to_string(static_cast<int>(scale * 100)) + ".png";
  EXPECT_TRUE(image.save(QString::fromStdString(QCoreApplication::applicationDirPath().toStdString() + "/" + file)));
  if (::access("/work/shots/lock-takeover", W_OK) == 0) image.save(QString::fromStdString("/work/shots/lock-takeover/" + file));
}

TEST_F(LockWaitDialogTest, ShowsTheFileAndTheHolderOverItsWindowAndCancelEndsTheWait) {
  std::string text;
  QWidget* parent = nullptr;
  bool takeOverShown = false;
  WhenShown([&](QDialog& dialog) {
    parent = dialog.parentWidget();
    text = dialog.findChild<QLabel*>("lockWaitText")->text().toStdString();
    takeOverShown = dialog.findChild<QPushButton*>("lockTakeOver")->isVisible();
    Shot(dialog, 1, "lockwait");
    Shot(dialog, 1.5, "lockwait");
    QPushButton* cancel = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("lockTakeOver")->isDefault());
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  std::string message;
  try {
    TFileChangeLock lock(path_);
    ADD_FAILURE() << "no wait";
  } catch (const EFileLocked& e) {
    message = e.what();
  }
  EXPECT_EQ(parent, &window_);
  EXPECT_TRUE(takeOverShown);
  const std::string holder = "\"" + path_ + "\" is being changed by another copy of the program (on werkbank-2, process "
                             "4711, since " + since_ + " by its clock)";
  EXPECT_EQ(text, holder + ".\nThis copy has waited less than a minute so far.\n\nIf the program no longer runs on "
                           "werkbank-2 (it crashed, its computer was switched off, the share or the stick was taken "
                           "away), the lock can be taken over.");
  EXPECT_EQ(message, holder + ". Nothing was written.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(testsupport::ReadAll(path_), "[Header]\r\n");
  EXPECT_EQ(testsupport::ReadAll(lockFile_), lock_);
}

// Take over asks first, naming the holder and what is lost if it still
// works; Enter there answers Cancel and the wait goes on. Take over, once
// confirmed, removes the other copy's lock and holds the file's.
TEST_F(LockWaitDialogTest, TakeOverAsksFirstAndThenHoldsTheLock) {
  MessageCapture boxes;
  boxes.answers = {MessageCapture::kEnter, IDYES};
  int clicks = 0;
  WhenShown([&](QDialog& dialog) {
    auto* takeOver = dialog.findChild<QPushButton*>("lockTakeOver");
    ++clicks;
    QTest::mouseClick(takeOver, Qt::LeftButton);   // answered with Enter: still waiting
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(testsupport::ReadAll(lockFile_), lock_);
    ++clicks;
    QTest::mouseClick(takeOver, Qt::LeftButton);
  });
  {
    TFileChangeLock lock(path_);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(clicks, 2);
    EXPECT_NE(testsupport::ReadAll(lockFile_).find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos);
  }
  ASSERT_EQ(boxes.boxes.size(), 2u);
  const MessageBoxCall& warning = boxes.boxes[0];
  EXPECT_EQ(warning.text, "Take over the lock of \"" + path_ + "\" from the copy of the program on werkbank-2, process "
                          "4711, since " + since_ + " by its clock?\r\n\r\nIf that copy still works on the file, one "
                          "of the two changes is lost: the copy that writes last replaces what the other wrote. Take "
                          "it over only when that copy surely no longer runs.");
  EXPECT_EQ(warning.flags, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(warning.buttons, (std::vector<std::string>{"&Take over", "Cancel"}));
  EXPECT_EQ(DefaultAnswer(warning.flags), IDNO);
  // The warning as it shows.
  QMessageBox box;
  PrepareMessageBox(box, warning);
  box.show();   // a box lays out its text, wrapped, as it shows
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  Shot(box, 1, "lockwait-warning");
  Shot(box, 1.5, "lockwait-warning");
  EXPECT_EQ(::access(lockFile_.c_str(), F_OK), -1);
}

TEST_F(LockWaitDialogTest, ClosesByItselfOnceTheLockIsHad) {
  bool shown = false;
  WhenShown([&](QDialog&) {
    shown = true;
    ::unlink(lockFile_.c_str());   // the other copy is done
  });
  {
    TFileChangeLock lock(path_);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_EQ(::access(lockFile_.c_str(), F_OK), -1);
}

// A lock file this user cannot read shows at once, before the quiet start
// is over: the reason and the lock file's name, and the take-over choice
// where it can be removed.
TEST_F(LockWaitDialogTest, ALockFileThatCannotBeReadIsShownAtOnceWithTheReason) {
  SetLockWaitTimes({60000, 50, 5000});
  ASSERT_EQ(::chmod(lockFile_.c_str(), 0), 0);
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "permission checks do not bind on this thread";
  std::string text;
  bool takeOverShown = false;
  WhenShown([&](QDialog& dialog) {
    text = dialog.findChild<QLabel*>("lockWaitText")->text().toStdString();
    takeOverShown = dialog.findChild<QPushButton*>("lockTakeOver")->isVisible();
    Shot(dialog, 1, "lockwait-unreadable");
    Shot(dialog, 1.5, "lockwait-unreadable");
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_THROW(TFileChangeLock{path_}, EFileLocked);
  EXPECT_EQ(text.rfind("\"" + path_ + "\" cannot be locked: its lock file \"" + lockFile_ +
                           "\" cannot be read (Permission denied), so which copy holds it is not known.\nThis copy has "
                           "waited less than a minute so far.",
                       0),
            0u)
      << text;
  EXPECT_TRUE(takeOverShown);
  struct stat st;
  EXPECT_EQ(::stat(lockFile_.c_str(), &st), 0);
}

}  // namespace
}  // namespace platform
