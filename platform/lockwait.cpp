/*
 * Shows a wait for another copy's file lock as a dialog with only a Cancel button, retrying the
 * lock on a timer until it is held or the user cancels; UseLockWaitDialog installs it as the wait
 * hook.
 */
#include "platform/lockwait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/qtext.h"

namespace platform {

namespace {

// The wait's text with line breaks as a label shows them.
QString Shown(const TLockWait& wait) { return Q(wait.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace

bool ShowLockWait(TLockWait& wait) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a QApplication, or off its thread, no widget may be made, so the wait runs without a
  // window.
  if (app == nullptr || QThread::currentThread() != app->thread()) return WaitUnattended(wait);

  QDialog dialog;
  OwnDialog(dialog, DialogOwner());
  dialog.setObjectName(QStringLiteral("lockWait"));
  dialog.setWindowTitle(Q(ApplicationTitle()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(Shown(wait), &dialog);
  label->setObjectName(QStringLiteral("lockWaitText"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMinimumWidth(360);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
  // Enter and Escape both end the wait: waiting on is no answer to give.
  buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  QTimer retry;
  retry.setInterval(LockWaitTimes().pollMs);
  // Each tick tries the lock once; a true answer closes the dialog as accepted, otherwise the text
  // is redrawn, as the holder and time waited change.
  QObject::connect(&retry, &QTimer::timeout, &dialog, [&] {
    if (wait.TryAgain()) {
      retry.stop();
      dialog.accept();
    } else {
      label->setText(Shown(wait));
    }
  });
  retry.start();
  // Cancel, Escape or closing the window rejects it and returns false, so the change raises
  // EFileLocked.
  return dialog.exec() == QDialog::Accepted;
}

void UseLockWaitDialog() { SetLockWaitHook(ShowLockWait); }

}  // namespace platform
