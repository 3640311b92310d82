/*
 * Guards the file actions: it refuses with a notice when no file is current, then when the editor
 * is empty, checking in that order.
 */
#include "workbench/source/loadedfile.h"

#include "workbench/mainview.h"
#include "workbench/source/sourcefile.h"

namespace workbench {

bool CheckFileLoaded(const TSourceFile& source, TMainView& view) {
  if (source.CurrentFile().empty()) {
    view.Tell("No file loaded...", TNoticeIcon::None);
    return false;
  }
  if (view.EditorEmpty()) {
    view.Tell("Nothing to save...", TNoticeIcon::None);
    return false;
  }
  return true;
}

}  // namespace workbench
