#include "platform/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

TEST(MessageBoxes, CaptureRecordsAndAnswers) {
  SetApplicationTitle("Dravlen");
  MessageCapture capture;
  capture.answers = {IDNO};
  EXPECT_EQ(MessageBox("Save changes?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox("Done", "Build"), IDOK);   // no more answers queued
  ShowMessage("No file loaded...");
  MessageBeep();
  MessageBeep();
  ASSERT_EQ(capture.boxes.size(), 3u);
  EXPECT_EQ(capture.boxes[0].text, "Save changes?");
  EXPECT_EQ(capture.boxes[0].caption, "Dravlen");
  EXPECT_EQ(capture.boxes[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(capture.boxes[1].caption, "Build");
  EXPECT_EQ(capture.boxes[2].text, "No file loaded...");
  EXPECT_EQ(capture.beeps, 2);
}

TEST(MessageBoxes, WithoutCaptureOffscreenDoesNotBlock) {
  // The default button answers, as Enter would, and the text goes to stderr.
  EXPECT_EQ(MessageBox("unexpected", "", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBox("unexpected", "", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBox("Overwrite?", "", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3), IDCANCEL);
  EXPECT_EQ(MessageBox("Delete File?", "", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox("Reload?", "", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  MessageBeep();
}

// Which button Enter and Escape answer, for each set of buttons and each
// default the caller names: the box as shown, the answer a box without a
// screen gives, and the capture's Enter.
TEST(MessageBoxes, DefaultButtonIsTheCallersAndEscapeNeverActs) {
  using B = QMessageBox::StandardButton;
  struct Case {
    unsigned flags;
    B enter;
    int enterAnswer;
    B escape;   // NoButton: Escape answers nothing of its own
  };
  const Case cases[] = {
      {MB_OK, B::Ok, IDOK, B::Ok},
      {MB_OK | MB_DEFBUTTON2, B::Ok, IDOK, B::Ok},   // no second button: the first
      {MB_OKCANCEL, B::Ok, IDOK, B::Cancel},
      {MB_OKCANCEL | MB_DEFBUTTON2, B::Cancel, IDCANCEL, B::Cancel},
      {MB_YESNO, B::Yes, IDYES, B::No},
      {MB_YESNO | MB_DEFBUTTON2, B::No, IDNO, B::No},
      {MB_YESNO | MB_DEFBUTTON3, B::Yes, IDYES, B::No},
      {MB_YESNOCANCEL, B::Yes, IDYES, B::Cancel},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, B::No, IDNO, B::Cancel},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, B::Cancel, IDCANCEL, B::Cancel},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, B::Cancel, IDCANCEL, B::Cancel},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, B::Retry, IDRETRY, B::NoButton},
  };
  for (const Case& c : cases) {
    for (const unsigned icon : {0u, unsigned(MB_ICONWARNING)}) {
      const unsigned flags = c.flags | icon;
      SCOPED_TRACE(flags);
      QMessageBox box;
      PrepareMessageBox(box, {"Question", "Dravlen", flags});
      EXPECT_EQ(box.defaultButton(), box.button(c.enter));
      if (c.escape != B::NoButton) {
        EXPECT_EQ(box.escapeButton(), box.button(c.escape));
      }
      EXPECT_EQ(DefaultAnswer(flags), c.enterAnswer);
      EXPECT_EQ(MessageBox("Question", "", flags), c.enterAnswer);

      MessageCapture capture;
      capture.answers = {MessageCapture::kEnter, IDYES};
      EXPECT_EQ(MessageBox("Question", "", flags), c.enterAnswer);
      EXPECT_EQ(MessageBox("Again", "", flags), IDYES);   // a queued answer stays as given
      ASSERT_EQ(capture.boxes.size(), 2u);
      // The hook sees the flags whole, default button included.
      EXPECT_EQ(capture.boxes[0].flags, flags);
    }
  }
}

TEST(MessageBoxes, CaptureEndsWithItsScope) {
  {
    MessageCapture inner;
    MessageBox("x");
    EXPECT_EQ(inner.boxes.size(), 1u);
  }
  EXPECT_EQ(MessageBox("after", "", MB_OKCANCEL), IDOK);
}

// Boxes name files and folders, whose names may hold umlauts, CJK, "<" and
// "&": the box shows them as they are, never as markup.
// A question whose answers are not yes and no names them on its buttons;
// the answers, the default and Escape stay those of the flags.
TEST(MessageBoxes, ButtonsCarryTheTextsTheQuestionGivesThem) {
  struct Case {
    unsigned flags;
    std::vector<std::string> texts;
    std::vector<std::pair<QMessageBox::StandardButton, const char*>> shown;
    QMessageBox::StandardButton escape;
  };
  const Case cases[] = {
      {MB_YESNOCANCEL,
       {"&Overwrite", "&Reload", "Cancel"},
       {{QMessageBox::Yes, "&Overwrite"}, {QMessageBox::No, "&Reload"}, {QMessageBox::Cancel, "Cancel"}},
       QMessageBox::Cancel},
      {MB_YESNOCANCEL, {"Save &As..."}, {{QMessageBox::Yes, "Save &As..."}, {QMessageBox::No, "&No"}}, QMessageBox::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front());
    MessageCapture capture;
    capture.answers = {IDNO};
    EXPECT_EQ(MessageBox("Changed on disk", "", c.flags | MB_ICONWARNING, c.texts), IDNO);
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].buttons, c.texts);
    QMessageBox box;
    PrepareMessageBox(box, capture.boxes[0]);
    for (const auto& [button, text] : c.shown) EXPECT_EQ(box.button(button)->text().toStdString(), text);
    EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
    EXPECT_EQ(box.escapeButton(), box.button(c.escape));
  }
}

TEST(MessageBoxes, TextsFromPathsShowAsTheyAre) {
  const std::string texts[] = {
      "Cannot delete file\r\n/data/K\xC3\xA4ltedaten/<b>K\xC3\xBChlraum</b> & Gro\xC3\x9F.cmp",
      "Error reading compressor file /data/\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F/<i>a</i>.cmp",
      "Cannot open the help page /opt/Pr\xC3\xBC" "fstand \xC3\xBC/&lt;x&gt; \xE2\x80\x93 help.htm",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    QMessageBox box;
    PrepareMessageBox(box, {text, "D\xC3\xA4ta", MB_OK | MB_ICONERROR});
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    std::string shown = text;
    if (const std::size_t cr = shown.find("\r\n"); cr != std::string::npos) shown.erase(cr, 1);
    EXPECT_EQ(box.text().toStdString(), shown);
    EXPECT_EQ(box.windowTitle().toStdString(), "D\xC3\xA4ta");
    const QLabel* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  // A folder named in Windows-1252 shows its letters, not replacement marks.
  QMessageBox box;
  PrepareMessageBox(box, {"Error reading compressor file /data/K\xE4lte alt/J\xC3\xBCrgen.cmp", "", MB_OK});
  EXPECT_EQ(box.text().toStdString(), "Error reading compressor file /data/K\xC3\xA4lte alt/J\xC3\xBCrgen.cmp");
}

}  // namespace
