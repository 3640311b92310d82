#include "workbench/source/catalogbuild.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "core/catalogfile.h"
#include "core/comp.h"
#include "core/compdata.h"
#include "core/environment.h"
#include "core/valuestream.h"
#include "platform/os/fileidentity.h"
#include "platform/os/filewriter.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"
#include "workbench/reports/pages.h"
#include "workbench/source/longwork.h"
#include "workbench/source/sourcefile.h"

namespace workbench {

namespace {

// A catalog is small: held whole and written with one call, where every
// write is a round trip on a share.
constexpr int kWriterBufferSize = 256 * 1024;

std::string ErrorText(const char* message) {
  return message != nullptr && *message != '\0' ? platform::HtmlEscape(message) : "Error reading/writing file";
}

}  // namespace

TCatalogBuilder::TCatalogBuilder(TSourceFile& source, TSourceFileList& files, TMainView& view,
                                 TLoadedFile& loaded)
    : source_(source), files_(files), view_(view), loaded_(loaded) {}

std::string TCatalogBuilder::InstalledPath(const std::string& sourceFile) const {
  const std::string folder = SharedFolder.empty() ? core::SharedDir() : SharedFolder;
  return platform::IncludeTrailingPathDelimiter(folder) +
         platform::ExtractFileName(platform::ChangeFileExt(sourceFile, ".cmp"));
}

// One Build as long work, a model a step, so that the window can show how
// far a large file got and stop between two models: the catalog is opened
// and its header written before the first model, closed and put in place
// at the end. A stop drops the temporary file, and the catalog built
// before stays as it was.
class TCatalogBuilder::TBuild : public TLongWork {
 public:
  // showLog: the Verify page shows the log at the end (the Build action).
  TBuild(TCatalogBuilder& builder, bool showLog) : b_(builder), showLog_(showLog) {}
  ~TBuild() override { Drop(); }

  std::string Title() const override { return "Build"; }
  std::string Unit() const override { return "model"; }
  int Count() const override { return b_.source_.ModelList.Count(); }
  std::string StepName(int i) const override { return b_.source_.ModelList[i]; }

  void Step(int i) override {
    Open();
    if (!writing_) return;
    try {
      b_.source_.SelectModel(i, model_);
      model_.WriteData(*writer_);
    } catch (...) {
      Failed();
    }
  }

  void End(int done, TWorkEnd how) override {
    switch (how) {
      case TWorkEnd::Complete:
        Open();   // a file without models
        Finish();
        break;
      case TWorkEnd::Cancelled:
        Drop();
        Outcome(false);
        b_.source_.ActionLog.Add("<p>" + CancelledText(*this, done) + "</p>");
        break;
      case TWorkEnd::Failed:
        Drop();
        return;
    }
    if (showLog_) b_.view_.ShowPage(pgVerify, LogPage(b_.source_.ActionLog));
  }

 private:
  void Open() {
    if (opened_) return;
    opened_ = true;
    if (b_.source_.Ini == nullptr) ownPass_ = std::make_unique<TIniPass>(b_.source_);
    b_.CatalogFile = platform::ChangeFileExt(b_.source_.CurrentFile(), ".cmp");
    // What stood under the catalog's name before, so that the outcome line
    // can tell whether it still stands: another copy of the program may
    // build or delete the same catalog meanwhile. The writer looks at it
    // anyway; only where no writer is made is it looked at here (on a share
    // every look is a round trip).
    // The INI reads take a file that is gone for an empty one: the catalog
    // would be a header without models.
    if (const std::string unreadable = platform::FileReadFailure(b_.source_.CurrentFile()); !unreadable.empty()) {
      earlier_ = platform::FileStatAt(b_.CatalogFile);
      b_.source_.ActionLog.Add(platform::HtmlEscape(unreadable));
      return;
    }
    try {
      // A temporary file of this build's own that takes the catalog's place
      // only when complete: neither a reader nor the installed copy ever
      // meets a catalog half written, and a build that fails keeps the
      // catalog built before.
      file_ = std::make_unique<platform::TFileWriter>(b_.CatalogFile);
    } catch (const platform::EFCreateError& e) {
      earlier_ = platform::FileStatAt(b_.CatalogFile);
      b_.source_.ActionLog.Add(platform::HtmlEscape(e.what()));
      return;
    }
    earlier_ = file_->Replaced();
    writer_ = std::make_unique<core::TValueWriter>(*file_, kWriterBufferSize);
    writing_ = true;
    try {
      // The header record comes from the Header section, the models take its
      // defaults: both are read here, the file as saved.
      b_.source_.LoadHeader();
      core::WriteFileHeader(*writer_, b_.source_.Header);
      writer_->WriteListBegin();
    } catch (...) {
      Failed();
    }
  }

  // A model that cannot be read ends the list: its error is logged and the
  // catalog is not replaced.
  void Failed() {
    writing_ = false;
    try {
      throw;
    } catch (const std::exception& e) {
      b_.source_.ActionLog.Add(ErrorText(e.what()));
    } catch (...) {
      b_.source_.ActionLog.Add(ErrorText(nullptr));
    }
  }

  void Finish() {
    bool complete = false;
    if (writer_) {
      if (writing_) {
        try {
          writer_->WriteListEnd();
          complete = true;
        } catch (...) {
          Failed();
        }
      }
      try {
        // The last buffer goes to the file also after an error. (Flushed
        // explicitly: a destructor that throws must not be left to do it.)
        writer_->FlushBuffer();
        writer_.reset();
        if (complete) file_->Commit();
      } catch (const platform::EFCreateError& e) {
        b_.source_.ActionLog.Add(platform::HtmlEscape(e.what()));
        complete = false;
      }
    }
    Outcome(complete);
  }

  // The user reads the last line as the outcome: it must not claim a
  // catalog that was never written, and says whether the older one remains.
  void Outcome(bool complete) {
    const std::string catalog = platform::HtmlEscape(b_.CatalogFile);
    if (complete)
      b_.source_.ActionLog.Add(catalog + " compressor data file created...");
    else if (earlier_ && platform::FileStatAt(b_.CatalogFile) == earlier_)
      b_.source_.ActionLog.Add(catalog + " compressor data file not written; the earlier one is unchanged...");
    else
      b_.source_.ActionLog.Add(catalog + " compressor data file not written...");
  }

  // The temporary file goes, uncommitted; nothing of it is told.
  void Drop() {
    if (writer_) {
      try {
        writer_->FlushBuffer();
      } catch (...) {
      }
      writer_.reset();
    }
    file_.reset();
  }

  TCatalogBuilder& b_;
  const bool showLog_;
  bool opened_ = false;
  bool writing_ = false;
  std::unique_ptr<TIniPass> ownPass_;
  std::optional<platform::TFileStat> earlier_;
  std::unique_ptr<platform::TFileWriter> file_;
  std::unique_ptr<core::TValueWriter> writer_;
  // Read into an object of the build's own: the model object keeps the
  // model the window shows, also when a model cannot be read.
  core::TCompData model_;
};

void TCatalogBuilder::BuildCatalog() {
  TBuild build(*this, false);
  RunToEnd(build);
}

// The frame of Install: the guard, a fresh log on the Verify page,
// the work on the current file (the one the window names, which is the
// editor's), the log shown.
void TCatalogBuilder::RunOnCurrentFile(const std::function<void()>& work) {
  if (!CheckFileLoaded(source_, view_)) return;
  view_.ShowTab(pgVerify);
  view_.ClearPage(pgVerify);
  source_.ActionLog.Clear();
  work();
  view_.ShowPage(pgVerify, LogPage(source_.ActionLog));
}

// Build All and Install All: each entry selected and clicked in turn, as
// the user would, then the action.
// A stop comes between two files: every catalog is the one built before or
// a whole new one. The Verify page keeps the log of the last file done and
// says how far the run got.
void TCatalogBuilder::ForEachFile(const std::string& title, void (TCatalogBuilder::*action)()) {
  loaded_.ForEachListedFile(
      title, [this, action] { (this->*action)(); },
      [this](const std::string& cancelled) {
        source_.ActionLog.Add("<p>" + cancelled + "</p>");
        view_.ShowTab(pgVerify);
        view_.ShowPage(pgVerify, LogPage(source_.ActionLog));
      });
}

void TCatalogBuilder::ActionBuildExecute() {
  if (!CheckFileLoaded(source_, view_)) return;
  view_.ShowTab(pgVerify);
  view_.ClearPage(pgVerify);
  source_.ActionLog.Clear();
  // Any INI file is built, marker or not; the models are those saved.
  source_.LoadModelList();
  view_.RunLongWork(std::make_unique<TBuild>(*this, true));
}

void TCatalogBuilder::ActionBuildAllExecute() { ForEachFile("Build All", &TCatalogBuilder::ActionBuildExecute); }

void TCatalogBuilder::ActionInstallExecute() {
  RunOnCurrentFile([this] {
    // Install copies the catalog built last; it does not build.
    const std::string from = platform::ChangeFileExt(source_.CurrentFile(), ".cmp");
    const std::string to = InstalledPath(source_.CurrentFile());
    if (platform::ExtractFileName(from).empty() || platform::ExtractFileName(to).empty()) return;
    const std::string name = platform::HtmlEscape(platform::ExtractFileName(to));
    std::string failure;
    const std::string folder = platform::ExtractFilePath(to);
    if (const std::string unreadable = platform::FileReadFailure(source_.CurrentFile()); !unreadable.empty()) {
      // A source file that is gone or cannot be read installs nothing, not
      // even the catalog it left: the user asked for this file's data.
      failure = unreadable;
    } else if (!platform::ForceDirectories(folder)) {
      const int error = errno;
      failure = "Cannot create folder \"" + folder + "\". " + platform::SystemErrorMessage(error);
    } else if (!platform::CopyFile(from, to, false)) {
      const int error = errno;
      failure = "Cannot copy file \"" + from + "\" to \"" + to + "\". " + platform::SystemErrorMessage(error);
      if (!platform::FileExists(from)) failure += ". Build the compressor data file first.";
    }
    core::RefreshInstalledCatalogs();
    if (failure.empty()) {
      source_.ActionLog.Add("<h2>" + name + " installed...</h2>");
    } else {
      source_.ActionLog.Add("<h2>" + name + " not installed...</h2>");
      source_.ActionLog.Add("<p>" + platform::HtmlEscape(failure) + "</p>");
    }
  });
}

void TCatalogBuilder::ActionInstallAllExecute() { ForEachFile("Install All", &TCatalogBuilder::ActionInstallExecute); }

void TCatalogBuilder::Deletecompressor1Click() {
  std::string failure;
  if (!files_.DeleteSelected(failure)) return;
  if (!failure.empty()) view_.Tell(failure, TNoticeIcon::Error);
  view_.FileListChanged();
}

}  // namespace workbench
