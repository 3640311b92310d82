#pragma once
// What the e-mail dialog's fields become when the mail goes: the text of the
// mail, the body signed with the sender, for the SMTP message and the mail
// client alike; and the SMTP client's connection from the SMTP settings.
#include <string>

#include "platform/stringlist.h"
#include "workbench/mail/smtpclient.h"
#include "workbench/mail/smtpsettings.h"

namespace workbench {

// The body's lines (one empty line for an empty body), two empty lines, then
// the sender's name, company and address, each after an empty line (also
// when a sender value is empty).
platform::TStringList MailLines(const std::string& body, const std::string& fromName, const std::string& company,
                                const std::string& fromAddress);

// Only a regular file is attached: raises platform::Exception, naming the
// path, for one that is missing, a folder, or anything else (a named pipe,
// a device), which is never opened.
void CheckAttachable(const std::string& path);

// The attachments read once, when the mail goes and before anything is
// connected or handed over: the mail carries the files as they were then,
// whatever becomes of them while it goes. Raises platform::Exception naming
// the file when one cannot be found, is no regular file or cannot be read;
// then nothing is sent. Empty paths are passed over.
TAttachmentFiles ReadAttachmentFiles(const platform::TStringList& paths);

// The client's log-in for an authentication kind of the settings: none, the
// client's password log-in (SMTP authentication) or the best SASL mechanism
// (POP-before-SMTP); an unknown kind logs in as none.
TSMTPAuthType SmtpAuthType(int authKind);

// The client's port, host (blanks trimmed: they would only fail the
// connection), user name, log-in and password from the settings.
void SetUpSmtpClient(TSMTPClient& client, const TSmtpSettings& settings);

}  // namespace workbench
