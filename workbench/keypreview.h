#pragma once
// Key preview for the workbench's windows: the window sees each key pressed
// in it before the control that has the focus does, as a form with key
// preview on. The handler gets the virtual-key code of keys pressed without
// Shift, Ctrl or Alt (or of every key, where the window asks for them all);
// setting it to 0 consumes the key, and the control never sees it.
#include <functional>

class QWidget;

namespace workbench {

enum class TPreviewKeys { Unshifted, All };

// Watches the window itself and every control in it, those made or moved in
// later as well. Pop-ups and dialogs opened later (the unit chooser, a
// message box) are windows of their own and keep their keys. A key the
// handler leaves and the focused control does not take goes on to the
// control's parents, and the handler is offered it again there: handlers
// decide by the window's focused control, not by where the key is, so they
// decide alike. Exceptions of the handler are reported through the
// platform's error hook.
void InstallKeyPreview(QWidget* form, std::function<void(int& key)> handler,
                       TPreviewKeys keys = TPreviewKeys::Unshifted);

}  // namespace workbench
