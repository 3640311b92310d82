/*
 * Keeps the names of a folder's "*.ini" files and the index of the selected one, where -1 means
 * none. SetFolder clears the selection and lists the folder again. Update lists again and keeps
 * the selection by file name. DeleteSelected renames the selected file to ".in~" and then lists
 * again.
 */
#include "workbench/sourcefilelist.h"

#include "platform/sysutils.h"

namespace workbench {

TSourceFileList::TSourceFileList(std::string folder) { SetFolder(folder); }

void TSourceFileList::SetFolder(const std::string& folder) {
  // An empty folder stays empty, so Update lists nothing for it.
  folder_ = folder.empty() ? std::string() : platform::IncludeTrailingPathDelimiter(folder);
  ItemIndex = -1;
  Update();
}

std::string TSourceFileList::SelectedPath() const {
  if (ItemIndex < 0 || ItemIndex >= Count()) return {};
  return folder_ + names_[ItemIndex];
}

void TSourceFileList::SelectPath(const std::string& path) {
  const std::string name = platform::ExtractFileName(path);
  ItemIndex = -1;
  for (int i = 0; i < Count(); ++i) {
    if (names_[i] == name) {
      ItemIndex = i;
      return;
    }
  }
}

void TSourceFileList::Update() {
  // The path is taken before names_ is cleared, because SelectedPath reads names_. SelectPath then
  // finds the file by name in the new list, or leaves -1 if the file is gone.
  const std::string selected = SelectedPath();
  names_.clear();
  if (!folder_.empty()) {
    names_ = platform::ListFiles(folder_, "*.ini");
  }
  if (selected.empty()) {
    ItemIndex = -1;
  } else {
    SelectPath(selected);
  }
}

bool TSourceFileList::DeleteSelected() {
  const std::string path = SelectedPath();
  if (path.empty()) return false;
  // Renaming never replaces: an existing ".in~" makes it fail and nothing changes.
  platform::RenameFile(path, platform::ChangeFileExt(path, ".in~"));
  Update();
  return true;
}

}  // namespace workbench
