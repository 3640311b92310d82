#include "platform/widgets/lockwait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/widgets/dialogs.h"
#include "platform/os/qtext.h"

namespace platform {

namespace {

// The wait's text with line breaks as a label shows them.
QString Shown(const TLockWait& wait) { return Q(wait.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace

bool ShowLockWait(TLockWait& wait) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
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
  label->setMinimumWidth(420);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
  auto* takeOver = buttons->addButton(QStringLiteral("&Take over..."), QDialogButtonBox::ActionRole);
  takeOver->setObjectName(QStringLiteral("lockTakeOver"));
  takeOver->setAutoDefault(false);
  takeOver->setVisible(wait.CanTakeOver());
  // Enter and Escape both end the wait: waiting on is no answer to give,
  // and taking over is never one a key gives by itself.
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  cancel->setDefault(true);
  cancel->setFocus();
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  QTimer retry;
  retry.setInterval(LockWaitTimes().pollMs);
  const auto shown = [&] {
    label->setText(Shown(wait));
    takeOver->setVisible(wait.CanTakeOver());
  };
  QObject::connect(&retry, &QTimer::timeout, &dialog, [&] {
    if (wait.TryAgain()) {
      retry.stop();
      dialog.accept();
    } else {
      shown();
    }
  });
  QObject::connect(takeOver, &QPushButton::clicked, &dialog, [&] {
    // No try while the warning shows: the lock judged is the one it names.
    retry.stop();
    const int answer = MessageBox(wait.TakeOverWarning(), "", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                  {"&Take over", "Cancel"});
    if (answer == IDYES && wait.TakeOver()) {
      dialog.accept();
      return;
    }
    shown();
    cancel->setFocus();
    retry.start();
  });
  retry.start();
  return dialog.exec() == QDialog::Accepted;
}

void UseLockWaitDialog() { SetLockWaitHook(ShowLockWait); }

}  // namespace platform
