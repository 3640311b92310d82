#include "workbench/mail/mailbuilder.h"

#include <unistd.h>

#include <cerrno>

#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace workbench {

const char* const NotAttached = "it was not attached";
const char* const MailNotSent = "the mail was not sent";

namespace {

// One wording for what keeps a file out of a mail, whenever it is found:
// the file as the system's error number tells it, then what became of it.
[[noreturn]] void RefuseAttachment(const std::string& path, int error, const std::string& consequence) {
  std::string state;
  switch (error) {
    case ENOENT: state = "cannot be found"; break;
    case EISDIR: state = "is a folder"; break;
    case ENODEV: state = "is not a regular file (a named pipe or a device)"; break;
    default: state = "cannot be read (" + platform::SystemErrorMessage(error) + ")"; break;
  }
  throw platform::Exception("The attachment \"" + path + "\" " + state + ", so " + consequence + ".");
}

}  // namespace

void CheckAttachable(const std::string& path, const std::string& consequence) {
  // Opened as the user named it (a link followed): the open tells whether
  // it is a regular file the user may read.
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) RefuseAttachment(path, errno, consequence);
  ::close(fd);
}

TAttachmentFiles ReadAttachmentFiles(const platform::TStringList& paths) {
  TAttachmentFiles files;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    try {
      // The file the user chose, never another of a similar name in its place.
      files.push_back({path, platform::ReadFileBytes(path, platform::TPathReading::AsGiven)});
    } catch (const platform::EFOpenError&) {
      RefuseAttachment(path, errno, MailNotSent);
    }
  }
  return files;
}

platform::TStringList MailLines(const std::string& body, const std::string& fromName, const std::string& company,
                                const std::string& fromAddress) {
  platform::TStringList lines;
  platform::TStringList bodyLines;
  bodyLines.SetText(body);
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
    default: return TSMTPAuthType::satNone;
  }
}

void SetUpSmtpClient(TSMTPClient& client, const TSmtpSettings& settings) {
  client.Port = settings.Port;
  client.Host = platform::Trim(settings.Host);
  client.Username = settings.UserName;
  client.AuthType = SmtpAuthType(settings.AuthKind);
  client.Password = settings.Password;
}

}  // namespace workbench
