#pragma once
// The message builder of the e-mail dialog: makes the MIME message of a
// "Send for checking" mail (a plain-text part, an HTML part with the same
// text, then the attached files) and hands it to an SMTP client. One
// process-wide instance, created by the mail module's start-up.
#include <memory>
#include <string>

#include "platform/os/stringlist.h"
#include "workbench/mail/smtpclient.h"

namespace workbench {

class TSMTPControl {
 public:
  TSMTPControl() = default;
  TSMTPControl(const TSMTPControl&) = delete;
  TSMTPControl& operator=(const TSMTPControl&) = delete;

  // 0 when the message was sent, 1 when the facility raised an error (the
  // connection closed by the server included); LastError then holds its text.
  // The attachments are the files as read before the connection was made
  // (ReadAttachmentFiles), sent as they were read; their bytes are moved
  // into the message, not copied (pass them with std::move).
  int SendMimeMessage(TSMTPClient& smtp, const platform::TStringList& lines, const std::string& fromAddress,
                      const std::string& recipients, const std::string& subject, TAttachmentFiles attachments);

  // The message SendMimeMessage sends: "multipart/mixed" with a "text/plain"
  // and a "text/html" part holding the text of lines, then one "inline" part
  // per attachment, in order, with its file name in angle brackets as
  // "content-id" (ContentIdForFile).
  std::unique_ptr<TMimeMessage> BuildMessage(const platform::TStringList& lines, const std::string& fromAddress,
                                             const std::string& recipients, const std::string& subject,
                                             TAttachmentFiles attachments);

  const std::string& LastError() const { return lastError_; }

 private:
  std::string lastError_;
};

// The mail module's start-up and clean-up (the program's entry runs them
// after the engineering core's, clean-up in reverse): libcurl's set-up and
// the process-wide message builder.
void InitSMTPControl();
void DoneSMTPControl();
// The process-wide instance; raises platform::Exception before start-up.
TSMTPControl& SMTPControl();

}  // namespace workbench
