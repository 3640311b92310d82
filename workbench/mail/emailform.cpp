#include "workbench/mail/emailform.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/environment.h"
#include "core/mapi.h"
#include "core/widgets/navigation.h"
#include "core/textutils.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"
#include "platform/widgets/itemviews.h"
#include "platform/os/qtext.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "workbench/keypreview.h"
#include "workbench/mail/mailbuilder.h"
#include "workbench/mail/smtpclient.h"
#include "workbench/mail/smtpcontrol.h"
#include "workbench/mail/smtpsettingsform.h"

namespace workbench {

const char* const CheckingAddress = "datacheck@quillbarrow.example";
const char* const CheckingSubject = "Compressor data file";
const char* const CheckingBody = "Please confirm validity of the attached compressor data file...";

namespace {

const char* const UserSection = "User";

using platform::Q;
std::string S(const QString& text) { return text.toStdString(); }

// The items of a comma list, blanks trimmed, empty items dropped.
platform::TStringList CommaItems(const std::string& text) {
  platform::TStringList pieces;
  core::SplitToStrings(text, ',', pieces);
  platform::TStringList items;
  for (const std::string& piece : pieces) {
    const std::string item = platform::Trim(piece);
    if (!item.empty()) items.Add(item);
  }
  return items;
}

// The address texts of a list, as typed, for the mail client: the list read
// as the SMTP message reads it, so that a quoted name keeps its comma and a
// text that is not an address stops the mail (raises, naming it).
platform::TStringList AddressItems(const std::string& text, const std::string& what) {
  platform::TStringList items;
  for (const TMailAddress& address : ParseAddressList(text, what)) items.Add(address.Text);
  return items;
}

}  // namespace

TEmailForm::TEmailForm(TSMTPSettingsForm* settings, QWidget* parent)
    : platform::Dialog(parent), settings_(settings), mapi_(std::make_unique<core::TMapiControl>()) {
  setObjectName("EmailForm");
  setWindowTitle("Email");
  BuildControls();
  mapi_->OnMapiError = [this](int code) { MapiMapiError(code); };

  // FormCreate
  attachmentFolder_ = core::ApplicationDir();
  GetDefaultSender();
  platform::guarded([&] { LoadSettings(); });
  setAcceptDrops(true);
}

TEmailForm::~TEmailForm() = default;

void TEmailForm::BuildControls() {
  FromAddressEd = new QLineEdit(this);
  FromNameEd = new QLineEdit(this);
  FromCompanyEd = new QLineEdit(this);
  RecipientsEd = new QLineEdit(this);
  SubjectEd = new QLineEdit(this);
  BodyEd = new QPlainTextEdit(this);
  // Tab leaves the body for the next control, as in the other fields.
  BodyEd->setTabChangesFocus(true);
  AttachmentList = new QTreeWidget(this);
  AttachmentList->setColumnCount(2);
  AttachmentList->setHeaderLabels({"File", "Path"});
  AttachmentList->setRootIsDecorated(false);
  platform::GiveRowsRoomForAccents(*AttachmentList);
  AttachmentList->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* attachmentsLabel = new platform::ClickLabel("Attachments:", this);
  attachmentsLabel->setCursor(Qt::PointingHandCursor);
  attachmentsLabel->OnClick = [this] { Label3Click(); };
  AttachmentsLabel = attachmentsLabel;

  auto* grid = new QGridLayout;
  const std::pair<const char*, QWidget*> rows[] = {{"From addr.", FromAddressEd}, {"From name", FromNameEd},
                                                   {"Company", FromCompanyEd},    {"To addr.", RecipientsEd},
                                                   {"Subject", SubjectEd}};
  int row = 0;
  for (const auto& [caption, edit] : rows) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  grid->addWidget(BodyEd, row++, 0, 1, 2);
  grid->addWidget(AttachmentsLabel, row++, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(AttachmentList, row++, 0, 1, 2);

  SendButton = new QPushButton("Send", this);
  SettingsButton = new QPushButton("Settings", this);
  ProtocolButton = new QPushButton("Protocol", this);
  CloseButton = new QPushButton("Close", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // No default button: Enter moves between the edits and presses only the
  // button that has the focus.
  for (QPushButton* b : {SendButton, SettingsButton, ProtocolButton, CloseButton}) buttons->addWidget(b);
  SetCancelButton(CloseButton);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(this);
  statusPanel_->setFixedWidth(240);
  protocolPanel_ = new QLabel(this);
  protocolPanel_->setFixedWidth(400);
  StatusBar->addWidget(statusPanel_);
  StatusBar->addWidget(protocolPanel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar);
  // Wide enough for both status panels, with room for the body and the list.
  resize(680, 560);

  using platform::GuardedSlot;
  connect(SendButton, &QPushButton::clicked, this, GuardedSlot([this] { SendButtonClick(); }));
  connect(SettingsButton, &QPushButton::clicked, this, GuardedSlot([this] { SettingsButtonClick(); }));
  connect(ProtocolButton, &QPushButton::clicked, this, GuardedSlot([this] { Button1Click(); }));
  connect(CloseButton, &QPushButton::clicked, this, GuardedSlot([this] { CancelButtonClick(); }));
  connect(AttachmentList, &QTreeWidget::itemDoubleClicked, this, GuardedSlot([this] { AttachmentListDblClick(); }));
  // Tab goes down the screen; the label (made after the list) before the list.
  QWidget* order[] = {FromAddressEd,    FromNameEd,     FromCompanyEd, RecipientsEd,   SubjectEd,      BodyEd,
                      AttachmentsLabel, AttachmentList, SendButton,    SettingsButton, ProtocolButton, CloseButton};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // Shifted Enter, Up and Down move the focus as well.
  InstallKeyPreview(this, [this](int& key) { FormKeyDown(key); }, TPreviewKeys::All);
  // Enter or Space on the attachment list opens the selected file, as a
  // double click does; Enter never gets past the list.
  SetEnterAction(AttachmentList, [this] { AttachmentListDblClick(); }, true);
}

// ---------------------------------------------------------------------------
// Message fields

void TEmailForm::SetupMessage(const std::string& recipients, const std::string& blindCopy,
                              const std::string& subject, const std::string& body, const std::string& attachments,
                              const std::string& fromName, const std::string& company,
                              const std::string& fromAddress) {
  // A path holding a comma would otherwise be cut into names of files that
  // do not exist, and the file would silently stay behind.
  const std::string whole = platform::Trim(attachments);
  const platform::TStringList list =
      !whole.empty() && platform::FileExists(whole) ? platform::TStringList{whole} : CommaItems(attachments);
  SetupMessage(recipients, blindCopy, subject, body, list, fromName, company, fromAddress);
}

void TEmailForm::SetupMessage(const std::string& recipients, const std::string& blindCopy,
                              const std::string& subject, const std::string& body,
                              const platform::TStringList& attachments, const std::string& fromName,
                              const std::string& company, const std::string& fromAddress) {
  recipients_ = recipients;
  blindCopy_ = blindCopy;
  subject_ = subject;
  body_ = body;
  attachments_.Clear();
  attachments_.AddStrings(attachments);
  fromName_ = fromName;
  company_ = company;
  fromAddress_ = fromAddress;
  filled_ = false;
}

void TEmailForm::GetDefaultSender() {
  const core::RegisteredOwnerInfo owner = core::GetRegisteredOwner();
  defaultName_ = owner.owner;
  defaultCompany_ = owner.organisation;
  defaultAddress_ = core::DefaultMailAddress();
}

void TEmailForm::LoadSettings() {
  core::RestoreFormState(*this, false, true);
  TakeStoredUserValues();
  TakeSettings();
}

TEmailForm::TUserValues TEmailForm::UserValues() const { return {fromName_, company_, fromAddress_, protocol_}; }

// A value the dialog still holds as it last read it follows the store (where
// another copy of the program may have put a newer one); one the message
// was set up with, or the user changed, stays.
void TEmailForm::TakeStoredUserValues() {
  const TUserValues stored{
      core::ReadCommonString(UserSection, "Name", defaultName_),
      core::ReadCommonString(UserSection, "Company", defaultCompany_),
      core::ReadCommonString(UserSection, "EMail", defaultAddress_),
      core::ReadCommonInteger(UserSection, "Protocol", ProtocolMAPI) == ProtocolSMTP ? ProtocolSMTP : ProtocolMAPI};
  auto follow = [](auto& value, const auto& read, const auto& now) {
    if (value == read) value = now;
  };
  follow(fromName_, loaded_.name, stored.name);
  follow(company_, loaded_.company, stored.company);
  follow(fromAddress_, loaded_.address, stored.address);
  follow(protocol_, loaded_.protocol, stored.protocol);
  loaded_ = stored;
}

void TEmailForm::TakeSettings() {
  if (settings_) smtp_ = settings_->Settings();
}

void TEmailForm::SaveSettings() {
  core::SaveFormState(*this);
  // Only a change: what was read is not put back over what another copy of
  // the program may have stored since (nor the machine's defaults over a
  // store that could not be read).
  const TUserValues values = UserValues();
  if (values == loaded_) return;
  // One replacement: the sender's name never goes with another's address.
  platform::TRegistryGroup group;
  group.WriteString("Name", values.name);
  group.WriteString("Company", values.company);
  group.WriteString("EMail", values.address);
  group.WriteInteger("Protocol", values.protocol);
  core::WriteCommonValues(UserSection, group);
  loaded_ = values;
}

void TEmailForm::FillControls() {
  FromAddressEd->setText(Q(fromAddress_));
  FromNameEd->setText(Q(fromName_));
  FromCompanyEd->setText(Q(company_));
  RecipientsEd->setText(Q(recipients_));
  SubjectEd->setText(Q(subject_));
  BodyEd->setPlainText(Q(body_));
  AttachmentList->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const std::string& path : attachments_) {
    auto* item = new QTreeWidgetItem(AttachmentList, {Q(platform::ExtractFileName(path)), Q(path)});
    item->setIcon(0, icon);
  }
  FitAttachmentColumns();
  filled_ = true;
}

void TEmailForm::GatherFields() {
  fromAddress_ = S(FromAddressEd->text());
  fromName_ = S(FromNameEd->text());
  company_ = S(FromCompanyEd->text());
  recipients_ = S(RecipientsEd->text());
  subject_ = S(SubjectEd->text());
  body_ = S(BodyEd->toPlainText());
  attachments_.Clear();
  for (int i = 0; i < AttachmentList->topLevelItemCount(); ++i)
    attachments_.Add(S(AttachmentList->topLevelItem(i)->text(1)));
}

// ---------------------------------------------------------------------------
// Handlers

void TEmailForm::showEvent(QShowEvent* event) {
  platform::Dialog::showEvent(event);
  platform::guarded([&] { FormActivate(); });
}

// Filled when the dialog is shown, not at every activation: coming back from
// the settings dialog must keep what the user typed. The settings are read
// again first: another copy of the program may have stored newer ones.
void TEmailForm::FormActivate() {
  TakeStoredUserValues();
  if (settings_) platform::guarded([&] { settings_->LoadSettings(); });
  TakeSettings();
  FillControls();
  ShowProtocol();
  SetStatus("Ready...");
  shownRecipients_ = S(RecipientsEd->text());
  shownSubject_ = S(SubjectEd->text());
  shownBody_ = S(BodyEd->toPlainText());
}

void TEmailForm::reject() {
  const bool changed = isVisible() && filled_ &&
                       (S(RecipientsEd->text()) != shownRecipients_ || S(SubjectEd->text()) != shownSubject_ ||
                        S(BodyEd->toPlainText()) != shownBody_);
  if (changed && platform::MessageBox("The message was changed. Close it and discard the changes?", "",
                                      platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
                                          platform::IDYES)
    return;
  platform::Dialog::reject();
}

void TEmailForm::done(int result) {
  platform::guarded([&] { FormClose(); });
  platform::Dialog::done(result);
}

void TEmailForm::FormClose() {
  // What the user typed into the sender fields is what is kept.
  if (filled_) GatherFields();
  SaveSettings();
}

void TEmailForm::FormKeyDown(int& key) { core::NavigateEditKey(this, key); }

void TEmailForm::ShowProtocol() {
  protocolPanel_->setText(protocol_ == ProtocolMAPI   ? "MAPI - Messaging Application Program Interface"
                          : protocol_ == ProtocolSMTP ? "SMTP - Simple Mail Transfer Protocol"
                                                      : "");
}

void TEmailForm::Button1Click() {
  protocol_ = 1 - protocol_;
  ShowProtocol();
}

void TEmailForm::SettingsButtonClick() {
  if (!settings_) return;
  settings_->exec();
  // Changed settings count from now on, not from the next start.
  TakeSettings();
}

void TEmailForm::CancelButtonClick() { reject(); }

void TEmailForm::AddAttachment(const std::string& path) {
  auto* item = new QTreeWidgetItem(AttachmentList, {Q(platform::ExtractFileName(path)), Q(path)});
  item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
  FitAttachmentColumns();
}

void TEmailForm::FitAttachmentColumns() {
  // The file name column takes what its names need (at least its heading);
  // the path column gets the rest and is cut, not the names.
  AttachmentList->resizeColumnToContents(0);
  const int heading = AttachmentList->header()->fontMetrics().horizontalAdvance(AttachmentList->headerItem()->text(0));
  if (AttachmentList->columnWidth(0) < heading + 24) AttachmentList->setColumnWidth(0, heading + 24);
}

void TEmailForm::Label3Click() {
  std::string path;
  if (ChooseFile) {
    path = ChooseFile(attachmentFolder_);
  } else {
    path = S(QFileDialog::getOpenFileName(this, "Add attachment", Q(attachmentFolder_)));
  }
  if (path.empty()) return;
  attachmentFolder_ = platform::ExtractFilePath(path);
  CheckAttachable(path);
  AddAttachment(path);
}

void TEmailForm::AttachmentListDblClick() {
  QTreeWidgetItem* item = AttachmentList->currentItem();
  if (!item) return;
  platform::ShellOpen(S(item->text(1)));
}

void TEmailForm::WMDropFiles(const std::vector<std::string>& paths) {
  GatherFields();
  // The files of a drop are added; what else came with them (a folder, a
  // named pipe) is refused, all of it in one message.
  std::string refused;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    try {
      CheckAttachable(path);
      attachments_.Add(path);
    } catch (const platform::Exception& e) {
      refused += (refused.empty() ? "" : "\n") + std::string(e.what());
    }
  }
  FillControls();
  if (!refused.empty()) throw platform::Exception(refused);
}

void TEmailForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TEmailForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
  if (paths.empty()) return;
  event->acceptProposedAction();
  platform::guarded([&] { WMDropFiles(paths); });
}

void TEmailForm::MapiMapiError(int /*code*/) { SendFailed(""); }

void TEmailForm::SendButtonClick() {
  int result = 1;
  try {
    result = SendEmail();
  } catch (...) {
    SendFailed(platform::CurrentExceptionMessage());
    return;
  }
  if (result == 0) {
    accept();
    return;
  }
  // The mail client has shown its own failure (MapiMapiError, or its box
  // when there is no Simple MAPI); a user who broke off there hears nothing.
  if (protocol_ == ProtocolSMTP) {
    const std::string reason = SMTPControl().LastError();
    SendFailed(reason.empty() ? "Error sending email..." : reason);
  }
}

// A mail that did not go must not look as if it went: the dialog stays open
// with the message. The error beep stands in for the system sound "Program
// Error"; the reason comes as every other error does, once the handler has
// returned.
void TEmailForm::SendFailed(const std::string& reason) {
  platform::MessageBeep();
  SetStatus("Error sending email...");
  if (!reason.empty()) platform::ReportError(reason);
}

int TEmailForm::SendEmail() {
  // The window does not repaint while the mail goes out: no nested message
  // loop runs here, and the client's time-outs bound the wait.
  GatherFields();
  // What cannot go as the user sees it is refused before anything is
  // connected or handed over; the dialog stays open with the message. The
  // SMTP message carries the files' bytes, read here once, as they were
  // then; the mail client gets the paths and reads the files itself, so
  // for it they are only checked.
  TAttachmentFiles files;
  if (protocol_ == ProtocolSMTP) {
    files = ReadAttachmentFiles(attachments_);
  } else {
    for (const std::string& path : attachments_)
      if (!path.empty()) CheckAttachable(path, MailNotSent);
  }
  const platform::TStringList recipients = AddressItems(recipients_, "recipient");

  const platform::TStringList lines = MailLines(body_, fromName_, company_, fromAddress_);

  int result = 1;
  if (protocol_ == ProtocolSMTP) {
    ParseSender(fromAddress_, "sender (From addr.)");
    TSMTPControl& control = SMTPControl();
    TSMTPClient smtp;
    SetUpSmtpClient(smtp, smtp_);
    smtp.Connect();
    result = control.SendMimeMessage(smtp, lines, fromAddress_, recipients_, subject_, std::move(files));
    smtp.Disconnect();
  } else {
    core::TMapiControl& mapi = *mapi_;
    mapi.ShowDialog = true;
    mapi.SetRecipients(recipients);
    mapi.SetBlindCopyTo(AddressItems(platform::StringReplaceAll(blindCopy_, "\n", ","), "blind-copy recipient"));
    mapi.Subject = subject_;
    mapi.Body = lines.Text();
    mapi.SetAttachedFiles(attachments_);
    mapi.FromName = fromName_ + "," + company_;
    mapi.FromAdress = fromAddress_;
    result = mapi.Sendmail() == 0 ? 0 : 1;
  }
  sendResult_ = result;
  return result;
}

std::string TEmailForm::StatusText() const { return S(statusPanel_->text()); }

std::string TEmailForm::ProtocolText() const { return S(protocolPanel_->text()); }

void TEmailForm::SetStatus(const std::string& text) { statusPanel_->setText(Q(text)); }

// ---------------------------------------------------------------------------

void SetupCheckingMessage(TEmailForm& form, const std::string& currentFile) {
  const core::CompanyInfo& info = core::Company();
  auto pick = [](const std::string& value, const std::string& kept) { return value.empty() ? kept : value; };
  form.SetupMessage(CheckingAddress, "", CheckingSubject, CheckingBody, platform::TStringList{currentFile},
                    pick(info.user, form.FromName()), pick(info.company, form.Company()),
                    pick(info.email, form.FromAddress()));
}

}  // namespace workbench
