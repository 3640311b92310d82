#pragma once
// The file list of the data folder: the source files ("*.ini") in name
// order and the selected entry. The main window's file list box mirrors it.
#include <string>
#include <vector>

namespace workbench {

class TSourceFileList {
 public:
  TSourceFileList() = default;
  explicit TSourceFileList(std::string folder);

  // Folder with a trailing "/".
  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& folder);   // reads the folder
  const std::vector<std::string>& Names() const { return names_; }   // file names only
  int Count() const { return static_cast<int>(names_.size()); }

  int ItemIndex = -1;   // the selected entry, -1 for none
  // Full path of the selected entry; empty when none is selected.
  std::string SelectedPath() const;
  // Selects the entry of path (-1 when path names no file of the folder).
  void SelectPath(const std::string& path);
  // Reads the folder again; the selected file stays selected while it exists.
  void Update();
  // "Delete compressor source file": the selected file renamed to the
  // extension ".in~" (when that name exists already the rename fails and the
  // file stays), then the folder read again. False when no file is selected;
  // a rename that fails leaves its message, with the system's reason, in
  // failure.
  bool DeleteSelected(std::string& failure);

 private:
  std::string folder_;
  std::vector<std::string> names_;
};

}  // namespace workbench
