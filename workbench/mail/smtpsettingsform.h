#pragma once
// "SMTP Settings:": the SMTP server, port, user name and password, the POP
// server and port and the authentication kind the e-mail dialog sends with
// (TSmtpSettings). The values are read when the dialog is created and each
// time it is shown, and written when it closes with a change of the user's
// (ReadSmtpSettings, WriteSmtpSettings).
#include <string>

#include "platform/widgets/dialogform.h"
#include "workbench/mail/smtpsettings.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace workbench {

class TSMTPSettingsForm : public platform::Dialog {
 public:
  // FormCreate: builds the controls and loads the stored settings. Settings
  // that cannot be read reset the controls and are reported through the
  // error hook; the dialog is created all the same.
  explicit TSMTPSettingsForm(QWidget* parent = nullptr);
  ~TSMTPSettingsForm() override;

  // Reads the seven "filtr" values into the controls. On any failure the
  // controls get the defaults (empty server, port 25, empty user name,
  // password and POP server, POP port 110, no authentication) and the error
  // passes on. What the controls then show is what a close compares with.
  void LoadSettings();
  // Writes the seven values the controls show.
  void SaveSettings();
  // The settings as the controls show them: what the e-mail dialog sends with.
  TSmtpSettings Settings() const;
  void ShowSettings(const TSmtpSettings& settings);
  void FormShow();    // loads the settings again
  void FormClose();   // saves them when the controls differ from what was loaded
  // Enables the controls the chosen authentication needs.
  void rbAuthTypeClick();

  int AuthIndex() const;
  void SetAuthIndex(int index);

  QLineEdit* edServer = nullptr;
  QSpinBox* sePort = nullptr;
  QLineEdit* edUserName = nullptr;
  QLineEdit* edPassword = nullptr;
  QLineEdit* edPopServer = nullptr;
  QLabel* lbPopPort = nullptr;
  QSpinBox* sePopPort = nullptr;
  QButtonGroup* rbAuthType = nullptr;
  QRadioButton* rbAuth[3] = {};

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void ResetControls();

  TSmtpSettings loaded_;   // what the controls showed when last loaded or saved
};

}  // namespace workbench
