/*
 * Keeps the SMTP settings in the common store's "filtr" section, each value passed through
 * core::CryptStr with one fixed pass phrase, mode 1 to encipher and 0 to decipher.
 * ReadSmtpSettings reads the seven values one by one, numbers through ReadEncryptedInteger;
 * WriteSmtpSettings gathers all seven and hands them to core::WriteCommonValues in one call.
 */
#include "workbench/mail/smtpsettings.h"

#include "core/cipher.h"
#include "core/environment.h"
#include "platform/os/registry.h"
#include "platform/os/sysutils.h"

namespace workbench {

namespace {

// The workbench's fixed pass phrase of the enciphered settings.
const char* const SettingsPassPhrase = "k7wR4pe9";
const char* const SettingsSection = "filtr";

}  // namespace

std::string EncryptSetting(const std::string& text) { return core::CryptStr(text, SettingsPassPhrase, 1); }

std::string ReadEncryptedString(const std::string& section, const std::string& key, const std::string& fallback) {
  return core::CryptStr(core::ReadCommonString(section, key, fallback), SettingsPassPhrase, 0);
}

int ReadEncryptedInteger(const std::string& section, const std::string& key, int fallback) {
  // The fallback is enciphered first because ReadEncryptedString deciphers whatever it gets: a
  // missing value with fallback 25 becomes "25", is enciphered, is deciphered back to "25", then
  // gives 25.
  const std::string text = ReadEncryptedString(section, key, EncryptSetting(platform::IntToStr(fallback)));
  return platform::StrToInt(platform::Trim(text));   // EConvertError on a damaged value
}

TSmtpSettings ReadSmtpSettings() {
  TSmtpSettings settings;
  settings.Host = ReadEncryptedString(SettingsSection, "prm", "");
  // Each default member is its own fallback, so a missing value keeps port 25, POP port 110 or
  // AuthNone.
  settings.Port = ReadEncryptedInteger(SettingsSection, "npc", settings.Port);
  settings.UserName = ReadEncryptedString(SettingsSection, "sec", "");
  settings.Password = ReadEncryptedString(SettingsSection, "nsc", "");
  settings.PopHost = ReadEncryptedString(SettingsSection, "trt", "");
  settings.PopPort = ReadEncryptedInteger(SettingsSection, "ntc", settings.PopPort);
  settings.AuthKind = ReadEncryptedInteger(SettingsSection, "knd", settings.AuthKind);
  return settings;
}

void WriteSmtpSettings(const TSmtpSettings& settings) {
  platform::TRegistryGroup values;
  values.WriteString("prm", EncryptSetting(settings.Host));
  values.WriteString("npc", EncryptSetting(platform::IntToStr(settings.Port)));
  values.WriteString("sec", EncryptSetting(settings.UserName));
  values.WriteString("nsc", EncryptSetting(settings.Password));
  values.WriteString("trt", EncryptSetting(settings.PopHost));
  values.WriteString("ntc", EncryptSetting(platform::IntToStr(settings.PopPort)));
  values.WriteString("knd", EncryptSetting(platform::IntToStr(settings.AuthKind)));
  core::WriteCommonValues(SettingsSection, values);
}

}  // namespace workbench
