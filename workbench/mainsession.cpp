#include "workbench/mainsession.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "core/environment.h"
#include "platform/os/filewriter.h"
#include "platform/os/filesystem.h"
#include "platform/os/profile.h"
#include "platform/os/scopeguard.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "workbench/reports/pages.h"
#include "workbench/reports/plots.h"
#include "workbench/source/sourcefile.h"
#include "workbench/source/sourcefilelist.h"
#include "workbench/source/verify.h"

namespace workbench {

TMainSession::TMainSession(TSourceFile& source, TSourceFileList& files, TReportPages& pages, TReportPlots& plots,
                           TMainView& view)
    : source_(source), files_(files), pages_(pages), plots_(plots), view_(view) {}

// ---------------------------------------------------------------------------
// The loaded file

const std::string& TMainSession::CurrentFile() const { return source_.CurrentFile(); }

void TMainSession::StartWith(const std::string& file) {
  source_.SetCurrentFile(file);
  files_.SelectPath(file);
  view_.FileSelectionChanged();
}

bool TMainSession::AskSaveChanges() {
  if (!Modified()) return true;
  // Text that belongs to no file can only be saved as a new one.
  switch (view_.AskSaveChanges(SaveChangesQuestion(), TextHasFile())) {
    case TSaveChangesAnswer::Save: return SaveEditor();
    case TSaveChangesAnswer::Discard: return true;
    case TSaveChangesAnswer::Cancel: return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Loading

bool TMainSession::OpenFolder(const std::string& folder) {
  if (!AskSaveChanges()) return false;
  source_.IsValidFile = false;
  EmptyWindow();
  // The editor holds no file now: none is current, so that neither the
  // list (on coming back) nor an action takes the file left behind.
  source_.SetCurrentFile("");
  SetStatus(1, "");
  files_.SetFolder(folder);
  view_.FileListChanged();
  return true;
}

bool TMainSession::FileListBoxClick() {
  if (files_.SelectedPath().empty() && TextHasFile()) {
    // Nothing chosen: the editor keeps its file, and the window names it.
    SelectCurrentFileInList();
    return true;
  }
  bool goOn = false;
  try {
    goOn = AskSaveChanges();
  } catch (...) {
    // A save or reload the answer asked for failed: the editor still holds
    // its file, which the list shows again.
    BackToEditorFile();
    throw;
  }
  if (!goOn) {
    BackToEditorFile();
    return false;
  }
  LoadListedFile();
  return true;
}

// The file the list selects, loaded as a click on it loads it; the question
// about unsaved text was asked before the selection moved.
void TMainSession::LoadListedFile() {
  // One operation: the model list, the header and the pages are read from
  // the bytes the editor is loaded with.
  platform::TProfileSnapshot operation;
  const std::string path = files_.SelectedPath();
  if (path.empty()) {
    source_.SetCurrentFile("");
    return;
  }
  std::string bytes;
  platform::TFileIdentity identity;
  try {
    identity = platform::TFileIdentity::Read(path, bytes);
  } catch (...) {
    // The current file changes only with a load that succeeds: the window
    // keeps the file it shows, and the list selects that one again, so that
    // the list names the file the actions work on.
    SelectCurrentFileInList();
    throw;
  }
  source_.SetCurrentFile(path);
  LoadFile(bytes, identity, std::string());
}

// The file list's ItemIndex was moved by a program step (F3/F4, Build All):
// the file list box selects it and the file is loaded.
void TMainSession::LoadSelectedFile() {
  view_.FileSelectionChanged();
  LoadListedFile();
}

// CurrentFile's bytes as read into the editor, then its models, header and
// pages, on the model named when the file still lists it, else its first.
void TMainSession::LoadFile(const std::string& bytes, const platform::TFileIdentity& identity,
                            const std::string& model) {
  source_.ActionLog.Clear();
  view_.ClearPage(pgVerify);
  ShowText(source_.CurrentFile(), bytes, identity);
  ShowSourceFile(model);
}

// The editor's text, just loaded, as a source file: the marker check, then
// the model list, the header, the Header page and the model named (else
// the first). A source file without models yet shows pages that say so.
void TMainSession::ShowSourceFile(const std::string& model) {
  source_.CheckFileType();
  if (!source_.IsValidFile) {
    SetStatus(1, "Invalid data file...");
    EmptyWindow();
    return;
  }
  source_.LoadModelList();
  ShowModelList(source_.ModelList.Items());
  source_.LoadHeader();
  pages_.ShowHeader();
  // Named before the model is read: the file is loaded even when its first
  // model cannot be read.
  SetStatus(1, source_.CurrentFile());
  if (modelNames_.empty()) {
    source_.CompData = core::TCompData();
    pages_.ShowNoModels();
    view_.RepaintPlots();
    return;
  }
  const auto named = std::find(modelNames_.begin(), modelNames_.end(), model);
  SelectModelRow(named == modelNames_.end() ? 0 : static_cast<int>(named - modelNames_.begin()));
  ShowModel(modelRow_);
}

void TMainSession::ShowText(const std::string& path, const std::string& bytes,
                            const platform::TFileIdentity& identity) {
  view_.LoadEditorBytes(bytes);
  HoldText(path, bytes, identity);
}

// The editor's text is that of path as identity found it (bytes), as saved.
void TMainSession::HoldText(const std::string& path, const std::string& bytes,
                            const platform::TFileIdentity& identity) {
  HoldFile(path, identity);
  // The INI functions read the file as the editor shows it, also when
  // another copy's change has not been reported to them yet; the operation
  // under way reads no more of it.
  platform::TakeProfileBytes(path, bytes);
  MarkSaved();
}

void TMainSession::ModelListBoxClick(int row) {
  platform::TProfileSnapshot operation;
  const std::string name = row >= 0 && row < static_cast<int>(modelNames_.size()) ? modelNames_[row] : std::string();
  try {
    // A file loaded again here keeps the model the pages show.
    FollowFile(TFollowReason::ModelStep);
  } catch (...) {
    BackToShownModel();
    throw;
  }
  if (!name.empty()) {
    // The model chosen may stand elsewhere in a list loaded again, or no
    // longer in it (the pages then show the model the reload kept).
    const auto at = std::find(modelNames_.begin(), modelNames_.end(), name);
    if (at == modelNames_.end()) return;
    row = static_cast<int>(at - modelNames_.begin());
    if (row != modelRow_) SelectModelRow(row);
  }
  ShowModel(row);
}

void TMainSession::ReloadModel() {
  if (source_.IsValidFile && modelRow_ >= 0) ShowModel(modelRow_);
}

// The window shows no source file: model list, editor, viewers and plots empty.
void TMainSession::EmptyWindow() {
  ShowModelList({});
  ClearEditor();
  for (TMainPage page : {pgHeader, pgModel, pgRegression, pgVerify}) view_.ClearPage(page);
  view_.RepaintPlots();
}

// After a pass that replaced the file (Add Coeff, Remove Coeff): the editor
// holds it as saved; when the file no longer lists the models the window
// lists (another copy added or removed one), the model list shows the
// file's, on the model shown. The pages keep the pass's report.
void TMainSession::ReloadAfterPass() {
  // As for a change made outside: the user's place is kept, and the pass is
  // one step Undo takes back.
  std::string bytes;
  const platform::TFileIdentity identity = platform::TFileIdentity::Read(source_.CurrentFile(), bytes);
  view_.ReloadEditorBytes(bytes);
  HoldText(source_.CurrentFile(), bytes, identity);
  if (!source_.IsValidFile) return;
  const platform::TStringList models = source_.ReadModelList();
  if (models.Items() == modelNames_) return;
  const std::string shown = ShownModelName();
  const bool wasShown = modelShown_;
  ShowModelList(models.Items());
  const auto at = std::find(modelNames_.begin(), modelNames_.end(), shown);
  const int row = shown.empty() || at == modelNames_.end() ? -1 : static_cast<int>(at - modelNames_.begin());
  modelShown_ = wasShown && row >= 0;
  shownRow_ = row;
  SelectModelRow(row);
}

// The editor is emptied; nothing is left that a later question could offer
// to save.
void TMainSession::ClearEditor() {
  view_.ClearEditorLines();
  HoldFile("", platform::TFileIdentity());
  MarkSaved();
}

// The editor's text is that of path as identity found it (no file: "").
void TMainSession::HoldFile(const std::string& path, const platform::TFileIdentity& identity) {
  editorFile_ = path;
  loaded_ = identity;
  noticed_.reset();
}

// The user keeps the editor's text: the list selects its file again. Text
// typed into an editor emptied for a file without the marker is not that
// file's, and leaves no file current.
void TMainSession::BackToEditorFile() {
  if (!TextHasFile() && Modified() && !source_.CurrentFile().empty()) {
    source_.SetCurrentFile("");
    SetStatus(1, "");
  }
  SelectCurrentFileInList();
}

void TMainSession::SelectCurrentFileInList() {
  files_.SelectPath(source_.CurrentFile());
  view_.FileSelectionChanged();
}

void TMainSession::SourceFileDeleted(const std::string& path) {
  if (path.empty() || path != source_.CurrentFile() || platform::FileExists(path)) return;
  source_.SetCurrentFile("");
  HoldFile("", platform::TFileIdentity());
  ShowModelList({});
  SetStatus(1, "");
}

// ---------------------------------------------------------------------------
// Walking

void TMainSession::NextCompressor() {
  platform::TProfileSnapshot operation;
  // A step within the file reads it: it is looked at first (and may be
  // loaded again, the model shown kept).
  if (modelRow_ >= 0 && modelRow_ < static_cast<int>(modelNames_.size()) - 1) FollowFile(TFollowReason::ModelStep);
  const int model = modelRow_;
  if (model < 0 || model >= static_cast<int>(modelNames_.size()) - 1) {
    if (files_.Count() == 0 || !AskSaveChanges()) return;
    files_.ItemIndex = files_.ItemIndex < 0 ? 0 : (files_.ItemIndex + 1) % files_.Count();
    LoadSelectedFile();
    SelectModelRow(0);
  } else {
    SelectModelRow(model + 1);
  }
  // A file without models (not a source file) has nothing to show.
  if (modelRow_ >= 0) ShowModel(modelRow_);
}

void TMainSession::PreviousCompressor() {
  platform::TProfileSnapshot operation;
  if (modelRow_ > 0) FollowFile(TFollowReason::ModelStep);
  const int model = modelRow_;
  if (model <= 0) {
    if (files_.Count() == 0 || !AskSaveChanges()) return;
    files_.ItemIndex = files_.ItemIndex <= 0 ? files_.Count() - 1 : files_.ItemIndex - 1;
    LoadSelectedFile();
    SelectModelRow(static_cast<int>(modelNames_.size()) - 1);
  } else {
    SelectModelRow(model - 1);
  }
  if (modelRow_ >= 0) ShowModel(modelRow_);
}

// ---------------------------------------------------------------------------
// The file on disk

void TMainSession::FollowFile(TFollowReason why) {
  const std::string path = editorFile_;
  if (path.empty()) return;
  // Coming back to the window waits for no read of the file where its
  // status shows no change (nor a change the user was told of already): a
  // change of a file on a share that its status does not show is found by
  // the next model step or action, which compares the bytes.
  if (why == TFollowReason::Activation &&
      (!loaded_.StatusSaysChanged(path) || (noticed_ && !noticed_->StatusSaysChanged(path))))
    return;
  platform::TProfileSnapshot operation;
  std::string bytes;
  if (loaded_.Matches(path, &bytes)) {
    // The work that follows reads the bytes just compared, not the file again.
    if (!bytes.empty()) platform::TakeProfileBytes(path, std::move(bytes));
    return;
  }
  platform::TFileIdentity now;
  try {
    now = platform::TFileIdentity::Read(path, bytes);
  } catch (const platform::EFOpenError&) {
    // Gone, or unreadable now: told as a click on the file is told.
    if (why == TFollowReason::Action) return;
    if (why == TFollowReason::Activation) {
      if (Noticed(path)) return;
      noticed_ = platform::TFileIdentity::Of(path);
    }
    throw;
  }
  // On a share or a stick the read may come before another machine's whole
  // change has: a text taken from it silently could be cut short, and the
  // next Save would make that the file. The user is told instead.
  const bool mayBeCut = platform::ReadsMayBeStale(path);
  if (!Modified() && !mayBeCut) {
    Reload(bytes, now);
    return;
  }
  if (Noticed(path)) return;
  noticed_ = now;
  const std::string changed = "\"" + path + "\" has changed on disk since it was loaded or last saved.\r\n\r\n";
  if (Modified()) {
    view_.Tell(changed + "Your changes stay in the Edit tab; Save asks before it writes over the file.");
    return;
  }
  // The medium is named only where its type tells it (a FUSE mount may be anything).
  const std::string where = platform::FileSystemTraitsOf(path).knownShare
                                ? "The file lies on a network share, where it can be read before all of another "
                                  "computer's change has arrived"
                                : "The file lies on a file system whose changes can be read before all of them have "
                                  "arrived";
  view_.Tell(changed + where + ", so the Edit tab keeps the text it has. Click the file in the list to load it as it "
                               "is now.");
}

void TMainSession::FollowFolder() {
  if (files_.Folder().empty()) return;
  const std::vector<std::string> names = files_.Names();
  const int selected = files_.ItemIndex;
  files_.Update();
  if (files_.Names() != names || files_.ItemIndex != selected) view_.FileListChanged();
}

// The one place that tells the editor's text of a file from text of none.
bool TMainSession::SaveEditor() {
  if (!TextHasFile()) return SaveAs();
  return CheckFileLoaded(source_, view_) && WriteText(editorFile_, loaded_);
}

bool TMainSession::SaveEditorAs(const std::string& path) {
  const bool ownFile = !editorFile_.empty() && path == editorFile_;
  if (!WriteText(path, ownFile ? loaded_ : platform::TFileIdentity::Of(path))) return false;
  // The editor's text went to the new file, which is now the one it holds.
  source_.SetCurrentFile(path);
  files_.Update();
  files_.SelectPath(path);
  view_.FileListChanged();
  SetStatus(1, path);
  return true;
}

// The editor's text goes to path while the file there is what the caller
// expects; otherwise the user is asked, and the question comes again when
// the file changes once more before the write.
// Written, path is the editor's file.
bool TMainSession::WriteText(const std::string& path, platform::TFileIdentity expected) {
  for (;;) {
    const platform::EncodedText text = view_.EditorFileText();
    std::string failure;
    bool changed = false;
    try {
      // The file is looked at once, under its lock, right before it is
      // replaced; the question about a change comes once the lock is let go.
      TSourceFileLock lock(path);
      changed = !expected.Matches(path);
      if (!changed) {
        platform::WriteFileBytes(path, text.bytes);
        HoldFile(path, platform::TFileIdentity::Written(path, text.bytes));
        // What the save shows after it (the model again) is read from the
        // bytes it wrote.
        platform::TakeProfileBytes(path, text.bytes);
      }
    } catch (const std::exception& e) {
      // The writer's errors, the lock's and any other of the platform's
      // (all of them std::exception): told once the lock is let go.
      failure = *e.what() != '\0' ? e.what() : "Cannot write file \"" + path + "\".";
    }
    if (!failure.empty()) {
      view_.Tell(failure, TNoticeIcon::Error);
      return false;
    }
    if (changed) {
      platform::TFileIdentity now = platform::TFileIdentity::Of(path);
      switch (Ask(path, path == editorFile_)) {
        case TOverwriteAnswer::Overwrite:
          expected = std::move(now);
          continue;
        case TOverwriteAnswer::Reload:
          ReloadFile();
          return false;
        case TOverwriteAnswer::Cancel:
          // The user knows of this change now: no notice of it follows.
          if (path == editorFile_) noticed_ = std::move(now);
          return false;
      }
    }
    view_.EditorSaved(text);
    MarkSaved();
    return true;
  }
}

TOverwriteAnswer TMainSession::Ask(const std::string& path, bool ownFile) const {
  const std::string unreadable = platform::FileReadFailure(path);
  struct stat st;
  // Only a path that names nothing is gone; a file or folder the user may
  // not read now (permissions changed, a share dropped) is still there.
  if (!unreadable.empty() && ::stat(path.c_str(), &st) != 0 && errno == ENOENT)
    return view_.AskOverwrite("\"" + path + "\" is no longer on disk: it was deleted or moved, or the drive it was "
                              "on is gone.\r\n\r\nSave: write the text of the Edit tab there as a new file.\r\n"
                              "Cancel: write nothing.",
                              false);
  if (!unreadable.empty())
    return view_.AskOverwrite(unreadable + "\r\n\r\nThe file cannot be read now, so it cannot be seen whether it "
                              "changed since it was loaded or last saved.\r\n\r\n"
                              "Save: write the text of the Edit tab over it.\r\n"
                              "Cancel: write nothing; the text stays in the Edit tab.",
                              false);
  // Save As onto another file: the file there is not the one the Edit tab
  // came from, so there is nothing to reload.
  if (!ownFile)
    return view_.AskOverwrite("\"" + path + "\" has changed on disk since it was looked at.\r\n\r\n"
                              "Save: write the text of the Edit tab over it.\r\n"
                              "Cancel: write nothing.",
                              false);
  return view_.AskOverwrite("\"" + path + "\" has changed on disk since it was loaded or last saved.\r\n\r\n"
                            "Overwrite: write the text of the Edit tab over it.\r\n"
                            "Reload: load the file as it is now" +
                                std::string(Modified() ? "; the changes in the Edit tab are lost." : ".") +
                                "\r\nCancel: write nothing.",
                            true);
}

void TMainSession::ReloadFile() {
  std::string bytes;
  const platform::TFileIdentity identity = platform::TFileIdentity::Read(editorFile_, bytes);
  Reload(bytes, identity);
}

// The file as it is now in the window, the user's place kept: the editor's
// text replaced as one step the user can undo (the caret and the scroll
// where the file still has their lines), the model list and the Header page
// read again, on the model the pages show. The Verify page and the actions'
// log keep their report: it is of this file. The status line says so.
void TMainSession::Reload(const std::string& bytes, const platform::TFileIdentity& identity) {
  const std::string model = ShownModelName();
  view_.ReloadEditorBytes(bytes);
  HoldText(editorFile_, bytes, identity);
  ShowSourceFile(model);
  SetStatus(0, "Reloaded...");
}

bool TMainSession::Noticed(const std::string& path) const { return noticed_ && noticed_->Matches(path); }

// ---------------------------------------------------------------------------
// The window's actions on the loaded file

bool TMainSession::Save() {
  // The model shown again is read from the bytes the save wrote.
  platform::TProfileSnapshot operation;
  if (view_.EditorEmpty()) {
    // Nothing to save, whether the text has a file or not: the guard's
    // notice says which ("No file loaded..." or "Nothing to save...").
    CheckFileLoaded(source_, view_);
    return false;
  }
  if (!SaveEditor()) return false;
  ReloadModel();
  return true;
}

bool TMainSession::SaveAs() {
  if (view_.EditorEmpty()) {
    view_.Tell("Nothing to save...", TNoticeIcon::None);
    return false;
  }
  const std::string folder = TextHasFile()           ? platform::ExtractFilePath(editorFile_)
                             : !files_.Folder().empty() ? files_.Folder()
                                                        : platform::ExtractFilePath(source_.CurrentFile());
  const std::string chosen = view_.ChooseSaveAsFile(folder, editorFile_);
  return !chosen.empty() && SaveEditorAs(chosen);
}

void TMainSession::Verify() {
  if (!CheckFileLoaded(source_, view_)) return;
  platform::TProfileSnapshot operation;
  FollowFile(TFollowReason::Action);
  view_.ShowTab(pgVerify);
  view_.ClearPage(pgVerify);
  TVerifier verifier(source_);
  verifier.VerifySourceFile(true);
  view_.ShowPage(pgVerify, source_.ActionLog);
}

void TMainSession::VerifyAll() {
  view_.ShowTab(pgVerify);
  view_.ClearPage(pgVerify);
  source_.ActionLog.Clear();
  // Where the tick and cross pictures lie.
  view_.SetPageBase(pgVerify, core::ApplicationDir() + "Help/");
  auto work = std::make_unique<TFileSteps>();
  work->title = "Verify All";
  work->files = ListedPaths();
  work->step = [this, files = work->files](int i) {
    files_.ItemIndex = i;
    view_.FileSelectionChanged();
    TVerifier(source_).VerifyListedFile(files[static_cast<size_t>(i)]);
  };
  work->end = [this, w = work.get()](int done, TWorkEnd how) {
    // The list shows the current file again.
    SelectCurrentFileInList();
    if (how == TWorkEnd::Failed) return;
    if (how == TWorkEnd::Cancelled) source_.ActionLog.Add("<p>" + CancelledText(*w, done) + "</p>");
    view_.ShowPage(pgVerify, source_.ActionLog);
  };
  view_.RunLongWork(std::move(work));
}

bool TMainSession::PrepareSend() {
  if (!CheckFileLoaded(source_, view_)) return false;
  platform::TProfileSnapshot operation;
  FollowFile(TFollowReason::Action);
  // Unsaved text of another file's (none: the editor was emptied) is not
  // the file's; the mail carries the file as the list names it.
  if (!Modified() || !TextHasFile()) return true;
  switch (view_.AskSendChanges("The Edit tab has changes that are not saved in \"" +
                               platform::ExtractFileName(editorFile_) +
                               "\".\r\n\r\nSave: save them, then send the file.\r\n"
                               "Send: send the file as it is on disk, without them.\r\n"
                               "Cancel: send nothing.")) {
    case TSendChangesAnswer::Save: return Save();
    case TSendChangesAnswer::Send: return true;
    case TSendChangesAnswer::Cancel: return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// What the file actions ask of the loaded file

void TMainSession::ForEachListedFile(const std::string& title, const std::function<void()>& action,
                                     const std::function<void(const std::string& cancelled)>& cancelled) {
  if (files_.Count() > 0 && !AskSaveChanges()) return;
  auto work = std::make_unique<TFileSteps>();
  work->title = title;
  work->files = ListedPaths();
  work->step = [this, action](int i) {
    // Each file one operation: the action works from the bytes its load read.
    platform::TProfileSnapshot operation;
    files_.ItemIndex = i;
    LoadSelectedFile();
    action();
  };
  work->end = [cancelled, w = work.get()](int done, TWorkEnd how) {
    if (how == TWorkEnd::Cancelled && cancelled) cancelled(CancelledText(*w, done));
  };
  view_.RunLongWork(std::move(work));
}

std::vector<std::string> TMainSession::ListedPaths() const {
  std::vector<std::string> paths;
  for (const std::string& name : files_.Names()) paths.push_back(files_.Folder() + name);
  return paths;
}

void TMainSession::RewriteFile(const std::function<void()>& pass) {
  if (!AskSaveChanges()) return;
  platform::TProfileSnapshot operation;
  EndPass(pass);
}

void TMainSession::EndPass(const std::function<void()>& end) {
  try {
    end();
  } catch (const platform::EFileDamaged&) {
    view_.SetModified(true);
    ModifiedChanged();
    throw;
  } catch (...) {
    ReloadAfterPass();
    throw;
  }
  ReloadAfterPass();
}

namespace {

// A pass as long work: its end goes through the session's EndPass, as
// RewriteFile's whole pass does; a stopped pass wrote nothing, and the
// editor keeps its text and its Undo.
class TRewriteSteps : public TLongWork {
 public:
  TRewriteSteps(std::unique_ptr<TLongWork> pass, std::function<void(const std::function<void()>&)> endPass)
      : pass_(std::move(pass)), endPass_(std::move(endPass)) {}

  std::string Title() const override { return pass_->Title(); }
  std::string Unit() const override { return pass_->Unit(); }
  int Count() const override { return pass_->Count(); }
  std::string StepName(int i) const override { return pass_->StepName(i); }
  void Step(int i) override { pass_->Step(i); }
  void End(int done, TWorkEnd how) override {
    if (how == TWorkEnd::Cancelled) {
      pass_->End(done, how);
      return;
    }
    platform::TProfileSnapshot operation;
    endPass_([&] { pass_->End(done, how); });
  }

 private:
  std::unique_ptr<TLongWork> pass_;
  std::function<void(const std::function<void()>&)> endPass_;
};

}  // namespace

void TMainSession::RewriteFileInSteps(const std::function<std::unique_ptr<TLongWork>()>& start) {
  if (!AskSaveChanges()) return;
  std::unique_ptr<TLongWork> pass;
  {
    platform::TProfileSnapshot operation;
    try {
      pass = start();
    } catch (...) {
      ReloadAfterPass();
      throw;
    }
  }
  view_.RunLongWork(std::make_unique<TRewriteSteps>(
      std::move(pass), [this](const std::function<void()>& end) { EndPass(end); }));
}

// ---------------------------------------------------------------------------
// The shown model

void TMainSession::ShowModelList(std::vector<std::string> names) {
  modelNames_ = std::move(names);
  modelRow_ = -1;
  // The pages show no model of the list now.
  modelShown_ = false;
  view_.ModelListChanged();
}

// A row the list does not have selects nothing, as in the list box.
void TMainSession::SelectModelRow(int row) {
  modelRow_ = row >= 0 && row < static_cast<int>(modelNames_.size()) ? row : -1;
  view_.ModelRowChanged();
}

// Reads the model of the list's row by its name, so that a list another
// action read again (Build reads the file's model list anew) never puts
// another model's name under the row.
void TMainSession::ShowModel(int row) {
  modelRow_ = row;
  try {
    if (row < 0 || row >= static_cast<int>(modelNames_.size()))
      throw platform::EListError("List index out of bounds (" + std::to_string(row) + ")");
    TIniPass pass(source_);
    source_.ReadModel(modelNames_[row], source_.CompData);
  } catch (...) {
    BackToShownModel();
    throw;
  }
  modelShown_ = true;
  shownRow_ = row;
  shownModel_ = source_.CompData;
  pages_.ShowModel();
  pages_.ShowCoefficients();
  plots_.ScaleCoolingPlot();
  plots_.ScalePowerPlot();
}

// The model the pages show, else the one the list selects.
std::string TMainSession::ShownModelName() const {
  const int row = modelShown_ ? shownRow_ : modelRow_;
  return row >= 0 && row < static_cast<int>(modelNames_.size()) ? modelNames_[row] : std::string();
}

// A model that cannot be read leaves the pages as they were; the model list
// and the model object go back to the model they show, so that the next
// action works on that one. When the pages show a model of another file (the
// first model of a newly loaded file failed), no model is shown at all.
void TMainSession::BackToShownModel() {
  if (modelShown_) {
    source_.CompData = shownModel_;
    SelectModelRow(shownRow_);
    return;
  }
  source_.CompData = core::TCompData();
  SelectModelRow(-1);
  view_.ClearPage(pgModel);
  view_.ClearPage(pgRegression);
  view_.RepaintPlots();
}

// ---------------------------------------------------------------------------
// The editor's text and the status line

void TMainSession::ModifiedChanged() { SetStatus(0, Modified() ? "Modified..." : "Ready..."); }

// The editor's text as it is now is what its file holds.
void TMainSession::MarkSaved() {
  view_.SetModified(false);
  ModifiedChanged();
}

std::string TMainSession::SaveChangesQuestion() const {
  // The text typed after the editor was emptied (another folder, a file
  // without the marker) or after its file was deleted belongs to no file.
  return editorFile_.empty() ? std::string("The text in the Edit tab belongs to no file. Save it as a new file?")
                             : "Save changes to \"" + platform::ExtractFileName(editorFile_) + "\"?";
}

void TMainSession::SetStatus(int panel, const std::string& text) {
  status_[panel == 0 ? 0 : 1] = text;
  view_.StatusChanged(panel == 0 ? 0 : 1, text);
}

}  // namespace workbench
