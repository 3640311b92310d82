/*
 * Builds the text lines of a mail from a body and a signature block, and maps stored SMTP settings
 * onto a client's port, host, user name, authentication type and password.
 */
#include "workbench/mailbuilder.h"

#include "platform/sysutils.h"

namespace workbench {

platform::TStringList MailLines(const std::string& body, const std::string& fromName, const std::string& company,
                                const std::string& fromAddress) {
  platform::TStringList lines;
  platform::TStringList bodyLines;
  bodyLines.SetText(body);
  // An empty body still gives one blank line, so "" yields eight lines: that blank, two blanks,
  // name, blank, company, blank, address.
  if (bodyLines.Count() == 0) lines.Add("");
  lines.AddStrings(bodyLines);
  for (const std::string& line : {std::string(), std::string(), fromName, std::string(), company, std::string(),
                                  fromAddress})
    lines.Add(line);
  return lines;
}

TSMTPAuthType SmtpAuthType(int authKind) {
  switch (authKind) {
    case AuthSMTP: return TSMTPAuthType::satDefault;
    case AuthPopBeforeSMTP: return TSMTPAuthType::satSASL;
    // Any other kind, AuthNone included, gives no authentication.
    default: return TSMTPAuthType::satNone;
  }
}

void SetUpSmtpClient(TSMTPClient& client, const TSmtpSettings& settings) {
  client.Port = settings.Port;
  // Only the host is trimmed; the other values go over as stored.
  client.Host = platform::Trim(settings.Host);
  client.Username = settings.UserName;
  client.AuthType = SmtpAuthType(settings.AuthKind);
  client.Password = settings.Password;
}

}  // namespace workbench
