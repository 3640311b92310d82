/*
 * A dialog that edits the mail server settings: the SMTP server and port, the authentication kind,
 * the user name and password, and a POP server and port for POP-before-SMTP. The values are read
 * enciphered from the common settings section when the dialog is built. They are written back
 * enciphered, all in one group, whenever the dialog closes. The authentication radio group decides
 * which of the other fields are enabled, and rbAuthTypeClick runs after every change to it,
 * whether that change comes from a click, from loading or from showing the dialog.
 */
#include "workbench/smtpsettingsform.h"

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

#include "core/cipher.h"
#include "core/environment.h"
#include "platform/guard.h"
#include "platform/registry.h"
#include "platform/sysutils.h"

namespace workbench {

namespace {

// The workbench's fixed pass phrase of the enciphered settings.
const char* const SettingsPassPhrase = "k7wR4pe9";
const char* const SettingsSection = "filtr";

}  // namespace

std::string TSMTPSettingsForm::EncryptSetting(const std::string& text) {
  return core::CryptStr(text, SettingsPassPhrase, 1);
}

std::string TSMTPSettingsForm::ReadEncryptedString(const std::string& section, const std::string& key,
                                                   const std::string& fallback) {
  return core::CryptStr(core::ReadCommonString(section, key, fallback), SettingsPassPhrase, 0);
}

int TSMTPSettingsForm::ReadEncryptedInteger(const std::string& section, const std::string& key, int fallback) {
  // The fallback is enciphered first so that a missing key comes back through the decipher step as
  // its plain text; for example, 25 gives "25", which then gives 25.
  const std::string text = ReadEncryptedString(section, key, EncryptSetting(platform::IntToStr(fallback)));
  return platform::StrToInt(platform::Trim(text));   // EConvertError on a damaged value
}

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
  // idClicked fires only on user clicks. Changes made in code go through SetAuthIndex, which calls
  // rbAuthTypeClick itself.
  connect(rbAuthType, &QButtonGroup::idClicked, this, [this](int) { platform::guarded([&] { rbAuthTypeClick(); }); });

  auto* form = new QFormLayout;
  form->addRow("SMTP server", edServer);
  form->addRow("Port", sePort);
  form->addRow(authBox);
  form->addRow("User name", edUserName);
  form->addRow("Password", edPassword);
  form->addRow("POP server", edPopServer);
  form->addRow(lbPopPort, sePopPort);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  SetDefaultButton(ok);
  // Tab as the fields stand: the authentication choice before the fields it
  // enables (the choice was made after them).
  QWidget* order[] = {edServer,   sePort,     rbAuth[0],   rbAuth[1], rbAuth[2],
                      edUserName, edPassword, edPopServer, sePopPort, ok};
  // Links each widget to the next one: ten widgets give nine links, ending at OK.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // FormCreate
  ResetControls();
  // ResetControls runs first, and LoadSettings resets again before it rethrows. A damaged stored
  // value therefore leaves the defaults (port 25, POP port 110, no authentication) rather than a
  // half-loaded form.
  platform::guarded([&] { LoadSettings(); });
  rbAuthTypeClick();
}

TSMTPSettingsForm::~TSMTPSettingsForm() = default;

// checkedId is -1 while no button is checked, and that case is read as the first kind.
int TSMTPSettingsForm::AuthIndex() const { return std::max(0, rbAuthType->checkedId()); }

void TSMTPSettingsForm::SetAuthIndex(int index) {
  // A stored kind outside 0..2, such as 5, falls back to no authentication. setChecked emits no
  // click, so the enabling is redone here.
  if (index < 0 || index > 2) index = 0;
  rbAuth[index]->setChecked(true);
  rbAuthTypeClick();
}

void TSMTPSettingsForm::ResetControls() {
  edServer->clear();
  sePort->setValue(25);
  edUserName->clear();
  edPassword->clear();
  edPopServer->clear();
  sePopPort->setValue(110);
  SetAuthIndex(AuthNone);
}

// Every value is read before any control is set, so a read that throws leaves the controls
// untouched until the reset below.
void TSMTPSettingsForm::LoadSettings() {
  try {
    const std::string server = ReadEncryptedString(SettingsSection, "prm", "");
    const int port = ReadEncryptedInteger(SettingsSection, "npc", 25);
    const std::string user = ReadEncryptedString(SettingsSection, "sec", "");
    const std::string password = ReadEncryptedString(SettingsSection, "nsc", "");
    const std::string popServer = ReadEncryptedString(SettingsSection, "trt", "");
    const int popPort = ReadEncryptedInteger(SettingsSection, "ntc", 110);
    const int kind = ReadEncryptedInteger(SettingsSection, "knd", 0);
    edServer->setText(QString::fromStdString(server));
    sePort->setValue(port);
    edUserName->setText(QString::fromStdString(user));
    edPassword->setText(QString::fromStdString(password));
    edPopServer->setText(QString::fromStdString(popServer));
    sePopPort->setValue(popPort);
    SetAuthIndex(kind);
  } catch (...) {
    ResetControls();
    throw;
  }
}

void TSMTPSettingsForm::SaveSettings() {
  // One group: a crash or another copy of the program never meets a server
  // of the new settings with the password of the old.
  platform::TRegistryGroup values;
  values.WriteString("prm", EncryptSetting(edServer->text().toStdString()));
  values.WriteString("npc", EncryptSetting(platform::IntToStr(sePort->value())));
  values.WriteString("sec", EncryptSetting(edUserName->text().toStdString()));
  values.WriteString("nsc", EncryptSetting(edPassword->text().toStdString()));
  values.WriteString("trt", EncryptSetting(edPopServer->text().toStdString()));
  values.WriteString("ntc", EncryptSetting(platform::IntToStr(sePopPort->value())));
  values.WriteString("knd", EncryptSetting(platform::IntToStr(AuthIndex())));
  // This write happens only here, on every close, so the dialog's current values replace all seven
  // keys.
  core::WriteCommonValues(SettingsSection, values);
}

void TSMTPSettingsForm::rbAuthTypeClick() {
  const int kind = AuthIndex();
  // User name and password serve both login kinds. The POP server, its port and its label serve
  // only POP-before-SMTP.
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

// Re-applies the enabling each time the dialog is shown.
void TSMTPSettingsForm::FormShow() { rbAuthTypeClick(); }

void TSMTPSettingsForm::FormClose() { SaveSettings(); }

void TSMTPSettingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  platform::guarded([&] { FormShow(); });
}

// done is reached for OK and for closing or Escape alike, so the settings are saved however the
// dialog ends, before QDialog::done hides it.
void TSMTPSettingsForm::done(int result) {
  platform::guarded([&] { FormClose(); });
  QDialog::done(result);
}

}  // namespace workbench
