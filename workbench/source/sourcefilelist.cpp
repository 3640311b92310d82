#include "workbench/source/sourcefilelist.h"

#include <cerrno>

#include "platform/os/filewriter.h"
#include "platform/os/filelock.h"
#include "platform/os/sysutils.h"

namespace workbench {

TSourceFileList::TSourceFileList(std::string folder) { SetFolder(folder); }

void TSourceFileList::SetFolder(const std::string& folder) {
  folder_ = folder.empty() ? std::string() : platform::IncludeTrailingPathDelimiter(folder);
  ItemIndex = -1;
  // What writes cut short left here (a crash, a stick pulled) goes as the
  // folder is taken up; a write under way in another copy keeps its file.
  // So do the lock files of copies of this machine that ended holding them,
  // which would hold up every other machine on a share or stick.
  if (!folder_.empty()) {
    platform::RemoveAbandonedTemporaries(folder_);
    platform::RemoveLocksOfEndedCopies(folder_);
  }
  Update();
}

std::string TSourceFileList::SelectedPath() const {
  if (ItemIndex < 0 || ItemIndex >= Count()) return {};
  return folder_ + names_[ItemIndex];
}

void TSourceFileList::SelectPath(const std::string& path) {
  const std::string name = platform::ExtractFileName(path);
  ItemIndex = -1;
  // A file of the same name in another folder is another file.
  if (platform::IncludeTrailingPathDelimiter(platform::ExtractFilePath(path)) != folder_) return;
  for (int i = 0; i < Count(); ++i) {
    if (names_[i] == name) {
      ItemIndex = i;
      return;
    }
  }
}

void TSourceFileList::Update() {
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

bool TSourceFileList::DeleteSelected(std::string& failure) {
  failure.clear();
  const std::string path = SelectedPath();
  if (path.empty()) return false;
  // Renaming never replaces: an existing ".in~" makes it fail and nothing
  // changes but the message.
  const std::string renamed = platform::ChangeFileExt(path, ".in~");
  if (!platform::RenameFile(path, renamed)) {
    const int error = errno;
    failure = "Cannot rename file \"" + path + "\" to \"" + renamed + "\". " + platform::SystemErrorMessage(error);
  }
  Update();
  return true;
}

}  // namespace workbench
