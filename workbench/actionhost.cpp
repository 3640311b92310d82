/*
 * Forwards each host call to its hook when one is bound and does nothing otherwise;
 * CheckFileLoaded guards the file actions on the current file and the editor's text.
 */
#include "workbench/actionhost.h"

#include "platform/dialogs.h"
#include "workbench/sourcefile.h"

namespace workbench {

// An unset EditorText counts as not empty, so headless runs without an editor pass the guard.
bool TActionHost::EditorEmpty() const { return EditorText && EditorText().empty(); }

void TActionHost::DoClearPage(TActionPage page) const {
  if (ClearPage) ClearPage(page);
}

void TActionHost::DoShowPage(TActionPage page, const platform::TStringList& lines) const {
  if (ShowPage) ShowPage(page, lines);
}

void TActionHost::DoSetNotice(const std::string& text) const {
  if (SetNotice) SetNotice(text);
}

void TActionHost::DoProcessMessages() const {
  if (ProcessMessages) ProcessMessages();
}

void TActionHost::DoReloadEditor() const {
  if (ReloadEditor) ReloadEditor();
}

void TActionHost::DoFileListClick() const {
  if (FileListClick) FileListClick();
}

void TActionHost::DoFileListChanged() const {
  if (FileListChanged) FileListChanged();
}

bool CheckFileLoaded(const TSourceFile& source, const TActionHost& host) {
  // The file check comes first, so with neither a file nor text only "No file loaded..." shows.
  if (source.CurrentFile.empty()) {
    platform::MessageBox("No file loaded...");
    return false;
  }
  if (host.EditorEmpty()) {
    platform::MessageBox("Nothing to save...");
    return false;
  }
  return true;
}

}  // namespace workbench
