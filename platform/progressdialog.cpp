/*
 * Builds a non-modal dialog with a wrapping label, a bar and a Cancel button, and turns every way
 * of dismissing it into a cancel request. The button box's rejected signal, and QDialog's handling
 * of Escape and the close button, all reach the overridden reject.
 */
#include "platform/progressdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/qtext.h"

namespace platform {

ProgressDialog::ProgressDialog(QWidget* owner) {
  OwnDialog(*this, owner);
  // Not modal: the window beneath stays readable while the work runs.
  setWindowModality(Qt::NonModal);
  setObjectName(QStringLiteral("progress"));
  setWindowTitle(Q(ApplicationTitle()));
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("progressText"));
  // Plain text, so markup-like characters in a message show as typed.
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setMinimumWidth(360);
  layout->addWidget(label_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  layout->addWidget(bar_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  cancel_->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void ProgressDialog::SetProgress(const std::string& text, int done, int total) {
  label_->setText(Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // A total of zero or less gives the range 0..1, not 0..0, which Qt would draw as a busy
  // indicator.
  bar_->setRange(0, total > 0 ? total : 1);
  bar_->setValue(done);
}

std::string ProgressDialog::Text() const { return label_->text().toStdString(); }

int ProgressDialog::Done() const { return bar_->value(); }

void ProgressDialog::reject() {
  // QDialog::reject is not called, so the dialog stays open. Disabling Cancel keeps the button
  // from running OnCancel a second time.
  cancel_->setEnabled(false);
  if (OnCancel) guarded(OnCancel);
}

}  // namespace platform
