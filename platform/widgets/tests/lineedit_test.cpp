// The single-line edit's key translation and owner hooks, driven by Qt Test
// key events on the offscreen platform.
#include "platform/widgets/lineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::LineEdit;

// Two edits in one shown form, so that focus has somewhere to move when the enter and exit hooks
// are tested.
class LineEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(form.get());
    edit = new LineEdit(form.get());
    other = new LineEdit(form.get());
    layout->addWidget(edit);
    layout->addWidget(other);
    form->show();
    form->activateWindow();
    // Focus changes and key handling depend on an active window; if it never becomes active, the
    // ASSERT ends the test before any key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The edit starts with the focus, so a later focus on other is a real change between the two
    // controls.
    edit->setFocus();
  }
  // The form owns both edits as their Qt parent; edit and other are plain pointers that it
  // deletes.
  std::unique_ptr<QWidget> form;
  LineEdit* edit = nullptr;
  LineEdit* other = nullptr;
};

TEST_F(LineEditTest, KeyDownThenCharactersWithShiftState) {
  std::vector<std::pair<int, unsigned>> downs;
  std::u16string chars;
  edit->OnKeyDown = [&](int& key, platform::ShiftState shift) { downs.push_back({key, shift}); };
  edit->OnKeyPress = [&](char16_t& ch) { chars.push_back(ch); };
  // Sends the event with the text "A" and Shift held, so the edit sees a Shift key press before
  // the A.
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_5);
  QTest::keyClick(edit, Qt::Key_Left);
  // The Shift key itself goes down first, as on the platform.
  ASSERT_EQ(downs.size(), 4u);
  EXPECT_EQ(downs[0].first, int(platform::VK_SHIFT));
  EXPECT_EQ(downs[1], std::make_pair(int(platform::VK_A), unsigned(platform::ssShift)));
  EXPECT_EQ(downs[2], std::make_pair(int('5'), 0u));
  EXPECT_EQ(downs[3], std::make_pair(int(platform::VK_LEFT), 0u));
  EXPECT_EQ(chars, u"A5");  // arrows carry no character
  EXPECT_EQ(edit->Text(), "A5");
  // The cursor was at 2, after "A5", and Left moved it back to 1.
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_TRUE(edit->Modified());
}

TEST_F(LineEditTest, OwnerRefusesOrChangesCharacters) {
  // The character arrives by reference: setting it to 0 drops the key, and any other value is
  // typed in its place.
  edit->OnKeyPress = [](char16_t& ch) {
    if (ch == u'x') ch = 0;           // refused
    else if (ch == u'a') ch = u'b';   // typed as another
  };
  QTest::keyClicks(edit, "1x2a3");
  EXPECT_EQ(edit->Text(), "12b3");
  // 4 is the length of "12b3", since the refused x took no position.
  EXPECT_EQ(edit->SelStart(), 4);
}

TEST_F(LineEditTest, ConsumedKeyDownStopsTheKey) {
  edit->SetText("abc");
  // The cursor at 3 sits after "c", so an unhandled Backspace would delete the c.
  edit->SetSelStart(3);
  int backs = 0;
  bool charSeen = false;
  edit->OnKeyDown = [&](int& key, platform::ShiftState) {
    if (key == platform::VK_BACK) {
      ++backs;
      // Setting key to 0 consumes the key, so the edit does not delete.
      key = 0;
    }
  };
  edit->OnKeyPress = [&](char16_t&) { charSeen = true; };
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(backs, 1);
  EXPECT_FALSE(charSeen);  // Backspace brings no character 8
  EXPECT_EQ(edit->Text(), "abc");

  // Not consumed: the edit deletes as usual, still without a character.
  edit->OnKeyDown = nullptr;
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "ab");
  EXPECT_FALSE(charSeen);
}

TEST_F(LineEditTest, ClipboardChordsKeepTheirMeaning) {
  std::u16string chars;
  edit->OnKeyPress = [&](char16_t& ch) { chars.push_back(ch); };
  edit->SetText("hello");
  edit->SetSelStart(0);
  // From 0 with length 4 selects "hell" out of "hello".
  edit->SetSelLength(4);
  EXPECT_EQ(edit->SelText(), "hell");
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "hell");
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  // Cutting the four selected characters leaves "o".
  EXPECT_EQ(edit->Text(), "o");
  // The paste lands after the "o" only because End moved the cursor there first.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "ohell");
  // C, X and V are the 3rd, 24th and 22nd letters of the alphabet.
  EXPECT_EQ(chars, (std::u16string{3, 24, 22}));  // Ctrl+letter as 1..26
}

TEST_F(LineEditTest, MaxLengthReadOnlyAndModifiedMark) {
  EXPECT_EQ(edit->MaxLength(), 0);
  edit->SetMaxLength(3);
  // With a limit of 3, the last two of the five typed keys are lost.
  QTest::keyClicks(edit, "12345");
  EXPECT_EQ(edit->Text(), "123");
  EXPECT_EQ(edit->MaxLength(), 3);

  edit->SetMaxLength(0);
  edit->SetText("fixed");
  EXPECT_FALSE(edit->Modified());  // setting the text clears the mark
  edit->SetReadOnly(true);
  // Read-only refuses both typing and Backspace, and the modified mark stays clear.
  QTest::keyClicks(edit, "zz");
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "fixed");
  EXPECT_FALSE(edit->Modified());

  edit->SetReadOnly(false);
  edit->SetSelStart(1);
  edit->SetSelLength(3);
  // The selection from 1 with length 3 is "ixe" in "fixed", and replacing it with "-" gives "f-d".
  edit->SetSelText("-");
  EXPECT_EQ(edit->Text(), "f-d");
}

TEST_F(LineEditTest, EnterAndExitOnlyForControlFocusChanges) {
  int enters = 0, exits = 0;
  other->OnEnter = [&] { ++enters; };
  other->OnExit = [&] { ++exits; };
  // Tab focus counts as a change between controls, so OnEnter fires once.
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(enters, 1);
  // A pop-up taking the focus for a while is no exit.
  QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(other, &popupOut);
  EXPECT_EQ(exits, 0);
  // Focus moving to the other edit is a change between controls, so OnExit fires this time.
  edit->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(exits, 1);
}

class ClaimingEdit : public LineEdit {
 public:
  bool claimEscape = false;

 protected:
  // Claims Escape only while claimEscape is set, so a single edit can show both outcomes.
  bool WantsKey(int key, platform::ShiftState) override {
    return claimEscape && key == platform::VK_ESCAPE;
  }
};

TEST(LineEditShortcuts, OwnerClaimsKeysFromTheDialog) {
  ClaimingEdit edit;
  QKeyEvent probe(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  // A new QEvent starts out accepted, so it is ignored first; afterwards isAccepted reflects only
  // whether the edit claimed the key.
  probe.ignore();
  QApplication::sendEvent(&edit, &probe);
  EXPECT_FALSE(probe.isAccepted());
  edit.claimEscape = true;
  QKeyEvent claimed(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  claimed.ignore();
  QApplication::sendEvent(&edit, &claimed);
  // Accepting the shortcut override keeps Escape with the edit as a key press instead of a
  // shortcut for the dialog.
  EXPECT_TRUE(claimed.isAccepted());
}

}  // namespace
