#pragma once
// The progress of a long work, in a small dialog over the window it runs in:
// what it does and how far it got, a bar, and Cancel. It is not modal: the
// window under it paints and can be read and scrolled meanwhile; the window
// itself keeps what would interfere with the work disabled. Cancel, Enter,
// Escape and the close button all stop the work: stopping is harmless, so it
// is also the default answer.
#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {

class ProgressDialog : public QDialog {
 public:
  // A dialog of owner's window, not yet shown.
  explicit ProgressDialog(QWidget* owner);

  // The text (CR LF or LF line ends) and done of total on the bar.
  void SetProgress(const std::string& text, int done, int total);
  std::string Text() const;
  int Done() const;
  QPushButton* CancelButton() const { return cancel_; }

  // Called when the user asks to stop; the dialog stays until its owner
  // hides it (the work stops at its next step).
  std::function<void()> OnCancel;

 protected:
  void reject() override;

 private:
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace platform
