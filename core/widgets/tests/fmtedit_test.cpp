// The formatted value edit box, its unit label and chooser, and the dialog
// key navigation, driven by Qt Test keys and clicks on the offscreen platform.
#include "core/widgets/fmtedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/widgets/navigation.h"
#include "core/widgets/unitsform.h"
#include "platform/widgets/dialogform.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/keys.h"
#include "platform/os/timers.h"
#include <QDialog>

namespace {

using namespace core;

// Each test gets a new form, shown and active, holding two formatted boxes, a plain line edit and
// a units label, stacked in a vertical layout. Beeps are counted in capture->beeps, which tests
// reset before the steps they check.
class FmtEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture = std::make_unique<platform::MessageCapture>();
    form = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(form.get());
    edit = new TFmtEdit(form.get());
    second = new TFmtEdit(form.get());
    other = new platform::LineEdit(form.get());
    label = new TFmtEditLabel(form.get());
    // The casts give the braced list one element type, QWidget*, so the range-for can deduce an
    // initializer_list from four different pointer types.
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(second),
                       static_cast<QWidget*>(other), static_cast<QWidget*>(label)})
      layout->addWidget(w);
    form->show();
    form->activateWindow();
    // Focus only takes effect in the active window, so every hasFocus check in these tests depends
    // on this wait succeeding.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The boxes under test receive the focus only when a test gives it.
    other->setFocus(Qt::OtherFocusReason);
  }
  void TearDown() override {
    form.reset();
    // Deleting the form deletes its children directly, but objects queued with deleteLater are
    // only freed when DeferredDelete events are sent, so this flushes them before the next test
    // starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Focus arrives as from the Tab key (the whole text selected).
  void Enter(QWidget* w) { w->setFocus(Qt::TabFocusReason); }
  // Leaves the box for the other control and lets a refocus happen.
  void Leave() {
    other->setFocus(Qt::TabFocusReason);
    // Clamping on exit can post a refocus to the box, and RunPosted delivers it, so hasFocus
    // checked after Leave reflects whether the box took the focus back.
    platform::RunPosted();
  }
  void Type(const char* keys) { QTest::keyClicks(edit, keys); }

  std::unique_ptr<platform::MessageCapture> capture;
  std::unique_ptr<QWidget> form;
  TFmtEdit* edit = nullptr;
  TFmtEdit* second = nullptr;
  platform::LineEdit* other = nullptr;
  TFmtEditLabel* label = nullptr;
};

// The checks run in an order: a slash turns "%d/%d" into Pair before the d could make it Integer,
// both s and S mean Text, f and G mean Float, and an unknown letter such as x gives Other.
TEST(FmtEditPattern, KindFollowsTheLetters) {
  EXPECT_EQ(PatternKind("%s"), TPatternKind::Text);
  EXPECT_EQ(PatternKind("%S"), TPatternKind::Text);
  EXPECT_EQ(PatternKind("%0.1f/%0.1f"), TPatternKind::Pair);
  EXPECT_EQ(PatternKind("%d/%d"), TPatternKind::Pair);  // pair before integer
  EXPECT_EQ(PatternKind("%d"), TPatternKind::Integer);
  EXPECT_EQ(PatternKind("%0.3f"), TPatternKind::Float);
  EXPECT_EQ(PatternKind("%0.4G"), TPatternKind::Float);
  EXPECT_EQ(PatternKind("%x"), TPatternKind::Other);
}

TEST_F(FmtEditTest, NewBoxDefaults) {
  // A new box shows 0.0 through the %0.1f pattern, with ft_Fixed, five significant digits, no unit
  // kind, and a conversion of factor 1 and offset 0.
  EXPECT_EQ(edit->Text(), "0.0");
  EXPECT_EQ(edit->FormatStr(), "%0.1f");
  EXPECT_EQ(edit->FormatType(), ft_Fixed);
  EXPECT_EQ(edit->SigDigs(), 5);
  EXPECT_EQ(edit->UnitsType(), utNone);
  EXPECT_EQ(edit->Factor(), 1);
  EXPECT_EQ(edit->Offset(), 0);
  edit->SetFormatStr("%S");  // a text box starts empty
  EXPECT_EQ(edit->Text(), "");
}

// Each row gives a pattern, the keys typed and the text and beep count expected. Each refused
// character beeps once and is dropped, and the rest is typed as usual: with %0.3f, "1e2" loses the
// e and gives "12"; %0.4g takes exponents and signs; %d drops the point; a pair refuses letters; a
// single number refuses the slash; %s takes anything.
TEST_F(FmtEditTest, RefusedCharactersBeepAndLeaveTheText) {
  struct Case {
    const char* format;
    const char* keys;
    const char* text;
    int beeps;
  };
  const Case cases[] = {
      {"%0.3f", "1e2", "12", 1},           {"%0.4g", "1e2", "1e2", 0},
      {"%0.4g", "-2.5E3", "-2.5E3", 0},    {"%d", "-1.5", "-15", 1},
      {"%0.1f/%0.1f", "1.5/2a", "1.5/2", 1}, {"%0.1f", "3/4", "34", 1},
      {"%s", "a b/c", "a b/c", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.keys);
    edit->SetFormatStr(c.format);
    edit->SetText("");
    Enter(edit);
    capture->beeps = 0;
    Type(c.keys);
    EXPECT_EQ(edit->Text(), c.text);
    EXPECT_EQ(capture->beeps, c.beeps);
    // Modified is true even in a row with a refused key, because the other characters were typed.
    EXPECT_TRUE(edit->Modified());
    // Moving the focus away ends the visit, so the next row enters the box afresh.
    Enter(other);
  }
}

TEST_F(FmtEditTest, TypingReplacesTheSelectionAndBackspaceDeletes) {
  // Worked case: "12345" with "23" selected (start 1, length 2) becomes "1945" when 9 is typed,
  // and the caret lands after the 9, at 2.
  edit->SetFormatStr("%0.0f");
  edit->SetText("12345");
  Enter(edit);
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  Type("9");
  EXPECT_EQ(edit->Text(), "1945");
  EXPECT_EQ(edit->SelStart(), 2);

  // With no selection, Backspace deletes the 9 before the caret, giving "145" with the caret at 1.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "145");
  EXPECT_EQ(edit->SelStart(), 1);
  // A selection is deleted as a whole, the character before it stays.
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "1");
  EXPECT_EQ(capture->beeps, 0);

  // In a read-only box, Backspace and typed keys change nothing and nothing beeps.
  edit->SetReadOnly(true);
  QTest::keyClick(edit, Qt::Key_Backspace);
  Type("7");
  EXPECT_EQ(edit->Text(), "1");
  EXPECT_EQ(capture->beeps, 0);  // read-only: nothing typed, nothing refused
}

TEST_F(FmtEditTest, EscapeRestoresTheEntryText) {
  edit->SetText("12.5");
  Enter(edit);
  // EntryText records the text on entry; Escape restores it and clears Modified.
  EXPECT_EQ(edit->EntryText(), "12.5");
  EXPECT_FALSE(edit->Modified());

  // Unmodified, the box leaves Escape to the dialog.
  QKeyEvent probe(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  // A ShortcutOverride event that is accepted tells Qt to deliver Escape to the box as a key press
  // instead of firing the dialog's shortcut. The event starts out ignored, so only the box's own
  // handler can accept it.
  probe.ignore();
  QApplication::sendEvent(edit, &probe);
  EXPECT_FALSE(probe.isAccepted());

  Type("99");
  EXPECT_EQ(edit->Text(), "99");
  QKeyEvent claimed(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  claimed.ignore();
  QApplication::sendEvent(edit, &claimed);
  // After typing, the box claims Escape, so the key press below restores "12.5" instead of
  // reaching the dialog.
  EXPECT_TRUE(claimed.isAccepted());

  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->Text(), "12.5");
  EXPECT_FALSE(edit->Modified());
  EXPECT_EQ(capture->beeps, 0);
}

TEST_F(FmtEditTest, LeavingCleansAndFormatsTheText) {
  edit->SetFormatStr("%0.2f");
  Enter(edit);
  // The second point is accepted while typing, without a beep. Leaving drops the extra point and
  // applies %0.2f, so "1.2.3" becomes "1.23".
  Type("1.2.3");
  Leave();
  EXPECT_EQ(edit->Text(), "1.23");
  EXPECT_FALSE(edit->hasFocus());
  EXPECT_EQ(capture->beeps, 0);

  // Unmodified text is left alone.
  edit->SetText("7");
  Enter(edit);
  Leave();
  EXPECT_EQ(edit->Text(), "7");
}

// Each row types into an empty box inside the range 0..100 and leaves. 100.4 passes because it is
// within half a percent (0.5) of the top. Values outside are clamped to the nearer limit, beep
// once and take the focus back. With a limit of 0 there is no slack below, so -1 becomes 0.0.
TEST_F(FmtEditTest, OutOfRangeIsClampedOnExitWithTheFocusKept) {
  struct Case {
    const char* keys;
    const char* text;
    bool clamped;
  };
  const Case cases[] = {
      {"50", "50.0", false},
      {"100.4", "100.4", false},  // within half a percent of the top
      {"101", "100.0", true},
      {"-1", "0.0", true},        // no slack below a limit of 0
  };
  edit->SetRangeLo(0);
  edit->SetRangeHi(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The focus may still be in the box from a clamped row, so it goes to the other control first
    // and every row starts with a real entry.
    Enter(other);
    edit->SetText("");
    Enter(edit);
    capture->beeps = 0;
    Type(c.keys);
    Leave();
    EXPECT_EQ(edit->Text(), c.text);
    EXPECT_EQ(capture->beeps, c.clamped ? 1 : 0);
    EXPECT_EQ(edit->hasFocus(), c.clamped);
    if (c.clamped) {
      // A clamped value stays Modified, because the visit goes on.
      EXPECT_TRUE(edit->Modified());
    }
  }
}

// Return validates like leaving does: 5 is below 10, so the box shows 10.0, beeps and keeps the
// focus.
TEST_F(FmtEditTest, EnterValidatesAndCommitEditFiresExit) {
  edit->SetRangeLo(10);
  edit->SetRangeHi(20);
  Enter(edit);
  Type("5");
  QTest::keyClick(edit, Qt::Key_Return);
  platform::RunPosted();
  EXPECT_EQ(edit->Text(), "10.0");
  EXPECT_EQ(capture->beeps, 1);
  EXPECT_TRUE(edit->hasFocus());

  int exits = 0;
  edit->OnExit = [&] { ++exits; };
  // CommitEdit runs the exit check without a focus change: 25 is clamped to 20.0 with a second
  // beep, OnExit fires once and Modified is cleared.
  Type("9");  // "10.09": the caret was at the end
  edit->SelectAll();
  Type("25");
  edit->CommitEdit();
  EXPECT_EQ(edit->Text(), "20.0");
  EXPECT_EQ(capture->beeps, 2);
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(edit->Modified());
}

// The value is stored in the kind's first unit, °C, and the unit index only changes what is shown.
TEST_F(FmtEditTest, ChangingTheDisplayUnitShowsTheSameStoredValue) {
  edit->SetUnitsLabel(label);
  edit->SetUnitsType(utTemperature);
  edit->SetValue(20.0);
  EXPECT_EQ(edit->Text(), "20.0");
  EXPECT_EQ(label->text().toStdString(), "°C");

  edit->SetUnitsValue(1);
  // Worked conversion: 20 × 9/5 + 32 = 68 °F, while GetValue still gives 20 in stored units.
  EXPECT_EQ(edit->Text(), "68.0");
  EXPECT_EQ(label->text().toStdString(), "°F");
  EXPECT_EQ(edit->FormatStr(), "%0.1f");
  ASSERT_TRUE(std::holds_alternative<double>(edit->GetValue()));
  EXPECT_NEAR(std::get<double>(edit->GetValue()), 20.0, 1e-9);

  edit->SetUnitsValue(2);
  // For the third unit, 20 + 273.15 = 293.15, and the fixed format switches to two decimals for
  // it.
  EXPECT_EQ(edit->Text(), "293.15");
  EXPECT_EQ(edit->FormatStr(), "%0.2f");
  EXPECT_EQ(edit->Decimals(), 2);
  // There are three temperature units, so index 9 is limited to 2.
  edit->SetUnitsValue(9);  // limited to the kind's units
  EXPECT_EQ(edit->UnitsValue(), 2);

  // The range is kept in stored units: 0..100 °C is 32..212 °F.
  edit->SetUnitsValue(1);
  edit->SetRangeLo(0);
  edit->SetRangeHi(100);
  Enter(edit);
  edit->SelectAll();
  Type("250");
  Leave();
  // 250 °F is above 212 °F, the top limit of 100 °C shown in °F, so it is clamped to 212.0 and
  // beeps once.
  EXPECT_EQ(edit->Text(), "212.0");
  EXPECT_EQ(capture->beeps, 1);
}

// Under ft_Manual the pattern stays %0.3f whatever the unit. Once ft_Fixed is back, changing the
// unit picks the decimals: unit 3 shows 3.412 and unit 2 shows 3412.
TEST_F(FmtEditTest, ManualFormatSurvivesUnitChanges) {
  edit->SetFormatType(ft_Manual);
  edit->SetFormatStr("%0.3f");
  edit->SetUnitsType(utDutyPrim);
  edit->SetValue(1.0);
  edit->SetUnitsValue(2);
  EXPECT_EQ(edit->Text(), "3412.141");
  edit->SetFormatType(ft_Fixed);
  edit->SetUnitsValue(3);
  EXPECT_EQ(edit->Text(), "3.412");
  edit->SetUnitsValue(2);
  EXPECT_EQ(edit->Text(), "3412");
}

// The automatic types choose decimals from the value itself, as the worked pairs show: 10 gives
// "10.0", 0.012345 gives "0.0123" and 123.456 gives "123.46".
TEST_F(FmtEditTest, AutomaticFormats) {
  edit->SetFormatType(ft_AutoOverride);
  edit->SetValue(10.0);
  EXPECT_EQ(edit->Text(), "10.0");
  edit->SetValue(0.012345);
  EXPECT_EQ(edit->Text(), "0.0123");
  edit->SetFormatType(ft_Auto);
  edit->SetValue(123.456);
  EXPECT_EQ(edit->Text(), "123.46");
}

TEST_F(FmtEditTest, IntegerAndTextPatterns) {
  edit->SetFormatStr("%d");
  edit->SetValue(12.6);
  // Under %d a number is rounded, so 12.6 shows as 13 and the text "41.5" reads back as the
  // int64_t 42.
  EXPECT_EQ(edit->Text(), "13");
  edit->SetText("41.5");
  const TFmtValue whole = edit->GetValue();
  ASSERT_TRUE(std::holds_alternative<int64_t>(whole));
  EXPECT_EQ(std::get<int64_t>(whole), 42);

  // Text outside %s is kept: the value "abc" shows as "[abc]", and typed text reads back through
  // the pattern as "[x]".
  edit->SetFormatStr("[%s]");
  edit->SetValue(std::string("abc"));
  EXPECT_EQ(edit->Text(), "[abc]");
  edit->SetText("x");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "[x]");
}

// A pair reads back as text in the pair's format.
TEST_F(FmtEditTest, PairPattern) {
  edit->SetFormatStr("%0.1f/%0.1f");
  Enter(edit);
  edit->SelectAll();
  Type("1.5/2.7");
  Leave();
  EXPECT_EQ(edit->Text(), "1.5/2.7");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "1.5/2.7");

  // One number alone takes the first half of the pattern.
  Enter(edit);
  edit->SelectAll();
  Type("5");
  Leave();
  EXPECT_EQ(edit->Text(), "5.0");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "5");  // "%0.4g"

  // Both numbers are range-checked.
  edit->SetRangeLo(0);
  edit->SetRangeHi(10);
  Enter(edit);
  edit->SelectAll();
  Type("3/40");
  Leave();
  EXPECT_EQ(edit->Text(), "3.0/10.0");
  EXPECT_EQ(capture->beeps, 1);
}

TEST_F(FmtEditTest, PairInDisplayUnits) {
  // Setting a units kind keeps an explicit pair pattern.
  edit->SetFormatStr("%0.1f/%0.1f");
  edit->SetUnitsType(utTemperature);
  EXPECT_EQ(edit->FormatStr(), "%0.1f/%0.1f");
  edit->SetValue(std::string("20/30"));
  EXPECT_EQ(edit->Text(), "20.0/30.0");
  edit->SetUnitsValue(1);
  // Both halves convert, 20 → 68 and 30 → 86, while GetValue returns the stored °C values in the
  // pattern's decimals.
  EXPECT_EQ(edit->Text(), "68.0/86.0");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "20.0/30.0");
}

// Text that does not parse for the pattern, such as "n/a" or the half-pair "5/", comes back from
// GetValue as the text itself.
TEST_F(FmtEditTest, UnconvertibleTextComesBackAsText) {
  edit->SetText("n/a");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "n/a");
  edit->SetFormatStr("%0.1f/%0.1f");
  edit->SetText("5/");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "5/");

  // Leaving keeps such text as typed, valid, without a beep.
  edit->SetFormatStr("%0.1f");
  Enter(edit);
  edit->SetText("abc");  // as pasted: pasting is not filtered
  edit->SetModified(true);
  Leave();
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_FALSE(edit->hasFocus());
  EXPECT_EQ(capture->beeps, 0);

  // A value that cannot be shown empties the box.
  edit->SetValue(std::string("abc"));
  // A string value under a numeric pattern, or a NaN, leaves the box empty instead of showing
  // something wrong.
  EXPECT_EQ(edit->Text(), "");
  edit->SetValue(std::nan(""));
  EXPECT_EQ(edit->Text(), "");
}

// Linking the same box twice lists it once, and the label keeps its boxes in the order they were
// linked.
TEST_F(FmtEditTest, LabelLinking) {
  edit->SetUnitsLabel(label);
  edit->SetUnitsLabel(label);
  second->SetUnitsLabel(label);
  EXPECT_EQ(label->Edits(), (std::vector<TFmtEdit*>{edit, second}));
  second->SetUnitsLabel(nullptr);
  EXPECT_EQ(label->Edits(), (std::vector<TFmtEdit*>{edit}));
  second->SetUnitsLabel(label);
  // Deleting a linked box removes it from the label's list. The pointer is set to null so nothing
  // later uses the freed box.
  delete second;
  second = nullptr;
  EXPECT_EQ(label->Edits(), (std::vector<TFmtEdit*>{edit}));
  // Deleting the label clears the box's pointer to it, so a later unit change has no label to
  // update.
  delete label;
  label = nullptr;
  EXPECT_EQ(edit->UnitsLabel(), nullptr);
  edit->SetUnitsValue(0);  // no label to update: nothing breaks
}

// The chooser opened by clicking the label.
class UnitChooserTest : public FmtEditTest {
 protected:
  // Both boxes share the label and the temperature kind, holding 25 °C and 0 °C. Each
  // OnUnitsEdited call records its sender, so tests can check which boxes were told, and in what
  // order.
  void SetUp() override {
    FmtEditTest::SetUp();
    for (TFmtEdit* e : {edit, second}) {
      e->SetUnitsLabel(label);
      e->SetUnitsType(utTemperature);
      e->OnUnitsEdited = [this](QbCustomEdit* sender) { edited.push_back(sender); };
    }
    edit->SetValue(25.0);
    second->SetValue(0.0);
  }
  TUnitsForm* Open() {
    // A left click on the label opens its chooser; the click point (3,3) also places the popup.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    TUnitsForm* chooser = label->UnitsForm();
    EXPECT_NE(chooser, nullptr);
    return chooser;
  }
  // The chooser is freed through deferred deletion, so this flush is needed before UnitsForm()
  // returns null.
  void Gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  std::vector<QbCustomEdit*> edited;
};

TEST_F(UnitChooserTest, EnterAppliesTheChosenUnitToEveryLinkedBox) {
  TUnitsForm* chooser = Open();
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_TRUE(chooser->windowFlags() & Qt::Popup);
  // The popup sits 5 pixels right of and below the click point, in global coordinates.
  EXPECT_EQ(chooser->pos(), label->mapToGlobal(QPoint(3, 3)) + QPoint(5, 5));
  QListWidget* list = chooser->List();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text().toStdString(), "°F");
  // The list starts on the first linked box's unit, index 0 (°C), and has the keyboard focus.
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_TRUE(list->hasFocus());

  QTest::keyClick(list, Qt::Key_Down);
  // Arrow keys only move the selection; nothing is applied until the chooser closes.
  EXPECT_TRUE(edited.empty());
  QTest::keyClick(list, Qt::Key_Return);
  // Return applies °F to every linked box: 25 °C → 77.0 and 0 °C → 32.0. OnUnitsEdited fires once
  // for each box, in link order.
  EXPECT_EQ(edit->Text(), "77.0");
  EXPECT_EQ(second->Text(), "32.0");
  EXPECT_EQ(edit->UnitsValue(), 1);
  EXPECT_EQ(label->text().toStdString(), "°F");
  EXPECT_EQ(edited, (std::vector<QbCustomEdit*>{edit, second}));
  Gone();
  EXPECT_EQ(label->UnitsForm(), nullptr);
}

TEST_F(UnitChooserTest, EscapeAppliesTheSelectionToo) {
  TUnitsForm* chooser = Open();
  ASSERT_TRUE(chooser);
  // End selects the last unit, and Escape applies it too, giving 298.15 and 273.15.
  QTest::keyClick(chooser->List(), Qt::Key_End);
  QTest::keyClick(chooser->List(), Qt::Key_Escape);
  EXPECT_EQ(edit->Text(), "298.15");
  EXPECT_EQ(second->Text(), "273.15");
  EXPECT_EQ(edited.size(), 2u);
  Gone();
}

TEST_F(UnitChooserTest, ClickingAUnitChoosesIt) {
  edit->SetUnitsValue(2);
  TUnitsForm* chooser = Open();
  ASSERT_TRUE(chooser);
  QListWidget* list = chooser->List();
  // The chooser opens on the first box's unit, 2, and clicking row 1 applies °F to both boxes.
  EXPECT_EQ(list->currentRow(), 2);  // the first box's unit
  const QPoint at = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(edit->Text(), "77.0");
  EXPECT_EQ(second->Text(), "32.0");
  Gone();
}

TEST_F(UnitChooserTest, SizeFollowsTheLabels) {
  TUnitsForm* chooser = Open();
  ASSERT_TRUE(chooser);
  QListWidget* list = chooser->List();
  // The height is three and a half rows, rounded to whole pixels.
  EXPECT_EQ(chooser->height(), static_cast<int>(std::lround(list->sizeHintForRow(0) * 3.5)));
  EXPECT_EQ(chooser->width(), 60);  // short labels: the 50-pixel minimum plus 10
  chooser->close();
  Gone();

  // A chooser built directly for a kind with a long unit name is as wide as that name, with at
  // least 50 pixels, plus 10.
  TUnitsForm wide(utThermalResist, 0);
  const int text = wide.List()->fontMetrics().horizontalAdvance(QString::fromUtf8("ft²·hr·°F/Btu"));
  EXPECT_EQ(wide.width(), std::max(text, 50) + 10);
}

// The first box's handler frees the second box, so the second box is skipped and is never told.
// The first box's own handler was replaced, so nothing is recorded.
TEST_F(UnitChooserTest, HandlersMayFreeBoxesAndLabels) {
  // A handler that frees the other linked box: that box is skipped.
  edit->OnUnitsEdited = [this](QbCustomEdit*) {
    delete second;
    second = nullptr;
  };
  TUnitsForm* chooser = Open();
  ASSERT_TRUE(chooser);
  QTest::keyClick(chooser->List(), Qt::Key_Down);
  QTest::keyClick(chooser->List(), Qt::Key_Return);
  EXPECT_EQ(edit->Text(), "77.0");
  EXPECT_TRUE(edited.empty());
  Gone();

  // The label going while its chooser is open changes nothing.
  chooser = Open();
  ASSERT_TRUE(chooser);
  // Deleting the label while its chooser is open applies nothing, and the box's label pointer is
  // cleared.
  delete label;
  label = nullptr;
  Gone();
  EXPECT_EQ(edit->Text(), "77.0");
  EXPECT_EQ(edit->UnitsLabel(), nullptr);
}

// With no box linked to it, a click on the label opens no chooser.
TEST_F(UnitChooserTest, NoLinkedBoxNoChooser) {
  edit->SetUnitsLabel(nullptr);
  second->SetUnitsLabel(nullptr);
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(label->UnitsForm(), nullptr);
}

// Key navigation over a small dialog.
class NavigationTest : public ::testing::Test {
 protected:
  // The tab order follows the order the children are created in: first, second, list, memo, combo,
  // last. The window must be active for the focus checks.
  void SetUp() override {
    form = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(form.get());
    first = new TFmtEdit(form.get());
    second = new TFmtEdit(form.get());
    list = new QListWidget(form.get());
    memo = new QPlainTextEdit(form.get());
    combo = new QComboBox(form.get());
    last = new TFmtEdit(form.get());
    for (QWidget* w : std::initializer_list<QWidget*>{first, second, list, memo, combo, last})
      layout->addWidget(w);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    first->setFocus();
  }
  std::unique_ptr<QWidget> form;
  TFmtEdit *first, *second, *last;
  QListWidget* list;
  QPlainTextEdit* memo;
  QComboBox* combo;
};

// Enter and Down move forward and Up moves back. Each handled key is set to 0, while an unhandled
// key (Left) is left as it was and the focus stays.
TEST_F(NavigationTest, NavigateKeyMovesOnEnterDownAndUp) {
  int key = platform::VK_RETURN;
  NavigateKey(form.get(), key);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(second->hasFocus());
  key = platform::VK_DOWN;
  NavigateKey(form.get(), key);
  EXPECT_TRUE(list->hasFocus());
  key = platform::VK_UP;
  NavigateKey(form.get(), key);
  EXPECT_TRUE(second->hasFocus());
  key = platform::VK_LEFT;
  NavigateKey(form.get(), key);
  EXPECT_EQ(key, platform::VK_LEFT);
  EXPECT_TRUE(second->hasFocus());
}

// The memo is not an edit box, so NavigateEditKey leaves the key alone. From the last box Enter
// wraps round to the first.
TEST_F(NavigationTest, NavigateEditKeyOnlyFromEditBoxes) {
  memo->setFocus();
  int key = platform::VK_RETURN;
  NavigateEditKey(form.get(), key);
  EXPECT_EQ(key, platform::VK_RETURN);
  EXPECT_TRUE(memo->hasFocus());
  last->setFocus();
  NavigateEditKey(form.get(), key);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(first->hasFocus());  // round the tab order
}

// The list keeps Enter, and so does a writable memo. A read-only memo still keeps the arrows, but
// Enter moves on to the combo box. The combo box keeps Up, and Up from the last box goes back to
// the combo.
TEST_F(NavigationTest, NavigateFormKeySparesListsMemosAndCombos) {
  list->setFocus();
  int key = platform::VK_RETURN;
  NavigateFormKey(form.get(), key, list);
  EXPECT_EQ(key, platform::VK_RETURN);
  memo->setFocus();
  NavigateFormKey(form.get(), key, memo);
  EXPECT_EQ(key, platform::VK_RETURN);  // the memo takes Enter
  memo->setReadOnly(true);
  key = platform::VK_DOWN;
  NavigateFormKey(form.get(), key, memo);
  EXPECT_EQ(key, platform::VK_DOWN);    // arrows stay in a memo
  key = platform::VK_RETURN;
  NavigateFormKey(form.get(), key, memo);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(combo->hasFocus());
  key = platform::VK_UP;
  NavigateFormKey(form.get(), key, combo);
  EXPECT_EQ(key, platform::VK_UP);
  key = platform::VK_RETURN;
  NavigateFormKey(form.get(), key, combo);
  EXPECT_TRUE(last->hasFocus());
  key = platform::VK_UP;
  NavigateFormKey(form.get(), key, last);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(combo->hasFocus());
}

// Enter on a control it presses (a push or tool button, a clickable label)
// is that control's: NavigateFormKey leaves it for the dialog, which presses
// the control. Elsewhere Enter moves on, and the arrows move on from any of
// them.
TEST(NavigateFormKeyButtons, EnterOnAControlItPressesIsLeftToIt) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* push = new QPushButton("Push", &form);
  auto* tool = new QToolButton(&form);
  // TabFocus lets the Tab-reason setFocus in the loop give the tool button the focus.
  tool->setFocusPolicy(Qt::TabFocus);
  auto* label = new platform::ClickLabel("Label", &form);
  auto* check = new QCheckBox("Check", &form);
  auto* edit = new TFmtEdit(&form);
  for (QWidget* w : std::initializer_list<QWidget*>{push, tool, label, check, edit}) layout->addWidget(w);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  struct Case {
    const char* name;
    QWidget* focused;
    int key;
    bool moves;
  };
  const Case cases[] = {
      {"Enter on a push button", push, platform::VK_RETURN, false},
      {"Enter on a tool button", tool, platform::VK_RETURN, false},
      {"Enter on a clickable label", label, platform::VK_RETURN, false},
      {"Enter on a check box", check, platform::VK_RETURN, true},
      {"Down on a push button", push, platform::VK_DOWN, true},
      {"Up on a clickable label", label, platform::VK_UP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.focused->hasFocus());
    int key = c.key;
    NavigateFormKey(&form, key, c.focused);
    // A key that moves the focus is set to 0; a key that is left alone keeps its value and the
    // focus stays.
    EXPECT_EQ(key, c.moves ? 0 : c.key);
    EXPECT_EQ(c.focused->hasFocus(), !c.moves);
  }
}

}  // namespace

// The formatted edit box inside a real dialog: the box that has the focus
// when the dialog opens is entered like any other, so Escape can restore its
// text, and a visit to the box lasts while the window loses and regains the
// activation.
namespace {

using namespace core;

// A real QDialog with two boxes. It is shown only by Open, so each test can set values before the
// dialog first gives the box the focus.
class FmtEditInDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(dialog.get());
    edit = new TFmtEdit(dialog.get());
    other = new TFmtEdit(dialog.get());
    layout->addWidget(edit);
    layout->addWidget(other);
  }
  // As dialogs do: the values are set first, then the dialog opens with the
  // focus on its first box.
  void Open() {
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // As the dialog's first focusable child, edit receives the focus when the dialog opens.
    ASSERT_TRUE(edit->hasFocus());
  }
  platform::MessageCapture capture;
  std::unique_ptr<QDialog> dialog;
  TFmtEdit* edit = nullptr;
  TFmtEdit* other = nullptr;
};

TEST_F(FmtEditInDialogTest, EscapeUndoesTypingBeforeItClosesTheDialog) {
  edit->SetText("12.5");
  Open();
  EXPECT_EQ(edit->EntryText(), "12.5");
  QTest::keyClicks(edit, "7");
  ASSERT_TRUE(edit->Modified());
  // The first Escape is claimed by the modified box and restores "12.5". The box is then
  // unmodified, so the second Escape reaches the dialog and rejects it.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->Text(), "12.5");
  EXPECT_TRUE(dialog->isVisible());   // the first Escape belonged to the box
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());  // the second one closes the dialog
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(FmtEditInDialogTest, LeavingAndComingBackToTheWindowIsNoEntry) {
  edit->SetText("1.0");
  Open();
  QTest::keyClicks(edit, "5");
  // Another window takes the activation and gives it back: still the same
  // visit to the box, so the entry text and the typing stay.
  QWidget elsewhere;
  // The other window takes the activation away and the dialog gets it back. The box must treat
  // this as the same visit, so Escape still restores "1.0".
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  EXPECT_TRUE(edit->Modified());
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->Text(), "1.0");

  // Closed and opened again, the box is entered anew.
  dialog->hide();
  edit->SetText("2.0");
  dialog->show();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  // After hiding and showing again, focusing the box is a new entry, so EntryText takes the "2.0"
  // set while the dialog was hidden.
  edit->setFocus();
  EXPECT_EQ(edit->EntryText(), "2.0");
}

}  // namespace
