#pragma once
// What the main window holds of the data folder, apart from its widgets:
// the loaded file (which file is current, which file the editor's text came
// from, whether the text is modified, whether the file changed on disk, and
// the questions before the text is replaced or written), how it is loaded
// (the editor's text, the model list, the pages), which model the pages
// show, the way F3/F4 walk across models and files, and the status line's
// texts. The window asks the session and shows what it answers, through
// TMainView; tests implement TMainView with plain records.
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/compdata.h"
#include "platform/os/fileidentity.h"
#include "workbench/source/loadedfile.h"
#include "workbench/mainview.h"

namespace workbench {

class TReportPages;
class TReportPlots;
class TSourceFile;
class TSourceFileList;

// Why the window looks at its file on disk.
enum class TFollowReason {
  Activation,   // the window became active again
  ModelStep,    // a model of the file is read (a click in the model list, F3/F4)
  Action,       // an action works from the file (Verify, Build, Send)
};

class TMainSession : public TLoadedFile {
 public:
  // The session works on the window's source file, file list, pages and
  // plots, and shows itself through view; all must outlive it.
  TMainSession(TSourceFile& source, TSourceFileList& files, TReportPages& pages, TReportPlots& plots,
               TMainView& view);
  TMainSession(const TMainSession&) = delete;
  TMainSession& operator=(const TMainSession&) = delete;

  // ---- The loaded file.
  // The file the window names (the file list selects it unless it lies
  // outside the listed folder, status panel 1 shows it) and the pages and
  // the actions work on; empty when none. Whenever the editor's text
  // belongs to a file, it is that file: the list, the status line, Save
  // and the actions never part from the editor.
  const std::string& CurrentFile() const;
  // The file the editor's text was loaded from or last saved to, the one
  // Save writes; empty when the text belongs to no file (its file was
  // deleted, or it was typed after the editor was emptied), which Save
  // offers to save as a new file.
  const std::string& EditorFile() const { return editorFile_; }
  bool TextHasFile() const { return !editorFile_.empty(); }
  // At start: the file of the last run is current and the file list
  // selects it (nothing when it is not in the listed folder).
  void StartWith(const std::string& file);

  // ---- The question before the editor's text is replaced or emptied
  // (another file or folder, F3/F4 across files, the curve fit's reload,
  // Build All and Install All, closing the window). With unsaved changes it
  // names the file: Save saves them (a save that fails or is cancelled
  // stops), Discard drops them, Cancel stops; text that belongs to no file
  // is offered Save As instead. True when the caller may go on; nothing is
  // asked without changes.
  bool AskSaveChanges();

  // ---- Loading; each asks AskSaveChanges first where it replaces the text.
  // The folder list moved to folder: no file is valid or current, the
  // window is emptied and the file list reads the folder. False when the
  // user keeps the text (the window stays on its folder).
  bool OpenFolder(const std::string& folder);
  // The file list's selected file is read and becomes CurrentFile: its text
  // into the editor, then the marker check; a file without it shows
  // "Invalid data file..." and empties the window; a source file fills the
  // model list, shows the Header page and its first model. A file that
  // cannot be read raises, and the window keeps the file it shows (the list
  // selects that one again); so does a question about unsaved text whose
  // answer fails (a save or a reload that raises). Nothing selected: no
  // current file, unless the editor holds one, which stays. False when the
  // user keeps the text (the list selects the editor's file again; text
  // of no file leaves no file current).
  bool FileListBoxClick();
  // The model list's entry row was chosen (the list box shows it already)
  // and is read into the model object for the pages and plots, from the
  // file as it is on disk (FollowFile first). A model that cannot be read,
  // or a file gone, raises after BackToShownModel.
  void ModelListBoxClick(int row);
  // The model the list selects is read again (after Save), when there is one.
  void ReloadModel();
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
  // Looks whether the file the editor holds is still as it was loaded or
  // last saved. When it changed and the editor is unmodified, the file is
  // loaded again (editor, model list, Header page, the model shown) and
  // status panel 0 says "Reloaded..."; with unsaved text the user is told,
  // once for each state the file takes, and so is he for a file on a share
  // or a stick, where a read may come before the whole change (a click on
  // the file loads it). A file that is gone or cannot be
  // read raises EFOpenError as a click on it does, for a model step always
  // and at activation once; an action tells it itself.
  void FollowFile(TFollowReason why);
  // The file list reads its folder again (other copies add and delete
  // files); the file list box shows it when it changed.
  void FollowFolder();
  // The editor's text into the file it was loaded from, after the guard
  // (CheckFileLoaded); text that belongs to no file goes to Save As (this
  // is the one place that tells the two apart). When that file changed on
  // disk since it was loaded or last saved (or is gone, or cannot be read
  // now), the overwrite question first: Overwrite writes, Reload loads the
  // file as it is now, Cancel writes nothing. The write is made under the source file's lock
  // and only while the file is still as last seen (else the question comes
  // again). False when nothing was written (a failed write is told, with
  // the system's reason, as an error).
  bool SaveEditor();
  // The editor's text into path, which becomes CurrentFile and the editor's
  // file; onto the editor's own file as SaveEditor (its question included).
  // The file list reads its folder again.
  bool SaveEditorAs(const std::string& path);

  // ---- The window's actions on the loaded file.
  // Save: SaveEditor, then the shown model read again from the saved file;
  // with an empty editor only the guard's notice. True when the text was
  // written.
  bool Save();
  // Save As: any text of the editor may be saved as a new file, also text
  // that belongs to no file; the file is asked for under the name and in
  // the folder of the editor's file (the listed folder without one). False
  // when nothing was written.
  bool SaveAs();
  // Verify: the guard, the file followed on disk, its full report on the
  // Verify page.
  void Verify();
  // Verify All: a tick or a cross for every file of the list on the Verify
  // page; the list shows each file as it is verified, then the file the
  // editor holds again. Long work the user may stop between two files
  // (TMainView::RunLongWork): the page then shows the files verified and
  // how far it got.
  void VerifyAll();
  // Before Send: the guard, the file followed on disk, and with unsaved
  // changes of the file in the editor the question: Save saves them first
  // (a save that fails or is cancelled sends nothing), Send mails the file
  // as it is on disk and keeps them, Cancel sends nothing. True when
  // CurrentFile may be mailed.
  bool PrepareSend();

  // ---- What the file actions ask of the loaded file (TLoadedFile).
  // Whether there is a CurrentFile for Build and Install; it loads and
  // selects nothing.
  void ForEachListedFile(const std::string& title, const std::function<void()>& action,
                         const std::function<void(const std::string& cancelled)>& cancelled) override;
  void RewriteFile(const std::function<void()>& pass) override;
  void RewriteFileInSteps(const std::function<std::unique_ptr<TLongWork>()>& start) override;

  // ---- The shown model.
  // Whether the Model and Regression pages show a model of the listed file.
  bool ModelShown() const { return modelShown_; }

  // ---- The model list as the list box shows it.
  const std::vector<std::string>& ModelNames() const { return modelNames_; }
  int ModelRow() const { return modelRow_; }

  // ---- The editor's text and the status line.
  // Whether the text differs from what was loaded or last saved (the
  // editor's clean point).
  bool Modified() const { return view_.EditorModified(); }
  // The editor's text changed, or changed back to its clean point: status
  // panel 0 says "Modified..." or "Ready...".
  void ModifiedChanged();
  // The question before unsaved text is replaced, naming the file it was
  // loaded from; for text that belongs to no file it offers to save it as a
  // new file.
  std::string SaveChangesQuestion() const;
  const std::string& Status(int panel) const { return status_[panel == 0 ? 0 : 1]; }

 private:
  // The listed files' paths, in the list's order.
  std::vector<std::string> ListedPaths() const;
  void LoadListedFile();
  void LoadSelectedFile();
  void LoadFile(const std::string& bytes, const platform::TFileIdentity& identity, const std::string& model);
  void ShowSourceFile(const std::string& model);
  void HoldText(const std::string& path, const std::string& bytes, const platform::TFileIdentity& identity);
  void ShowText(const std::string& path, const std::string& bytes, const platform::TFileIdentity& identity);
  void ReloadAfterPass();
  // Runs what ends a pass over the file (its write) and has the editor
  // follow the file after it, also when it raises; a file the write may
  // have cut short is never loaded as saved: the Edit tab keeps the text
  // the file held, to be saved again.
  void EndPass(const std::function<void()>& end);
  void ClearEditor();
  void BackToEditorFile();
  void EmptyWindow();
  void MarkSaved();
  void ReloadFile();
  void Reload(const std::string& bytes, const platform::TFileIdentity& identity);
  void ShowModelList(std::vector<std::string> names);
  void SelectModelRow(int row);
  void ShowModel(int row);
  void BackToShownModel();
  std::string ShownModelName() const;
  void HoldFile(const std::string& path, const platform::TFileIdentity& identity);
  bool WriteText(const std::string& path, platform::TFileIdentity expected);
  TOverwriteAnswer Ask(const std::string& path, bool ownFile) const;
  bool Noticed(const std::string& path) const;
  void SetStatus(int panel, const std::string& text);

  TSourceFile& source_;
  TSourceFileList& files_;
  TReportPages& pages_;
  TReportPlots& plots_;
  TMainView& view_;

  std::vector<std::string> modelNames_;
  int modelRow_ = -1;
  // The model the Model and Regression pages show, as read: its row in the
  // model list and the model object's contents. Not set when the pages show
  // no model of the listed file.
  bool modelShown_ = false;
  int shownRow_ = -1;
  core::TCompData shownModel_;
  std::string status_[2];
  // The editor's file, as it was loaded or last saved (no identity while
  // the editor holds no file), and the state of it on disk the user was
  // last told of.
  std::string editorFile_;
  platform::TFileIdentity loaded_;
  std::optional<platform::TFileIdentity> noticed_;
};

}  // namespace workbench
