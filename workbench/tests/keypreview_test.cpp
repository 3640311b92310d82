// The key preview of the workbench's windows: the window sees a key before
// the control it is pressed in, in every control of the window (those made
// or moved in after the preview was installed as well) and in the window
// itself; a key the handler consumes never reaches the control and is
// offered once; child windows keep their keys.
#include "workbench/keypreview.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/guard.h"
#include "platform/widgets/keys.h"

namespace workbench {
namespace {

using platform::VK_A;
using platform::VK_F4;
constexpr int VK_B = platform::VK_A + 1;

class KeyPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::TakeReportedErrors(); }
  void TearDown() override { EXPECT_TRUE(platform::TakeReportedErrors().empty()); }

  // A window with one edit, its preview installed; F4 and B are consumed.
  void Make(TPreviewKeys keys = TPreviewKeys::Unshifted) {
    form = std::make_unique<QWidget>();
    layout = new QVBoxLayout(form.get());
    first = new QLineEdit(form.get());
    layout->addWidget(first);
    InstallKeyPreview(
        form.get(),
        [this](int& key) {
          seen.push_back(key);
          if (key == VK_F4 || key == VK_B) key = 0;
        },
        keys);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // A control added to the window after the preview was installed.
  QLineEdit* AddEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    layout->addWidget(parent == form.get() ? static_cast<QWidget*>(edit) : parent);
    edit->show();
    return edit;
  }

  std::unique_ptr<QWidget> form;
  QVBoxLayout* layout = nullptr;
  QLineEdit* first = nullptr;
  std::vector<int> seen;
};

using Keys = std::vector<int>;

TEST_F(KeyPreviewTest, EveryControlOfTheWindowAndTheWindowItselfArePreviewed) {
  Make();
  struct Case {
    const char* name;
    std::function<QWidget*()> target;
  };
  const Case cases[] = {
      {"a control there from the start", [&]() -> QWidget* { return first; }},
      {"a control made later", [&]() -> QWidget* { return AddEdit(form.get()); }},
      {"a control made later in a panel made later",
       [&]() -> QWidget* { return AddEdit(new QWidget(form.get())); }},
      {"a panel of controls built apart and moved in",
       [&]() -> QWidget* {
         auto* panel = new QWidget;
         auto* inner = new QWidget(panel);
         auto* edit = new QLineEdit(inner);
         panel->setParent(form.get());
         layout->addWidget(panel);
         panel->show();
         return edit;
       }},
      {"the window itself, no control focused", [&]() -> QWidget* { return form.get(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* target = c.target();
    auto* edit = qobject_cast<QLineEdit*>(target);
    seen.clear();
    // Consumed: offered once, and the control never sees it.
    QTest::keyClick(target, Qt::Key_F4);
    EXPECT_EQ(seen, Keys{VK_F4});
    seen.clear();
    QTest::keyClick(target, Qt::Key_B);
    EXPECT_EQ(seen, Keys{VK_B});
    if (edit) {
      EXPECT_EQ(edit->text().toStdString(), "");
    }
    // Left to the control: a letter is typed into an edit.
    seen.clear();
    QTest::keyClick(target, Qt::Key_A);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), VK_A);
    if (edit) {
      EXPECT_EQ(seen, Keys{VK_A});   // the edit took it: offered once
      EXPECT_EQ(edit->text().toStdString(), "a");
    }
  }
}

// The unit chooser, a message box, another dialog: made as children of a
// control of the window, they are windows of their own and keep their keys.
TEST_F(KeyPreviewTest, ChildWindowsKeepTheirKeys) {
  Make();
  auto* popup = new QListWidget(first);
  popup->setWindowFlags(Qt::Popup);
  popup->addItems({"one", "two"});
  popup->setCurrentRow(0);
  popup->show();
  auto* dialog = new QDialog(form.get());
  auto* dialogEdit = new QLineEdit(dialog);
  dialog->show();
  for (QWidget* target : std::initializer_list<QWidget*>{popup, dialogEdit}) {
    seen.clear();
    QTest::keyClick(target, Qt::Key_F4);
    QTest::keyClick(target, Qt::Key_B);
    QTest::keyClick(target, Qt::Key_Down);
    EXPECT_TRUE(seen.empty()) << target->metaObject()->className();
  }
  EXPECT_EQ(popup->currentRow(), 1);
  EXPECT_EQ(dialogEdit->text().toStdString(), "b");
  popup->close();
  dialog->close();
}

TEST_F(KeyPreviewTest, WhichKeysTheWindowAsksFor) {
  struct Case {
    const char* name;
    TPreviewKeys keys;
    Qt::KeyboardModifiers modifiers;
    bool offered;
  };
  const Case cases[] = {
      {"plain key, unshifted keys", TPreviewKeys::Unshifted, Qt::NoModifier, true},
      {"keypad key, unshifted keys", TPreviewKeys::Unshifted, Qt::KeypadModifier, true},
      {"Shift, unshifted keys", TPreviewKeys::Unshifted, Qt::ShiftModifier, false},
      {"Ctrl, unshifted keys", TPreviewKeys::Unshifted, Qt::ControlModifier, false},
      {"Shift, all keys", TPreviewKeys::All, Qt::ShiftModifier, true},
      {"Ctrl+Alt, all keys", TPreviewKeys::All, Qt::ControlModifier | Qt::AltModifier, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    Make(c.keys);
    QLineEdit* later = AddEdit(form.get());
    QTest::keyClick(later, Qt::Key_F4, c.modifiers);
    EXPECT_EQ(!seen.empty(), c.offered);
  }
}

TEST_F(KeyPreviewTest, AFailingHandlerIsReportedAndTheKeyGoesOn) {
  form = std::make_unique<QWidget>();
  auto* edit = new QLineEdit(form.get());
  InstallKeyPreview(form.get(), [](int&) { throw std::runtime_error("no preview today"); });
  form->show();
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_EQ(edit->text().toStdString(), "a");
  const auto errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no preview today"), std::string::npos);
}

}  // namespace
}  // namespace workbench
