// The compressor selection dialog and the refrigerant dialog over catalogs
// written here with the catalog writer: listing, evaluating, units, settings
// kept in the registry (under the tests' private home), the refrigerant
// choice, restoring the selection after "Try", the search for catalogs when
// none is installed, and property errors that must not escape a handler.
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogfile.h"
#include "core/comp.h"
#include "core/compdata.h"
#include "core/environment.h"
#include "core/widgets/fmtedit.h"
#include "core/refriglib.h"
#include "core/widgets/unitsform.h"
#include "core/valuestream.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/folderbrowser.h"
#include "platform/os/guard.h"
#include "platform/widgets/keys.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"
#include "platform/os/timers.h"
#include "reflib_helpers.h"
#include "testsupport/catalogs.h"
#include "testsupport/copies.h"
#include "testsupport/locales.h"
#include "testsupport/replacements.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"
#include "workbench/compform.h"
#include "workbench/compselection.h"
#include "workbench/refrigtypeform.h"

using core::TCompData;
using platform::Format;
using workbench::TCompForm;
using workbench::TRefrigTypeForm;

namespace {

// A refrigerant whose dew pressure and vapour volume overflow at every
// temperature of the dialogs: its properties raise EMathError.
const char* const kBrokenRefrigerant =
    "\n[RBAD]\nInternalNumber=7\nRNumber=RBAD\nFormula=X\nChemicalName=broken\n"
    "dp=21.3, 2000000, 250\nvv=-11.39, 2000000, 1, 0, 0, 0\n";

// The dialog shows each model's description.
TCompData PolyModel(const std::string& name, double qe, double pw) {
  // Wraps the shared builder and adds a description of the form "<name> test model". The memo
  // checks below depend on it, such as "Description = A-100 test model".
  TCompData d = testsupport::PolyModel(name, qe, pw);
  d.Description = name + " test model";
  return d;
}

using testsupport::TableModel;
using testsupport::WriteCatalog;

// Collects the text of every row, top to bottom, and gives an empty vector for an empty list.
// Whole listings can then be compared against a vector literal in one check.
std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

// Counts a row only when it is both current and selected. A current row that is not selected gives
// "", the same as no row at all.
std::string Selected(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  return item && item->isSelected() ? item->text().toStdString() : "";
}

// An empty memo gives no lines, not one empty line, because splitting an empty QString on '\n'
// would give one empty element. A non-empty text keeps its empty lines, such as the blank line
// before a refrigerant error.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// Formats a duty with three decimals, as the dialog shows kW: 10.0 gives "10.000". Expected values
// are then compared as displayed text, so the checks need no tolerance.
std::string Kw(double value) { return Format("%0.3f", {value}); }

// Removes the program's own key and the common "Compressor" key. SetUp calls it so each test
// starts from the defaults, and TearDown calls it so nothing is left for the next test.
void DeleteSettings() {
  platform::TRegistry reg;
  reg.DeleteKey(core::ProgramRegistryKey());
  reg.DeleteKey(std::string(core::CommonRegistryKey) + "Compressor");
}

// Writes a private folder of catalogs, sets up a compressor and the refrigerant library, and
// captures message boxes. TearDown also checks that no error was reported to Qt during the test.
class CompFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library is set up with the extra RBAD refrigerant before any catalog names refrigerant
    // 7, its InternalNumber.
    reflibfixture::Init(kBrokenRefrigerant);
    DeleteSettings();
    // Message boxes are captured instead of shown. The tests read their text and flags, queue
    // answers for them, and count beeps.
    boxes_ = std::make_unique<platform::MessageCapture>();
    folder_ = testsupport::MakeTempDir("catalogs");
    // A-300 is rated at a suction gas temperature of 0 °C with 10 K superheat, not at the
    // compressor's 7.5 K. Evaluating it therefore needs a correction, so its qcf is not 1.
    TCompData superheated = PolyModel("A-300", 12.0, 4.0);
    superheated.sgRef = 0.0;
    superheated.shRef = 10.0;
    // The second argument is the catalog's refrigerant number. As the tests below expect, 0 lists
    // under R22, 2 under R404A and 7 under RBAD.
    WriteCatalog(folder_ + "/alpha.cmp", 0, {PolyModel("A-100", 10.0, 3.0), TableModel("A-200"), superheated});
    WriteCatalog(folder_ + "/beta.cmp", 0, {PolyModel("B-1", 20.0, 5.0), PolyModel("B-2", 25.0, 6.0)});
    WriteCatalog(folder_ + "/r404.cmp", 2, {PolyModel("C-1", 30.0, 7.0)});
    WriteCatalog(folder_ + "/rbad.cmp", 7, {PolyModel("X-1", 5.0, 1.0)});
    platform::ForceDirectories(folder_ + "/sub");
    // gamma.cmp lies one folder down. The dialog lists it by name only and keeps its full path in
    // FilePaths.
    WriteCatalog(folder_ + "/sub/gamma.cmp", 0, {PolyModel("G-1", 40.0, 9.0)});
    // The evaluating compressor gets 7.5 K superheat and 5.0 K sub-cooling, the same values the
    // dialog uses when it has to create one.
    core::SetComp(std::make_unique<core::TComp>("", 7.5, 5.0));
    core::SetCatalogFolder(folder_);
    // Drains errors reported during setup, so that TearDown's check sees only the test's own
    // errors.
    platform::TakeReportedErrors();
  }

  void TearDown() override {
    // The form is destroyed and pending deferred deletions are flushed before the compressor,
    // catalog folder and library are torn down beneath it.
    form_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Clears any folder chooser a test installed, because its lambda captures that test's locals.
    platform::SetFolderChooser(nullptr);
    core::SetComp(nullptr);
    core::SetCatalogFolder("");
    reflibfixture::Done();
    DeleteSettings();
    // No handler may have let an exception reach Qt.
    EXPECT_EQ(platform::TakeReportedErrors(), std::vector<std::string>());
  }

  // Construction alone already lists the catalogs and evaluates the first model, so tests may
  // check a form that was never shown. Calling this again replaces and destroys the previous form.
  TCompForm& Make() {
    form_ = std::make_unique<TCompForm>();
    return *form_;
  }

  // Shown and active, as the user meets it (the first activation runs).
  TCompForm& Show() {
    // Reuses a form built by Make, so a test can change it before the first showing. EXPECT rather
    // than ASSERT lets a failed activation be reported while the test still continues.
    if (!form_) Make();
    form_->show();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    return *form_;
  }

  void ClickRow(QListWidget* list, int row) {
    list->doItemsLayout();   // items are placed lazily
    // The click is sent to the viewport, because visualItemRect gives the item's rectangle in
    // viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }

  // Types into a formatted edit (the whole text replaced) and leaves it with
  // Enter, which the dialog turns into a move to the next control.
  void TypeInto(core::TFmtEdit* edit, const char* keys) {
    edit->setFocus(Qt::TabFocusReason);
    // The text is selected first so that the typed keys replace it instead of being inserted into
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, keys);
    QTest::keyClick(edit, Qt::Key_Return);
    // Runs posted events, so the recalculation that follows the focus move has finished before the
    // caller checks.
    platform::RunPosted();
  }

  // Picks a unit in the chooser of a unit label: index steps down from the
  // current one, then Enter.
  void ChooseUnit(core::TFmtEditLabel* label, int steps) {
    // A click near the label's corner opens its unit chooser.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    core::TUnitsForm* chooser = label->UnitsForm();
    // An ASSERT in a void helper ends only this helper, not the test.
    ASSERT_NE(chooser, nullptr);
    for (int i = 0; i < steps; ++i) QTest::keyClick(chooser->List(), Qt::Key_Down);
    QTest::keyClick(chooser->List(), Qt::Key_Return);
    // The chooser is removed with deferred deletion, so flushing makes sure it is gone before the
    // next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Qe and Qc of a catalog's model at a point, from a compressor of its own.
  std::pair<double, double> Expected(const std::string& file, int index, double te, double tc, double factor = 1.0) {
    // A compressor of the test's own, with the same superheat and sub-cooling, loads the model
    // straight from the catalog. The expected duty then comes from the model code, not from the
    // dialog.
    core::TComp oracle("", 7.5, 5.0);
    EXPECT_TRUE(oracle.LoadModel(folder_ + "/" + file, index));
    oracle.SetFactor(factor);
    const double qe = oracle.CoolingCapacity(te, tc);
    return {qe, oracle.HeatRejection(te, tc)};
  }

  // Shows the dialog modally; once ready() holds (its activation has run),
  // act() runs. The dialog is closed after act(), or after five seconds
  // when ready() never holds, so that a test cannot hang.
  int RunModal(TCompForm& form, std::function<bool()> ready, std::function<void()> act = nullptr) {
    // The timer lives on this stack frame, but ShowModal does not return until the dialog closes,
    // so the timer outlives every timeout it can fire.
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // Using the form as the connection's context delivers the timeouts inside the dialog's modal
    // event loop.
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
      // The timer keeps firing every 10 ms after the dialog has been closed. The done flag makes
      // sure act() and the close happen once only.
      if (done) return;
      const bool isReady = ready();
      if (!isReady && clock.elapsed() < 5000) return;
      done = true;
      EXPECT_TRUE(isReady) << "the dialog's activation did not come";
      if (act && isReady) act();
      // act() may already have closed the dialog, for example with Accept, and rejecting then
      // would overwrite its result.
      if (form.isVisible()) form.reject();
    });
    poll.start(10);
    // Returns the dialog's result, Accepted or Rejected, as its modal run ended.
    return form.ShowModal();
  }

  std::string folder_;
  std::unique_ptr<platform::MessageCapture> boxes_;
  // Owned by the fixture so that helpers can build, replace and reset the dialog. TearDown
  // destroys it first.
  std::unique_ptr<TCompForm> form_;
};

// ------------------------------------------------------------------ listing

TEST_F(CompFormTest, CreationListsTheRefrigerantsCatalogsAndEvaluatesTheFirstModel) {
  TCompForm& form = Make();
  EXPECT_EQ(form.windowTitle().toStdString(), "Select Compressor");
  // The current refrigerant at the start is R22, the one whose catalogs are alpha, beta and gamma.
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R22");
  EXPECT_TRUE(form.RefrigLabel()->font().bold());
  EXPECT_TRUE(form.RefrigLabel()->font().underline());
  // Only the R22 catalogs are listed, by file name: r404.cmp and rbad.cmp belong to other
  // refrigerants, and gamma.cmp comes from the sub folder.
  EXPECT_EQ(Items(form.FileNames()), (std::vector<std::string>{"alpha.cmp", "beta.cmp", "gamma.cmp"}));
  EXPECT_EQ(Selected(form.FileNames()), "alpha.cmp");
  EXPECT_EQ(Items(form.CompNames()), (std::vector<std::string>{"A-100", "A-200", "A-300"}));
  EXPECT_EQ(Selected(form.CompNames()), "A-100");
  // Creating the form already loaded the first model into the shared compressor.
  EXPECT_EQ(core::Comp().CurrentModelName(), "A-100");

  EXPECT_EQ(form.DutyFactorEdit()->Text(), "1.000");
  // With nothing stored, the evaluating point defaults to 5.0 °C suction and 48.0 °C discharge.
  EXPECT_EQ(form.EdEvapTemp()->Text(), "5.0");
  EXPECT_EQ(form.EdCondTemp()->Text(), "48.0");
  // Rating and application conditions agree: no correction.
  EXPECT_EQ(form.EdQe()->Text(), "10.000");
  EXPECT_EQ(form.EdQc()->Text(), "12.700");   // 10 + 0.9 × 3
  EXPECT_EQ(form.EdQe()->UnitsLabel()->text().toStdString(), "kW");
  EXPECT_EQ(form.EdEvapTemp()->UnitsLabel()->text().toStdString(), "°C");
  // An empty status shows the prompt. StatusOrPrompt gives this, as checked at the end of the
  // file.
  EXPECT_EQ(form.StatusText(), "Select compressor...");
  EXPECT_EQ(MemoLines(form.DataMemo()),
            (std::vector<std::string>{"[A-100]", "Description = A-100 test model", "Refrigerant = R22",
                                      "Heat Rejection Factor = 0.900", "Ref Superheat = 7.5 °C",
                                      "Ref Sub-cooling = 5.0 °C", "Superheat = 7.500 °C", "Sub-cooling = 5.000 °C",
                                      "qcf = 1.0000", "pcf = 1.0000"}));
  EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(CompFormTest, CreatesTheCompressorWhenThereIsNone) {
  // With no compressor at all, the form builds one with 7.5 K superheat and 5.0 K sub-cooling,
  // then loads the first model.
  core::SetComp(nullptr);
  Make();
  ASSERT_TRUE(core::CompExists());
  EXPECT_DOUBLE_EQ(core::Comp().Superheat, 7.5);
  EXPECT_DOUBLE_EQ(core::Comp().Subcool, 5.0);
  EXPECT_EQ(core::Comp().CurrentModelName(), "A-100");
}

TEST_F(CompFormTest, ClickingAModelShowsItsDataAndDuty) {
  TCompForm& form = Show();
  // Row 2 is A-300, the model rated at a suction gas temperature.
  ClickRow(form.CompNames(), 2);
  EXPECT_EQ(core::Comp().CurrentModelName(), "A-300");
  const auto [qe, qc] = Expected("alpha.cmp", 2, 5.0, 48.0);
  EXPECT_EQ(form.EdQe()->Text(), Kw(qe));
  EXPECT_EQ(form.EdQc()->Text(), Kw(qc));
  EXPECT_NE(form.EdQe()->Text(), "12.000");   // rated at another superheat: corrected
  const std::vector<std::string> memo = MemoLines(form.DataMemo());
  ASSERT_EQ(memo.size(), 10u);
  EXPECT_EQ(memo[0], "[A-300]");
  EXPECT_EQ(memo[4], "Ref Suction Gas = 0.0 °C");
  // The factors of this model at the evaluating point, not of the last one.
  EXPECT_EQ(memo[8], Format("qcf = %0.4f", {core::Comp().CapacityCorrection(5.0, 48.0)}));
  EXPECT_EQ(memo[9], Format("pcf = %0.4f", {core::Comp().PowerCorrection(5.0, 48.0)}));
  EXPECT_NE(memo[8], "qcf = 1.0000");
}

TEST_F(CompFormTest, ClickingACatalogListsItsModelsKeepingTheModelPosition) {
  TCompForm& form = Show();
  ClickRow(form.CompNames(), 2);
  // Row 1 is beta.cmp, which holds only two models.
  ClickRow(form.FileNames(), 1);
  EXPECT_EQ(Items(form.CompNames()), (std::vector<std::string>{"B-1", "B-2"}));
  // The remembered position 2 is beyond the shorter list: its last model.
  EXPECT_EQ(Selected(form.CompNames()), "B-2");
  EXPECT_EQ(core::Comp().CurrentModelName(), "B-2");
  EXPECT_EQ(form.EdQe()->Text(), "25.000");
}

TEST_F(CompFormTest, ACatalogInASubFolderOpensFromWhereItWasFound) {
  TCompForm& form = Show();
  ClickRow(form.FileNames(), 2);
  // FilePaths runs parallel to the rows, so index 2 is gamma.cmp, with its path inside sub.
  EXPECT_EQ(form.FilePaths()[2], folder_ + "/sub/gamma.cmp");
  EXPECT_EQ(Items(form.CompNames()), std::vector<std::string>{"G-1"});
  EXPECT_EQ(core::Comp().CurrentModelName(), "G-1");
  EXPECT_EQ(form.EdQe()->Text(), "40.000");
  EXPECT_EQ(form.StatusText(), "Select compressor...");
  // The status line shows paths as they are, never as markup.
  const QLabel* status = form.findChild<QLabel*>("StatusText");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
}

// ------------------------------------------------------------- evaluating

TEST_F(CompFormTest, ChangingTheSuctionTemperatureRecomputesWithoutTouchingTheMemo) {
  TCompForm& form = Show();
  ClickRow(form.CompNames(), 2);
  // Kept so the test can show that a new temperature recomputes the duty but leaves the model data
  // as it was.
  const std::vector<std::string> memo = MemoLines(form.DataMemo());

  TypeInto(form.EdEvapTemp(), "-10");
  // The typed "-10" comes back with the edit's one decimal.
  EXPECT_EQ(form.EdEvapTemp()->Text(), "-10.0");
  EXPECT_TRUE(form.EdCondTemp()->hasFocus());   // Enter moved on
  // Te returns the value now used for evaluating, in °C.
  EXPECT_DOUBLE_EQ(form.Te(), -10.0);
  const auto [qe, qc] = Expected("alpha.cmp", 2, -10.0, 48.0);
  EXPECT_EQ(form.EdQe()->Text(), Kw(qe));
  EXPECT_EQ(form.EdQc()->Text(), Kw(qc));
  EXPECT_EQ(MemoLines(form.DataMemo()), memo);

  TypeInto(form.EdCondTemp(), "55");
  // The new discharge temperature is evaluated together with the -10 °C suction temperature kept
  // from before.
  EXPECT_DOUBLE_EQ(form.Tc(), 55.0);
  const auto [qe2, qc2] = Expected("alpha.cmp", 2, -10.0, 55.0);
  EXPECT_EQ(form.EdQe()->Text(), Kw(qe2));
  EXPECT_EQ(form.EdQc()->Text(), Kw(qc2));
}

TEST_F(CompFormTest, TemperaturesOutsideTheRangeAreClampedAndUsed) {
  TCompForm& form = Show();
  // 45 °C lies above the suction edit's upper limit. It is set to 30.0 with one beep, and 30 °C is
  // the value evaluated.
  TypeInto(form.EdEvapTemp(), "45");
  EXPECT_EQ(form.EdEvapTemp()->Text(), "30.0");
  EXPECT_EQ(boxes_->beeps, 1);
  EXPECT_DOUBLE_EQ(form.Te(), 30.0);
}

TEST_F(CompFormTest, DutyFactorScalesTheDuty) {
  TCompForm& form = Show();
  // A factor of 2 goes to the compressor, and Qe doubles from 10 to 20.000.
  TypeInto(form.DutyFactorEdit(), "2");
  EXPECT_EQ(form.DutyFactorEdit()->Text(), "2.000");
  EXPECT_DOUBLE_EQ(core::Comp().Factor, 2.0);
  EXPECT_EQ(form.EdQe()->Text(), "20.000");
  EXPECT_EQ(form.EdQc()->Text(), "25.400");   // (10 + 0.9 × 3) × 2
  // Leaving it untouched changes nothing.
  form.DutyFactorEdit()->setFocus(Qt::TabFocusReason);
  // Enter on an unchanged edit does not write its value back again.
  QTest::keyClick(form.DutyFactorEdit(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(core::Comp().Factor, 2.0);
}

TEST_F(CompFormTest, ATablePointOutsideTheRatingsShowsTheRangeWarning) {
  TCompForm& form = Show();
  ClickRow(form.CompNames(), 1);   // A-200, a table model
  EXPECT_EQ(form.EdQe()->Text(), "10.000");
  EXPECT_EQ(form.StatusText(), "Select compressor...");
  // A suction temperature of 20 °C lies outside the table's -25 to 10 °C range. The status then
  // shows the compressor's range warning instead of the prompt.
  TypeInto(form.EdEvapTemp(), "20");
  const std::string status = form.StatusText();
  EXPECT_EQ(status, core::Comp().RangeWarningText());
  EXPECT_NE(status.find("... [Suction -25 to 10°C Discharge 40 to 60°C]"), std::string::npos) << status;
}

TEST_F(CompFormTest, UnitsFollowEachOtherAndAreStored) {
  TCompForm& form = Show();
  // One step down from °C gives °F, and both temperatures follow: 5 °C = 41.0 °F and 48 °C = 48 ×
  // 1.8 + 32 = 118.4 °F.
  ChooseUnit(form.EvapTempUnits(), 1);   // °F
  EXPECT_EQ(form.EdEvapTemp()->UnitsValue(), 1);
  EXPECT_EQ(form.EdCondTemp()->UnitsValue(), 1);
  EXPECT_EQ(form.EdEvapTemp()->Text(), "41.0");
  EXPECT_EQ(form.EdCondTemp()->Text(), "118.4");
  EXPECT_EQ(form.CondTempUnits()->text().toStdString(), "°F");

  // Chosen on the Heat Rejection label, yet Cooling follows too. 10 kW × 3412.14 shows as 34121
  // and 12.7 kW as 43334, with no decimals.
  ChooseUnit(form.QcUnits(), 2);   // Btu/hr, chosen on Heat Rejection
  EXPECT_EQ(form.EdQe()->UnitsValue(), 2);
  EXPECT_EQ(form.EdQe()->Text(), Format("%0.0f", {10.0 * 3412.141156488376}));
  EXPECT_EQ(form.EdQc()->Text(), Format("%0.0f", {12.7 * 3412.141156488376}));

  // A temperature typed in °F is evaluated in °C.
  TypeInto(form.EdEvapTemp(), "14");
  EXPECT_NEAR(form.Te(), -10.0, 1e-9);

  // Deactivating saves the units into the common "Compressor" key as integers.
  form.FormDeactivate();
  platform::TRegistry common;
  ASSERT_TRUE(common.OpenKeyReadOnly(std::string(core::CommonRegistryKey) + "Compressor"));
  EXPECT_EQ(common.ReadInteger("UnitsTemp"), 1);
  EXPECT_EQ(common.ReadInteger("UnitsDuty"), 2);

  // A new dialog takes them up again, with the evaluating point.
  form_.reset();
  TCompForm& again = Make();
  EXPECT_EQ(again.EdEvapTemp()->UnitsValue(), 1);
  EXPECT_EQ(again.EdCondTemp()->UnitsValue(), 1);
  EXPECT_EQ(again.EdQe()->UnitsValue(), 2);
  EXPECT_EQ(again.EdQc()->UnitsValue(), 2);
  // The point typed in °F was saved in °C and is shown again as 14.0 °F.
  EXPECT_NEAR(again.Te(), -10.0, 1e-9);
  EXPECT_EQ(again.EdEvapTemp()->Text(), "14.0");
}

TEST_F(CompFormTest, EvaluatingPointIsStoredAndRestoredExactly) {
  {
    TCompForm& form = Show();
    // Both values are typed, then saved at deactivation when the dialog is hidden.
    TypeInto(form.EdEvapTemp(), "-12.3");
    TypeInto(form.EdCondTemp(), "51.7");
    form.hide();   // closing deactivates and saves
  }
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(core::ProgramRegistryKey() + "\\Settings"));
  ASSERT_TRUE(reg.ValueExists("CompressorTe"));
  ASSERT_TRUE(reg.ValueExists("CompressorTc"));
  form_.reset();
  TCompForm& again = Make();
  // Exact equality: the stored text of -12.3 gives back the same double.
  EXPECT_EQ(again.Te(), -12.3);
  EXPECT_EQ(again.Tc(), 51.7);
  EXPECT_EQ(again.EdEvapTemp()->Text(), "-12.3");
  EXPECT_EQ(again.EdCondTemp()->Text(), "51.7");
  // The restored point is also evaluated, here for the first model, A-100.
  const auto [qe, qc] = Expected("alpha.cmp", 0, -12.3, 51.7);
  EXPECT_EQ(again.EdQe()->Text(), Kw(qe));
}

TEST_F(CompFormTest, UnusableStoredValuesFallBackToTheDefaults) {
  struct Case {
    const char* te;
    const char* tc;
    double expectTe, expectTc;
  };
  // The first case is usable. "warm" and "" are not numbers, "nan" and "inf" are not finite, and
  // 500 and -300 lie outside the edits' ranges. Each unusable case falls back to 5.0 and 48.0.
  const Case cases[] = {
      {"-7.5", "40", -7.5, 40.0},
      {"warm", "", 5.0, 48.0},
      {"nan", "inf", 5.0, 48.0},
      {"500", "-300", 5.0, 48.0},   // outside what the edits allow
  };
  // Each case builds and destroys its own form, because stored values are read only while the form
  // is being constructed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.te);
    {
      platform::TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(core::ProgramRegistryKey() + "\\Settings", true));
      reg.WriteString("CompressorTe", c.te);
      reg.WriteString("CompressorTc", c.tc);
      platform::TRegistry common;
      ASSERT_TRUE(common.OpenKey(std::string(core::CommonRegistryKey) + "Compressor", true));
      common.WriteString("UnitsTemp", "Fahrenheit");   // not an integer: the edit's own unit
      common.WriteInteger("UnitsDuty", 99);            // limited to the last unit
    }
    TCompForm& form = Make();
    EXPECT_EQ(form.Te(), c.expectTe);
    EXPECT_EQ(form.Tc(), c.expectTc);
    // The text "Fahrenheit" is not an integer, so the edit keeps its own unit, 0.
    EXPECT_EQ(form.EdEvapTemp()->UnitsValue(), 0);
    // 99 is limited to the last duty unit, which is index 4.
    EXPECT_EQ(form.EdQe()->UnitsValue(), 4);
    EXPECT_EQ(form.EdQc()->UnitsValue(), 4);
    form_.reset();
  }
}

// The display units are read by the one rule for stored integers: a unit
// written as text is the same setting as one written as a number.
TEST_F(CompFormTest, UnitsStoredAsTextAreTaken) {
  {
    platform::TRegistry common;
    ASSERT_TRUE(common.OpenKey(std::string(core::CommonRegistryKey) + "Compressor", true));
    common.WriteString("UnitsTemp", "1");
    // A leading space does not stop " 2" from being read as unit 2.
    common.WriteString("UnitsDuty", " 2");
  }
  TCompForm& form = Make();
  EXPECT_EQ(form.EdEvapTemp()->UnitsValue(), 1);
  EXPECT_EQ(form.EdCondTemp()->UnitsValue(), 1);
  EXPECT_EQ(form.EdQe()->UnitsValue(), 2);
  EXPECT_EQ(form.EdQc()->UnitsValue(), 2);
}

// The folders of the dialog's two settings keys.
std::string OwnSettingsFolder() {
  // Each registry key is kept as a folder under the user's registry folder, holding its values in
  // values.ini. The program's own key is named after the program file without its extension.
  return platform::RegistryUserFolder() + "/" + core::ExtractFileNameNoExt(platform::ProgramFilePath()) + "/Settings";
}
std::string CommonCompressorFolder() { return platform::RegistryUserFolder() + "/Common/Compressor"; }

// The evaluating point and the units, each key's values in one replacement
// of its file, with the bytes the values written one by one gave, and read
// back the same whatever the process locale.
TEST_F(CompFormTest, EachKeysValuesAreOneReplacementAndReadBackUnderEveryLocale) {
  // A separate key, written one value at a time, supplies the bytes that the dialog's grouped save
  // must reproduce.
  const std::string oneByOneKey = "Software\\Quillbarrow\\CompFormTest";
  for (const char* locale : testsupport::kTestLocales) {
    SCOPED_TRACE(locale);
    // Under each test locale, the stored text and what is read back must not change with the
    // process locale.
    testsupport::ScopedLocale scoped(locale);
    ASSERT_TRUE(scoped.Active());
    DeleteSettings();
    TCompForm& form = Make();
    form.SaveSettings();   // the files are there: a replacement is a rename onto them
    // From here on, counts how many times values.ini is replaced in each folder.
    testsupport::ReplacementCount own(OwnSettingsFolder(), "values.ini");
    testsupport::ReplacementCount common(CommonCompressorFolder(), "values.ini");
    ASSERT_TRUE(own.Watching() && common.Watching());
    // Four values in two keys change, and a single deactivation must write each key's file exactly
    // once.
    form.SetTemperatures(-12.3, 51.75);
    form.EdEvapTemp()->SetUnitsValue(1);
    form.EdQe()->SetUnitsValue(2);
    form.FormDeactivate();
    EXPECT_EQ(own.Take(), 1);
    EXPECT_EQ(common.Take(), 1);

    platform::TRegistry oneByOne;
    oneByOne.DeleteKey(oneByOneKey);
    ASSERT_TRUE(oneByOne.OpenKey(oneByOneKey + "\\Settings", true));
    oneByOne.WriteString("CompressorTe", "-12.3");
    oneByOne.WriteString("CompressorTc", "51.75");
    // The leading backslash names the key from the root, so Compressor lies beside Settings and
    // not under it, as the folder compared below shows.
    ASSERT_TRUE(oneByOne.OpenKey("\\" + oneByOneKey + "\\Compressor", true));
    oneByOne.WriteInteger("UnitsTemp", 1);
    oneByOne.WriteInteger("UnitsDuty", 2);
    // The test key's folder is named after the last part of its path.
    const std::string oneByOneFolder = platform::RegistryUserFolder() + "/CompFormTest";
    EXPECT_EQ(testsupport::ReadAll(OwnSettingsFolder() + "/values.ini"),
              testsupport::ReadAll(oneByOneFolder + "/Settings/values.ini"));
    EXPECT_EQ(testsupport::ReadAll(CommonCompressorFolder() + "/values.ini"),
              testsupport::ReadAll(oneByOneFolder + "/Compressor/values.ini"));
    // Removes the comparison key so it is not left in the user's registry folder.
    oneByOne.DeleteKey("\\" + oneByOneKey);

    form_.reset();
    // A new form reads back the point and the units that were saved under this locale.
    TCompForm& again = Make();
    EXPECT_EQ(again.Te(), -12.3);
    EXPECT_EQ(again.Tc(), 51.75);
    EXPECT_EQ(again.EdEvapTemp()->UnitsValue(), 1);
    EXPECT_EQ(again.EdQc()->UnitsValue(), 2);
    form_.reset();
  }
}

// A settings file the user cannot write keeps its values; the user is told
// what was not saved and why, once a run: the dialog saves at every
// deactivation and would say the same each time.
TEST_F(CompFormTest, SettingsThatCannotBeSavedAreToldOnce) {
  struct Case {
    const char* what;
    std::string folder;
    const char* firstValue;
  };
  // Each case gives the folder of one key and the name of the first value its save writes, which
  // the message quotes.
  const Case cases[] = {{"the evaluating point", OwnSettingsFolder(), "CompressorTe"},
                        {"the units", CommonCompressorFolder(), "UnitsTemp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteSettings();
    TCompForm& form = Make();
    form.SaveSettings();   // the files are there
    const std::string file = c.folder + "/values.ini";
    const std::string before = testsupport::ReadAll(file);
    // Making the file read-only for its owner makes the save fail.
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
    boxes_->boxes.clear();
    // Three deactivations with new values each time, so every save has something to write, still
    // give only one box.
    for (int deactivation = 0; deactivation < 3; ++deactivation) {
      form.SetTemperatures(-12.3 + deactivation, 51.75);
      form.EdEvapTemp()->SetUnitsValue(deactivation % 2 == 0 ? 1 : 0);
      form.FormDeactivate();
    }
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].text, "The evaluating point and units of Select Compressor were not saved.\r\n\r\n"
                                     "Failed to set data for '" + std::string(c.firstValue) + "'. Permission denied");
    // One OK button with a warning icon.
    EXPECT_EQ(boxes_->boxes[0].flags, platform::MB_OK | platform::MB_ICONWARNING);
    // The failed saves left the file's content exactly as it was.
    EXPECT_EQ(testsupport::ReadAll(file), before);
    ::chmod(file.c_str(), 0600);
    form_.reset();
  }
}

// Two copies of the program closing the dialog at the same moment, round
// after round: the next start meets one copy's evaluating point and one
// copy's units, never one's suction beside the other's discharge.
TEST_F(CompFormTest, TwoCopiesSavingAtOnceLeaveEachGroupOfOne) {
  struct Saved {
    double te, tc;
    // Text as the store keeps it: 41.0 is written as "41", not "41.0".
    const char *teText, *tcText;   // as stored
    int unitsTemp, unitsDuty;
  };
  // The two copies differ in every value, including both unit numbers, so any mixed pair would
  // show.
  const Saved saved[2] = {{-12.5, 41.0, "-12.5", "41", 1, 2}, {7.25, 55.5, "7.25", "55.5", 0, 3}};
  TCompForm& form = Make();
  // Twenty rounds give the two copies many chances to overlap.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Both copies start together from this form, each saves its own point and units, and the end
    // codes of both are collected.
    const std::vector<int> ends = testsupport::RunCopiesAtOnce(2, [&](int copy) {
      const Saved& mine = saved[copy];
      form.SetTemperatures(mine.te, mine.tc);
      form.EdEvapTemp()->SetUnitsValue(mine.unitsTemp);
      form.EdQe()->SetUnitsValue(mine.unitsDuty);
      form.SaveSettings();
      return 0;
    });
    EXPECT_EQ(ends, (std::vector<int>{0, 0}));
    platform::AwaitProfileChangeReports();   // written by other processes
    const platform::TRegistryGroup own = core::ReadSettingsGroup(core::ProgramSettingsKey());
    const platform::TRegistryGroup common = core::ReadCommonValues("Compressor");
    const std::optional<std::string> te = own.ReadString("CompressorTe"), tc = own.ReadString("CompressorTc");
    const std::optional<int32_t> unitsTemp = common.ReadInteger("UnitsTemp");
    const std::optional<int32_t> unitsDuty = common.ReadInteger("UnitsDuty");
    ASSERT_TRUE(te && tc && unitsTemp && unitsDuty);
    // Finds whose point won by the suction text; the discharge must then come from the same copy.
    const int pointOf = *te == saved[0].teText ? 0 : 1;
    EXPECT_EQ(*te, saved[pointOf].teText);
    EXPECT_EQ(*tc, saved[pointOf].tcText);
    // In the same way, the winning units are found by UnitsTemp, and UnitsDuty must match them.
    const int unitsOf = *unitsTemp == saved[0].unitsTemp ? 0 : 1;
    EXPECT_EQ(*unitsTemp, saved[unitsOf].unitsTemp);
    EXPECT_EQ(*unitsDuty, saved[unitsOf].unitsDuty);
  }
}

// ------------------------------------------------------------- refrigerant

TEST_F(CompFormTest, ArrowsStepThroughTheRefrigerants) {
  TCompForm& form = Show();
  // A press and release on the right arrow step forward from R22 to R404A, whose only catalog is
  // r404.cmp.
  QTest::mousePress(form.Image2(), Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseRelease(form.Image2(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R404A");
  EXPECT_EQ(Items(form.FileNames()), std::vector<std::string>{"r404.cmp"});
  EXPECT_EQ(Selected(form.CompNames()), "C-1");
  EXPECT_EQ(form.EdQe()->Text(), Kw(Expected("r404.cmp", 0, 5.0, 48.0).first));
  // The memo's refrigerant line follows the new choice.
  EXPECT_EQ(MemoLines(form.DataMemo())[2], "Refrigerant = R404A");

  // Back twice: R22, then R134a, for which no catalog exists.
  form.Image1MouseDown();
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R22");
  form.Image1MouseDown();
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R134a");
  EXPECT_EQ(form.FileNames()->count(), 0);
  EXPECT_EQ(form.CompNames()->count(), 0);
  EXPECT_TRUE(form.DataMemo()->toPlainText().isEmpty());
  // No model beside the empty lists: Cooling and Heat Rejection are empty too.
  EXPECT_EQ(form.EdQe()->Text(), "");
  EXPECT_EQ(form.EdQc()->Text(), "");
  // Before the first: the last one.
  form.Image1MouseDown();
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "RBAD");
}

TEST_F(CompFormTest, DisabledRefrigerantControlsDoNothing) {
  TCompForm& form = Make();
  // Disabled before the first showing; Show reuses this same form.
  form.SetRefrigEnabled(false);
  Show();
  EXPECT_FALSE(form.RefrigLabel()->isEnabled());
  EXPECT_FALSE(form.Image2()->isEnabled());
  // Calling the handler directly also changes nothing, so the handler checks the state itself, not
  // only the widget.
  form.Image2MouseDown();
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R22");
  EXPECT_EQ(core::RefrigLib().CurrentName(), "R22");
}

TEST_F(CompFormTest, RefrigerantDialogChoiceRefillsTheLists) {
  TCompForm& form = Show();
  TypeInto(form.EdEvapTemp(), "-5");
  int runs = 0;
  // Replaces the dialog's modal run: the form hands over the dialog it built and takes the
  // returned result as the dialog's outcome.
  form.RunRefrigForm = [&](TRefrigTypeForm& dialog) {
    ++runs;
    // Opened on the current refrigerant with the suction temperature.
    EXPECT_EQ(Selected(dialog.RefrigList()), "R22");
    EXPECT_EQ(dialog.EdTemp()->Text(), "-5.0");
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The row is found from the library's list of names, since the dialog lists refrigerants in
    // that order.
    const int row = core::RefrigLib().Names().IndexOf("R404A");
    dialog.RefrigList()->doItemsLayout();
    QTest::mouseClick(dialog.RefrigList()->viewport(), Qt::LeftButton, {},
                      dialog.RefrigList()->visualItemRect(dialog.RefrigList()->item(row)).center());
    // Picking a row changes the library's current refrigerant at once, before OK.
    EXPECT_EQ(core::RefrigLib().CurrentName(), "R404A");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    return dialog.result();
  };
  QTest::mouseClick(form.RefrigLabel(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R404A");
  // After OK the catalog list is rebuilt for R404A.
  EXPECT_EQ(Items(form.FileNames()), std::vector<std::string>{"r404.cmp"});
  EXPECT_EQ(core::Comp().CurrentModelName(), "C-1");
}

TEST_F(CompFormTest, RefrigerantDialogClosedWithoutOkChangesNothing) {
  TCompForm& form = Show();
  form.RunRefrigForm = [&](TRefrigTypeForm& dialog) {
    // Choosing R717 in the list already switches the library.
    dialog.RefrigList()->setCurrentRow(core::RefrigLib().Names().IndexOf("R717"));
    EXPECT_EQ(core::RefrigLib().CurrentName(), "R717");
    dialog.reject();
    return dialog.result();
  };
  form.RefrigLabelClick();
  // Closing without OK puts the library back to R22.
  EXPECT_EQ(core::RefrigLib().CurrentName(), "R22");
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R22");
  EXPECT_EQ(Selected(form.CompNames()), "A-100");
}

TEST_F(CompFormTest, RefrigerantDialogRunsModally) {
  TCompForm& form = Show();
  // With no replacement hook, the dialog runs modally. A zero-delay timer fires inside that modal
  // loop, where the dialog is the active modal widget.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TRefrigTypeForm*>(QApplication::activeModalWidget());
    // Ends only this lambda; the modal run then continues and is not closed here.
    ASSERT_NE(dialog, nullptr);
    dialog->RefrigList()->setCurrentRow(core::RefrigLib().Names().IndexOf("R404A"));
    dialog->accept();
  });
  form.RefrigLabelClick();
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R404A");
}

// ------------------------------------------------------ restoring and closing

TEST_F(CompFormTest, TryWithAnotherModelRestoresTheSelection) {
  TCompForm& form = Show();
  // Hidden after its first activation so that RunModal can show it again modally.
  form.hide();
  // What "Try" does before showing the dialog.
  core::Comp().SetModel("B-1");
  // Setting a model and a factor directly on the compressor prepares what the dialog must pick up
  // when it opens.
  core::Comp().SetFactor(1.5);
  // The dialog is ready once its activation has selected the catalog of B-1.
  const int result = RunModal(form, [&] { return Selected(form.FileNames()) == "beta.cmp"; }, [&] {
    EXPECT_EQ(Selected(form.CompNames()), "B-1");
    EXPECT_EQ(form.DutyFactorEdit()->Text(), "1.500");
    // B-1 is rated at 20 kW, times the factor 1.5 gives 30.000.
    EXPECT_EQ(form.EdQe()->Text(), "30.000");
    EXPECT_EQ(MemoLines(form.DataMemo())[0], "[B-1]");
    // Accept closes the dialog, so RunModal does not reject it.
    form.ToolButton1Click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(core::Comp().CurrentModelName(), "B-1");
}

TEST_F(CompFormTest, ReopeningWithTheSameModelLeavesTheListsAlone) {
  TCompForm& form = Show();
  ClickRow(form.CompNames(), 1);
  const QListWidgetItem* fileItem = form.FileNames()->item(0);
  const QListWidgetItem* modelItem = form.CompNames()->item(1);
  // The same model is still current, so the lists keep their items, as the unchanged pointers
  // show.
  form.RestoreSelection();
  EXPECT_EQ(form.FileNames()->item(0), fileItem);
  EXPECT_EQ(form.CompNames()->item(1), modelItem);
  EXPECT_EQ(Selected(form.CompNames()), "A-200");
}

// Between two showings another copy of the program installs a catalog,
// installs a catalog again with another model in it and deletes one: the
// next showing lists the catalogs and models as the folder holds them, on
// the model shown before.
TEST_F(CompFormTest, EachShowingListsTheCatalogsAndModelsAsTheFolderHoldsThem) {
  TCompForm& form = Show();
  ClickRow(form.FileNames(), 1);
  ASSERT_EQ(Selected(form.CompNames()), "B-1");
  form.hide();
  // Between showings, delta.cmp is added, beta.cmp is rewritten with a third model, and alpha.cmp
  // is deleted.
  WriteCatalog(folder_ + "/delta.cmp", 0, {PolyModel("D-1", 50.0, 11.0)});
  WriteCatalog(folder_ + "/beta.cmp", 0, {PolyModel("B-1", 20.0, 5.0), PolyModel("B-2", 25.0, 6.0), PolyModel("B-3", 30.0, 7.0)});
  ASSERT_TRUE(platform::DeleteFile(folder_ + "/alpha.cmp"));
  const std::vector<std::string> installed = {"beta.cmp", "delta.cmp", "gamma.cmp"};
  // Ready once the file list matches the folder, which happens only when the showing has read the
  // folder again.
  RunModal(form, [&] { return Items(form.FileNames()) == installed; }, [&] {
    EXPECT_EQ(Selected(form.FileNames()), "beta.cmp");
    EXPECT_EQ(Items(form.CompNames()), (std::vector<std::string>{"B-1", "B-2", "B-3"}));
    EXPECT_EQ(Selected(form.CompNames()), "B-1");
    EXPECT_EQ(core::Comp().CurrentModelName(), "B-1");
  });
  // Rescanning the folder raised no message box.
  EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(CompFormTest, TryWithAModelOfAnotherRefrigerantSwitchesTheLabel) {
  TCompForm& form = Show();
  core::Comp().SetModel("C-1");   // found only in the R404A catalog
  EXPECT_EQ(core::RefrigLib().CurrentName(), "R404A");
  // The form picks up the compressor's new refrigerant when it restores its selection.
  form.RestoreSelection();
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R404A");
  EXPECT_EQ(Selected(form.FileNames()), "r404.cmp");
  EXPECT_EQ(Selected(form.CompNames()), "C-1");
}

TEST_F(CompFormTest, AcceptNeedsACatalogAndAModel) {
  TCompForm& form = Show();
  // A catalog and a model are selected, so Accept accepts.
  form.ToolButton1Click();
  EXPECT_EQ(form.result(), QDialog::Accepted);

  Show();
  // R134a has no catalog; with empty lists, Accept ends with a Rejected result.
  form.Image1MouseDown();   // R134a: no catalog
  form.ToolButton1Click();
  EXPECT_EQ(form.result(), QDialog::Rejected);

  Show();
  form.Image2MouseDown();   // back to R22
  QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(CompFormTest, AcceptCommitsATemperatureStillBeingTyped) {
  TCompForm& form = Show();
  // Typed without Enter, so the edit has not yet committed the value.
  form.EdEvapTemp()->setFocus(Qt::TabFocusReason);
  form.EdEvapTemp()->selectAll();
  QTest::keyClicks(form.EdEvapTemp(), "-20");
  QTest::mouseClick(form.AcceptButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(form.Te(), -20.0);
}

TEST_F(CompFormTest, EnterMovesTheFocusExceptInLists) {
  TCompForm& form = Show();
  form.DutyFactorEdit()->setFocus(Qt::TabFocusReason);
  // Down moves to the next value, as Enter does.
  QTest::keyClick(form.DutyFactorEdit(), Qt::Key_Down);
  EXPECT_TRUE(form.EdEvapTemp()->hasFocus());
  // Up moves back to the previous value.
  QTest::keyClick(form.EdEvapTemp(), Qt::Key_Up);
  EXPECT_TRUE(form.DutyFactorEdit()->hasFocus());
  form.CompNames()->setFocus(Qt::TabFocusReason);
  // In a list, Down moves the selection and not the focus, and the newly selected model is
  // evaluated.
  QTest::keyClick(form.CompNames(), Qt::Key_Down);   // the list's own move
  EXPECT_TRUE(form.CompNames()->hasFocus());
  EXPECT_EQ(Selected(form.CompNames()), "A-200");
  EXPECT_EQ(core::Comp().CurrentModelName(), "A-200");
}

// The refrigerant label with its arrows and Accept, from the keyboard: the
// label has the first focus, Tab goes in the order of meaning, Space and
// Enter press them, Escape cancels.
TEST_F(CompFormTest, RefrigerantControlsAndAcceptWorkFromTheKeyboard) {
  TCompForm& form = Show();
  ASSERT_TRUE(form.RefrigLabel()->hasFocus());
  // The order ends with the label, so Tab from Cancel wraps round to the first focus.
  const std::vector<QWidget*> order = {
      form.Image1(), form.Image2(), form.FileNames(), form.CompNames(), form.DutyFactorEdit(),
      form.EdEvapTemp(), form.EdCondTemp(), form.EdQe(), form.EdQc(), form.DataMemo(),
      form.AcceptButton(), form.CancelButton(), form.RefrigLabel()};
  std::vector<std::string> seen, wanted;
  for (QWidget* w : order) {
    wanted.push_back(w->objectName().toStdString());
    // Each Tab is sent to whichever widget has focus now. Object names are compared, so a wrong
    // stop names the widget.
    QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
    seen.push_back(form.focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(seen, wanted);

  // Space on the right arrow steps forward, and Enter on the left arrow steps back.
  QTest::keyClick(form.Image2(), Qt::Key_Space);
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R404A");
  EXPECT_EQ(Items(form.FileNames()), std::vector<std::string>{"r404.cmp"});
  QTest::keyClick(form.Image1(), Qt::Key_Return);
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R22");

  // The label opens the refrigerant dialog, worked by keys as well: Down
  // in its list, Enter for OK, its default.
  int runs = 0;
  form.RunRefrigForm = [&](TRefrigTypeForm& dialog) {
    ++runs;
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QListWidget* list = dialog.RefrigList();
    list->setFocus(Qt::TabFocusReason);
    while (Selected(list) != "R404A" && list->currentRow() + 1 < list->count()) QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    return dialog.result();
  };
  form.RefrigLabel()->setFocus(Qt::TabFocusReason);
  // Enter on the label opens the refrigerant dialog.
  QTest::keyClick(form.RefrigLabel(), Qt::Key_Return);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(form.RefrigLabel()->text().toStdString(), "R404A");
  // The dialog's choice rebuilt the lists and loaded the only R404A model.
  EXPECT_EQ(core::Comp().CurrentModelName(), "C-1");

  form.AcceptButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.AcceptButton(), Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);

  Show();
  form.CancelButton()->setFocus(Qt::TabFocusReason);
  // Space presses Cancel.
  QTest::keyClick(form.CancelButton(), Qt::Key_Space);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  Show();
  form.AcceptButton()->setFocus(Qt::TabFocusReason);
  // Escape cancels even when Accept has the focus.
  QTest::keyClick(form.AcceptButton(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

// Alt+Down in a value's box opens its unit chooser, as a drop-down list
// opens; the unit picked there is the unit of both temperatures (or duties).
TEST_F(CompFormTest, AltDownOpensTheUnitChooser) {
  TCompForm& form = Show();
  struct Case {
    core::TFmtEdit* edit;
    core::TFmtEditLabel* label;
    core::TFmtEdit* other;
    int steps;
    int unit;
  };
  // The discharge temperature box steps once to °F, and the Cooling box steps twice to Btu/hr. In
  // each case the other box of the pair must follow.
  for (const Case& c : {Case{form.EdCondTemp(), form.CondTempUnits(), form.EdEvapTemp(), 1, 1},
                        Case{form.EdQe(), form.QeUnits(), form.EdQc(), 2, 2}}) {
    SCOPED_TRACE(c.edit->objectName().toStdString());
    c.edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c.edit, Qt::Key_Down, Qt::AltModifier);
    core::TUnitsForm* chooser = c.label->UnitsForm();
    ASSERT_NE(chooser, nullptr);
    // The chooser opens 5 pixels right of and below the edit's bottom-left corner, in global
    // coordinates.
    EXPECT_EQ(chooser->pos(), c.edit->mapToGlobal(QPoint(0, c.edit->height())) + QPoint(5, 5));
    for (int i = 0; i < c.steps; ++i) QTest::keyClick(chooser->List(), Qt::Key_Down);
    QTest::keyClick(chooser->List(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Picking a unit closes the chooser, and the label no longer holds it.
    EXPECT_EQ(c.label->UnitsForm(), nullptr);
    EXPECT_EQ(c.edit->UnitsValue(), c.unit);
    EXPECT_EQ(c.other->UnitsValue(), c.unit);
  }
  // The suction temperature followed the unit chosen for discharge: 5 °C shows as 41.0 °F.
  EXPECT_EQ(form.EdEvapTemp()->Text(), "41.0");
  // The labels stay out of the way of Enter and the arrows between the values.
  EXPECT_EQ(form.EvapTempUnits()->focusPolicy(), Qt::NoFocus);
}

// --------------------------------------------------------- no catalogs

class NoCatalogTest : public CompFormTest {
 protected:
  // The catalog folder is pointed at an empty folder. The fixture's catalogs stay in folder_,
  // ready for a test's chooser to return.
  void SetUp() override {
    CompFormTest::SetUp();
    empty_ = testsupport::MakeTempDir("nocatalogs");
    core::SetCatalogFolder(empty_);
  }
  // Shows the dialog modally until the search, which runs at its
  // activation, has asked its question.
  int RunModal(TCompForm& form) {
    // Ready as soon as any box has been captured, which is the first question.
    return CompFormTest::RunModal(form, [this] { return !boxes_->boxes.empty(); });
  }
  std::string empty_;
};

TEST_F(NoCatalogTest, DecliningEndsTheApplication) {
  TCompForm& form = Make();
  EXPECT_EQ(form.FileNames()->count(), 0);
  int ended = 0;
  form.OnEndApplication = [&] { ++ended; };
  // The queued answer to "Find now?" is No.
  boxes_->answers = {platform::IDNO};
  bool browsed = false;
  // Records whether the folder chooser was opened at all.
  platform::SetFolderChooser([&](QWidget*, const std::string&) {
    browsed = true;
    return std::string();
  });
  EXPECT_EQ(RunModal(form), QDialog::Rejected);
  ASSERT_EQ(boxes_->boxes.size(), 1u);
  EXPECT_EQ(boxes_->boxes[0].text, "Compressor data files not found.  Find now?");
  // Only the low four bits, the buttons, are compared, so icon and other flags may vary.
  EXPECT_EQ(boxes_->boxes[0].flags & 0xF, platform::MB_YESNO);
  EXPECT_FALSE(browsed);
  EXPECT_TRUE(form.EndRequested());
  EXPECT_EQ(ended, 1);
}

// A catalog folder that is gone (its share dropped) is named with what
// became of it before the question, and so is a chosen one that cannot be
// read: not taken for a folder without catalogs.
TEST_F(NoCatalogTest, AFolderGoneOrUnreadableIsNamedBeforeTheQuestion) {
  testsupport::PermissionsBind bind;
  // These checks need permission bits to take effect; where they cannot, the test is skipped
  // rather than failed.
  if (!bind.Binding()) GTEST_SKIP() << "permission checks cannot be made to bind on this thread";
  // gone is never created; closed is created and then made unreadable.
  const std::string gone = empty_ + "/gone", closed = testsupport::MakeTempDir("closed");
  core::SetCatalogFolder(gone);
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  // Makes closed readable again when the test ends, so it can be removed.
  testsupport::ModeFor reopen{closed, 0755};
  TCompForm& form = Make();
  boxes_->answers = {platform::IDYES};
  platform::SetFolderChooser([&](QWidget*, const std::string&) { return closed; });
  EXPECT_EQ(RunModal(form), QDialog::Rejected);
  ASSERT_EQ(boxes_->boxes.size(), 2u);
  EXPECT_EQ(boxes_->boxes[0].text, "The catalog folder \"" + gone + "\" is missing.\r\n"
                                   "Compressor data files not found.  Find now?");
  // The chosen folder is named with a trailing slash.
  EXPECT_EQ(boxes_->boxes[1].text, "The catalog folder \"" + closed + "/\" cannot be read: Permission denied.\r\n"
                                   "No compressor data files found!");
  EXPECT_TRUE(form.EndRequested());
}

TEST_F(NoCatalogTest, AFolderWithCatalogsIsListedAndRemembered) {
  TCompForm& form = Make();
  boxes_->answers = {platform::IDYES};
  std::string title;
  platform::SetFolderChooser([&](QWidget*, const std::string& t) {
    title = t;
    return folder_;
  });
  RunModal(form);
  EXPECT_EQ(title, "Select compressor library folder");
  EXPECT_FALSE(form.EndRequested());
  // The chosen folder is kept with a trailing slash.
  EXPECT_EQ(core::CatalogFolder(), folder_ + "/");
  EXPECT_EQ(Items(form.FileNames()), (std::vector<std::string>{"alpha.cmp", "beta.cmp", "gamma.cmp"}));
  EXPECT_EQ(Selected(form.CompNames()), "A-100");
  EXPECT_EQ(form.EdQe()->Text(), "10.000");
  platform::TRegistry common;
  ASSERT_TRUE(common.OpenKeyReadOnly(std::string(core::CommonRegistryKey) + "Compressor"));
  // The folder is remembered in the common key for the next start.
  EXPECT_EQ(common.ReadString("DataPath"), folder_ + "/");
  // Only the question was shown; a usable folder needs no further box.
  EXPECT_EQ(boxes_->boxes.size(), 1u);
}

// The folder is used for this run however its memory fares; a settings file
// that cannot be written is told.
TEST_F(NoCatalogTest, AFolderThatCannotBeRememberedIsUsedAndTold) {
  // Storing DataPath first makes the common settings file exist, so it can then be made read-only.
  core::WriteCommonString("Compressor", "DataPath", empty_);
  const std::string file = CommonCompressorFolder() + "/values.ini";
  const std::string before = testsupport::ReadAll(file);
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  TCompForm& form = Make();
  boxes_->answers = {platform::IDYES};
  platform::SetFolderChooser([&](QWidget*, const std::string&) { return folder_; });
  RunModal(form);
  ::chmod(file.c_str(), 0600);
  EXPECT_FALSE(form.EndRequested());
  EXPECT_EQ(core::CatalogFolder(), folder_ + "/");
  EXPECT_EQ(Items(form.FileNames()), (std::vector<std::string>{"alpha.cmp", "beta.cmp", "gamma.cmp"}));
  ASSERT_EQ(boxes_->boxes.size(), 2u);
  EXPECT_EQ(boxes_->boxes[1].text, "The compressor library folder was not saved for the next start.\r\n\r\n"
                                   "Failed to set data for 'DataPath'. Permission denied");
  // The failed save left the file's content unchanged.
  EXPECT_EQ(testsupport::ReadAll(file), before);
}

TEST_F(NoCatalogTest, AFolderWithoutCatalogsEndsTheApplication) {
  TCompForm& form = Make();
  boxes_->answers = {platform::IDYES};
  // The chosen folder is also empty, so the search finds nothing.
  platform::SetFolderChooser([&](QWidget*, const std::string&) { return testsupport::MakeTempDir("stillnone"); });
  int ended = 0;
  form.OnEndApplication = [&] { ++ended; };
  EXPECT_EQ(RunModal(form), QDialog::Rejected);
  ASSERT_EQ(boxes_->boxes.size(), 2u);
  EXPECT_EQ(boxes_->boxes[1].text, "No compressor data files found!");
  EXPECT_TRUE(form.EndRequested());
  EXPECT_EQ(ended, 1);
  platform::TRegistry common;
  // A folder without catalogs is not stored as DataPath.
  EXPECT_FALSE(common.OpenKeyReadOnly(std::string(core::CommonRegistryKey) + "Compressor") &&
               common.ValueExists("DataPath"));
}

TEST_F(NoCatalogTest, CancellingTheBrowserLeavesTheListsEmpty) {
  TCompForm& form = Make();
  boxes_->answers = {platform::IDYES};
  // An empty path stands for a cancelled browser.
  platform::SetFolderChooser([&](QWidget*, const std::string&) { return std::string(); });
  RunModal(form);
  EXPECT_FALSE(form.EndRequested());
  EXPECT_EQ(form.FileNames()->count(), 0);
  // Cancelling the browser raises no second box and does not end the application.
  EXPECT_EQ(boxes_->boxes.size(), 1u);
}

TEST_F(NoCatalogTest, TheFirstNonModalActivationAsksToo) {
  boxes_->answers = {platform::IDNO};
  TCompForm& form = Make();
  // Shown without a modal run; the first activation still asks the question.
  form.show();
  form.activateWindow();
  // Answering No requests the end and hides the dialog.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.EndRequested(); }));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(boxes_->boxes.size(), 1u);
}

// ------------------------------------------------------- property errors

TEST_F(CompFormTest, APropertyErrorBlanksTheDutyInsteadOfEscaping) {
  TCompForm& form = Show();
  form.Image1MouseDown();
  // Stepping back from R22 passes R134a and reaches RBAD, the last refrigerant.
  form.Image1MouseDown();   // R22 -> R134a -> RBAD
  ASSERT_EQ(form.RefrigLabel()->text().toStdString(), "RBAD");
  // The model is still listed and its data still shows. Only the duty, which needs properties,
  // fails, and the error text goes to the status.
  EXPECT_EQ(Selected(form.CompNames()), "X-1");
  EXPECT_EQ(form.EdQe()->Text(), "");
  EXPECT_EQ(form.EdQc()->Text(), "");
  EXPECT_EQ(form.StatusText(), "Floating point overflow");
  EXPECT_EQ(MemoLines(form.DataMemo())[0], "[X-1]");
  // Recalculating after an edit fails the same way, quietly.
  TypeInto(form.EdEvapTemp(), "0");
  EXPECT_EQ(form.EdQe()->Text(), "");
  EXPECT_EQ(form.StatusText(), "Floating point overflow");
}

// ----------------------------------------------------- pure logic pieces

TEST_F(CompFormTest, ModelDataNamesTheGivenRatingCondition) {
  struct Case {
    double sgRef;
    const char* line;
  };
  // -300 and -100 are taken as no suction gas temperature, so the line shows the rated superheat
  // instead. 0, 12.5 and -10 are shown as given.
  const Case cases[] = {
      {-300.0, "Ref Superheat = 8.0 °C"},
      {0.0, "Ref Suction Gas = 0.0 °C"},
      {12.5, "Ref Suction Gas = 12.5 °C"},
      {-10.0, "Ref Suction Gas = -10.0 °C"},   // given, and used by the correction
      {-100.0, "Ref Superheat = 8.0 °C"},
  };
  core::TComp comp("", 7.5, 5.0);
  comp.Data().Name = "M";
  comp.Data().shRef = 8.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgRef);
    comp.Data().sgRef = c.sgRef;
    const std::vector<std::string> lines = workbench::ModelDataLines(comp, "R22");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4], c.line);
  }
  // An empty status is replaced by the prompt; any other text is kept as it is.
  EXPECT_EQ(workbench::StatusOrPrompt(""), "Select compressor...");
  EXPECT_EQ(workbench::StatusOrPrompt("x"), "x");
}

// ------------------------------------------------------ refrigerant dialog

class RefrigTypeFormTest : public CompFormTest {};

TEST_F(RefrigTypeFormTest, ShowsTheSelectedRefrigerantsProperties) {
  TRefrigTypeForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Refrigerant");
  core::TRefrigLib& lib = core::RefrigLib();
  // One row per refrigerant in the library, with row 0 current right after construction.
  EXPECT_EQ(form.RefrigList()->count(), lib.Names().Count());
  EXPECT_EQ(form.RefrigList()->currentRow(), 0);
  EXPECT_EQ(form.EdTemp()->Text(), "6.0");
  // The library gives pressure in Pa; the edit shows kPa with three decimals.
  EXPECT_EQ(form.EdPress()->Text(), Format("%0.3f", {lib.DewPressure(6.0) * 0.001}));
  EXPECT_EQ(form.EdPress()->UnitsLabel()->text().toStdString(), "kPa");

  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(Selected(form.RefrigList()), "R22");
  EXPECT_EQ(form.StatusText(), "Select refrigerant and press OK");
  // The glide is computed from the displayed pressure, parsed back and multiplied by 1000 to give
  // Pa, so the display's rounding feeds into it.
  const double p = platform::StrToFloat(form.EdPress()->Text());
  const std::vector<std::string> expected = {
      "R22 (chlorodifluoromethane, CHClF2)",
      "",
      Format("Critical Temperature = %0.1f °C", {lib.CriticalTemperature()}),
      Format("Critical Pressure = %0.0f kPa", {lib.CriticalPressure() * 0.001}),
      Format("Boiling Point (at 1atm) = %0.1f °C", {lib.NormalBoilingPoint()}),
      Format("Temperature Glide = %0.1f °C", {lib.Glide(p * 1000)}),
      Format("Vapor Specific Volume = %0.4f m³/kg", {lib.VapourVolume(6.0)}),
      Format("Liquid Density = %0.1f kg/m³", {1.0 / lib.LiquidVolume(6.0)}),
      Format("Latent Heat = %0.1f kJ/kgK", {lib.LatentHeat(6.0) * 0.001}),
  };
  EXPECT_EQ(MemoLines(form.Memo()), expected);
  // The critical pressure is shown in whole kPa.
  EXPECT_EQ(expected[3], "Critical Pressure = 4990 kPa");
}

TEST_F(RefrigTypeFormTest, TemperatureAndPressureFollowEachOther) {
  TRefrigTypeForm form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  core::TRefrigLib& lib = core::RefrigLib();

  form.EdTemp()->setFocus(Qt::TabFocusReason);
  form.EdTemp()->selectAll();
  QTest::keyClicks(form.EdTemp(), "-10");
  QTest::keyClick(form.EdTemp(), Qt::Key_Return);   // moves on to the pressure
  EXPECT_TRUE(form.EdPress()->hasFocus());
  EXPECT_EQ(form.EdPress()->Text(), Format("%0.3f", {lib.DewPressure(-10.0) * 0.001}));
  EXPECT_NE(form.Memo()->toPlainText().indexOf(
                QString::fromStdString(Format("%0.4f", {lib.VapourVolume(-10.0)}))), -1);

  form.EdPress()->selectAll();
  QTest::keyClicks(form.EdPress(), "1000");
  // Up leaves the pressure box and commits it, so 1000 kPa = 1,000,000 Pa gives the temperature.
  QTest::keyClick(form.EdPress(), Qt::Key_Up);
  EXPECT_EQ(form.EdTemp()->Text(), Format("%0.1f", {lib.DewTemperature(1000.0 * 1000)}));

  // Init sets a temperature directly, and the pressure follows from it.
  form.Init(20.0);
  EXPECT_EQ(form.EdTemp()->Text(), "20.0");
  EXPECT_EQ(form.EdPress()->Text(), Format("%0.3f", {lib.DewPressure(20.0) * 0.001}));
}

// OK is the default: Enter on it, or in the list, keeps the choice; Enter in
// a value moves on; Escape, with no cancel button, leaves the dialog open.
TEST_F(RefrigTypeFormTest, EnterOnOkOrInTheListKeepsTheChoice) {
  // The same choice is confirmed twice: once with Enter on OK and once with Enter in the list.
  for (const bool onOk : {true, false}) {
    SCOPED_TRACE(onOk ? "OK" : "list");
    TRefrigTypeForm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.OkButton()->isDefault());
    form.RefrigList()->setFocus(Qt::TabFocusReason);
    // Moving down in the list changes the library's refrigerant at once.
    QTest::keyClick(form.RefrigList(), Qt::Key_Down);
    const std::string chosen = Selected(form.RefrigList());
    EXPECT_EQ(core::RefrigLib().CurrentName(), chosen);
    // Escape does not close this dialog.
    QTest::keyClick(form.RefrigList(), Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QWidget* target = form.RefrigList();
    if (onOk) {
      target = form.OkButton();
      target->setFocus(Qt::TabFocusReason);
    }
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(core::RefrigLib().CurrentName(), chosen);
    // Puts R22 back so the next pass starts from the same refrigerant.
    core::RefrigLib().Select("R22");
  }
}

TEST_F(RefrigTypeFormTest, ABrokenRefrigerantShowsTheErrorLine) {
  TRefrigTypeForm form;
  // The activation handler is called directly, without showing the dialog.
  form.FormActivate();
  form.RefrigList()->setCurrentRow(core::RefrigLib().Names().IndexOf("RBAD"));
  EXPECT_EQ(core::RefrigLib().CurrentName(), "RBAD");
  EXPECT_EQ(form.EdPress()->Text(), "");   // no dew pressure to show
  const std::vector<std::string> lines = MemoLines(form.Memo());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "RBAD (broken, X)");
  // A blank line comes before the error line.
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "Error reading this refrigerant...");
  // A pressure typed back in gives no temperature either: still no error escapes.
  form.EdPress()->SetText("-5");
  // Marking the edit as modified makes the exit handler read the typed pressure back.
  form.EdPress()->SetModified(true);
  // The exit handler is called directly, as leaving the box would call it.
  form.EdPressExit();
  EXPECT_EQ(form.EdTemp()->Text(), "");
  EXPECT_EQ(MemoLines(form.Memo()).back(), "Error reading this refrigerant...");
}

}  // namespace
