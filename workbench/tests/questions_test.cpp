// The main window's questions that can write over a file or throw the
// user's text away: Enter and Escape give their harmless answer, whichever
// buttons they have; the boxes belong to the main window and are drawn over
// it. The program folder is laid out under the tests' private home as an
// installation has it.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/comp.h"
#include "editor/textedit.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/sysutils.h"
#include "installation_helpers.h"
#include "testsupport/catalogs.h"
#include "testsupport/testenv.h"
#include "workbench/folderlists.h"
#include "workbench/installedform.h"
#include "workbench/mainform.h"
#include "workbench/mainview.h"

using workbench::TMainForm;
using workbench::TOverwriteAnswer;
using workbench::TSaveChangesAnswer;
using workbench::TSendChangesAnswer;

namespace {

const std::string kNHR = "Northfield NHR R22.ini";

using installfixture::DataFolder;

// The installation with the one sample file.
class Installation : public installfixture::Installation {
 public:
  void SetUp() override {
    installfixture::Installation::SetUp();
    testsupport::WriteAll(DataFolder() + kNHR, testsupport::ReadAll(installfixture::Shipped(kNHR)));
  }
};

const auto* const kInstallation = ::testing::AddGlobalTestEnvironment(new Installation);

class Questions : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = workbench::CreateApplicationWindows();
    // Within the offscreen screen at 150 % too (533 x 400), where the box
    // would be moved to stay on the screen.
    form_->setGeometry(16, 16, 500, 370);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  void TearDown() override {
    form_->EndWithoutSaving();
    form_.reset();
  }
  workbench::TMainView& View() { return *form_; }
  std::unique_ptr<TMainForm> form_;
};

// The box a question shows, as set up for the screen.
struct Shown {
  QMessageBox::StandardButton enter, escape;
  std::vector<std::string> texts;   // the buttons' texts, in the flags' order
};

Shown ShownFor(const platform::MessageBoxCall& call) {
  QMessageBox box;
  platform::PrepareMessageBox(box, call);
  Shown shown{box.standardButton(box.defaultButton()),
              box.standardButton(box.escapeButton()), {}};
  for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
    if (box.button(b)) shown.texts.push_back(box.button(b)->text().toStdString());
  return shown;
}

// Each question that can write over another program's change, drop the
// editor's text, send a file without it or delete a file: Enter (the
// capture's kEnter) and Escape give its harmless answer, and the question
// keeps its buttons.
TEST_F(Questions, EnterAndEscapeGiveTheHarmlessAnswer) {
  const std::string changed = "\"" + kNHR + "\" was changed by another program since it was loaded.";
  const std::string save = "Save changes to \"" + kNHR + "\"?";
  // An installed catalog, which the dialog of installed catalogs lists first.
  const std::string catalog = installfixture::SharedFolder() + "Questions.cmp";
  testsupport::WriteCatalog(catalog, 0, {testsupport::TableModel("Q-1")});
  struct Case {
    const char* name;
    std::function<bool()> askHarmless;   // true: the answer changes nothing
    std::vector<std::string> texts;
    QMessageBox::StandardButton harmless;
  };
  const Case cases[] = {
      {"changed on disk",
       [&] { return View().AskOverwrite(changed, true) == TOverwriteAnswer::Cancel; },
       {"&Overwrite", "&Reload", "Cancel"}, QMessageBox::Cancel},
      {"changed on disk, no file to reload",
       [&] { return View().AskOverwrite(changed, false) == TOverwriteAnswer::Cancel; },
       {"&Save", "Cancel"}, QMessageBox::No},
      {"unsaved changes",
       [&] { return View().AskSaveChanges(save, true) == TSaveChangesAnswer::Cancel; },
       {"&Yes", "&No", "Cancel"}, QMessageBox::Cancel},
      {"unsaved text of no file",
       [&] { return View().AskSaveChanges("Save the text?", false) == TSaveChangesAnswer::Cancel; },
       {"Save &As...", "&Don't Save", "Cancel"}, QMessageBox::Cancel},
      {"send with unsaved changes",
       [&] { return View().AskSendChanges("Send the file?") == TSendChangesAnswer::Cancel; },
       {"&Save", "Se&nd", "Cancel"}, QMessageBox::Cancel},
      {"Delete File?",
       [&] {
         workbench::TInstalledForm& dialog = *workbench::InstalledForm();
         dialog.show();   // lists the installed catalogs, the first selected
         QTest::mouseClick(dialog.DeleteButton(), Qt::LeftButton);
         dialog.hide();
         return platform::FileExists(catalog);
       },
       {"&Yes", "&No"}, QMessageBox::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MessageCapture capture;
    capture.answers = {platform::MessageCapture::kEnter};
    EXPECT_TRUE(c.askHarmless());
    ASSERT_EQ(capture.boxes.size(), 1u);
    const Shown shown = ShownFor(capture.boxes[0]);
    EXPECT_EQ(shown.enter, c.harmless);
    EXPECT_EQ(shown.escape, c.harmless);
    EXPECT_EQ(shown.texts, c.texts);
    // Escape on the screen answers what Enter does here.
    capture.answers = {platform::DefaultAnswer(capture.boxes[0].flags)};
    EXPECT_TRUE(c.askHarmless());
  }
  EXPECT_TRUE(form_->isVisible());
  platform::DeleteFile(catalog);
  core::RefreshInstalledCatalogs();
}

// Closing with unsaved text, the user presses Enter: the window stays open
// with the text, and the file is as it was.
TEST_F(Questions, EnterOnTheCloseQuestionKeepsWindowTextAndFile) {
  const std::string path = DataFolder() + kNHR;
  const std::string before = testsupport::ReadAll(path);
  form_->FileListBox->setCurrentRow(0);
  ASSERT_TRUE(form_->TextEdit1->Lines().Count() > 0);
  form_->TextEdit1->setFocus();
  form_->TextEdit1->SetCaretXY({1, 1});
  QTest::keyClicks(form_->TextEdit1, "; typed");
  ASSERT_TRUE(form_->Modified());

  platform::MessageCapture capture;
  capture.answers = {platform::MessageCapture::kEnter};
  EXPECT_FALSE(form_->close());
  ASSERT_EQ(capture.boxes.size(), 1u);
  EXPECT_EQ(platform::DefaultAnswer(capture.boxes[0].flags), platform::IDCANCEL);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(form_->Modified());
  EXPECT_EQ(testsupport::ReadAll(path), before);
}

// The changed-on-disk question as the user sees it: a real box over the
// main window, centred on it, Cancel the default; drawn into a PNG with the
// window under it (DRAVLEN_SHOTS names a folder to keep it in).
TEST_F(Questions, TheChangedOnDiskQuestionIsDrawnOverTheMainWindow) {
  platform::MessageCapture capture;
  capture.answers = {platform::MessageCapture::kEnter};
  View().AskOverwrite("\"" + kNHR + "\" was changed by another program since it was loaded.", true);
  ASSERT_EQ(capture.boxes.size(), 1u);
  const platform::MessageBoxCall call = capture.boxes[0];

  QImage picture;
  QWidget* parent = nullptr;
  QRect boxFrame;
  std::string enterText;
  auto* timer = new QTimer;
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    parent = box->parentWidget();
    boxFrame = box->frameGeometry();
    enterText = box->defaultButton()->text().toStdString();
    picture = form_->grab().toImage();
    const QImage boxImage = box->grab().toImage();
    QPainter painter(&picture);
    painter.drawImage(box->mapToGlobal(QPoint()) - form_->mapToGlobal(QPoint()), boxImage);
    painter.end();
    QTest::keyClick(box, Qt::Key_Return);
  });
  timer->start();
  EXPECT_EQ(platform::ShowMessageBox(call), platform::IDCANCEL);
  EXPECT_EQ(parent, form_.get());
  EXPECT_EQ(enterText, "Cancel");
  const QPoint offset = boxFrame.center() - form_->frameGeometry().center();
  EXPECT_LE(std::abs(offset.x()), 1);
  EXPECT_LE(std::abs(offset.y()), 1);
  ASSERT_FALSE(picture.isNull());
  const char* shots = std::getenv("DRAVLEN_SHOTS");
  const std::string folder = shots && *shots ? shots : testsupport::MakeTempDir("shots");
  EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/changed-on-disk.png")));
}

}  // namespace
