#pragma once
// What the e-mail dialog's fields become when the mail goes: the text of the
// mail, the body signed with the sender, for the SMTP message and the mail
// client alike; and the SMTP client's connection from the SMTP settings.
#include <string>

#include "platform/os/stringlist.h"
#include "workbench/mail/smtpclient.h"
#include "workbench/mail/smtpsettings.h"

namespace workbench {

// The body's lines (one empty line for an empty body), two empty lines, then
// the sender's name, company and address, each after an empty line (also
// when a sender value is empty).
platform::TStringList MailLines(const std::string& body, const std::string& fromName, const std::string& company,
                                const std::string& fromAddress);

// What a refused attachment is told with, after "so ": "it was not
// attached" when it is added, "the mail was not sent" at Send.
extern const char* const NotAttached;
extern const char* const MailNotSent;

// Only a regular file the user may read is attached: raises
// platform::Exception, naming the path and the consequence, for one that
// cannot be found, is a folder, is anything else (a named pipe, a device,
// which is never opened) or cannot be read. The bytes are not read.
void CheckAttachable(const std::string& path, const std::string& consequence = NotAttached);

// The attachments read once, for the SMTP message, before anything is
// connected: the mail carries the files as they were then, whatever becomes
// of them while it goes. Raises platform::Exception as CheckAttachable does,
// the mail not sent; empty paths are passed over.
TAttachmentFiles ReadAttachmentFiles(const platform::TStringList& paths);

// The client's log-in for an authentication kind of the settings: none, the
// client's password log-in (SMTP authentication) or the best SASL mechanism
// (POP-before-SMTP); an unknown kind logs in as none.
TSMTPAuthType SmtpAuthType(int authKind);

// The client's port, host (blanks trimmed: they would only fail the
// connection), user name, log-in and password from the settings.
void SetUpSmtpClient(TSMTPClient& client, const TSmtpSettings& settings);

}  // namespace workbench
