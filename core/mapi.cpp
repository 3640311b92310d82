/*
 * Sends a mail through Simple MAPI. Sendmail first checks the profile switch, then turns the To,
 * Cc and Bcc lists and the attached paths into one message. It hands that to the mail client with
 * the active window as parent, and reports the result through the callbacks as well as its return
 * value.
 */
#include "core/mapi.h"

#include <QApplication>

#include "platform/widgets/dialogs.h"
#include "platform/os/mapi.h"
#include "platform/os/sysutils.h"

namespace core {

namespace {

// Each line becomes one recipient of the given class, shown as typed and addressed with an "SMTP:"
// prefix.
void AddRecipients(std::vector<platform::MapiRecipDesc>& recips, const platform::TStringList& lines,
                   unsigned long recipClass) {
  for (const std::string& line : lines) recips.push_back({recipClass, line, "SMTP:" + line});
}

}  // namespace

// Guarded against self-assignment, since clearing the target would empty the source.
void TMapiControl::Assign(platform::TStringList& target, const platform::TStringList& lines) {
  if (&target == &lines) return;
  target.BeginUpdate();
  target.Clear();
  target.AddStrings(lines);
  target.EndUpdate();
}

int TMapiControl::Sendmail() {
  if (platform::GetProfileInt("mail", "mapi", 0) != 1) {
    platform::MessageBox("System does not support MAPI mail server");
    return platform::MAPI_E_NOT_SUPPORTED;
  }

  platform::MapiMessage message;
  AddRecipients(message.recips, recipients_, platform::MAPI_TO);
  AddRecipients(message.recips, copyTo_, platform::MAPI_CC);
  AddRecipients(message.recips, blindCopyTo_, platform::MAPI_BCC);

  // Without attachments displayFileName_ keeps what an earlier call left.
  if (attachedFiles_.Count() > 0) {
    displayFileName_.Clear();
    for (const std::string& path : attachedFiles_) {
      const std::string name = platform::ExtractFileName(path);
      displayFileName_.Add(name);
      message.files.push_back({0, -1, path, name, ""});
    }
  }

  message.subject = Subject;
  message.noteText = Body;
  message.originator = platform::MapiRecipDesc{platform::MAPI_ORIG, FromName, FromAdress};

  const unsigned long flags =
      ShowDialog ? platform::MAPI_LOGON_UI | platform::MAPI_NEW_SESSION | platform::MAPI_DIALOG : 0;
  const int result =
      int(platform::MAPISendMail(0, QApplication::activeWindow(), message, flags, 0));

  // Unset callbacks are skipped; the code is returned either way.
  if (result == platform::SUCCESS_SUCCESS) {
    if (OnSuccess) OnSuccess();
  } else if (result == platform::MAPI_USER_ABORT) {
    if (OnUserAbort) OnUserAbort();
  } else if (OnMapiError) {
    OnMapiError(result);
  }
  return result;
}

}  // namespace core
