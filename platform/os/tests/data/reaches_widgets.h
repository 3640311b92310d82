// A file of the OS layer that reaches up into the widget layer: the build
// must stop at both includes.
#include <QWidget>
#include "platform/widgets/canvas.h"
