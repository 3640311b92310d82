// The SMTP settings as one value, without a window: missing values give the
// defaults, every value goes enciphered and comes back as written, the port
// reads from the decimal texts the store may hold, and a value that is no
// number is refused.
#include "workbench/mail/smtpsettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "core/cipher.h"
#include "core/environment.h"
#include "platform/os/registry.h"
#include "platform/os/sysutils.h"

namespace {

using workbench::TSmtpSettings;

class SmtpSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { core::InitEnvironment(); }
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    platform::TRegistry reg;
    reg.DeleteKey(core::CommonSectionKey("filtr"));
  }
  static std::string Raw(const std::string& key) { return core::ReadCommonString("filtr", key, "<missing>"); }
};

TEST_F(SmtpSettingsTest, MissingValuesGiveTheDefaults) {
  const TSmtpSettings settings = workbench::ReadSmtpSettings();
  EXPECT_EQ(settings, TSmtpSettings{});
  EXPECT_EQ(settings.Host, "");
  EXPECT_EQ(settings.Port, 25);
  EXPECT_EQ(settings.PopPort, 110);
  EXPECT_EQ(settings.AuthKind, workbench::AuthNone);
}

TEST_F(SmtpSettingsTest, EveryValueGoesEncipheredAndComesBack) {
  TSmtpSettings settings{.Host = "smtp.example.com", .Port = 587, .UserName = "Ann M\xC3\xBCller",
                         .Password = "p\xC3\xA4ss w\xC3\xB6rd\\", .PopHost = "pop.example.com", .PopPort = 995,
                         .AuthKind = workbench::AuthNone};
  for (int kind : {workbench::AuthNone, workbench::AuthSMTP, workbench::AuthPopBeforeSMTP}) {
    SCOPED_TRACE(kind);
    settings.AuthKind = kind;
    workbench::WriteSmtpSettings(settings);
    EXPECT_EQ(workbench::ReadSmtpSettings(), settings);
  }
  const std::pair<const char*, std::string> stored[] = {
      {"prm", settings.Host},     {"npc", "587"},          {"sec", settings.UserName}, {"nsc", settings.Password},
      {"trt", settings.PopHost},  {"ntc", "995"},          {"knd", "2"},
  };
  for (const auto& [key, plain] : stored) {
    SCOPED_TRACE(key);
    EXPECT_NE(Raw(key), plain);   // never plain text in the store
    EXPECT_EQ(Raw(key), core::CryptStr(plain, "k7wR4pe9", 1));
    EXPECT_EQ(Raw(key), workbench::EncryptSetting(plain));
  }
}

// A port stored by hand or by an older version may be any integer text;
// text that is no integer is refused (the dialog then resets, see its tests).
TEST_F(SmtpSettingsTest, ThePortReadsFromItsTextForms) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"587", 587},           {" 587 ", 587},         {"+587", 587},         {"$24B", 587},
      {"0x24B", 587},         {"twenty", std::nullopt}, {"", std::nullopt}, {"587.0", std::nullopt},
      {"5 87", std::nullopt},
  };
  for (const auto& [text, port] : cases) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    Clear();
    core::WriteCommonString("filtr", "prm", workbench::EncryptSetting("smtp.example.com"));
    core::WriteCommonString("filtr", "npc", workbench::EncryptSetting(text));
    if (port) {
      const TSmtpSettings settings = workbench::ReadSmtpSettings();
      EXPECT_EQ(settings.Port, *port);
      EXPECT_EQ(settings.Host, "smtp.example.com");
      EXPECT_EQ(settings.PopPort, 110);   // missing: its default
    } else {
      EXPECT_THROW(workbench::ReadSmtpSettings(), platform::EConvertError);
    }
  }
}

}  // namespace
