/*
 * Builds a non-modal dialog with a text line, a one-line item label, a bar and a Cancel button.
 * SetProgress updates all three. The full item is kept in item_ so it can be shortened again
 * whenever the label's width changes. Any route that ends in reject runs OnCancel once and
 * disables the button, but does not close the dialog; hiding it is left to the owner.
 */
#include "platform/widgets/progressdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"
#include "platform/os/qtext.h"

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
  label_->setTextFormat(Qt::PlainText);
  layout->addWidget(label_);
  // One line whatever the path: the dialog keeps its size from item to item.
  itemLabel_ = new QLabel(this);
  itemLabel_->setObjectName(QStringLiteral("progressItem"));
  itemLabel_->setTextFormat(Qt::PlainText);
  itemLabel_->setMinimumWidth(420);
  // An Ignored horizontal policy lets the label be narrower than its text, so a long path cannot
  // widen the dialog; the minimum width keeps enough of it readable.
  itemLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(itemLabel_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setTextVisible(false);
  layout->addWidget(bar_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  cancel_->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void ProgressDialog::SetProgress(const std::string& text, const std::string& item, int done, int total) {
  label_->setText(Q(text));
  item_ = Q(item);
  itemLabel_->setToolTip(item_);
  ShowItem();
  // A total of zero or less gives the range 0..1, so the bar never gets an empty range; done is
  // shown against whichever range results.
  bar_->setRange(0, total > 0 ? total : 1);
  bar_->setValue(done);
}

void ProgressDialog::ShowItem() {
  // Elides against the label's current width. Before layout that width can be small, which is why
  // resizeEvent calls this again.
  itemLabel_->setText(itemLabel_->fontMetrics().elidedText(item_, Qt::ElideMiddle, itemLabel_->width()));
}

void ProgressDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShowItem();
}

// Joins the label text and the full item, not the shortened one shown on screen.
std::string ProgressDialog::Text() const { return (label_->text() + QLatin1Char('\n') + item_).toStdString(); }

int ProgressDialog::Done() const { return bar_->value(); }

// Once: the work stops at its next step, and the dialog stays up until it has.
void ProgressDialog::reject() {
  // cancelAsked_ is never reset, so a dialog asks to cancel once. QDialog::reject is not called,
  // so the dialog stays visible.
  if (cancelAsked_) return;
  cancelAsked_ = true;
  cancel_->setEnabled(false);
  if (OnCancel) guarded(OnCancel);
}

}  // namespace platform
