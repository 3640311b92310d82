#include "workbench/mail/smtpcontrol.h"

#include "platform/os/sysutils.h"

namespace workbench {

namespace {

std::unique_ptr<TSMTPControl>& Instance() {
  static std::unique_ptr<TSMTPControl> instance;
  return instance;
}

}  // namespace

std::unique_ptr<TMimeMessage> TSMTPControl::BuildMessage(const platform::TStringList& lines,
                                                         const std::string& fromAddress,
                                                         const std::string& recipients, const std::string& subject,
                                                         TAttachmentFiles attachments) {
  auto message = std::make_unique<TMimeMessage>();
  message->From = fromAddress;
  message->Recipients = recipients;
  message->Subject = subject;
  message->ContentType = "multipart/mixed";

  message->AddTextPart("text/plain").Body.SetText(lines.Text());
  // The HTML part carries the same text as the plain one, written so that a
  // mail program shows it as typed: "<" and "&" as themselves, not markup,
  // and each line on a line of its own.
  platform::TStringList htmlLines;
  for (const std::string& line : lines.Items()) htmlLines.Add(platform::HtmlEscape(line) + "<br>");
  message->AddTextPart("text/html").Body.SetText(htmlLines.Text());

  // The bytes move into the parts: a large file is held once, not twice.
  for (TAttachmentFile& file : attachments) {
    const std::string contentId = ContentIdForFile(platform::ExtractFileName(file.Path));
    TAttachmentPart& part = message->AddAttachmentPart(std::move(file));
    part.ContentDisposition = "inline";
    part.ExtraHeaders.SetValue("content-id", contentId);
  }
  return message;
}

int TSMTPControl::SendMimeMessage(TSMTPClient& smtp, const platform::TStringList& lines,
                                  const std::string& fromAddress, const std::string& recipients,
                                  const std::string& subject, TAttachmentFiles attachments) {
  int result = 1;
  lastError_.clear();
  const std::unique_ptr<TMimeMessage> message = BuildMessage(lines, fromAddress, recipients, subject, std::move(attachments));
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
