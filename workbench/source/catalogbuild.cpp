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
#include "platform/fileidentity.h"
#include "platform/filewriter.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "workbench/reports/pages.h"
#include "workbench/source/sourcefile.h"

namespace workbench {

namespace {

constexpr int kWriterBufferSize = 1024;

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

bool TCatalogBuilder::WriteCatalog(platform::TStream& stream) {
  bool complete = false;
  core::TValueWriter writer(stream, kWriterBufferSize);
  try {
    // The header record comes from the Header section, the models take its
    // defaults: both are read here, the file as saved.
    source_.LoadHeader();
    core::WriteFileHeader(writer, source_.Header);
    writer.WriteListBegin();
    // Read into an object of the build's own: the model object keeps the
    // model the window shows, also when a model cannot be read.
    core::TCompData model;
    for (int i = 0; i < source_.ModelList.Count(); ++i) {
      source_.SelectModel(i, model);
      model.WriteData(writer);
    }
    writer.WriteListEnd();
    complete = true;
  } catch (const std::exception& e) {
    source_.ActionLog.Add(ErrorText(e.what()));
  } catch (...) {
    source_.ActionLog.Add(ErrorText(nullptr));
  }
  // The last buffer goes to the file also after an error; a failure here
  // passes to the caller. (Flushed explicitly: a destructor that throws
  // must not be left to do it.)
  writer.FlushBuffer();
  return complete;
}

bool TCatalogBuilder::ReplaceCatalog() {
  try {
    // A temporary file of this build's own that takes the catalog's place
    // only when complete: neither a reader nor the installed copy ever
    // meets a catalog half written, and a build that fails keeps the
    // catalog built before.
    platform::TFileWriter catalog(CatalogFile);
    if (!WriteCatalog(catalog)) return false;
    catalog.Commit();
    return true;
  } catch (const platform::EFCreateError& e) {
    source_.ActionLog.Add(platform::HtmlEscape(e.what()));
    return false;
  }
}

void TCatalogBuilder::BuildCatalog() {
  std::unique_ptr<TIniPass> ownPass;
  if (source_.Ini == nullptr) ownPass = std::make_unique<TIniPass>(source_);

  CatalogFile = platform::ChangeFileExt(source_.CurrentFile(), ".cmp");
  // What stood under the catalog's name before, so that the outcome line
  // can tell whether it still stands: another copy of the program may
  // build or delete the same catalog meanwhile.
  const std::optional<platform::TFileStat> earlier = platform::FileStatAt(CatalogFile);
  // The INI reads take a file that is gone for an empty one: the catalog
  // would be a header without models.
  const std::string unreadable = platform::FileReadFailure(source_.CurrentFile());
  if (!unreadable.empty()) source_.ActionLog.Add(platform::HtmlEscape(unreadable));
  const bool complete = unreadable.empty() && ReplaceCatalog();
  if (complete) {
    source_.ActionLog.Add(platform::HtmlEscape(CatalogFile) + " compressor data file created...");
    return;
  }
  // The user reads the last line as the outcome: it must not claim a
  // catalog that was never written, and says whether the older one remains.
  if (earlier && platform::FileStatAt(CatalogFile) == earlier)
    source_.ActionLog.Add(platform::HtmlEscape(CatalogFile) +
                          " compressor data file not written; the earlier one is unchanged...");
  else
    source_.ActionLog.Add(platform::HtmlEscape(CatalogFile) + " compressor data file not written...");
}

// The frame of Build and Install: the guard, a fresh log on the Verify page,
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
  RunOnCurrentFile([this] {
    // Any INI file is built, marker or not; the models are those saved.
    source_.LoadModelList();
    TIniPass pass(source_);
    BuildCatalog();
  });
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
