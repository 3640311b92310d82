// The window a box or dialog belongs to: the modal dialog that is up, else
// the active window, else the program's main window. The boxes here are
// real ones, run by their own event loop; a timer inside that loop looks at
// the box on the screen and answers it with a key, as the user would.
#include "platform/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/widgets/dialogform.h"
#include "platform/widgets/folderbrowser.h"

using namespace platform;

namespace {

// What a box or dialog looked like while it was up.
struct Seen {
  bool up = false;
  QWidget* modal = nullptr;   // QApplication::activeModalWidget()
  QWidget* parent = nullptr;
  QWidget* owner = nullptr;   // DialogOwner() while it was up
  Qt::WindowFlags flags;
  Qt::WindowModality modality = Qt::NonModal;
  QRect frame;
  std::string defaultText;    // the box's default button
};

Seen Look(QWidget* window) {
  Seen seen;
  seen.up = true;
  seen.modal = QApplication::activeModalWidget();
  seen.parent = window->parentWidget();
  seen.owner = DialogOwner();
  seen.flags = window->windowFlags();
  seen.modality = window->windowModality();
  seen.frame = window->frameGeometry();
  if (auto* box = qobject_cast<QMessageBox*>(window); box && box->defaultButton())
    seen.defaultText = box->defaultButton()->text().toStdString();
  return seen;
}

// Runs act, from inside the event loop of the modal window that comes up
// above `below` (null: any), once it is on the screen. act must close it.
void WhenUp(QWidget* below, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [timer, below, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == below || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

// Answers the box that comes up above `below` with key, after looking at it.
void AnswerWith(QWidget* below, Qt::Key key, Seen& seen) {
  WhenUp(below, [key, &seen](QWidget* box) {
    seen = Look(box);
    QTest::keyClick(box, key);
  });
}

void ExpectDialogOfOwner(const Seen& seen, QWidget* owner) {
  ASSERT_TRUE(seen.up);
  EXPECT_EQ(seen.parent, owner);
  EXPECT_EQ(seen.modality, Qt::WindowModal);
  EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
  EXPECT_TRUE(seen.flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(seen.flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(seen.flags & Qt::WindowMaximizeButtonHint);
  const Qt::WindowType type = Qt::WindowType(int(seen.flags & Qt::WindowType_Mask));
  EXPECT_TRUE(type == Qt::Dialog || type == Qt::Tool) << type;
}

// Centred on the owner's frame, to a pixel of rounding.
void ExpectCentredOn(const Seen& seen, const QWidget& owner) {
  const QPoint offset = seen.frame.center() - owner.frameGeometry().center();
  EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
  EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
}

class DialogOwners : public ::testing::Test {
 protected:
  void SetUp() override {
    main_.setWindowTitle("Main");
    main_.setGeometry(60, 50, 620, 460);
    main_.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_));
  }
  QMainWindow main_;
};

TEST_F(DialogOwners, BoxWithoutDialogBelongsToTheMainWindow) {
  EXPECT_EQ(DialogOwner(), &main_);
  struct Case {
    unsigned flags;
    Qt::Key key;
    int answer;
    const char* defaultText;
  };
  const Case cases[] = {
      {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, Qt::Key_Return, IDCANCEL, "Cancel"},
      {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, Qt::Key_Escape, IDCANCEL, "Cancel"},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, Qt::Key_Return, IDNO, "&No"},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, Qt::Key_Escape, IDNO, "&No"},
      {MB_YESNO | MB_ICONQUESTION, Qt::Key_Return, IDYES, "&Yes"},
      {MB_OK, Qt::Key_Escape, IDOK, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.key));
    Seen seen;
    AnswerWith(nullptr, c.key, seen);
    EXPECT_EQ(ShowMessageBox({"The file was changed on disk.", "Dravlen", c.flags}), c.answer);
    ExpectDialogOfOwner(seen, &main_);
    EXPECT_EQ(seen.owner, seen.modal);   // a box raised from the box would belong to it
    EXPECT_EQ(seen.defaultText, c.defaultText);
    ExpectCentredOn(seen, main_);
  }
}

TEST_F(DialogOwners, BoxFromAModalDialogBelongsToThatDialog) {
  Dialog dialog(&main_);
  dialog.setWindowTitle("Settings");
  dialog.resize(360, 260);
  Seen dialogSeen, boxSeen;
  int answer = 0;
  WhenUp(&main_, [&](QWidget* up) {
    dialogSeen = Look(up);
    AnswerWith(up, Qt::Key_Return, boxSeen);
    answer = ShowMessageBox({"Discard the changes?", "", MB_YESNO | MB_DEFBUTTON2});
    dialog.reject();
  });
  dialog.exec();
  EXPECT_EQ(dialogSeen.modal, &dialog);
  EXPECT_EQ(dialogSeen.owner, &dialog);
  ExpectDialogOfOwner(dialogSeen, &main_);
  ExpectDialogOfOwner(boxSeen, &dialog);
  ExpectCentredOn(boxSeen, dialog);
  EXPECT_EQ(answer, IDNO);
}

// A dialog made as the main window's child but opened from another dialog
// belongs to that dialog while it is up, then goes back to its parent (which
// owns it); a tool window stays one.
TEST_F(DialogOwners, DialogOpenedFromADialogBelongsToItWhileUp) {
  for (const bool tool : {false, true}) {
    SCOPED_TRACE(tool);
    Dialog outer(&main_);
    outer.resize(400, 300);
    Dialog inner(&main_);
    inner.resize(200, 120);
    if (tool) inner.setWindowFlag(Qt::Tool, true);
    Seen innerSeen;
    WhenUp(&main_, [&](QWidget* up) {
      WhenUp(up, [&](QWidget* innerUp) {
        innerSeen = Look(innerUp);
        inner.reject();
      });
      inner.exec();
      outer.reject();
    });
    outer.exec();
    ExpectDialogOfOwner(innerSeen, &outer);
    EXPECT_EQ(innerSeen.flags & Qt::WindowType_Mask, tool ? Qt::Tool : Qt::Dialog);
    EXPECT_EQ(innerSeen.modal, &inner);
    EXPECT_EQ(inner.parentWidget(), &main_);
    EXPECT_FALSE(inner.windowFlags() & Qt::WindowMinMaxButtonsHint);
  }
  // A dialog made without a parent is not left to the window it spoke for.
  auto* orphan = new Dialog;
  WhenUp(&main_, [orphan](QWidget*) { orphan->reject(); });
  orphan->exec();
  EXPECT_EQ(orphan->parentWidget(), nullptr);
  delete orphan;
}

// With no window of the program active (another program has the focus, or
// the box comes up while the program is being activated), the main window
// is the owner; hidden, it is none.
TEST_F(DialogOwners, MainWindowWhenNoWindowIsActive) {
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(DialogOwner(), &main_);
  Seen seen;
  AnswerWith(nullptr, Qt::Key_Escape, seen);
  EXPECT_EQ(ShowMessageBox({"Cannot open the help page", "", MB_OK}), IDOK);
  ExpectDialogOfOwner(seen, &main_);

  // A tool tip is never the owner, even where it is the active window.
  QWidget tip(nullptr, Qt::ToolTip);
  tip.show();
  QApplication::setActiveWindow(&tip);
  EXPECT_EQ(DialogOwner(), &main_);
  tip.hide();

  main_.hide();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(DialogOwner(), nullptr);
}

TEST_F(DialogOwners, FolderBrowserWithoutOwnerBelongsToTheDialogOwner) {
  QWidget* seenOwner = nullptr;
  const FolderChooser before = SetFolderChooser([&](QWidget* owner, const std::string&) {
    seenOwner = owner;
    return std::string();
  });
  EXPECT_EQ(BrowseForFolder(nullptr, "Find the compressor data files"), "");
  EXPECT_EQ(seenOwner, &main_);
  Dialog dialog(&main_);
  WhenUp(&main_, [&](QWidget*) {
    BrowseForFolder(nullptr, "Folder");
    dialog.reject();
  });
  dialog.exec();
  EXPECT_EQ(seenOwner, &dialog);
  SetFolderChooser(before);
}

}  // namespace
