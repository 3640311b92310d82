// Windows under a Wayland compositor (the test runs in a headless weston
// session of its own, see testsupport/under-weston.sh): a box is the
// transient child of the window it speaks for, which is what the compositor
// places it by and keeps it above; and a window closed there, where no
// window learns its position on the desktop, leaves the position an earlier
// session saved as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "core/environment.h"
#include "platform/widgets/dialogform.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"

namespace {

class WaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QGuiApplication::platformName().startsWith("wayland"))
        << "runs under testsupport/under-weston.sh, not on " << QGuiApplication::platformName().toStdString();
    main_.setWindowTitle("Main");
    main_.resize(640, 480);
    main_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_));
  }
  QMainWindow main_;
};

// What the compositor was told of a modal window while it was up.
struct Seen {
  bool up = false;
  bool exposed = false;
  QWindow* transientParent = nullptr;
  Qt::WindowFlags flags;
};

// Looks at the modal window that comes up above `below` once the compositor
// shows it (a bounded number of looks), then lets close end it.
void WhenUp(QWidget* below, Seen& seen, std::function<void(QWidget*)> close) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto looks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, below, &seen, close, looks] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == below || !modal->windowHandle()) return;
    if (!modal->windowHandle()->isExposed() && ++*looks < 2000) return;
    timer->stop();
    timer->deleteLater();
    seen.up = true;
    seen.exposed = modal->windowHandle()->isExposed();
    seen.transientParent = modal->windowHandle()->transientParent();
    seen.flags = modal->windowFlags();
    close(modal);
  });
  timer->start();
}

void Reject(QWidget* window) { static_cast<QDialog*>(window)->reject(); }

TEST_F(WaylandSession, BoxIsTheTransientChildOfTheWindowItSpeaksFor) {
  // A real box: the platform has a screen here.
  Seen box;
  WhenUp(nullptr, box, Reject);
  EXPECT_EQ(platform::MessageBox("The file was changed on disk.", "Dravlen",
                                 platform::MB_YESNOCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON3),
            platform::IDCANCEL);
  ASSERT_TRUE(box.up);
  EXPECT_TRUE(box.exposed);
  EXPECT_EQ(box.transientParent, main_.windowHandle());
  EXPECT_FALSE(box.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  // From a modal dialog: the box is the dialog's, the dialog the main window's.
  platform::Dialog dialog(&main_);
  dialog.resize(320, 200);
  Seen dialogSeen, inner;
  WhenUp(&main_, dialogSeen, [&](QWidget* up) {
    WhenUp(up, inner, Reject);
    platform::MessageBox("Discard the changes?", "", platform::MB_YESNO | platform::MB_DEFBUTTON2);
    Reject(up);
  });
  dialog.exec();
  ASSERT_TRUE(dialogSeen.up);
  ASSERT_TRUE(inner.up);
  EXPECT_EQ(dialogSeen.transientParent, main_.windowHandle());
  EXPECT_TRUE(inner.exposed);
  EXPECT_EQ(inner.transientParent, dialog.windowHandle());
}

TEST_F(WaylandSession, ClosingKeepsThePositionAnotherSessionSaved) {
  platform::SetProgramFilePath("/x/Quillbarrow/WaylandTest/WaylandTest");
  const std::string key = "Software\\Quillbarrow\\WaylandTest\\TestForm";
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("Left", 300);
    reg.WriteInteger("Top", 200);
    reg.WriteInteger("Width", 100);
    reg.WriteInteger("Height", 80);
  }
  QWidget window;
  window.setObjectName("TestForm");
  window.resize(420, 310);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  core::SaveFormState(window);

  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  EXPECT_EQ(reg.ReadInteger("Left"), 300);
  EXPECT_EQ(reg.ReadInteger("Top"), 200);
  // What the session does know is saved.
  EXPECT_EQ(reg.ReadInteger("Width"), window.width());
  EXPECT_EQ(reg.ReadInteger("Height"), window.height());
  EXPECT_EQ(reg.ReadString("Visible"), "1");
  EXPECT_EQ(reg.ReadInteger("WinState"), 0);
  reg.DeleteKey("Software\\Quillbarrow\\WaylandTest");
  platform::SetProgramFilePath("");
}

}  // namespace
