#include "workbench/keypreview.h"

#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "platform/widgets/keys.h"

namespace workbench {

namespace {

class KeyPreview : public QObject {
 public:
  KeyPreview(QWidget* form, std::function<void(int& key)> handler, TPreviewKeys keys)
      : QObject(form), form_(form), handler_(std::move(handler)), keys_(keys) {
    Watch(form);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ChildAdded:
        // A control made after the preview was installed, or a whole panel
        // of controls moved into the window.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) Watch(child);
        break;
      case QEvent::KeyPress:
        if (InTheWindow(watched))
          return platform::OfferKeyDown([this](int& key, platform::ShiftState shift) { Offer(key, shift); },
                                        static_cast<QKeyEvent*>(event));
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Installing twice keeps one filter (Qt moves it to the front).
  void Watch(QObject* object) {
    object->installEventFilter(this);
    for (QWidget* child : object->findChildren<QWidget*>()) child->installEventFilter(this);
  }

  // Whether a watched control is in the window: a child window (a pop-up, a
  // dialog) keeps its keys, however it is parented.
  bool InTheWindow(QObject* watched) const {
    return static_cast<QWidget*>(watched)->window() == form_->window();
  }

  void Offer(int& key, platform::ShiftState shift) {
    if (handler_ && (shift == 0 || keys_ == TPreviewKeys::All)) handler_(key);
  }

  QWidget* form_;
  std::function<void(int& key)> handler_;
  TPreviewKeys keys_;
};

}  // namespace

void InstallKeyPreview(QWidget* form, std::function<void(int& key)> handler, TPreviewKeys keys) {
  new KeyPreview(form, std::move(handler), keys);
}

}  // namespace workbench
