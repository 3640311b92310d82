// The program's wait for another copy's lock: a dialog over the window it
// happens in, naming the file and the copy that holds it, with Cancel; it
// closes by itself once the lock is had.
#include "platform/lockwait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/dialogs.h"
#include "platform/sysutils.h"
#include "testsupport/testenv.h"

namespace platform {
namespace {

// Each test starts with a settings file and, beside it, a lock file naming a copy on another host,
// so taking a TFileChangeLock on path_ has to wait. The wait's dialog is then expected over an
// active main window.
class LockWaitDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file name holds a non-ASCII letter and a blank, so the texts checked below must carry
    // both as written.
    path_ = testsupport::MakeTempDir("wait") + "/Kühlraum R22.ini";
    // The lock file sits in the same folder: a dot, the file's name, then ".~lock". The tests
    // delete it to free the file.
    lockFile_ = ExtractFilePath(path_) + ".Kühlraum R22.ini.~lock";
    testsupport::WriteAll(path_, "[Header]\r\n");
    // Held on another host for 75 s by its clock.
    testsupport::WriteAll(lockFile_, "host=werkbank-2\nboot=\npid=4711\nstart=9\ntime=" +
                                         std::to_string(::time(nullptr) - 75) + "\nid=00\n");
    // SetLockWaitTimes and SetLockWaitHook return the values they replace, and TearDown puts those
    // back.
    times_ = SetLockWaitTimes({300, 50, 5000});
    hook_ = SetLockWaitHook(ShowLockWait);
    window_.setWindowTitle("Dravlen");
    window_.resize(600, 400);
    window_.show();
    window_.activateWindow();
    // The dialog is expected over this window, so the test stops here if the window never becomes
    // active.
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
    // Polls because the moment the dialog shows is not known. As a child of window_, the timer is
    // deleted with the fixture even if no dialog ever shows.
    auto* poll = new QTimer(&window_);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Only a visible modal dialog named "lockWait" counts; any other modal widget is passed over
      // and polling goes on.
      if (dialog == nullptr || dialog->objectName() != "lockWait" || !dialog->isVisible()) return;
      // Stopped before act runs, so act runs once. deleteLater is used because the timer is still
      // inside its own timeout handler.
      poll->stop();
      poll->deleteLater();
      act(*dialog);
    });
    poll->start();
  }

  std::string path_, lockFile_;
  TLockWaitTimes times_;
  TLockWaitHook hook_;
  QMainWindow window_;
};

// The lambda clicks Cancel from inside the dialog's loop, so the constructor below throws
// EFileLocked. The checks then compare what the dialog showed with the exception's text.
TEST_F(LockWaitDialogTest, ShowsTheFileAndTheHolderOverItsWindowAndCancelEndsTheWait) {
  std::string text;
  QWidget* parent = nullptr;
  WhenShown([&](QDialog& dialog) {
    parent = dialog.parentWidget();
    text = dialog.findChild<QLabel*>("lockWaitText")->text().toStdString();
    const std::string shot = QCoreApplication::applicationDirPath().toStdString() + "/lockwait.png";
    EXPECT_TRUE(dialog.grab().toImage().save(QString::fromStdString(shot))) << shot;
    QPushButton* cancel = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  std::string message;
  try {
    TFileChangeLock lock(path_);
    ADD_FAILURE() << "no wait";
  } catch (const EFileLocked& e) {
    message = e.what();
  }
  EXPECT_EQ(parent, &window_);
  // The lock was dated 75 s back, so only the first digit of its age is pinned; the text may say
  // 75 or 76 once the run's own seconds are added.
  EXPECT_EQ(text.rfind("\"" + path_ + "\" is being changed by another copy of the program (on werkbank-2, process "
                       "4711, for 7", 0),
            0u)
      << text;
  EXPECT_NE(text.find("s).\nWaiting until it is done...\n\nIf the program no longer runs on werkbank-2, its lock was "
                      "left behind: deleting \"" + lockFile_ + "\" frees the file."),
            std::string::npos)
      << text;
  EXPECT_EQ(message.rfind("\"" + path_ + "\" is being changed by another copy of the program (on werkbank-2, "
                          "process 4711, for 7", 0),
            0u)
      << message;
  EXPECT_NE(message.find(" s). Nothing was written."), std::string::npos) << message;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // A cancelled wait leaves the file's bytes exactly as SetUp wrote them.
  EXPECT_EQ(testsupport::ReadAll(path_), "[Header]\r\n");
}

TEST_F(LockWaitDialogTest, ClosesByItselfOnceTheLockIsHad) {
  bool shown = false;
  // Deleting the lock file stands for the other copy finishing. The constructor must then take the
  // lock and close the dialog by itself.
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
  // After the lock object ends, no lock file is left behind.
  EXPECT_EQ(::access(lockFile_.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace platform
