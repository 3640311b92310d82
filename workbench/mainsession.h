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
//
// The world moves underneath: another copy of the program, another editor
// or a sync tool changes the file, or it vanishes with its folder or its
// drive. The session keeps what the editor's text was loaded from (or last
// saved to) and decides, on every look at the disk, what the window does:
// the editor's text is never written over a change it did not load without
// a question; an unmodified window follows the file; a modified one is told.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/compdata.h"
#include "platform/fileidentity.h"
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

// The answers to the question before the editor's text is written over a
// file that changed on disk.
enum class TOverwriteAnswer { Overwrite, Reload, Cancel };

// Why the window looks at its file on disk.
enum class TFollowReason {
  Activation,   // the window became active again
  ModelStep,    // a model of the file is read (a click in the model list, F3/F4)
  Action,       // an action works from the file (Verify, Build, Send)
};

class TMainSession {
 public:
  // The session works on the window's source file, file list, pages and
  // plots, which must outlive it.
  TMainSession(TSourceFile& source, TSourceFileList& files, TReportPages& pages, TReportPlots& plots);
  TMainSession(const TMainSession&) = delete;
  TMainSession& operator=(const TMainSession&) = delete;

  // ---- What the window shows of the session (every hook may be left empty).
  // The editor's lines from the bytes of its file.
  std::function<void(const std::string& bytes)> LoadEditorBytes;
  // The editor's lines emptied.
  std::function<void()> ClearEditorLines;
  // The editor's text as the bytes of its file, for Save.
  std::function<std::string()> EditorBytes;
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
  // Status panel 0 ("Ready...", "Modified...", "Reloaded...") or 1 (the
  // file) changed.
  std::function<void(int panel, const std::string& text)> StatusChanged;
  // Asked before F3/F4 load another file over the editor's text; false
  // keeps the file. Unset: the file is loaded.
  std::function<bool()> AskSaveChanges;
  // The question before the editor's text is written over a file that
  // changed on disk, naming it; canReload is false when no file is there to
  // reload (Reload is then no answer). Unset: Cancel.
  std::function<TOverwriteAnswer(const std::string& question, bool canReload)> AskOverwrite;
  // A notice the user must read (the file changed on disk under unsaved text).
  std::function<void(const std::string& text)> Tell;

  // ---- Loading.
  // The folder list moved to folder: no file is valid, the window is
  // emptied and the file list reads the folder. CurrentFile keeps its value.
  void OpenFolder(const std::string& folder);
  // The file list's selected file is read and becomes CurrentFile: its text
  // into the editor, then the marker check; a file without it shows
  // "Invalid data file..." and empties the window; a source file fills the
  // model list, shows the Header page and its first model. A file that
  // cannot be read raises, and the window keeps the file it shows (the list
  // selects that one again). Nothing selected: no current file.
  void FileListBoxClick();
  // The file list's ItemIndex was moved by a program step (F3/F4, Build
  // All): the file list box selects it and the file is loaded.
  void LoadSelectedFile();
  // The model list's entry row was chosen (the list box shows it already)
  // and is read into the model object for the pages and plots, from the
  // file as it is on disk (FollowFile first). A model that cannot be read,
  // or a file gone, raises after BackToShownModel.
  void ModelListBoxClick(int row);
  // The model the list selects is read again (after Save), when there is one.
  void ReloadModel();
  // The window shows no source file: model list, editor, viewers and plots empty.
  void EmptyWindow();
  // The editor holds the file as saved; raises when it cannot be read.
  void LoadEditor(const std::string& path);
  // After a pass that replaced the file (Add Coeff, Remove Coeff): the
  // editor holds it as saved; when the file no longer lists the models the
  // window lists (another copy added or removed one), the model list shows
  // the file's, on the model shown. The pages keep the pass's report.
  void ReloadAfterPass();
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
  // the file asks AskSaveChanges first. A step within the file reads it as
  // it is on disk (FollowFile first).
  void NextCompressor();
  void PreviousCompressor();

  // ---- The file on disk.
  // Whether the editor's text belongs to a file (it may belong to none: its
  // file was deleted, or it was typed after the editor was emptied).
  bool TextHasFile() const;
  // Looks whether the file the editor holds is still as it was loaded or
  // last saved. When it changed and the editor is unmodified, the file is
  // loaded again (editor, model list, Header page, the model shown) and
  // status panel 0 says "Reloaded..."; with unsaved text the user is told
  // (Tell), once for each state the file takes. A file that is gone or
  // cannot be read raises EFOpenError as a click on it does, for a model
  // step always and at activation once; an action tells it itself.
  void FollowFile(TFollowReason why);
  // The file list reads its folder again (other copies add and delete
  // files); the file list box shows it when it changed.
  void FollowFolder();
  // Save: the editor's text into the file it was loaded from. When that
  // file changed on disk since it was loaded or last saved (or is gone),
  // AskOverwrite first: Overwrite writes, Reload loads the file as it is
  // now, Cancel writes nothing. The write is made under the source file's
  // lock and only while the file is still as last seen (else the question
  // comes again). False when nothing was written (a failed write is
  // reported, with the system's reason).
  bool SaveEditor();
  // Save As: the editor's text into path, which becomes CurrentFile and the
  // editor's file; onto the editor's own file as Save (its question
  // included). The file list reads its folder again.
  bool SaveEditorAs(const std::string& path);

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
  // loaded from; for text that belongs to no file it offers to save it as a
  // new file.
  std::string SaveChangesQuestion() const;
  const std::string& Status(int panel) const { return status_[panel == 0 ? 0 : 1]; }
  void SetStatus(int panel, const std::string& text);

 private:
  void LoadFile(const std::string& bytes, const platform::TFileIdentity& identity, const std::string& model);
  void ShowText(const std::string& path, const std::string& bytes, const platform::TFileIdentity& identity);
  void ReloadFile();
  void Reload(const std::string& bytes, const platform::TFileIdentity& identity);
  void ShowModelList(std::vector<std::string> names);
  void SelectModelRow(int row);
  void ShowModel(int row);
  void BackToShownModel();
  std::string ShownModelName() const;
  bool WriteText(const std::string& path, platform::TFileIdentity expected);
  TOverwriteAnswer Ask(const std::string& path, bool exists) const;
  bool Noticed(const std::string& path) const;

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
  // The editor's file as it was loaded or last saved (none while the editor
  // holds no file), and the state of it on disk the user was last told of.
  platform::TFileIdentity loaded_;
  std::optional<platform::TFileIdentity> noticed_;
};

}  // namespace workbench
