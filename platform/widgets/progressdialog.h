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

  // A line of text ("Build All: 3 of 20 files done"), the item being worked
  // on (a path, shortened in its middle to the dialog's width; whole in its
  // tool tip) and done of total on the bar.
  void SetProgress(const std::string& text, const std::string& item, int done, int total);
  // The text and the whole item, a line each.
  std::string Text() const;
  int Done() const;
  QPushButton* CancelButton() const { return cancel_; }

  // Called when the user asks to stop; the dialog stays until its owner
  // hides it (the work stops at its next step).
  std::function<void()> OnCancel;

 protected:
  void reject() override;

 private:
  void resizeEvent(QResizeEvent* event) override;
  void ShowItem();

  QLabel* label_ = nullptr;
  QLabel* itemLabel_ = nullptr;
  QString item_;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool cancelAsked_ = false;
};

}  // namespace platform
