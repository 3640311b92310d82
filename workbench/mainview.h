#pragma once
// The one way the workbench's logic reaches the main window. The session,
// the report pages, the curve fit and the catalog builder decide what the
// window shows and asks; the window implements this interface on its
// widgets, one method for each event, and tests implement it with plain
// records of what a window would show.
#include <memory>
#include <string>

#include "platform/os/stringlist.h"
#include "platform/os/textfile.h"
#include "workbench/source/longwork.h"

namespace workbench {

// The tabs of the page control, by index (LastPage stores the index).
enum TMainPage : int { pgHeader = 0, pgModel = 1, pgRegression = 2, pgPlot = 3, pgVerify = 4, pgEdit = 5 };

// The icon beside a notice: a warning, an error, or none for a plain remark
// ("No file loaded...").
enum class TNoticeIcon { None, Warning, Error };

// The answers to the question before unsaved text is replaced.
enum class TSaveChangesAnswer { Save, Discard, Cancel };

// The answers to the question before the editor's text is written over a
// file that changed on disk.
enum class TOverwriteAnswer { Overwrite, Reload, Cancel };

// The answers to the question before a file is mailed while the editor has
// unsaved changes of it: save them and send the saved file, send the file
// as it is on disk, or send nothing.
enum class TSendChangesAnswer { Save, Send, Cancel };

class TMainView {
 public:
  // ---- The editor.
  // Its lines from the bytes of a file.
  virtual void LoadEditorBytes(const std::string& bytes) = 0;
  // Its lines replaced by the bytes of its file, which changed on disk (by
  // another program, or by a pass such as Add Coeff), as one step the user
  // can undo (none when the text is the same); the caret and the scroll
  // stay where the file still has those lines.
  virtual void ReloadEditorBytes(const std::string& bytes) = 0;
  virtual void ClearEditorLines() = 0;
  // Its text as the bytes of its file, for Save; once they are written,
  // EditorSaved makes their encoding and mark the editor's, so that the
  // next save writes the file as it now is.
  virtual platform::EncodedText EditorFileText() const = 0;
  virtual void EditorSaved(const platform::EncodedText& file) = 0;
  virtual bool EditorEmpty() const = 0;
  // Whether its text differs from the text last loaded or saved, its clean
  // point: the editor's undo history keeps that point, so that undoing back
  // to it is no change. SetModified(false) makes the text as it is now the
  // clean point.
  virtual bool EditorModified() const = 0;
  virtual void SetModified(bool flag) = 0;

  // ---- The lists.
  // The model list box shows the session's model names, none selected.
  virtual void ModelListChanged() = 0;
  // The model list box selects the session's model row (-1: none) without a click.
  virtual void ModelRowChanged() = 0;
  // The file list box selects the file list's ItemIndex without a click.
  virtual void FileSelectionChanged() = 0;
  // The file list was read again: the file list box shows its entries.
  virtual void FileListChanged() = 0;

  // ---- The pages (pgHeader, pgModel, pgRegression and pgVerify have a
  // viewer) and the plots.
  virtual void ShowTab(TMainPage page) = 0;
  // The viewer empty, its base folder too, and painted so.
  virtual void ClearPage(TMainPage page) = 0;
  // The folder the viewer finds the pictures in that a page names.
  virtual void SetPageBase(TMainPage page, const std::string& folder) = 0;
  // The lines into the viewer, painted.
  virtual void ShowPage(TMainPage page, const platform::TStringList& lines) = 0;
  // Both plots drawn again from the model object (empty without a model).
  virtual void RepaintPlots() = 0;

  // ---- The navigation panel's notice and the status line.
  virtual void SetNotice(const std::string& text) = 0;
  // The notice painted now, before a long pass; no other message is
  // handled meanwhile.
  virtual void ProcessMessages() = 0;
  // Status panel 0 ("Ready...", "Modified...", "Reloaded...") or 1 (the
  // file) says text.
  virtual void StatusChanged(int panel, const std::string& text) = 0;

  // ---- Long work (Build, Build All, Install All, Verify All, Add Coeff).
  // Runs work to its end here and now. The window runs the part that lasts
  // beyond about a second a step at a time between its events, with its
  // progress shown and a way to stop it, and returns before it is done.
  virtual void RunLongWork(std::unique_ptr<TLongWork> work) { RunToEnd(*work); }

  // ---- Questions and notices.
  // The question before unsaved text is replaced. Without a file to save it
  // into (hasFile false) Save means Save As.
  virtual TSaveChangesAnswer AskSaveChanges(const std::string& question, bool hasFile) = 0;
  // The question before the editor's text is written over a file that
  // changed on disk; canReload is false when no file is there to reload
  // (Reload is then no answer).
  virtual TOverwriteAnswer AskOverwrite(const std::string& question, bool canReload) = 0;
  // The question before a file with unsaved changes in the editor is
  // mailed.
  virtual TSendChangesAnswer AskSendChanges(const std::string& question) = 0;
  // The file Save As writes, asked for starting in folder with the name of
  // file; "" when the user cancels.
  virtual std::string ChooseSaveAsFile(const std::string& folder, const std::string& file) = 0;
  // A notice the user must read. (The default is the base's alone: the
  // logic always calls through this interface.)
  virtual void Tell(const std::string& text, TNoticeIcon icon = TNoticeIcon::Warning) = 0;

 protected:
  ~TMainView() = default;
};

}  // namespace workbench
