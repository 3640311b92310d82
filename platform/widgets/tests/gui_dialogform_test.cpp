// Dialogs with the old platform's keys: no button is the default unless the
// dialog names one, Enter presses the focused push or tool button (or the
// default elsewhere), Escape presses the cancel button or does nothing; and
// the clickable label that Tab reaches and Space or Enter press.
#include "platform/widgets/dialogform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/widgets/control.h"

namespace platform {
namespace {

class DialogKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<Dialog>();
    auto* layout = new QVBoxLayout(dialog.get());
    edit = new QLineEdit(dialog.get());
    first = new QPushButton("First", dialog.get());
    second = new QPushButton("Second", dialog.get());
    tool = new QToolButton(dialog.get());
    tool->setText("Tool");
    tool->setFocusPolicy(Qt::TabFocus);
    check = new QCheckBox("Check", dialog.get());
    label = new ClickLabel("Label", dialog.get());
    box = new QDialogButtonBox(QDialogButtonBox::Ok, dialog.get());
    for (QWidget* w : std::initializer_list<QWidget*>{edit, first, second, tool, check, label, box})
      layout->addWidget(w);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{first, second, tool, box->button(QDialogButtonBox::Ok)})
      QObject::connect(b, &QAbstractButton::clicked, [this, b] { log.push_back(b->text().toStdString()); });
    label->OnMouseDown = [this] { log.push_back("label down"); };
    label->OnClick = [this] { log.push_back("label click"); };
  }

  void Show() {
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }

  // Focuses w and presses key there; returns what was pressed.
  std::vector<std::string> Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    log.clear();
    w->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w->hasFocus());
    QTest::keyClick(w, key, modifiers);
    return log;
  }

  std::unique_ptr<Dialog> dialog;
  QLineEdit* edit = nullptr;
  QPushButton* first = nullptr;
  QPushButton* second = nullptr;
  QToolButton* tool = nullptr;
  QCheckBox* check = nullptr;
  ClickLabel* label = nullptr;
  QDialogButtonBox* box = nullptr;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(DialogKeysTest, NoButtonIsTheDefaultUntilTheDialogNamesOne) {
  Show();
  // Neither the first button nor the button box's OK took the default.
  EXPECT_EQ(dialog->DefaultButton(), nullptr);
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
  EXPECT_EQ(Press(edit, Qt::Key_Return), Log{});
  EXPECT_EQ(Press(check, Qt::Key_Return), Log{});
  EXPECT_FALSE(check->isChecked());
  // Focusing a button does not make it the default either.
  Press(first, Qt::Key_Space);
  EXPECT_EQ(dialog->DefaultButton(), nullptr);
  EXPECT_TRUE(dialog->isVisible());

  dialog->SetDefaultButton(second);
  EXPECT_EQ(dialog->DefaultButton(), second);
  EXPECT_EQ(Press(edit, Qt::Key_Return), Log{"Second"});
  EXPECT_EQ(Press(check, Qt::Key_Enter, Qt::KeypadModifier), Log{"Second"});
  EXPECT_FALSE(check->isChecked());   // Enter never ticks a check box
  dialog->SetDefaultButton(nullptr);
  EXPECT_EQ(dialog->DefaultButton(), nullptr);
}

TEST_F(DialogKeysTest, EnterPressesTheFocusedButtonNotTheDefault) {
  Show();
  dialog->SetDefaultButton(second);
  struct Case {
    const char* name;
    QWidget* widget;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Log pressed;
  };
  const Case cases[] = {
      {"first by Enter", first, Qt::Key_Return, Qt::NoModifier, {"First"}},
      {"first by keypad Enter", first, Qt::Key_Enter, Qt::KeypadModifier, {"First"}},
      {"the default itself", second, Qt::Key_Return, Qt::NoModifier, {"Second"}},
      {"a tool button", tool, Qt::Key_Return, Qt::NoModifier, {"Tool"}},
      {"a label", label, Qt::Key_Return, Qt::NoModifier, {"label down", "label click"}},
      {"Space on a button", first, Qt::Key_Space, Qt::NoModifier, {"First"}},
      {"Space on a label", label, Qt::Key_Space, Qt::NoModifier, {"label down", "label click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Press(c.widget, c.key, c.modifiers), c.pressed);
  }
}

TEST_F(DialogKeysTest, EscapePressesTheCancelButtonOrNothing) {
  Show();
  EXPECT_EQ(Press(edit, Qt::Key_Escape), Log{});
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Press(check, Qt::Key_Escape), Log{});
  EXPECT_TRUE(dialog->isVisible());

  dialog->SetCancelButton(tool);
  EXPECT_EQ(Press(edit, Qt::Key_Escape), Log{"Tool"});
  tool->setEnabled(false);
  EXPECT_EQ(Press(edit, Qt::Key_Escape), Log{});

  // A cancel button that closes: Escape closes through it.
  QObject::connect(first, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  dialog->SetCancelButton(first);
  EXPECT_EQ(Press(edit, Qt::Key_Escape), Log{"First"});
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(DialogKeysTest, TheCloseBoxStillCloses) {
  Show();
  EXPECT_TRUE(dialog->close());
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DialogKeysTest, ButtonsAndLabelsAreKnownAsPressedByKeys) {
  EXPECT_EQ(KindOf(first), ControlKind::Button);
  EXPECT_EQ(KindOf(tool), ControlKind::Button);
  EXPECT_EQ(KindOf(label), ControlKind::Button);
  EXPECT_EQ(KindOf(check), ControlKind::Other);
  EXPECT_EQ(KindOf(edit), ControlKind::Edit);
  EXPECT_FALSE(PressedByKeys(nullptr));
}

// The one rule of Enter on the focused control, which the dialog and the
// focus moves of the key navigation both go by.
TEST_F(DialogKeysTest, PressByKeysPressesWhatEnterPressesAndNothingElse) {
  auto* disabled = new QPushButton("Disabled", dialog.get());
  disabled->setEnabled(false);
  QObject::connect(disabled, &QPushButton::clicked, [this] { log.push_back("Disabled"); });
  Show();
  struct Case {
    const char* name;
    QWidget* widget;
    bool enters;
    Log pressed;
  };
  const Case cases[] = {
      {"a push button", first, true, {"First"}},
      {"a tool button", tool, true, {"Tool"}},
      {"a clickable label", label, true, {"label down", "label click"}},
      {"a disabled button: Enter's, but not pressed", disabled, true, {}},
      {"a check box", check, false, {}},
      {"an edit", edit, false, {}},
      {"no control", nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(PressedByKeys(c.widget), c.enters);
    EXPECT_EQ(PressByKeys(c.widget), c.enters);
    EXPECT_EQ(log, c.pressed);
  }
  EXPECT_FALSE(check->isChecked());
}

// A list whose Enter opens the selected item keeps Enter (and Space, where
// the dialog asks) for itself: the default button stays unpressed.
TEST_F(DialogKeysTest, AControlThatKeepsEnterRunsItsOwnAction) {
  auto* list = new QListWidget(dialog.get());
  dialog->layout()->addWidget(list);
  list->addItems({"one", "two"});
  Show();
  dialog->SetDefaultButton(second);
  struct Case {
    const char* name;
    bool alsoSpace;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Log pressed;
  };
  const Case cases[] = {
      {"Enter", false, Qt::Key_Return, Qt::NoModifier, {"open one"}},
      {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, {"open one"}},
      {"Space, not asked: the list's own", false, Qt::Key_Space, Qt::NoModifier, {}},
      {"Space, asked", true, Qt::Key_Space, Qt::NoModifier, {"open one"}},
      {"Shift+Enter: nobody's", true, Qt::Key_Return, Qt::ShiftModifier, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->setCurrentRow(0);
    dialog->SetEnterAction(list, [this, list] { log.push_back("open " + list->currentItem()->text().toStdString()); },
                           c.alsoSpace);
    EXPECT_EQ(Press(list, c.key, c.modifiers), c.pressed);
    EXPECT_TRUE(dialog->isVisible());
  }
  // The other controls keep the dialog's rules.
  EXPECT_EQ(Press(edit, Qt::Key_Return), Log{"Second"});
  EXPECT_EQ(Press(first, Qt::Key_Return), Log{"First"});
  // Given back, Enter in the list presses the default button again.
  dialog->SetEnterAction(list, nullptr);
  EXPECT_EQ(Press(list, Qt::Key_Return), Log{"Second"});
}

// ---------------------------------------------------------------------------
// The clickable label

TEST_F(DialogKeysTest, TabReachesTheLabelButAClickLeavesTheFocus) {
  Show();
  EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
  check->setFocus(Qt::TabFocusReason);
  QTest::keyClick(check, Qt::Key_Tab);
  EXPECT_TRUE(label->hasFocus());
  edit->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(edit->hasFocus());
}

TEST_F(DialogKeysTest, TheMouseDownAndTheClickOfTheLabel) {
  Show();
  QTest::mousePress(label, Qt::RightButton, {}, QPoint(2, 2));
  QTest::mouseRelease(label, Qt::RightButton, {}, QPoint(2, 2));
  EXPECT_EQ(log, Log{"label down"});   // any button goes down; only the left one clicks
  log.clear();
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 4));
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(3, 4));
  EXPECT_EQ(log, (Log{"label down", "label click"}));
  EXPECT_EQ(label->ClickPoint(), label->mapToGlobal(QPoint(3, 4)));
  log.clear();
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 4));
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() + 5, 4));
  EXPECT_EQ(log, Log{"label down"});   // let go elsewhere: no click

  // From the keyboard the pop-up point is the label's bottom left; a key
  // held down presses once.
  log.clear();
  label->setFocus(Qt::TabFocusReason);
  QTest::keyClick(label, Qt::Key_Space);
  EXPECT_EQ(label->ClickPoint(), label->mapToGlobal(QPoint(0, label->height())));
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(label, &repeat);
  EXPECT_EQ(log, (Log{"label down", "label click"}));
}

TEST_F(DialogKeysTest, AFocusedLabelShowsTheFocusRectangle) {
  Show();
  edit->setFocus(Qt::TabFocusReason);
  const QImage without = label->grab().toImage();
  label->setFocus(Qt::TabFocusReason);
  const QImage with = label->grab().toImage();
  ASSERT_EQ(with.size(), without.size());
  // The corner pixel is a dot of the rectangle; the middle of the edge too.
  EXPECT_NE(with.pixel(0, 0), without.pixel(0, 0));
  EXPECT_NE(with.pixel(2, 0), without.pixel(2, 0));
  EXPECT_EQ(with.pixel(1, 0), without.pixel(1, 0));   // dotted, not solid
}

TEST(DialogPlace, ShownAgainTheDialogOpensWhereItWas) {
  QWidget owner;
  owner.setGeometry(100, 100, 500, 400);
  owner.show();
  // Never placed by the program (no saved position): the first showing
  // puts it over its owner.
  Dialog dialog(&owner);
  dialog.resize(200, 120);
  dialog.show();
  const QPoint first = dialog.frameGeometry().topLeft();
  dialog.hide();
  // The owner moves meanwhile; the dialog still opens where it was.
  owner.move(300, 250);
  dialog.show();
  EXPECT_EQ(dialog.frameGeometry().topLeft(), first);
  // Moved by the user, hidden and shown: where the user left it.
  dialog.move(40, 30);
  const QPoint moved = dialog.frameGeometry().topLeft();
  dialog.hide();
  dialog.show();
  EXPECT_EQ(dialog.frameGeometry().topLeft(), moved);
}

}  // namespace
}  // namespace platform
