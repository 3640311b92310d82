#pragma once
// Catalog building and installing: the current source file written as a
// binary catalog (".cmp") beside it, the catalog copied into the shared
// folder where the installed-catalog list finds it, and the file list's
// "Delete compressor source file" (a rename to ".in~"). Every action reports
// in the Verify log, which the main window shows on the Verify page.
#include <functional>
#include <string>

#include "platform/os/streams.h"
#include "workbench/source/loadedfile.h"
#include "workbench/mainview.h"
#include "workbench/source/sourcefilelist.h"

namespace workbench {

class TSourceFile;

class TCatalogBuilder {
 public:
  TCatalogBuilder(TSourceFile& source, TSourceFileList& files, TMainView& view, TLoadedFile& loaded);
  TCatalogBuilder(const TCatalogBuilder&) = delete;
  TCatalogBuilder& operator=(const TCatalogBuilder&) = delete;

  // Path of the catalog built last: CurrentFile with the extension ".cmp".
  std::string CatalogFile;
  // The folder Install copies into; empty means the shared folder
  // (core::SharedDir()).
  std::string SharedFolder;

  // Writes CatalogFile from CurrentFile: the header record, the list start,
  // one record per model of the model list, the list end. The catalog is
  // written through the file writer and replaces the old one only when
  // complete, so a build that fails keeps the catalog built before. A
  // source file that is missing or cannot be read builds nothing: its name
  // and the system's reason are logged. A model that cannot be read ends
  // the list: its error is logged and the catalog is not replaced; so is a
  // catalog that cannot be created or take the old one's place. The log
  // ends with the outcome: "created", or "not written" and whether the
  // catalog that stood there before the build still does. Uses the INI pass
  // the caller opened (its own when none is open). The models are read into
  // an object of the build's own; the source file's model object is left as
  // it is.
  void BuildCatalog();

  // Build: the guard, a fresh log on the Verify page, the models listed
  // anew from the file as saved, BuildCatalog as long work the user may
  // stop between two models (TMainView::RunLongWork): the catalog built
  // before then stays as it was, and the log says how far the build got.
  void ActionBuildExecute();
  // Build All, Install All: every file of the list in turn, as long work
  // the user may stop between two files (TLoadedFile::ForEachListedFile).
  void ActionBuildAllExecute();
  // Copies the catalog built last into the shared folder. A copy that fails
  // (no catalog built, a folder the user cannot write) is logged with the
  // files and the system's reason under "<name> not installed..."; so is a
  // source file that is missing or cannot be read, which installs nothing.
  void ActionInstallExecute();
  void ActionInstallAllExecute();
  // Renames the selected file to ".in~"; a rename that fails is told in a
  // message box with the reason.
  void Deletecompressor1Click();

  // Where Install puts the catalog of a source file.
  std::string InstalledPath(const std::string& sourceFile) const;

 private:
  void RunOnCurrentFile(const std::function<void()>& work);
  void ForEachFile(const std::string& title, void (TCatalogBuilder::*action)());
  class TBuild;

  TSourceFile& source_;
  TSourceFileList& files_;
  TMainView& view_;
  TLoadedFile& loaded_;
};

}  // namespace workbench
