/*
 * Keeps a widget's chosen text colour readable against its current background. Each widget gets
 * one keeper, a QObject child of the widget, so the widget owns it. The keeper filters the
 * widget's palette and style change events and rewrites only the text roles each time.
 * SetTextColour makes the keeper on the first call and afterwards only hands the existing keeper a
 * new colour.
 */
#include "platform/widgets/textcolour.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

#include "platform/widgets/attached.h"

namespace platform {

namespace {

// Lives on the widget and follows its palette's background.
class TextColourKeeper : public QObject {
 public:
  TextColourKeeper(QWidget* widget, Colour colour) : QObject(widget), widget_(widget), colour_(colour) {
    widget->installEventFilter(this);
  }
  void SetColour(Colour colour) {
    colour_ = colour;
    Apply();
  }
  void Apply() {
    // setPalette below sends the widget a PaletteChange, which the filter routes back here; this
    // flag stops that from recursing.
    if (applying_) return;
    applying_ = true;
    const Colour background = FromQColor(widget_->palette().color(QPalette::Active, widget_->backgroundRole()));
    const QColor text = ToQColor(ReadableOn(colour_, background));
    // Only the text roles are the widget's own; the background and the rest
    // keep following the desktop's palette.
    QPalette own;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      own.setColor(group, QPalette::WindowText, text);
      own.setColor(group, QPalette::Text, text);
      own.setColor(group, QPalette::ButtonText, text);
    }
    widget_->setPalette(own);
    applying_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
                             event->type() == QEvent::StyleChange))
      Apply();
    // False lets the widget still handle the event itself.
    return false;
  }

 private:
  QWidget* widget_;
  Colour colour_;
  bool applying_ = false;
};

}  // namespace

void SetTextColour(QWidget* widget, Colour colour) {
  if (!widget) return;
  if (auto* keeper = AttachedHelper<TextColourKeeper>(*widget)) {
    keeper->SetColour(colour);
    return;
  }
  (new TextColourKeeper(widget, colour))->Apply();
}

}  // namespace platform
