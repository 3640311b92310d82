/*
 * Builds a multipart MIME mail from lines of text and a list of attachment files, and sends it
 * through a given SMTP client, all behind one process-wide instance. InitSMTPControl starts the
 * mail facility and then creates the instance. SMTPControl hands the instance out and throws until
 * it exists. DoneSMTPControl drops the instance before closing the facility. BuildMessage fills
 * the message's parts through member pointers, which it clears again before it returns the
 * message.
 */
#include "workbench/smtpcontrol.h"

#include "platform/sysutils.h"

namespace workbench {

namespace {

// A function-local static, created on the first call and shared by the three free functions below.
// It is null until InitSMTPControl runs, and null again after DoneSMTPControl.
std::unique_ptr<TSMTPControl>& Instance() {
  static std::unique_ptr<TSMTPControl> instance;
  return instance;
}

}  // namespace

std::unique_ptr<TMimeMessage> TSMTPControl::BuildMessage(const platform::TStringList& lines,
                                                         const std::string& fromAddress,
                                                         const std::string& recipients, const std::string& subject,
                                                         const TAttachmentFiles& attachments) {
  message_ = std::make_unique<TMimeMessage>();
  message_->From = fromAddress;
  message_->Recipients = recipients;
  message_->Subject = subject;
  message_->ContentType = "multipart/mixed";
  message_->Body.AddStrings(lines);

  textPart_ = &message_->AddTextPart("text/plain");
  textPart_->Body.SetText(lines.Text());
  // The HTML part carries the same text as the plain one, written so that a
  // mail program shows it as typed: "<" and "&" as themselves, not markup,
  // and each line on a line of its own.
  platform::TStringList htmlLines;
  for (const std::string& line : lines.Items()) htmlLines.Add(platform::HtmlEscape(line) + "<br>");
  htmlPart_ = &message_->AddTextPart("text/html");
  htmlPart_->Body.SetText(htmlLines.Text());

  // Each attachment becomes an inline part whose content-id is derived from its file name without
  // the folder; an empty list gives a message with only the two text parts.
  for (const TAttachmentFile& file : attachments) {
    attachmentPath_ = file.Path;
    attachmentPart_ = &message_->AddAttachmentPart(file);
    attachmentPart_->ContentType = "";
    attachmentPart_->ContentDisposition = "inline";
    attachmentPart_->ExtraHeaders.SetValue("content-id",
                                           ContentIdForFile(platform::ExtractFileName(attachmentPath_)));
  }

  // The part pointers are only valid while the message is being built. The returned message owns
  // its parts, and the move leaves message_ empty.
  textPart_ = htmlPart_ = nullptr;
  attachmentPart_ = nullptr;
  attachmentPath_.clear();
  return std::move(message_);
}

int TSMTPControl::SendMimeMessage(TSMTPClient& smtp, const platform::TStringList& lines,
                                  const std::string& fromAddress, const std::string& recipients,
                                  const std::string& subject, const TAttachmentFiles& attachments) {
  // Returns 0 when Send succeeded and 1 when it threw a std::exception, whose text is kept in
  // lastError_. Exceptions raised while building the message happen outside the try, so they
  // propagate to the caller.
  int result = 1;
  lastError_.clear();
  const std::unique_ptr<TMimeMessage> message = BuildMessage(lines, fromAddress, recipients, subject, attachments);
  try {
    smtp.Send(*message);
    result = 0;
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
  return result;
}

void InitSMTPControl() {
  if (Instance()) return;
  InitMailFacility();
  Instance() = std::make_unique<TSMTPControl>();
}

void DoneSMTPControl() {
  if (!Instance()) return;
  Instance().reset();
  DoneMailFacility();
}

TSMTPControl& SMTPControl() {
  if (!Instance()) throw platform::Exception("The mail module has not been started.");
  return *Instance();
}

}  // namespace workbench
