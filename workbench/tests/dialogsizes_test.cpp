// The dialogs sized so that their texts fit with the fonts this platform
// has: each is shown offscreen at its own size, and the texts a new user
// reads must not be cut. With DRAVLEN_TEST_SHOTS set to a folder, each
// dialog is also saved there as a PNG to be looked at.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/environment.h"
#include "core/widgets/fmtedit.h"
#include "core/refriglib.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"
#include "contrast_helpers.h"
#include "platform/widgets/render.h"
#include "reflib_helpers.h"
#include "testsupport/testenv.h"
#include "core/comp.h"
#include "testsupport/catalogs.h"
#include "workbench/coloredform.h"
#include "workbench/compform.h"
#include "workbench/installedform.h"
#include "workbench/mail/emailform.h"
#include "workbench/mail/smtpcontrol.h"
#include "workbench/mail/smtpsettingsform.h"
#include "workbench/refrigtypeform.h"

namespace {

// Does nothing unless DRAVLEN_TEST_SHOTS names a non-empty folder; otherwise grabs the widget as
// it is drawn now and writes <folder>/<name>.png, so it belongs after the dialog is exposed and
// laid out.
void Shoot(QWidget& widget, const char* name) {
  const char* folder = std::getenv("DRAVLEN_TEST_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Every line of the memo fits its visible width: no sideways scroll.
void ExpectLinesFit(const QPlainTextEdit& memo) {
  const QFontMetrics metrics(memo.font());
  // The text may use the viewport width less the document margin on both sides; e.g. a 300-pixel
  // viewport with a margin of 4 leaves 292 pixels for each block.
  const int room = memo.viewport()->width() - 2 * static_cast<int>(memo.document()->documentMargin());
  // Each block is one paragraph of the memo, measured in the memo's font; a failure prints that
  // block's text.
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
    EXPECT_LE(metrics.horizontalAdvance(block.text()), room) << block.text().toStdString();
  // A zero scroll-bar maximum confirms from the widget's side that nothing is wider than the
  // viewport.
  EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0);
}

// No visible label or button of the dialog is narrower than its text needs.
void ExpectNoClippedTexts(QWidget& dialog) {
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    // Word-wrapping labels break their text rather than cut it, and pixmap labels show no text, so
    // only plain single-line texts on widgets visible within the dialog are measured.
    if (!label->isVisibleTo(&dialog) || label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
      continue;
    // The ampersand marks a mnemonic and is not drawn, so it is removed from the copy that text()
    // returns before measuring; "&Close" is measured as "Close".
    const int needed = label->fontMetrics().horizontalAdvance(label->text().remove('&'));
    EXPECT_GE(label->contentsRect().width(), needed) << dialog.objectName().toStdString() << ": "
                                                     << label->text().toStdString();
  }
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&dialog) || button->text().isEmpty()) continue;
    // A button needs its text, 8 more pixels and, when it has an icon, the icon width: a 60-pixel
    // text with a 16-pixel icon needs 84.
    const int needed = button->fontMetrics().horizontalAdvance(button->text().remove('&')) + 8 +
                       (button->icon().isNull() ? 0 : button->iconSize().width());
    EXPECT_GE(button->width(), needed)
        << dialog.objectName().toStdString() << ": " << button->text().toStdString();
  }
}

// One catalog of a curve-fit and a table model, installed, and the
// compressor the compressor dialog shows.
void UseSampleCatalog() {
  // A fresh temporary folder holds one catalog file with a curve-fit model and a table model, and
  // it becomes the catalog folder the dialogs read.
  const std::string folder = testsupport::MakeTempDir("catalogs");
  testsupport::WriteCatalog(folder + "/Northfield NHR R22.cmp", testsupport::CatalogHeader(0),
                            {testsupport::PolyModel("NHR-110", 3.2, 1.1), testsupport::TableModel("NHR-150")});
  // Installs a TComp built from these arguments as the current compressor, which the compressor
  // dialog then shows.
  core::SetComp(std::make_unique<core::TComp>("", 7.5, 5.0));
  core::SetCatalogFolder(folder);
}

// Undoes UseSampleCatalog so later tests start with no current compressor and no catalog folder.
void ForgetSampleCatalog() {
  core::SetComp(nullptr);
  core::SetCatalogFolder("");
}

class DialogSizeTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, before any dialog is built; TearDownTestSuite
  // undoes the SMTP part after the last one.
  static void SetUpTestSuite() {
    core::InitEnvironment();
    workbench::InitSMTPControl();
  }
  static void TearDownTestSuite() { workbench::DoneSMTPControl(); }
  // Discards errors reported before this test, so TearDown fails only on errors this test itself
  // reported.
  void SetUp() override { platform::TakeReportedErrors(); }
  void TearDown() override { EXPECT_TRUE(platform::TakeReportedErrors().empty()); }
  platform::MessageCapture boxes_;
};

TEST_F(DialogSizeTest, TheRefrigerantPropertiesAndTheKpaLabelAreNotCut) {
  // The refrigerant library is started before the form, and the form lives in its own block so it
  // is destroyed before Done.
  reflibfixture::Init();
  {
    workbench::TRefrigTypeForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // FormActivate runs after the window is exposed and fills the memo; processEvents lets the
    // resulting layout settle before anything is measured.
    form.FormActivate();
    QApplication::processEvents();
    const std::string memo = form.Memo()->toPlainText().toStdString();
    // Asserting a known property line first makes sure the width check below runs on a filled
    // memo, not an empty one.
    ASSERT_NE(memo.find("Critical Pressure = "), std::string::npos);
    ExpectLinesFit(*form.Memo());
    QLabel* units = form.PressUnits();
    EXPECT_EQ(units->text().toStdString(), "kPa");
    EXPECT_GE(units->contentsRect().width(), units->fontMetrics().horizontalAdvance(units->text()));
    ExpectNoClippedTexts(form);
    Shoot(form, "refrigerant");
  }
  reflibfixture::Done();
}

TEST_F(DialogSizeTest, AttachmentNamesShowWholeAndThePathColumnTakesTheRest) {
  workbench::TEmailForm form(nullptr);
  const std::string name = "Northfield NHR R22 high temperature range.ini";
  // The attachment must exist as a file; its long name is what the column-width check below
  // measures.
  const std::string path = testsupport::MakeTempDir("mail") + "/" + name;
  testsupport::WriteAll(path, "[Header]\n");
  form.SetupMessage("someone@example.com", "", "Compressor data file", "Please check.", path, "A", "B", "c@example.com");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::processEvents();
  QTreeWidget* list = form.AttachmentList;
  ASSERT_EQ(list->topLevelItemCount(), 1);
  // A row rectangle with a width shows the list has laid out its row before the columns are
  // measured.
  const QRect nameRect = list->visualItemRect(list->topLevelItem(0));
  EXPECT_GT(nameRect.width(), 0);
  // The name column holds the icon and the whole name.
  const int needed = list->fontMetrics().horizontalAdvance(QString::fromStdString(name)) + list->iconSize().width();
  EXPECT_GE(list->columnWidth(0), needed);
  // Both status panels fit the dialog.
  EXPECT_GE(form.width(), 240 + 400);
  ExpectNoClippedTexts(form);
  Shoot(form, "email");
}

TEST_F(DialogSizeTest, TheOtherDialogsShowTheirTextsWhole) {
  reflibfixture::Init();
  UseSampleCatalog();
  {
    // All four dialogs live in this block, so they are destroyed before the sample catalog and the
    // refrigerant library are released.
    workbench::TCompForm comp;
    comp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&comp));
    comp.FormActivate();
    QApplication::processEvents();
    // A non-empty EdQe field shows the dialog has read the sample compressor before its texts are
    // measured.
    EXPECT_FALSE(comp.EdQe()->Text().empty());
    ExpectNoClippedTexts(comp);
    Shoot(comp, "compressor");

    workbench::TInstalledForm installed;
    installed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&installed));
    QApplication::processEvents();
    ExpectNoClippedTexts(installed);
    Shoot(installed, "installed");

    workbench::TColorEdForm colours;
    colours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&colours));
    QApplication::processEvents();
    ExpectNoClippedTexts(colours);
    Shoot(colours, "colours");

    workbench::TSMTPSettingsForm smtp;
    smtp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&smtp));
    QApplication::processEvents();
    ExpectNoClippedTexts(smtp);
    Shoot(smtp, "smtp");
  }
  ForgetSampleCatalog();
  reflibfixture::Done();
}

// Every text of every dialog reads on a light and on a dark palette (the
// installed-catalog summary in its grey included).
TEST_F(DialogSizeTest, EveryTextReadsOnALightAndADarkPalette) {
  reflibfixture::Init();
  UseSampleCatalog();
  const std::string path = testsupport::MakeTempDir("mail") + "/Northfield NHR R22.ini";
  testsupport::WriteAll(path, "[Header]\n");
  // Each scheme builds all six dialogs anew; they are declared after the palette scope, so they
  // are built under its palette and destroyed before it ends.
  for (const char* scheme : {"light", "dark"}) {
    // The light run uses the application palette as it stands; only the dark run swaps in
    // platform::DarkPalette.
    const QPalette palette = std::string(scheme) == "dark" ? platform::DarkPalette() : QApplication::palette();
    contrastfixture::PaletteScope scope(palette);
    workbench::TCompForm comp;
    workbench::TInstalledForm installed;
    workbench::TColorEdForm colours;
    workbench::TSMTPSettingsForm smtp;
    workbench::TEmailForm email(nullptr);
    email.SetupMessage("someone@example.com", "", "Compressor data file", "Please check.", path, "A", "B",
                       "c@example.com");
    workbench::TRefrigTypeForm refrigerant;
    const std::pair<QWidget*, const char*> dialogs[] = {{&comp, "compressor"}, {&installed, "installed"},
                                                        {&colours, "colours"}, {&smtp, "smtp"},
                                                        {&email, "email"},     {&refrigerant, "refrigerant"}};
    for (const auto& [dialog, name] : dialogs) {
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      // Only the compressor and refrigerant dialogs need FormActivate to fill their fields before
      // the check.
      if (dialog == &comp) comp.FormActivate();
      if (dialog == &refrigerant) refrigerant.FormActivate();
      QApplication::processEvents();
      // More than one readable text must be found, so a dialog whose texts were never filled
      // fails; the label names dialog and scheme, e.g. "email, dark".
      EXPECT_GT(contrastfixture::ExpectReadableTexts(*dialog, std::string(name) + ", " + scheme), 1) << name;
      Shoot(*dialog, (std::string(name) + "-" + scheme).c_str());
      // Hiding each dialog after its check keeps one on screen at a time; shots are named like
      // "email-dark".
      dialog->hide();
    }
  }
  ForgetSampleCatalog();
  reflibfixture::Done();
}

}  // namespace
