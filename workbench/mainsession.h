#pragma once
// What the main window holds of the data folder, apart from its widgets:
// which file is loaded and how (the editor's text, the model list, the
// pages), which model the pages show, the way F3/F4 walk across models and
// files, whether the editor's text is modified, and the status line's texts.
// The window binds the hooks below to its widgets and mirrors what the
// session holds; tests bind them to plain variables.
//
// The file-load sequence: the selected file's text into the editor, the
// marker check; a file without it empties the window; otherwise the model
// list, the header, the Header page and the first model.
#include <functional>
#include <string>
#include <vector>

#include "core/compdata.h"
#include "platform/stringlist.h"
#include "workbench/pages.h"

namespace workbench {

class TReportPlots;
class TSourceFile;
class TSourceFileList;

// The actions' log is a list of lines, most of them plain text, which a page
// would run together; each becomes a line of its own there. A heading or a
// paragraph already is one.
platform::TStringList LogPage(const platform::TStringList& log);

class TMainSession {
 public:
  // The session works on the window's source file, file list, pages and
  // plots, which must outlive it.
  TMainSession(TSourceFile& source, TSourceFileList& files, TReportPages& pages, TReportPlots& plots);
  TMainSession(const TMainSession&) = delete;
  TMainSession& operator=(const TMainSession&) = delete;

  // ---- What the window shows of the session (every hook may be left empty).
  // The editor's lines from the file; raises when it cannot be read.
  std::function<void(const std::string& path)> LoadEditorLines;
  // The editor's lines emptied.
  std::function<void()> ClearEditorLines;
  // The model list box shows ModelNames() (no entry selected).
  std::function<void()> ModelListChanged;
  // The model list box selects ModelRow() (-1: none) without a click.
  std::function<void()> ModelRowChanged;
  // The file list box selects the file list's ItemIndex without a click.
  std::function<void()> FileSelectionChanged;
  // The file list was read again: the file list box shows its entries.
  std::function<void()> FileListChanged;
  // A viewer cleared and repainted: a report page or the Verify page.
  std::function<void(TReportView)> ClearReportView;
  std::function<void()> ClearVerifyView;
  // Both plots drawn again from the model object (empty without a model).
  std::function<void()> RepaintPlots;
  // Status panel 0 ("Ready..." / "Modified...") or 1 (the file) changed.
  std::function<void(int panel, const std::string& text)> StatusChanged;
  // Asked before F3/F4 load another file over the editor's text; false
  // keeps the file. Unset: the file is loaded.
  std::function<bool()> AskSaveChanges;

  // ---- Loading.
  // The folder list moved to folder: no file is valid, the window is
  // emptied and the file list reads the folder. CurrentFile keeps its value.
  void OpenFolder(const std::string& folder);
  // The file list's selected file becomes CurrentFile and is loaded: into
  // the editor first (a file that cannot be read leaves the editor, the
  // model list and the pages as they were), then the marker check; a file without it shows "Invalid data file..."
  // and empties the window; a source file fills the model list, shows the
  // Header page and its first model. Nothing selected: no current file.
  void FileListBoxClick();
  // The file list's ItemIndex was moved by a program step (F3/F4, Build
  // All): the file list box selects it and the file is loaded.
  void LoadSelectedFile();
  // The model list's entry row was chosen (the list box shows it already)
  // and is read into the model object for the pages and plots. A model that
  // cannot be read raises after BackToShownModel.
  void ModelListBoxClick(int row);
  // The model the list selects is read again (after Save), when there is one.
  void ReloadModel();
  // The window shows no source file: model list, editor, viewers and plots empty.
  void EmptyWindow();
  // The editor holds the file as saved.
  void LoadEditor(const std::string& path);
  // The editor is emptied; nothing is left that a later question could
  // offer to save.
  void ClearEditor();
  // The file list selects CurrentFile again, or nothing when that file is
  // not one of the listed folder.
  void SelectCurrentFileInList();
  // The file list's selected entry was deleted: when it was CurrentFile and
  // is gone, the window holds no file, so that no action writes it back
  // under its old name. The editor keeps its text and the pages what they
  // show; the model list named the file's models.
  void SourceFileDeleted(const std::string& path);

  // ---- Walking (F4, F3): the next or previous model; from the last (first)
  // model, or with none selected, on to the first model of the next file
  // (the last model of the previous one), the list wrapping round. Leaving
  // the file asks AskSaveChanges first.
  void NextCompressor();
  void PreviousCompressor();

  // ---- The shown model.
  // Whether the Model and Regression pages show a model of the listed file.
  bool ModelShown() const { return modelShown_; }

  // ---- The model list as the list box shows it.
  const std::vector<std::string>& ModelNames() const { return modelNames_; }
  int ModelRow() const { return modelRow_; }

  // ---- The editor's text and the status line.
  bool Modified() const { return modified_; }
  // Status panel 0 := "Modified..." or "Ready...".
  void SetModified(bool flag);
  // The question before unsaved text is replaced, naming the file it was
  // loaded from.
  std::string SaveChangesQuestion() const;
  const std::string& Status(int panel) const { return status_[panel == 0 ? 0 : 1]; }
  void SetStatus(int panel, const std::string& text);

 private:
  void ShowModelList(std::vector<std::string> names);
  void SelectModelRow(int row);
  void BackToShownModel();

  TSourceFile& source_;
  TSourceFileList& files_;
  TReportPages& pages_;
  TReportPlots& plots_;

  std::vector<std::string> modelNames_;
  int modelRow_ = -1;
  // The model the Model and Regression pages show, as read: its row in the
  // model list and the model object's contents. Not set when the pages show
  // no model of the listed file.
  bool modelShown_ = false;
  int shownRow_ = -1;
  core::TCompData shownModel_;
  bool modified_ = false;
  std::string status_[2];
};

}  // namespace workbench
