#pragma once
// The SMTP connection settings as one value: what the SMTP settings dialog
// shows and stores, and what it hands to the e-mail dialog. They live in the
// Common key's "filtr" section, each value enciphered (numbers as decimal
// text) so that server, user name and password never stand there as plain
// text; the POP server and port are kept but nothing sends through them.
#include <string>

namespace workbench {

// The authentication kinds, as the index of the settings dialog's choice.
enum : int { AuthNone = 0, AuthSMTP = 1, AuthPopBeforeSMTP = 2 };

struct TSmtpSettings {
  std::string Host;
  int Port = 25;
  std::string UserName;
  std::string Password;
  std::string PopHost;
  int PopPort = 110;
  int AuthKind = AuthNone;

  bool operator==(const TSmtpSettings&) const = default;
};

// The enciphered store of the "filtr" values.
std::string EncryptSetting(const std::string& text);
// The deciphered text of a value; a missing value deciphers the fallback.
std::string ReadEncryptedString(const std::string& section, const std::string& key, const std::string& fallback);
// The deciphered decimal text as an integer (the fallback when missing);
// raises EConvertError when it is no number.
int ReadEncryptedInteger(const std::string& section, const std::string& key, int fallback);

// The seven stored values; missing ones give the defaults above. Raises,
// reading nothing, when a value cannot be deciphered into a number.
TSmtpSettings ReadSmtpSettings();
// The seven values, enciphered, in one replacement of their file: a crash
// or another copy of the program never meets a server of the new settings
// with the password of the old. Raises ERegistryException when it cannot.
void WriteSmtpSettings(const TSmtpSettings& settings);

}  // namespace workbench
