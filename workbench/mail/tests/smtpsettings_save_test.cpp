// Saving the SMTP settings: the seven enciphered values land in one
// replacement of their settings file, so a crash or another copy of the
// program never meets a new server with the old password; they are stored
// byte for byte as the value-by-value writes stored them; the file and its
// folders are the owner's alone; a save that cannot be written is reported
// and leaves every old value.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <string>

#include "core/environment.h"
#include "platform/os/guard.h"
#include "platform/os/registry.h"
#include "testsupport/replacements.h"
#include "testsupport/testenv.h"
#include "workbench/mail/smtpsettingsform.h"

namespace {

using workbench::TSMTPSettingsForm;

const char* const kSettingsKey = "Software\\Quillbarrow\\Common\\filtr";

std::string Folder(const std::string& section) { return platform::RegistryUserFolder() + "/Common/" + section; }

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SmtpSettingsSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { core::InitEnvironment(); }
  void SetUp() override {
    for (const char* key : {kSettingsKey, "Software\\Quillbarrow\\Common\\one by one"}) {
      platform::TRegistry reg;
      reg.DeleteKey(key);
    }
    platform::TakeReportedErrors();
  }

  // Fills the dialog as a user would and closes it with Return.
  void SaveFromTheKeyboard(const QString& server, int port, const QString& user, const QString& password) {
    TSMTPSettingsForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.edServer->setFocus();
    form.edServer->selectAll();
    QTest::keyClicks(form.edServer, server);
    form.sePort->setValue(port);
    form.rbAuth[workbench::AuthPopBeforeSMTP]->click();
    form.edUserName->setText(user);
    form.edPassword->setText(password);
    form.edPopServer->setText("pop.example.com");
    form.sePopPort->setValue(995);
    QTest::keyClick(form.edServer, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
  }
};

TEST_F(SmtpSettingsSaveTest, TheSevenValuesLandInOneReplacement) {
  SaveFromTheKeyboard("old.example.com", 25, "ann", "old secret");
  ASSERT_TRUE(platform::TakeReportedErrors().empty());
  testsupport::ReplacementCount count(Folder("filtr"), "values.ini");
  ASSERT_TRUE(count.Watching());

  SaveFromTheKeyboard("smtp.example.com", 587, "Ann M\xC3\xBCller", "p\xC3\xA4ss w\xC3\xB6rd\\");
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  EXPECT_EQ(count.Take(), 1);

  // What the dialog reads back, and the stored bytes of the seven writes
  // one by one, as the settings were written before.
  EXPECT_EQ(workbench::ReadEncryptedString("filtr", "prm", ""), "smtp.example.com");
  EXPECT_EQ(workbench::ReadEncryptedInteger("filtr", "npc", 0), 587);
  EXPECT_EQ(workbench::ReadEncryptedString("filtr", "sec", ""), "Ann M\xC3\xBCller");
  EXPECT_EQ(workbench::ReadEncryptedString("filtr", "nsc", ""), "p\xC3\xA4ss w\xC3\xB6rd\\");
  EXPECT_EQ(workbench::ReadEncryptedString("filtr", "trt", ""), "pop.example.com");
  EXPECT_EQ(workbench::ReadEncryptedInteger("filtr", "ntc", 0), 995);
  EXPECT_EQ(workbench::ReadEncryptedInteger("filtr", "knd", 0), workbench::AuthPopBeforeSMTP);
  const std::pair<const char*, std::string> oneByOne[] = {
      {"prm", "smtp.example.com"}, {"npc", "587"}, {"sec", "Ann M\xC3\xBCller"},
      {"nsc", "p\xC3\xA4ss w\xC3\xB6rd\\"}, {"trt", "pop.example.com"}, {"ntc", "995"}, {"knd", "2"},
  };
  for (const auto& [key, value] : oneByOne)
    core::WriteCommonString("one by one", key, workbench::EncryptSetting(value));
  EXPECT_EQ(testsupport::ReadAll(Folder("filtr") + "/values.ini"),
            testsupport::ReadAll(Folder("one by one") + "/values.ini"));

  EXPECT_EQ(ModeOf(Folder("filtr") + "/values.ini"), 0600u);
  EXPECT_EQ(ModeOf(Folder("filtr")), 0700u);
  EXPECT_EQ(ModeOf(platform::RegistryUserFolder() + "/Common"), 0700u);
}

TEST_F(SmtpSettingsSaveTest, ASaveThatCannotBeWrittenIsReportedAndKeepsEveryOldValue) {
  SaveFromTheKeyboard("old.example.com", 25, "ann", "old secret");
  const std::string file = Folder("filtr") + "/values.ini";
  const std::string before = testsupport::ReadAll(file);
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);

  SaveFromTheKeyboard("new.example.com", 587, "bob", "new secret");
  const auto errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Failed to set data for 'prm'"), std::string::npos) << errors[0];
  EXPECT_EQ(testsupport::ReadAll(file), before);
  ::chmod(file.c_str(), 0600);
}

}  // namespace
