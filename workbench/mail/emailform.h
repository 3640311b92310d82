#pragma once
// "Email": shows the prepared "Send for checking" message (sender, name and
// company, recipients, subject, body, attachments) for editing and sends it
// through the user's mail client (Simple MAPI) or through SMTP with the
// settings the SMTP settings dialog hands over. Sending runs on the
// user-interface thread; the SMTP client's time-outs bound how long it can
// block. A send that fails shows itself one way (see SendButtonClick).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/dialogform.h"
#include "platform/os/stringlist.h"
#include "workbench/mail/smtpsettings.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace core {
class TMapiControl;
}

namespace workbench {

class TSMTPSettingsForm;

// What "Send for checking" mails.
extern const char* const CheckingAddress;   // the maker's checking address
extern const char* const CheckingSubject;   // "Compressor data file"
extern const char* const CheckingBody;      // "Please confirm validity of the attached compressor data file..."

// The protocols, as stored in "User"/"Protocol".
enum : int { ProtocolMAPI = 0, ProtocolSMTP = 1 };

class TEmailForm : public platform::Dialog {
 public:
  // FormCreate. The settings dialog may be null (no SMTP settings: the
  // defaults are used and "Settings" does nothing).
  explicit TEmailForm(TSMTPSettingsForm* settings, QWidget* parent = nullptr);
  ~TEmailForm() override;   // FormDestroy

  // Stores the message fields; attachments is a comma-separated list of
  // paths (a text that names one existing file is that one file, commas and
  // all).
  void SetupMessage(const std::string& recipients, const std::string& blindCopy, const std::string& subject,
                    const std::string& body, const std::string& attachments, const std::string& fromName,
                    const std::string& company, const std::string& fromAddress);
  void SetupMessage(const std::string& recipients, const std::string& blindCopy, const std::string& subject,
                    const std::string& body, const platform::TStringList& attachments,
                    const std::string& fromName, const std::string& company, const std::string& fromAddress);

  // Closing without sending ("Close", Escape, the close box): when the
  // recipients, subject or body were changed since the dialog was shown,
  // the user is asked first and the dialog stays unless told to discard.
  void reject() override;

  // Handlers.
  void FormActivate();
  void FormClose();
  void FormKeyDown(int& key);
  // Sends; a sent mail closes the dialog. A send that fails, for whatever
  // reason, leaves the dialog open with the message and shows itself one
  // way: the error sound, "Error sending email..." in the status bar, and
  // its reason, when it has one, through the error hook (platform::ReportError).
  void SendButtonClick();
  void SettingsButtonClick();
  void Button1Click();        // "Protocol"
  void CancelButtonClick();   // "Close"
  void Label3Click();         // "Attachments:": add a file (a regular one only)
  void AttachmentListDblClick();
  void MapiMapiError(int code);   // the mail client's error: a failed send without a reason of ours
  // Adds the dropped files; raises, naming them, for what is no regular file.
  void WMDropFiles(const std::vector<std::string>& paths);

  // Internal steps. The sender, protocol and SMTP settings are read at
  // creation and again each time the dialog is shown; SaveSettings writes the
  // sender and protocol only when they differ from what was read.
  void LoadSettings();
  void SaveSettings();
  void GetDefaultSender();
  void FillControls();
  void GatherFields();
  // 0 sent, 1 failed. Raises, with nothing sent, when an attachment cannot
  // be found or read or is no regular file, a recipient text is not an
  // address, the SMTP sender is not one address, or the SMTP connection
  // fails.
  int SendEmail();
  void ShowProtocol();
  void AddAttachment(const std::string& path);

  // The fields.
  int Protocol() const { return protocol_; }
  int SendResult() const { return sendResult_; }
  const platform::TStringList& Attachments() const { return attachments_; }
  std::string FromName() const { return fromName_; }
  std::string Company() const { return company_; }
  std::string FromAddress() const { return fromAddress_; }
  std::string Recipients() const { return recipients_; }
  std::string BlindCopy() const { return blindCopy_; }
  std::string Subject() const { return subject_; }
  std::string Body() const { return body_; }
  // The SMTP settings as the settings dialog last handed them over.
  const TSmtpSettings& Smtp() const { return smtp_; }
  std::string SmtpHost() const { return smtp_.Host; }
  int SmtpPort() const { return smtp_.Port; }
  int AuthKind() const { return smtp_.AuthKind; }
  // The status bar's panels.
  std::string StatusText() const;
  std::string ProtocolText() const;
  core::TMapiControl& Mapi() { return *mapi_; }

  // The open dialog of "Attachments:": returns the chosen file, or "" when
  // cancelled. Tests replace it.
  std::function<std::string(const std::string& startFolder)> ChooseFile;

  QLineEdit* FromAddressEd = nullptr;
  QLineEdit* FromNameEd = nullptr;
  QLineEdit* FromCompanyEd = nullptr;
  QLineEdit* RecipientsEd = nullptr;
  QLineEdit* SubjectEd = nullptr;
  QPlainTextEdit* BodyEd = nullptr;
  QTreeWidget* AttachmentList = nullptr;
  QLabel* AttachmentsLabel = nullptr;
  QPushButton* SendButton = nullptr;
  QPushButton* SettingsButton = nullptr;
  QPushButton* ProtocolButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QStatusBar* StatusBar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The sender and protocol as the "User" section stores them.
  struct TUserValues {
    std::string name, company, address;
    int protocol = ProtocolMAPI;
    bool operator==(const TUserValues&) const = default;
  };
  TUserValues UserValues() const;
  void TakeStoredUserValues();
  void BuildControls();
  void TakeSettings();
  void FitAttachmentColumns();
  void SetStatus(const std::string& text);
  void SendFailed(const std::string& reason);

  TSMTPSettingsForm* settings_ = nullptr;
  std::unique_ptr<core::TMapiControl> mapi_;
  QLabel* statusPanel_ = nullptr;
  QLabel* protocolPanel_ = nullptr;
  std::string attachmentFolder_;
  bool filled_ = false;   // the controls show the fields
  // What the recipients, subject and body showed when the dialog was shown.
  std::string shownRecipients_, shownSubject_, shownBody_;

  std::string defaultName_, defaultCompany_, defaultAddress_;
  TSmtpSettings smtp_;
  int protocol_ = ProtocolMAPI;
  std::string recipients_, blindCopy_, subject_, body_;
  platform::TStringList attachments_;
  std::string fromName_, company_, fromAddress_;
  int sendResult_ = 0;
  TUserValues loaded_;   // as last read or written: what a close compares with
};

// "Send for checking" after the main window has checked that a file is
// loaded: the checking address, no blind copy, the subject and body above,
// the current file attached, and the sender from the company information
// (a company value that is empty keeps what the dialog holds).
void SetupCheckingMessage(TEmailForm& form, const std::string& currentFile);

}  // namespace workbench
