#include "workbench/mail/mailbuilder.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/sysutils.h"
#include "platform/textfile.h"

namespace workbench {

namespace {

enum class FileKind { Missing, Folder, Other, Regular };

// What a path names, its links followed; looked at without opening it, so
// that a named pipe holds nothing up.
FileKind KindOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

[[noreturn]] void RefuseToSend(const std::string& path, FileKind kind, const std::string& reason) {
  const std::string shown = "The attachment \"" + path + "\"";
  if (kind == FileKind::Other)
    throw platform::Exception(shown + " is not a regular file (a named pipe or a device), so the mail was not sent.");
  if (kind != FileKind::Regular) throw platform::Exception(shown + " cannot be found, so the mail was not sent.");
  throw platform::Exception(shown + " cannot be read (" + reason + "), so the mail was not sent.");
}

}  // namespace

void CheckAttachable(const std::string& path) {
  switch (KindOf(path)) {
    case FileKind::Regular: return;
    case FileKind::Missing: throw platform::Exception("\"" + path + "\" cannot be found, so it was not attached.");
    case FileKind::Folder: throw platform::Exception("\"" + path + "\" is a folder: only files can be attached.");
    case FileKind::Other:
      throw platform::Exception("\"" + path + "\" is not a regular file (a named pipe or a device), so it was not "
                                "attached.");
  }
}

TAttachmentFiles ReadAttachmentFiles(const platform::TStringList& paths) {
  TAttachmentFiles files;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    const FileKind kind = KindOf(path);
    if (kind != FileKind::Regular) RefuseToSend(path, kind, "");
    try {
      files.push_back({path, platform::ReadFileBytes(path)});
    } catch (const platform::EFOpenError&) {
      // Changed since it was looked at: told as what it is now.
      const int error = errno;
      const FileKind now = error == ENODEV ? FileKind::Other : KindOf(path);
      RefuseToSend(path, now, platform::SystemErrorMessage(error));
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
