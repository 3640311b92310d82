#include "workbench/mail/smtpsettingsform.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/os/guard.h"

namespace workbench {

TSMTPSettingsForm::TSMTPSettingsForm(QWidget* parent) : platform::Dialog(parent) {
  setObjectName("SMTPSettingsForm");
  setWindowTitle("SMTP Settings:");

  edServer = new QLineEdit(this);
  sePort = new QSpinBox(this);
  sePort->setRange(0, 65535);
  edUserName = new QLineEdit(this);
  edPassword = new QLineEdit(this);
  edPassword->setEchoMode(QLineEdit::Password);
  edPopServer = new QLineEdit(this);
  sePopPort = new QSpinBox(this);
  sePopPort->setRange(0, 65535);
  lbPopPort = new QLabel("POP port", this);
  lbPopPort->setBuddy(sePopPort);

  auto* authBox = new QGroupBox("Authentication", this);
  auto* authLayout = new QVBoxLayout(authBox);
  rbAuthType = new QButtonGroup(this);
  const char* const captions[3] = {"No authentication", "SMTP authentication", "POP-before-SMTP authentication"};
  for (int i = 0; i < 3; ++i) {
    rbAuth[i] = new QRadioButton(captions[i], authBox);
    rbAuthType->addButton(rbAuth[i], i);
    authLayout->addWidget(rbAuth[i]);
  }
  connect(rbAuthType, &QButtonGroup::idClicked, this, platform::GuardedSlot([this] { rbAuthTypeClick(); }));

  auto* form = new QFormLayout;
  form->addRow("SMTP server", edServer);
  form->addRow("Port", sePort);
  form->addRow(authBox);
  form->addRow("User name", edUserName);
  form->addRow("Password", edPassword);
  form->addRow("POP server", edPopServer);
  form->addRow(lbPopPort, sePopPort);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &platform::Dialog::accept);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  SetDefaultButton(ok);
  // Tab as the fields stand: the authentication choice before the fields it
  // enables (the choice was made after them).
  QWidget* order[] = {edServer,   sePort,     rbAuth[0],   rbAuth[1], rbAuth[2],
                      edUserName, edPassword, edPopServer, sePopPort, ok};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // FormCreate
  ResetControls();
  platform::guarded([&] { LoadSettings(); });
  rbAuthTypeClick();
}

TSMTPSettingsForm::~TSMTPSettingsForm() = default;

int TSMTPSettingsForm::AuthIndex() const { return std::max(0, rbAuthType->checkedId()); }

void TSMTPSettingsForm::SetAuthIndex(int index) {
  if (index < 0 || index > 2) index = 0;
  rbAuth[index]->setChecked(true);
  rbAuthTypeClick();
}

void TSMTPSettingsForm::ResetControls() { ShowSettings(TSmtpSettings{}); }

TSmtpSettings TSMTPSettingsForm::Settings() const {
  TSmtpSettings settings;
  settings.Host = edServer->text().toStdString();
  settings.Port = sePort->value();
  settings.UserName = edUserName->text().toStdString();
  settings.Password = edPassword->text().toStdString();
  settings.PopHost = edPopServer->text().toStdString();
  settings.PopPort = sePopPort->value();
  settings.AuthKind = AuthIndex();
  return settings;
}

void TSMTPSettingsForm::ShowSettings(const TSmtpSettings& settings) {
  edServer->setText(QString::fromStdString(settings.Host));
  sePort->setValue(settings.Port);
  edUserName->setText(QString::fromStdString(settings.UserName));
  edPassword->setText(QString::fromStdString(settings.Password));
  edPopServer->setText(QString::fromStdString(settings.PopHost));
  sePopPort->setValue(settings.PopPort);
  SetAuthIndex(settings.AuthKind);
}

void TSMTPSettingsForm::LoadSettings() {
  try {
    ShowSettings(ReadSmtpSettings());
  } catch (...) {
    ResetControls();
    loaded_ = Settings();
    throw;
  }
  // As the controls show them: a stored value they cannot show (a port out
  // of range) is no change of the user's.
  loaded_ = Settings();
}

void TSMTPSettingsForm::SaveSettings() {
  const TSmtpSettings settings = Settings();
  WriteSmtpSettings(settings);
  loaded_ = settings;
}

void TSMTPSettingsForm::rbAuthTypeClick() {
  const int kind = AuthIndex();
  const bool login = kind == AuthSMTP || kind == AuthPopBeforeSMTP;
  const bool pop = kind == AuthPopBeforeSMTP;
  edUserName->setEnabled(login);
  edPassword->setEnabled(login);
  edPopServer->setEnabled(pop);
  lbPopPort->setEnabled(pop);
  sePopPort->setEnabled(pop);
  // Tab stops at the chosen kind (the arrows move between the kinds), so
  // that Space there keeps the choice.
  for (int i = 0; i < 3; ++i) rbAuth[i]->setFocusPolicy(i == kind ? Qt::StrongFocus : Qt::ClickFocus);
}

// Another copy of the program may have stored newer settings since this
// dialog last read them: it shows what is stored now.
void TSMTPSettingsForm::FormShow() {
  rbAuthTypeClick();
  LoadSettings();
}

// Only a change of the user's is written: closing unchanged must not put
// back over another copy's newer settings what this dialog once read, nor,
// after a failed read, the defaults over the stored server, user name and
// password.
void TSMTPSettingsForm::FormClose() {
  if (Settings() != loaded_) SaveSettings();
}

void TSMTPSettingsForm::showEvent(QShowEvent* event) {
  platform::Dialog::showEvent(event);
  platform::guarded([&] { FormShow(); });
}

void TSMTPSettingsForm::done(int result) {
  platform::guarded([&] { FormClose(); });
  platform::Dialog::done(result);
}

}  // namespace workbench
