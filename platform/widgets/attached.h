#pragma once
// Helper objects that live on a widget as its children (an event filter that
// keeps its text colour, its placement, its Enter action): found again by
// their class, so that setting one twice changes the one there rather than
// stacking a second.
#include <QObject>

namespace platform {

// The helper of class T among owner's own children (not theirs), or none.
template <typename T>
T* AttachedHelper(const QObject& owner) {
  // dynamic_cast, not qobject_cast: the helpers are plain QObjects without
  // meta-objects of their own.
  for (QObject* child : owner.children())
    if (auto* helper = dynamic_cast<T*>(child)) return helper;
  return nullptr;
}

}  // namespace platform
