#include "workbench/mail/emailform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/cipher.h"
#include "core/environment.h"
#include "core/mapi.h"
#include "fakesmtp_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "testsupport/fakemailer.h"
#include "testsupport/permissions.h"
#include "testsupport/replacements.h"
#include "testsupport/shellopen.h"
#include "testsupport/testenv.h"
#include "workbench/mail/smtpcontrol.h"
#include "workbench/mail/smtpsettings.h"
#include "workbench/mail/smtpsettingsform.h"

namespace {

using testsupport::FakeSmtpScript;
using testsupport::FakeSmtpServer;
using testsupport::MakeTempDir;
using testsupport::ReadAll;
using testsupport::WriteAll;
using workbench::TEmailForm;
using workbench::TSMTPSettingsForm;

const std::string kCommon = "Software\\Quillbarrow\\Common\\";

void ClearSection(const std::string& section) {
  platform::TRegistry reg;
  reg.DeleteKey(kCommon + section);
}

std::string RawValue(const std::string& section, const std::string& key) {
  platform::TRegistry reg;
  if (!reg.OpenKeyReadOnly(kCommon + section) || !reg.ValueExists(key)) return "<missing>";
  return reg.ReadString(key);
}

std::string Decipher(const std::string& text) { return core::CryptStr(text, "k7wR4pe9", 0); }

// Every test starts without stored mail settings and with no error left over.
class MailDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    core::InitEnvironment();
    workbench::InitSMTPControl();
  }
  static void TearDownTestSuite() { workbench::DoneSMTPControl(); }
  void SetUp() override {
    ClearSection("User");
    ClearSection("filtr");
    platform::TakeReportedErrors();
    dir_ = MakeTempDir("mail");
    file_ = dir_ + "/R404A.ini";
    WriteAll(file_, "[Header]\r\nName=ZX21\r\n");
  }
  void TearDown() override { platform::TakeReportedErrors(); }

  // The settings dialog's controls set and stored, as the user would.
  void StoreSettings(const std::string& host, int port, int kind, const std::string& user = "ann",
                     const std::string& password = "s3cret") {
    TSMTPSettingsForm settings;
    settings.edServer->setText(QString::fromStdString(host));
    settings.sePort->setValue(port);
    settings.SetAuthIndex(kind);
    settings.edUserName->setText(QString::fromStdString(user));
    settings.edPassword->setText(QString::fromStdString(password));
    settings.accept();
  }

  // A send that failed: result 1, the error sound, the status text, and the
  // dialog still open with the message.
  static void ExpectFailedAndStillOpen(const TEmailForm& form, const platform::MessageCapture& capture) {
    EXPECT_EQ(form.SendResult(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.StatusText(), "Error sending email...");
    EXPECT_EQ(capture.beeps, 1);
  }

  std::string dir_, file_;
};

// ---------------------------------------------------------------------------
// SMTP settings dialog

TEST_F(MailDialogTest, SettingsRoundTripEncipheredThroughTheRegistry) {
  {
    TSMTPSettingsForm settings;
    settings.show();
    settings.edServer->setText("mail.example.com");
    settings.sePort->setValue(587);
    settings.SetAuthIndex(workbench::AuthPopBeforeSMTP);
    settings.edUserName->setText("ann");
    settings.edPassword->setText("pa$$wörd");
    settings.edPopServer->setText("pop.example.com");
    settings.sePopPort->setValue(995);
    settings.accept();   // FormClose saves
  }
  const struct { const char* key; const char* plain; } stored[] = {
      {"prm", "mail.example.com"}, {"npc", "587"}, {"sec", "ann"}, {"nsc", "pa$$wörd"},
      {"trt", "pop.example.com"},  {"ntc", "995"}, {"knd", "2"},
  };
  for (const auto& s : stored) {
    const std::string raw = RawValue("filtr", s.key);
    EXPECT_NE(raw, s.plain) << s.key;   // never plain text in the registry
    EXPECT_EQ(raw, workbench::EncryptSetting(s.plain)) << s.key;
    EXPECT_EQ(Decipher(raw), s.plain) << s.key;
  }

  TSMTPSettingsForm again;
  EXPECT_EQ(again.edServer->text(), "mail.example.com");
  EXPECT_EQ(again.sePort->value(), 587);
  EXPECT_EQ(again.edUserName->text(), "ann");
  EXPECT_EQ(again.edPassword->text(), "pa$$wörd");
  EXPECT_EQ(again.edPopServer->text(), "pop.example.com");
  EXPECT_EQ(again.sePopPort->value(), 995);
  EXPECT_EQ(again.AuthIndex(), 2);
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// A long password is stored whole and comes back whole: it used to be cut
// when enciphered and then never deciphered back.
TEST_F(MailDialogTest, ALongPasswordIsStoredAndReadBackWhole) {
  std::string password;
  for (int i = 0; i < 300; ++i) password += char('!' + (i * 13) % 90);
  StoreSettings("mail.example.com", 25, workbench::AuthSMTP, "ann", password);
  const std::string raw = RawValue("filtr", "nsc");
  EXPECT_EQ(raw.size(), 400u);
  EXPECT_EQ(Decipher(raw), password);

  TSMTPSettingsForm again;
  EXPECT_EQ(again.edPassword->text().toStdString(), password);
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

TEST_F(MailDialogTest, MissingSettingsGiveTheDefaults) {
  TSMTPSettingsForm settings;
  EXPECT_EQ(settings.edServer->text(), "");
  EXPECT_EQ(settings.sePort->value(), 25);
  EXPECT_EQ(settings.sePopPort->value(), 110);
  EXPECT_EQ(settings.AuthIndex(), 0);
  EXPECT_EQ(settings.windowTitle(), "SMTP Settings:");
  EXPECT_EQ(workbench::ReadEncryptedInteger("filtr", "npc", 25), 25);
  EXPECT_EQ(workbench::ReadEncryptedString("filtr", "prm", ""), "");
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

TEST_F(MailDialogTest, TheAuthenticationChoiceEnablesItsControls) {
  TSMTPSettingsForm settings;
  struct Case { int kind; bool login; bool pop; };
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    settings.rbAuth[c.kind]->click();   // rbAuthTypeClick
    EXPECT_EQ(settings.edUserName->isEnabled(), c.login);
    EXPECT_EQ(settings.edPassword->isEnabled(), c.login);
    EXPECT_EQ(settings.edPopServer->isEnabled(), c.pop);
    EXPECT_EQ(settings.lbPopPort->isEnabled(), c.pop);
    EXPECT_EQ(settings.sePopPort->isEnabled(), c.pop);
    EXPECT_TRUE(settings.edServer->isEnabled());
  }
  // Shown with choice 0 from the store: everything but the server and port off.
  TSMTPSettingsForm fresh;
  fresh.show();
  EXPECT_FALSE(fresh.edUserName->isEnabled());
  EXPECT_FALSE(fresh.edPopServer->isEnabled());
  fresh.reject();
}

// Tab goes as the fields stand: server, port, the authentication choice,
// then the fields it enables (those it disables are passed over), OK last;
// Enter presses OK, the default.
TEST_F(MailDialogTest, SettingsTabFollowsTheScreen) {
  TSMTPSettingsForm settings;
  auto name = [&](QWidget* w) -> std::string {
    if (!w) return "none";
    if (settings.edServer->isAncestorOf(w) || w == settings.edServer) return "server";
    if (w == settings.sePort || settings.sePort->isAncestorOf(w)) return "port";
    for (int i = 0; i < 3; ++i)
      if (w == settings.rbAuth[i]) return "choice " + std::to_string(i);
    if (w == settings.edUserName) return "user";
    if (w == settings.edPassword) return "password";
    if (w == settings.edPopServer) return "pop server";
    if (w == settings.sePopPort || settings.sePopPort->isAncestorOf(w)) return "pop port";
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text().toStdString();
    return w->metaObject()->className();
  };
  struct Case {
    int kind;
    std::vector<std::string> walk;
  };
  const Case cases[] = {
      {workbench::AuthPopBeforeSMTP,
       {"port", "choice 2", "user", "password", "pop server", "pop port", "OK", "server"}},
      {workbench::AuthSMTP, {"port", "choice 1", "user", "password", "OK", "server"}},
      {workbench::AuthNone, {"port", "choice 0", "OK", "server"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    settings.show();
    settings.SetAuthIndex(c.kind);
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    settings.edServer->setFocus(Qt::TabFocusReason);
    std::vector<std::string> walk;
    for (size_t i = 0; i < c.walk.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walk.push_back(name(QApplication::focusWidget()));
    }
    EXPECT_EQ(walk, c.walk);
    QTest::keyClick(settings.edServer, Qt::Key_Return);
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(settings.result(), QDialog::Accepted);
  }
  // The arrows change the choice, which enables its fields; Tab then stops
  // at the new choice.
  settings.show();
  settings.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
  settings.rbAuth[0]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(settings.rbAuth[0], Qt::Key_Down);
  EXPECT_EQ(settings.AuthIndex(), workbench::AuthSMTP);
  EXPECT_TRUE(settings.edUserName->isEnabled());
  settings.sePort->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(name(QApplication::focusWidget()), "choice 1");
  settings.reject();
}

TEST_F(MailDialogTest, DamagedSettingsResetTheDialogAndReportTheError) {
  StoreSettings("mail.example.com", 587, 1);
  core::WriteCommonString("filtr", "npc", workbench::EncryptSetting("twenty"));
  platform::TakeReportedErrors();

  TSMTPSettingsForm settings;
  EXPECT_EQ(settings.edServer->text(), "");
  EXPECT_EQ(settings.sePort->value(), 25);
  EXPECT_EQ(settings.edUserName->text(), "");
  EXPECT_EQ(settings.edPassword->text(), "");
  EXPECT_EQ(settings.sePopPort->value(), 110);
  EXPECT_EQ(settings.AuthIndex(), 0);
  EXPECT_EQ(platform::TakeReportedErrors().size(), 1u);
}

// Another copy of the program stores newer settings while this one's
// dialogs are open: this copy shows them when its dialogs are shown again,
// and closing them without a change writes nothing over them.
TEST_F(MailDialogTest, ClosingUnchangedKeepsAnotherCopysNewerSettings) {
  StoreSettings("old.example.com", 25, workbench::AuthSMTP, "ann", "old pw");
  core::WriteCommonString("User", "Name", "Ann Old");
  TSMTPSettingsForm settings;   // this copy, made at its start
  TEmailForm form(&settings);
  ASSERT_EQ(form.SmtpHost(), "old.example.com");
  ASSERT_EQ(form.FromName(), "Ann Old");

  {  // the other copy changes the server, the password and the sender
    TSMTPSettingsForm other;
    TEmailForm otherForm(&other);
    QTimer::singleShot(0, &other, [&] {
      other.edServer->setText("new.example.com");
      other.edPassword->setText("new pw");
      other.accept();
    });
    otherForm.SetupMessage("check@example.com", "", "s", "b", "", "Ann New", otherForm.Company(),
                           otherForm.FromAddress());
    otherForm.show();
    otherForm.SettingsButtonClick();
    otherForm.reject();
  }
  const workbench::TSmtpSettings newer = workbench::ReadSmtpSettings();
  ASSERT_EQ(newer.Host, "new.example.com");
  ASSERT_EQ(core::ReadCommonString("User", "Name", ""), "Ann New");

  settings.accept();   // closed without being shown again, unchanged
  EXPECT_EQ(workbench::ReadSmtpSettings(), newer);
  QTimer::singleShot(0, &settings, [&] {
    EXPECT_EQ(settings.edServer->text(), "new.example.com");
    EXPECT_EQ(settings.edPassword->text(), "new pw");
    settings.reject();
  });
  settings.exec();
  EXPECT_EQ(workbench::ReadSmtpSettings(), newer);

  workbench::SetupCheckingMessage(form, file_);
  form.show();
  EXPECT_EQ(form.SmtpHost(), "new.example.com");
  EXPECT_EQ(form.Smtp().Password, "new pw");
  EXPECT_EQ(form.FromNameEd->text().toStdString(),
            core::Company().user.empty() ? "Ann New" : core::Company().user);
  form.reject();
  if (core::Company().user.empty()) {
    EXPECT_EQ(core::ReadCommonString("User", "Name", ""), "Ann New");
  }
  EXPECT_EQ(workbench::ReadSmtpSettings(), newer);
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// Settings that cannot be read show the defaults; closing without a change
// writes nothing, so the stored server, user name and password stay for the
// copy or the repair that can read them. Values the user enters are stored.
TEST_F(MailDialogTest, AfterAFailedLoadOnlyEnteredSettingsAreWritten) {
  StoreSettings("mail.example.com", 587, workbench::AuthSMTP, "ann", "s3cret");
  core::WriteCommonString("filtr", "npc", workbench::EncryptSetting("twenty"));
  const std::string keys[] = {"prm", "npc", "sec", "nsc", "trt", "ntc", "knd"};
  std::vector<std::string> raw;
  for (const std::string& key : keys) raw.push_back(RawValue("filtr", key));
  platform::TakeReportedErrors();

  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "never shown");
    TSMTPSettingsForm settings;
    if (shown) settings.show();
    ASSERT_EQ(settings.edServer->text(), "");
    settings.accept();
    std::vector<std::string> now;
    for (const std::string& key : keys) now.push_back(RawValue("filtr", key));
    EXPECT_EQ(now, raw);
    EXPECT_FALSE(platform::TakeReportedErrors().empty());
  }

  TSMTPSettingsForm settings;
  settings.show();
  settings.edServer->setText("smtp.example.com");
  settings.accept();
  EXPECT_EQ(Decipher(RawValue("filtr", "prm")), "smtp.example.com");
  EXPECT_EQ(Decipher(RawValue("filtr", "npc")), "25");
  platform::TakeReportedErrors();
}

// ---------------------------------------------------------------------------
// E-mail dialog

TEST_F(MailDialogTest, ShowingFillsTheControlsAndTheStatusBar) {
  TSMTPSettingsForm settings;
  TEmailForm form(&settings);
  form.SetupMessage("check@example.com", "", "Compressor data file", "Please check.", file_, "Ann Smith",
                    "Ölwerk", "ann@example.com");
  form.show();
  EXPECT_EQ(form.windowTitle(), "Email");
  EXPECT_EQ(form.FromAddressEd->text(), "ann@example.com");
  EXPECT_EQ(form.FromNameEd->text(), "Ann Smith");
  EXPECT_EQ(form.FromCompanyEd->text(), "Ölwerk");
  EXPECT_EQ(form.RecipientsEd->text(), "check@example.com");
  EXPECT_EQ(form.SubjectEd->text(), "Compressor data file");
  EXPECT_EQ(form.BodyEd->toPlainText(), "Please check.");
  ASSERT_EQ(form.AttachmentList->topLevelItemCount(), 1);
  EXPECT_EQ(form.AttachmentList->topLevelItem(0)->text(0), "R404A.ini");
  EXPECT_EQ(form.AttachmentList->topLevelItem(0)->text(1).toStdString(), file_);
  EXPECT_EQ(form.StatusText(), "Ready...");
  EXPECT_EQ(form.ProtocolText(), "MAPI - Messaging Application Program Interface");
  form.reject();
}

TEST_F(MailDialogTest, TheProtocolTogglesAndSurvivesARestart) {
  {
    TEmailForm form(nullptr);
    EXPECT_EQ(form.Protocol(), workbench::ProtocolMAPI);
    form.show();
    form.ProtocolButton->click();
    EXPECT_EQ(form.Protocol(), workbench::ProtocolSMTP);
    EXPECT_EQ(form.ProtocolText(), "SMTP - Simple Mail Transfer Protocol");
    form.Button1Click();
    EXPECT_EQ(form.Protocol(), workbench::ProtocolMAPI);
    EXPECT_EQ(form.ProtocolText(), "MAPI - Messaging Application Program Interface");
    form.Button1Click();
    form.CloseButton->click();   // FormClose saves
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(core::ReadCommonInteger("User", "Protocol", -1), 1);
  TEmailForm restarted(nullptr);
  EXPECT_EQ(restarted.Protocol(), workbench::ProtocolSMTP);
}

TEST_F(MailDialogTest, SenderComesFromTheUserSectionWithTheMachineDefaults) {
  {
    platform::TRegistry reg;
    reg.OpenKey("Software\\Microsoft\\Internet Account Manager", true);
    reg.WriteString("default mail account", "work");
    reg.OpenKey("\\Software\\Microsoft\\Internet Account Manager\\accounts\\work", true);
    reg.WriteString("SMTP Email Address", "owner@example.com");
  }
  {
    TEmailForm form(nullptr);
    EXPECT_EQ(form.FromAddress(), "owner@example.com");
    EXPECT_EQ(form.FromName(), core::GetRegisteredOwner().owner);
    EXPECT_EQ(form.Company(), core::GetRegisteredOwner().organisation);
    form.SetupMessage("check@example.com", "", "s", "b", "", "Ann", "Ölwerk", "ann@example.com");
    form.show();
    form.FromNameEd->setText("Ann Smith");   // typed, then closed without sending
    form.reject();
  }
  EXPECT_EQ(core::ReadCommonString("User", "Name", ""), "Ann Smith");
  EXPECT_EQ(core::ReadCommonString("User", "Company", ""), "Ölwerk");
  EXPECT_EQ(core::ReadCommonString("User", "EMail", ""), "ann@example.com");
  TEmailForm next(nullptr);
  EXPECT_EQ(next.FromName(), "Ann Smith");
  EXPECT_EQ(next.FromAddress(), "ann@example.com");
  platform::TRegistry reg;
  reg.DeleteKey("Software\\Microsoft\\Internet Account Manager");
}

TEST_F(MailDialogTest, DroppingAFileKeepsWhatWasTyped) {
  TEmailForm form(nullptr);
  form.SetupMessage("check@example.com", "", "Compressor data file", "body", file_, "Ann", "Co", "a@example.com");
  form.show();
  form.SubjectEd->setText("Typed subject");
  const std::string second = dir_ + "/plot.png";
  WriteAll(second, "png");
  form.WMDropFiles({second});
  EXPECT_EQ(form.SubjectEd->text(), "Typed subject");
  ASSERT_EQ(form.AttachmentList->topLevelItemCount(), 2);
  EXPECT_EQ(form.AttachmentList->topLevelItem(1)->text(0), "plot.png");

  // The same through a drop event from another program.
  const std::string third = dir_ + "/notes.txt";
  WriteAll(third, "n");
  form.BodyEd->setPlainText("typed body");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(third))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // Straight to the dialog's handler: the application delivers a drop only
  // inside a drag it runs itself.
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject&>(form).event(&drop);
  EXPECT_EQ(form.BodyEd->toPlainText(), "typed body");
  EXPECT_EQ(form.Attachments().Items(), (std::vector<std::string>{file_, second, third}));
  form.reject();
}

TEST_F(MailDialogTest, AttachmentsAddedByTheLabelAndOpenedByDoubleClick) {
  TEmailForm form(nullptr);
  form.SetupMessage("check@example.com", "", "s", "b", "", "Ann", "Co", "a@example.com");
  form.show();
  std::vector<std::string> startFolders;
  std::string answer = file_;
  form.ChooseFile = [&](const std::string& folder) {
    startFolders.push_back(folder);
    return answer;
  };
  QTest::mouseClick(form.AttachmentsLabel, Qt::LeftButton);
  answer = "";   // cancelled
  form.Label3Click();
  ASSERT_EQ(startFolders.size(), 2u);
  EXPECT_EQ(startFolders[0], core::ApplicationDir());
  EXPECT_EQ(startFolders[1], dir_ + "/");   // where the last file was found
  ASSERT_EQ(form.AttachmentList->topLevelItemCount(), 1);

  {
    testsupport::ShellOpenCapture opened;
    form.AttachmentListDblClick();   // nothing selected
    form.AttachmentList->setCurrentItem(form.AttachmentList->topLevelItem(0));
    form.AttachmentListDblClick();
    EXPECT_EQ(opened.Files(), std::vector<std::string>{file_});
  }
  form.reject();
}

// Only regular files are attached: a folder, a named pipe or a device is
// refused with a message when it is added, by the label or by a drop, and
// the files of the same drop still come in.
TEST_F(MailDialogTest, OnlyRegularFilesAreAttached) {
  const std::string pipe = dir_ + "/pipe.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir_ + "/Kältedaten";
  std::filesystem::create_directory(folder);
  TEmailForm form(nullptr);
  form.SetupMessage("check@example.com", "", "s", "b", file_, "Ann", "Co", "a@example.com");
  form.show();
  const struct {
    std::string path, error;
  } refused[] = {
      {pipe, "The attachment \"" + pipe + "\" is not a regular file (a named pipe or a device), so it was not attached."},
      {"/dev/null", "The attachment \"/dev/null\" is not a regular file (a named pipe or a device), so it was not "
                    "attached."},
      {folder, "The attachment \"" + folder + "\" is a folder, so it was not attached."},
      {dir_ + "/gone.ini", "The attachment \"" + dir_ + "/gone.ini\" cannot be found, so it was not attached."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    form.ChooseFile = [&](const std::string&) { return r.path; };
    QTest::mouseClick(form.AttachmentsLabel, Qt::LeftButton);
    EXPECT_EQ(platform::TakeReportedErrors(), std::vector<std::string>{r.error});
    EXPECT_EQ(form.AttachmentList->topLevelItemCount(), 1);
  }

  const std::string second = dir_ + "/plot.png";
  WriteAll(second, "png");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder)),
                QUrl::fromLocalFile(QString::fromStdString(second)),
                QUrl::fromLocalFile(QString::fromStdString(pipe))});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject&>(form).event(&drop);
  EXPECT_EQ(platform::TakeReportedErrors(),
            std::vector<std::string>{refused[2].error + "\n" + refused[0].error});
  EXPECT_EQ(form.Attachments().Items(), (std::vector<std::string>{file_, second}));
  ASSERT_EQ(form.AttachmentList->topLevelItemCount(), 2);
  form.reject();
}

TEST_F(MailDialogTest, EnterAndArrowsMoveBetweenTheEdits) {
  TEmailForm form(nullptr);
  form.show();
  form.activateWindow();
  form.FromAddressEd->setFocus();
  QTest::keyClick(form.FromAddressEd, Qt::Key_Return);
  EXPECT_EQ(form.focusWidget(), form.FromNameEd);
  QTest::keyClick(form.FromNameEd, Qt::Key_Down);
  EXPECT_EQ(form.focusWidget(), form.FromCompanyEd);
  QTest::keyClick(form.FromCompanyEd, Qt::Key_Up);
  EXPECT_EQ(form.focusWidget(), form.FromNameEd);
  EXPECT_TRUE(form.isVisible());   // Enter never sent or closed the dialog
  form.reject();
}

TEST_F(MailDialogTest, TypedTextSurvivesAVisitToTheSettingsAndNewSettingsCount) {
  TSMTPSettingsForm settings;
  TEmailForm form(&settings);
  form.SetupMessage("check@example.com", "", "s", "b", file_, "Ann", "Co", "a@example.com");
  form.show();
  form.SubjectEd->setText("Typed subject");
  QTimer::singleShot(0, &settings, [&] {
    settings.edServer->setText("smtp.example.com");
    settings.sePort->setValue(2525);
    settings.rbAuth[1]->click();
    settings.accept();
  });
  form.SettingsButton->click();
  EXPECT_EQ(form.SubjectEd->text(), "Typed subject");
  EXPECT_EQ(form.SmtpHost(), "smtp.example.com");
  EXPECT_EQ(form.SmtpPort(), 2525);
  EXPECT_EQ(form.AuthKind(), 1);
  EXPECT_EQ(Decipher(RawValue("filtr", "prm")), "smtp.example.com");
  form.reject();
}

// The e-mail dialog sends with the settings value the settings dialog hands
// over: the stored one at creation, the changed one once the dialog closes.
TEST_F(MailDialogTest, TheEmailDialogTakesTheSettingsTheDialogHandsOver) {
  const workbench::TSmtpSettings stored{.Host = "smtp.example.com", .Port = 2525, .UserName = "ann",
                                       .Password = "pw", .PopHost = "pop.example.com", .PopPort = 995,
                                       .AuthKind = workbench::AuthPopBeforeSMTP};
  workbench::WriteSmtpSettings(stored);
  TSMTPSettingsForm settings;
  EXPECT_EQ(settings.Settings(), stored);
  TEmailForm form(&settings);
  EXPECT_EQ(form.Smtp(), stored);

  workbench::TSmtpSettings changed = stored;
  changed.Port = 465;
  changed.Password = "new pw";
  changed.AuthKind = workbench::AuthSMTP;
  QTimer::singleShot(0, &settings, [&] {
    settings.ShowSettings(changed);
    settings.accept();
  });
  form.SettingsButtonClick();
  EXPECT_EQ(form.Smtp(), changed);
  EXPECT_EQ(workbench::ReadSmtpSettings(), changed);

  TEmailForm alone(nullptr);
  EXPECT_EQ(alone.Smtp(), workbench::TSmtpSettings{});
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// As the program makes them, both dialogs are the main window's children;
// the settings dialog opened from the e-mail dialog belongs to the e-mail
// dialog while it is up (kept above it, blocking it), then goes back.
TEST_F(MailDialogTest, TheSettingsDialogBelongsToTheEmailDialogItIsOpenedFrom) {
  QMainWindow main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  auto* settings = new TSMTPSettingsForm(&main);
  auto* form = new TEmailForm(settings, &main);
  form->SetupMessage("check@example.com", "", "s", "b", file_, "Ann", "Co", "a@example.com");
  // Runs act once the modal window `up` is on the screen, from its own loop.
  auto whenUp = [](QWidget* up, std::function<void()> act) {
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, up, act] {
      if (QApplication::activeModalWidget() != up || !up->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      act();
    });
    timer->start();
  };
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  Qt::WindowFlags flags;
  whenUp(form, [&] {
    whenUp(settings, [&] {
      parent = settings->parentWidget();
      modality = settings->windowModality();
      flags = settings->windowFlags();
      settings->reject();
    });
    form->SettingsButton->click();
    form->reject();
  });
  platform::MessageCapture capture;
  form->exec();
  EXPECT_EQ(parent, form);
  EXPECT_EQ(modality, Qt::WindowModal);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(settings->parentWidget(), &main);
  EXPECT_EQ(form->parentWidget(), &main);
  EXPECT_TRUE(capture.boxes.empty());
}

// The sender and the protocol land in one replacement of the "User" file,
// byte for byte as the value-by-value writes stored them.
TEST_F(MailDialogTest, TheUserValuesLandInOneReplacement) {
  const std::string folder = platform::RegistryUserFolder() + "/Common/";
  ClearSection("one by one");
  auto closeWith = [&](const std::string& name, const std::string& company, const std::string& address,
                       bool smtp) {
    TEmailForm form(nullptr);
    form.SetupMessage("check@example.com", "", "s", "b", "", name, company, address);
    if ((form.Protocol() == workbench::ProtocolSMTP) != smtp) form.Button1Click();
    form.show();
    form.reject();   // FormClose saves
  };
  closeWith("Ann", "Co", "a@example.com", false);
  testsupport::ReplacementCount count(folder + "User", "values.ini");
  ASSERT_TRUE(count.Watching());
  closeWith("Ann M\xC3\xBCller", "\xC3\x96lwerk \"Nord\"", "ann@example.com", true);
  EXPECT_EQ(count.Take(), 1);
  EXPECT_TRUE(platform::TakeReportedErrors().empty());

  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kCommon + "one by one", true));
    reg.WriteString("Name", "Ann M\xC3\xBCller");
    reg.WriteString("Company", "\xC3\x96lwerk \"Nord\"");
    reg.WriteString("EMail", "ann@example.com");
    reg.WriteInteger("Protocol", workbench::ProtocolSMTP);
  }
  EXPECT_EQ(ReadAll(folder + "User/values.ini"), ReadAll(folder + "one by one/values.ini"));
  EXPECT_EQ(core::ReadCommonString("User", "Company", ""), "\xC3\x96lwerk \"Nord\"");
  EXPECT_EQ(core::ReadCommonInteger("User", "Protocol", -1), workbench::ProtocolSMTP);
  ClearSection("one by one");
}

TEST_F(MailDialogTest, SetupCheckingMessageUsesTheCompanyInformation) {
  const std::string odd = dir_ + "/R404A, rev 2.ini";
  WriteAll(odd, "x");
  TEmailForm form(nullptr);
  workbench::SetupCheckingMessage(form, odd);
  const core::CompanyInfo& info = core::Company();
  EXPECT_EQ(form.Recipients(), workbench::CheckingAddress);
  EXPECT_EQ(form.BlindCopy(), "");
  EXPECT_EQ(form.Subject(), "Compressor data file");
  EXPECT_EQ(form.Body(), "Please confirm validity of the attached compressor data file...");
  EXPECT_EQ(form.Attachments().Items(), std::vector<std::string>{odd});
  EXPECT_EQ(form.FromAddress(), info.email.empty() ? form.FromAddress() : info.email);
  if (!info.company.empty()) {
    EXPECT_EQ(form.Company(), info.company);
  }

  // A comma list of paths is split; a text naming one file is that file.
  form.SetupMessage("a@example.com", "", "s", "b", file_ + ", " + dir_ + "/b.ini,", "n", "c", "x@example.com");
  EXPECT_EQ(form.Attachments().Items(), (std::vector<std::string>{file_, dir_ + "/b.ini"}));
  form.SetupMessage("a@example.com", "", "s", "b", odd, "n", "c", "x@example.com");
  EXPECT_EQ(form.Attachments().Items(), std::vector<std::string>{odd});
}

// ---------------------------------------------------------------------------
// The keyboard

class MailKeysTest : public MailDialogTest {
 protected:
  void ShowActive(TEmailForm& form) {
    form.SetupMessage("check@example.com", "", "Compressor data file", "Please check.", file_, "Ann", "Co",
                      "a@example.com");
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Types at the end of a field, as the user would.
  static void TypeInto(QWidget* field, const char* text) {
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_End);   // Tab selected an edit's text
    QTest::keyClicks(field, text);
  }
};

// Escape (and the close box) ask before typed recipients, subject or body
// go; "No" keeps the dialog and the text, "Yes" closes. Unchanged, or with
// only the sender changed (which is kept anyway), it closes at once.
TEST_F(MailKeysTest, EscapeAsksBeforeTypedTextIsDropped) {
  const std::string question = "The message was changed. Close it and discard the changes?";
  TEmailForm form(nullptr);
  struct Field {
    const char* name;
    QWidget* widget;
    std::function<std::string()> text;
  };
  const Field fields[] = {
      {"recipients", form.RecipientsEd, [&] { return form.RecipientsEd->text().toStdString(); }},
      {"subject", form.SubjectEd, [&] { return form.SubjectEd->text().toStdString(); }},
      {"body", form.BodyEd, [&] { return form.BodyEd->toPlainText().toStdString(); }},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    ShowActive(form);
    TypeInto(field.widget, " (typed)");
    const std::string typed = field.text();
    platform::MessageCapture capture;
    // Enter on the question answers No: the text is kept.
    capture.answers = {platform::MessageCapture::kEnter, platform::IDYES};
    QTest::keyClick(field.widget, Qt::Key_Escape);
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].text, question);
    EXPECT_EQ(capture.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(field.text(), typed);
    // The close box asks the same; Yes closes.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(capture.boxes.size(), 2u);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }

  platform::MessageCapture capture;
  ShowActive(form);
  QTest::keyClick(form.SubjectEd, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  ShowActive(form);
  TypeInto(form.FromNameEd, " Smith");
  QTest::keyClick(form.FromNameEd, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(capture.boxes.empty());
  EXPECT_EQ(core::ReadCommonString("User", "Name", ""), "Ann Smith");
}

// Enter presses the focused button and only that one; in the edits it moves on.
TEST_F(MailKeysTest, EnterPressesTheFocusedButton) {
  TEmailForm form(nullptr);
  ShowActive(form);
  for (QPushButton* b : {form.SendButton, form.SettingsButton, form.ProtocolButton, form.CloseButton})
    EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
  const int protocol = form.Protocol();
  form.ProtocolButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.ProtocolButton, Qt::Key_Return);
  EXPECT_EQ(form.Protocol(), 1 - protocol);
  form.SubjectEd->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.SubjectEd, Qt::Key_Return);
  EXPECT_EQ(form.focusWidget(), form.BodyEd);
  EXPECT_TRUE(form.isVisible());
  form.CloseButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.CloseButton, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

// Tab leaves the body; Enter on "Attachments:" adds a file; Enter or Space
// on the selected attachment opens it. None of it sends or closes.
TEST_F(MailKeysTest, AttachmentsAreAddedAndOpenedFromTheKeyboard) {
  TEmailForm form(nullptr);
  ShowActive(form);
  const std::string second = dir_ + "/plot.png";
  WriteAll(second, "png");
  int asked = 0;
  form.ChooseFile = [&](const std::string&) {
    ++asked;
    return second;
  };
  form.BodyEd->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.BodyEd, Qt::Key_Tab);
  EXPECT_EQ(form.BodyEd->toPlainText(), "Please check.");
  ASSERT_EQ(form.focusWidget(), form.AttachmentsLabel);
  QTest::keyClick(form.AttachmentsLabel, Qt::Key_Return);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(form.AttachmentList->topLevelItemCount(), 2);
  QTest::keyClick(form.AttachmentsLabel, Qt::Key_Tab);
  ASSERT_EQ(form.focusWidget(), form.AttachmentList);
  form.AttachmentList->setCurrentItem(form.AttachmentList->topLevelItem(0));
  {
    testsupport::ShellOpenCapture opened;
    QTest::keyClick(form.AttachmentList, Qt::Key_Return);
    QTest::keyClick(form.AttachmentList, Qt::Key_Down);
    QTest::keyClick(form.AttachmentList, Qt::Key_Space);
    EXPECT_EQ(opened.Files(), (std::vector<std::string>{file_, second}));
  }
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.AttachmentList->topLevelItemCount(), 2);
  QTest::keyClick(form.AttachmentList, Qt::Key_Tab);
  EXPECT_EQ(form.focusWidget(), form.SendButton);
  form.reject();
}

// ---------------------------------------------------------------------------
// Sending

class MailSendTest : public MailDialogTest {
 protected:
  // The e-mail dialog set to SMTP against the fake server.
  void PrepareSmtp(TEmailForm& form, TSMTPSettingsForm& settings, int port, int kind = 0,
                   const std::string& host = "127.0.0.1") {
    // Typed while the settings dialog is open, as the user does.
    QTimer::singleShot(0, &settings, [&settings, port, kind, host] {
      settings.edServer->setText(QString::fromStdString(host));
      settings.sePort->setValue(port);
      settings.SetAuthIndex(kind);
      settings.edUserName->setText("ann");
      settings.edPassword->setText("s3cret");
      settings.accept();
    });
    form.SettingsButtonClick();
    if (form.Protocol() != workbench::ProtocolSMTP) form.Button1Click();
    form.SetupMessage("check@example.com", "hidden@example.com", "Compressor data file", "Please check.\nThanks.",
                      file_, "Ann Smith", "Ölwerk", "ann@example.com");
    form.show();
  }

  // The dialog with a message ready to go by the protocol given (SMTP with
  // a log-in on 127.0.0.1), and a server and a mail client that tell
  // whether anything went out.
  struct Sending {
    Sending(MailSendTest& test, int protocol) {
      test.PrepareSmtp(form, settings, server.Port(), workbench::AuthSMTP);
      if (protocol == workbench::ProtocolMAPI) form.Button1Click();
    }
    FakeSmtpServer server;
    testsupport::FakeMailClient mailer;
    TSMTPSettingsForm settings;
    TEmailForm form{&settings};
  };
};

TEST_F(MailSendTest, SmtpSendsTheMessageAndClosesTheDialog) {
  FakeSmtpServer server;
  TSMTPSettingsForm settings;
  TEmailForm form(&settings);
  PrepareSmtp(form, settings, server.Port(), workbench::AuthSMTP);
  form.SubjectEd->setText("Compressor data file (rev 2)");
  form.SendButton->click();
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.SendResult(), 0);
  server.Finish();

  const std::vector<std::string> commands = server.Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(commands[1].rfind("AUTH PLAIN", 0), 0u) << commands[1];
  EXPECT_EQ(server.LogIns(), std::vector<std::string>{"PLAIN"});
  ASSERT_EQ(server.Messages().size(), 1u);
  const std::string message = server.Messages()[0];
  EXPECT_NE(message.find("Subject: Compressor data file (rev 2)\r\n"), std::string::npos);
  EXPECT_NE(message.find("content-id: <R404A.ini>\r\n"), std::string::npos);
  // Body, two empty lines, name, company and address with empty lines between
  // (quoted-printable: "Ö" is "=C3=96").
  EXPECT_NE(message.find("Please check.\r\nThanks.\r\n\r\n\r\nAnn Smith\r\n\r\n=C3=96lwerk\r\n\r\nann@example.com\r\n"),
            std::string::npos);
  // The blind copy goes only to the mail client.
  EXPECT_EQ(message.find("hidden@example.com"), std::string::npos);
  for (const std::string& c : commands) EXPECT_EQ(c.find("hidden"), std::string::npos) << c;
}

TEST_F(MailSendTest, AFailedConnectionIsReportedAndTheDialogStaysOpen) {
  FakeSmtpScript script;
  script.greeting = "554 5.3.2 Service not available";
  FakeSmtpServer server(script);
  TSMTPSettingsForm settings;
  TEmailForm form(&settings);
  PrepareSmtp(form, settings, server.Port());
  form.SendButton->click();
  const std::vector<std::string> errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Could not connect to the SMTP server 127.0.0.1"), std::string::npos) << errors[0];
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(server.Messages().empty());
  form.reject();
}

TEST_F(MailSendTest, AFailedSendKeepsTheDialogOpenAndSaysWhy) {
  FakeSmtpScript script;
  script.replies["RCPT"] = "550 5.1.1 <check@example.com>: Recipient address rejected";
  FakeSmtpServer server(script);
  TSMTPSettingsForm settings;
  TEmailForm form(&settings);
  PrepareSmtp(form, settings, server.Port());
  platform::MessageCapture capture;
  form.SendButtonClick();
  ExpectFailedAndStillOpen(form, capture);
  // The server's reason comes through the error hook, as every other failure's.
  EXPECT_TRUE(capture.boxes.empty());
  const std::vector<std::string> errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("550"), std::string::npos) << errors[0];
  // What the user wrote is still there for another try.
  EXPECT_EQ(form.BodyEd->toPlainText(), "Please check.\nThanks.");
  form.reject();
}

// A source file moved, deleted or replaced after "Send for checking" was
// prepared: nothing goes out, the message names the file as it is now (in
// the words used when a file is added), the dialog stays open; the same for
// the mail client.
TEST_F(MailSendTest, AnAttachmentGoneBeforeSendStopsTheMail) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    const char* state;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& path) { std::remove(path.c_str()); }, "cannot be found"},
      {"moved", [](const std::string& path) { std::rename(path.c_str(), (path + ".moved").c_str()); },
       "cannot be found"},
      {"a folder in its place",
       [](const std::string& path) {
         std::remove(path.c_str());
         std::filesystem::create_directory(path);
       },
       "is a folder"},
      // A name that differs only in case is another file on this system,
      // never sent under the name the user chose.
      {"deleted, a file of that name in other letter case beside it",
       [](const std::string& path) {
         std::remove(path.c_str());
         WriteAll(platform::ExtractFilePath(path) + "r404a.ini", "[Header]\r\nName=other\r\n");
       },
       "cannot be found"},
  };
  for (const Case& c : cases) {
    for (int protocol : {workbench::ProtocolSMTP, workbench::ProtocolMAPI}) {
      SCOPED_TRACE(std::string(c.what) + (protocol == workbench::ProtocolSMTP ? ", SMTP" : ", MAPI"));
      std::filesystem::remove_all(file_);
      WriteAll(file_, "[Header]\r\nName=ZX21\r\n");
      Sending sending(*this, protocol);
      c.change(file_);
      sending.form.SendButton->click();
      EXPECT_EQ(platform::TakeReportedErrors(),
                std::vector<std::string>{"The attachment \"" + file_ + "\" " + c.state + ", so the mail was not sent."});
      EXPECT_TRUE(sending.form.isVisible());
      sending.server.Finish();
      EXPECT_EQ(sending.server.Connections(), 0);
      EXPECT_FALSE(sending.mailer.Ran());
      sending.form.reject();
    }
  }
  std::filesystem::remove_all(file_);
}

// A file the user may no longer read is refused as the system refused it,
// by either protocol, and is not added either.
TEST_F(MailSendTest, AnAttachmentThatCannotBeReadStopsTheMail) {
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "permission checks do not bind for this user";
  for (int protocol : {workbench::ProtocolSMTP, workbench::ProtocolMAPI}) {
    SCOPED_TRACE(protocol == workbench::ProtocolSMTP ? "SMTP" : "MAPI");
    Sending sending(*this, protocol);
    chmod(file_.c_str(), 0);
    testsupport::ModeFor restore{file_, 0644};
    sending.form.SendButton->click();
    EXPECT_EQ(platform::TakeReportedErrors(),
              std::vector<std::string>{"The attachment \"" + file_ +
                                       "\" cannot be read (Permission denied), so the mail was not sent."});
    EXPECT_TRUE(sending.form.isVisible());
    sending.server.Finish();
    EXPECT_EQ(sending.server.Connections(), 0);
    EXPECT_FALSE(sending.mailer.Ran());

    sending.form.ChooseFile = [&](const std::string&) { return file_; };
    QTest::mouseClick(sending.form.AttachmentsLabel, Qt::LeftButton);
    EXPECT_EQ(platform::TakeReportedErrors(),
              std::vector<std::string>{"The attachment \"" + file_ +
                                       "\" cannot be read (Permission denied), so it was not attached."});
    EXPECT_EQ(sending.form.AttachmentList->topLevelItemCount(), 1);
    sending.form.reject();
  }
}

// A display name with a comma, unquoted, is refused before anything is
// connected or handed to the mail client; quoted, it goes whole.
TEST_F(MailSendTest, ARecipientTextThatIsNoAddressStopsTheMail) {
  for (int protocol : {workbench::ProtocolSMTP, workbench::ProtocolMAPI}) {
    SCOPED_TRACE(protocol);
    Sending sending(*this, protocol);
    TEmailForm& form = sending.form;
    FakeSmtpServer& server = sending.server;
    const std::pair<const char*, const char*> refused[] = {
        {"M\xC3\xBCller, Hans <hans@example.com>", "The recipient \"M\xC3\xBCller\" is not an e-mail address"},
        {"a@example.com>\nRCPT TO:<evil@example.net",
         "The recipient \"a@example.com> RCPT TO:<evil@example.net\" is not an e-mail address"},
    };
    for (const auto& [typed, named] : refused) {
      form.RecipientsEd->setText(QString::fromUtf8(typed));
      form.SendButton->click();
      const std::vector<std::string> errors = platform::TakeReportedErrors();
      ASSERT_EQ(errors.size(), 1u) << typed;
      EXPECT_EQ(errors[0].rfind(named, 0), 0u) << errors[0];
      EXPECT_NE(errors[0].find("so the mail was not sent."), std::string::npos) << errors[0];
      EXPECT_TRUE(form.isVisible());
    }
    EXPECT_FALSE(sending.mailer.Ran());

    form.RecipientsEd->setText("\"M\xC3\xBCller, Hans\" <hans@example.com>");
    form.SendButton->click();
    EXPECT_TRUE(platform::TakeReportedErrors().empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    server.Finish();
    if (protocol == workbench::ProtocolSMTP) {
      EXPECT_EQ(server.Connections(), 1);
      std::vector<std::string> rcpt;
      for (const std::string& c : server.Commands())
        if (c.rfind("RCPT", 0) == 0) rcpt.push_back(c);
      EXPECT_EQ(rcpt, std::vector<std::string>{"RCPT TO:<hans@example.com>"});
    } else {
      EXPECT_EQ(server.Connections(), 0);
      platform::TStringList args;
      args.SetText(ReadAll(sending.mailer.ArgsFile()));
      ASSERT_GE(args.Count(), 1);
      EXPECT_EQ(args.Items().back(), "\"M\xC3\xBCller, Hans\" <hans@example.com>");
    }
  }
}

// With authentication, a server that offers no encryption is refused by
// name before the password; the dialog stays open. The server stands on a
// test address in a network of the test's own, since one on this machine
// may go without TLS.
TEST_F(MailSendTest, ALogInToAServerWithoutEncryptionIsRefusedByName) {
  testsupport::OwnNetwork network;
  if (!network.Available()) GTEST_SKIP() << "no network namespace of the test's own: " << network.Reason();
  const std::string host = testsupport::OwnNetwork::TestAddress;
  FakeSmtpScript script;
  script.address = host;
  FakeSmtpServer server(script);
  {
    TSMTPSettingsForm settings;
    TEmailForm form(&settings);
    PrepareSmtp(form, settings, server.Port(), workbench::AuthSMTP, host);
    ASSERT_EQ(form.SmtpHost(), host);
    form.SendButton->click();
    const std::vector<std::string> errors = platform::TakeReportedErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("The SMTP server " + host + ":" + std::to_string(server.Port()) + " offers no encryption, so the password is not sent", 0), 0u)
        << errors[0];
    EXPECT_TRUE(form.isVisible());
    form.reject();
  }
  server.Finish();
  for (const std::string& c : server.Commands()) {
    EXPECT_EQ(c.find("AUTH"), std::string::npos) << c;
    EXPECT_EQ(c.find(core::EncodeBase64String("s3cret")), std::string::npos) << c;
  }
  EXPECT_TRUE(server.Messages().empty());
}

// Every send that fails shows itself the one way, whatever failed: the error
// sound, the status text, the dialog open with the message, no box of its
// own, and the reason (when there is one) once through the error hook.
TEST_F(MailSendTest, AFailedSendShowsItselfOneWay) {
  struct Case {
    const char* label;
    int protocol;
    FakeSmtpScript script;
    bool removeAttachment;
    std::string reason;   // the start of the one error reported; "" none
  };
  FakeSmtpScript refusesConnection;
  refusesConnection.greeting = "554 5.3.2 Service not available";
  FakeSmtpScript refusesRecipient;
  refusesRecipient.replies["RCPT"] = "550 5.1.1 <check@example.com>: Recipient address rejected";
  const Case cases[] = {
      {"an attachment gone before Send", workbench::ProtocolSMTP, {}, true, "The attachment \""},
      {"a recipient text that is no address", workbench::ProtocolMAPI, {}, false, "The recipient \"M"},
      {"a server that refuses the connection", workbench::ProtocolSMTP, refusesConnection, false,
       "Could not connect to the SMTP server 127.0.0.1"},
      {"a server that refuses the recipient", workbench::ProtocolSMTP, refusesRecipient, false, "550"},
      {"the mail client's error", workbench::ProtocolMAPI, {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteAll(file_, "[Header]\r\nName=ZX21\r\n");
    FakeSmtpServer server(c.script);
    testsupport::FakeMailClient mailer;
    mailer.SetExitCode("4");
    TSMTPSettingsForm settings;
    TEmailForm form(&settings);
    PrepareSmtp(form, settings, server.Port());
    if (c.protocol == workbench::ProtocolMAPI) form.Button1Click();
    if (c.reason.rfind("The recipient", 0) == 0) form.RecipientsEd->setText("M\xC3\xBCller, Hans <hans@example.com>");
    if (c.removeAttachment) std::remove(file_.c_str());
    platform::TakeReportedErrors();

    platform::MessageCapture capture;
    form.SendButton->click();
    EXPECT_EQ(capture.beeps, 1);
    EXPECT_EQ(form.StatusText(), "Error sending email...");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.BodyEd->toPlainText(), "Please check.\nThanks.");
    EXPECT_TRUE(capture.boxes.empty());
    const std::vector<std::string> errors = platform::TakeReportedErrors();
    if (c.reason.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    }
    form.reject();
  }
}

// The sender SMTP needs is one address, checked before anything is
// connected, the message naming the field it is typed in.
TEST_F(MailSendTest, TheSenderIsOneAddressCheckedBeforeConnecting) {
  const struct {
    const char* typed;
    std::string error;
  } cases[] = {
      {"", "The sender (From addr.) is empty, so the mail was not sent."},
      {"a@example.com, b@example.com",
       "The sender (From addr.) \"a@example.com, b@example.com\" names more than one address, so the mail was not "
       "sent."},
      {"Ann Smith", "The sender (From addr.) \"Ann Smith\" is not an e-mail address, so the mail was not sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeSmtpServer server;
    TSMTPSettingsForm settings;
    TEmailForm form(&settings);
    PrepareSmtp(form, settings, server.Port(), workbench::AuthSMTP);
    form.FromAddressEd->setText(c.typed);
    form.SendButton->click();
    const std::vector<std::string> errors = platform::TakeReportedErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    EXPECT_TRUE(form.isVisible());
    server.Finish();
    EXPECT_EQ(server.Connections(), 0);
    form.reject();
  }
}

// The files are read once, when Send is pressed and before the server is
// reached: a file rewritten or deleted while the mail goes (a sync tool, a
// slow log-in) goes as it was read, never left out with the mail told sent.
TEST_F(MailSendTest, AttachmentsGoAsTheyWereReadAtSend) {
  testsupport::TestAuthority authority;
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"rewritten", [](const std::string& path) { WriteAll(path, "[Header]\r\nName=changed\r\n"); }},
      {"deleted", [](const std::string& path) { std::remove(path.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(file_, "[Header]\r\nName=ZX21\r\n");
    FakeSmtpScript script;
    script.tls = &authority;
    script.onCommand = [&](const std::string& verb) {
      if (verb == "EHLO") c.change(file_);
    };
    FakeSmtpServer server(script);
    TSMTPSettingsForm settings;
    TEmailForm form(&settings);
    PrepareSmtp(form, settings, server.Port(), workbench::AuthSMTP);
    form.SendButton->click();
    EXPECT_TRUE(platform::TakeReportedErrors().empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    server.Finish();
    EXPECT_EQ(server.LogIns().size(), 1u);
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string message = server.Messages()[0];
    EXPECT_NE(message.find("content-id: <R404A.ini>"), std::string::npos);
    EXPECT_NE(message.find(core::EncodeBase64String("[Header]\r\nName=ZX21\r\n")), std::string::npos);
  }
}

// A named pipe or a device in the list at Send (put there, or a file
// replaced by one) is refused, for either protocol, without a hang and
// before anything is connected or handed over.
TEST_F(MailSendTest, APipeOrDeviceAtSendIsRefusedWithoutAHang) {
  const std::string pipe = dir_ + "/pipe.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Whatever opens the pipe to read it is let go with an empty pipe rather
  // than held for ever, so that a fault fails the test instead of hanging it.
  std::atomic<bool> done{false};
  std::thread rescuer([&] {
    for (int i = 0; i < 2000 && !done; ++i) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (const std::string& path : {pipe, std::string("/dev/null")}) {
    for (int protocol : {workbench::ProtocolSMTP, workbench::ProtocolMAPI}) {
      SCOPED_TRACE(path + (protocol == workbench::ProtocolSMTP ? ", SMTP" : ", MAPI"));
      Sending sending(*this, protocol);
      sending.form.hide();
      sending.form.SetupMessage("check@example.com", "", "s", "b", platform::TStringList{file_, path}, "Ann", "Co",
                                "ann@example.com");
      sending.form.show();
      ASSERT_EQ(sending.form.AttachmentList->topLevelItemCount(), 2);
      sending.form.SendButton->click();
      EXPECT_EQ(platform::TakeReportedErrors(),
                std::vector<std::string>{"The attachment \"" + path +
                                         "\" is not a regular file (a named pipe or a device), so the mail was not "
                                         "sent."});
      EXPECT_TRUE(sending.form.isVisible());
      sending.server.Finish();
      EXPECT_EQ(sending.server.Connections(), 0);
      EXPECT_FALSE(sending.mailer.Ran());
      sending.form.reject();
    }
  }
  done = true;
  rescuer.join();
}

// A Linux file name may hold a backslash: the file is sent as it is named,
// not one its Windows reading would name, and under its own name.
TEST_F(MailSendTest, AnAttachmentWhoseNameHoldsABackslashIsSentAsItIs) {
  testsupport::TestAuthority authority;
  const std::string named = dir_ + "/R404A\\rev 2.ini";
  WriteAll(named, "[Header]\r\nName=literal\r\n");
  for (const bool windowsReadingExists : {false, true}) {
    SCOPED_TRACE(windowsReadingExists);
    if (windowsReadingExists) {
      std::filesystem::create_directory(dir_ + "/R404A");
      WriteAll(dir_ + "/R404A/rev 2.ini", "[Header]\r\nName=other\r\n");
    }
    FakeSmtpScript script;
    script.tls = &authority;
    FakeSmtpServer server(script);
    TSMTPSettingsForm settings;
    TEmailForm form(&settings);
    PrepareSmtp(form, settings, server.Port(), workbench::AuthSMTP);
    form.hide();
    form.SetupMessage("check@example.com", "", "s", "b", platform::TStringList{named}, "Ann", "Co",
                      "ann@example.com");
    form.show();
    form.SendButton->click();
    EXPECT_TRUE(platform::TakeReportedErrors().empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    server.Finish();
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string message = server.Messages()[0];
    EXPECT_NE(message.find(core::EncodeBase64String("[Header]\r\nName=literal\r\n")), std::string::npos);
    EXPECT_NE(message.find("filename=\"R404A\\\\rev 2.ini\""), std::string::npos);
  }
}

// A stand-in mail client launcher first on PATH, as the MAPI sender's tests use.
class MapiSendTest : public MailDialogTest {
 protected:
  testsupport::FakeMailClient mailer_;
};

TEST_F(MapiSendTest, TheMailClientGetsTheMessage) {
  TEmailForm form(nullptr);
  form.SetupMessage("check@example.com, second@example.com", "hidden@example.com", "Compressor data file",
                    "Please check.", file_, "Ann Smith", "Ölwerk", "ann@example.com");
  form.show();
  form.SendButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.SendResult(), 0);
  EXPECT_EQ(form.Mapi().FromName, "Ann Smith,Ölwerk");
  EXPECT_EQ(form.Mapi().FromAdress, "ann@example.com");
  EXPECT_TRUE(form.Mapi().ShowDialog);
  EXPECT_EQ(form.Mapi().Body, "Please check.\r\n\r\n\r\nAnn Smith\r\n\r\nÖlwerk\r\n\r\nann@example.com\r\n");

  platform::TStringList args;
  args.SetText(ReadAll(mailer_.ArgsFile()));
  const std::vector<std::string> expected = {"--utf8", "--bcc", "hidden@example.com", "--subject",
                                             "Compressor data file", "--body"};
  ASSERT_GE(args.Count(), 6);
  EXPECT_EQ(std::vector<std::string>(args.Items().begin(), args.Items().begin() + 6), expected);
  EXPECT_EQ(args.Items()[args.Count() - 2], "check@example.com");
  EXPECT_EQ(args.Items()[args.Count() - 1], "second@example.com");
  EXPECT_NE(args.IndexOf(file_), -1);
}

TEST_F(MapiSendTest, EnterOnTheFocusedSendSends) {
  TEmailForm form(nullptr);
  form.SetupMessage("check@example.com", "", "s", "b", file_, "Ann", "Co", "ann@example.com");
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.SendButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.SendButton, Qt::Key_Return);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.SendResult(), 0);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MapiSendTest, AMailClientErrorKeepsTheDialogOpen) {
  mailer_.SetExitCode("4");
  TEmailForm form(nullptr);
  form.SetupMessage("check@example.com", "", "s", "b", file_, "Ann", "Co", "ann@example.com");
  form.show();
  platform::MessageCapture capture;
  form.SendButtonClick();
  ExpectFailedAndStillOpen(form, capture);
  EXPECT_TRUE(capture.boxes.empty());
  form.reject();
}

}  // namespace
