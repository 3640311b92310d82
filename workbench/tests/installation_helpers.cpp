/*
 * Lays out an installation-like tree under the tests' home: the program folder with its help page
 * and data folder, and the shared folder holding a copy of the refrigerant library from the source
 * tree. Installation::SetUp builds it once and starts the modules, and TearDown cleans the modules
 * up. ClearInstallation resets settings and files between tests. StartWindow and EndWindow bracket
 * a shown main window and expect no reported error.
 */
#include "installation_helpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include "core/comp.h"
#include "core/environment.h"
#include "platform/os/guard.h"
#include "platform/os/registry.h"

#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"
#include "workbench/mainform.h"
#include "workbench/modules.h"

namespace installfixture {

std::string ProgramDir() { return testsupport::TestHome() + "/Quillbarrow/Dravlen/"; }
std::string DataFolder() { return ProgramDir() + "Data Files/"; }
std::string SharedFolder() { return testsupport::TestHome() + "/Quillbarrow/Common Files/"; }
std::string Shipped(const std::string& name) {
  return std::string(DRAVLEN_SOURCE_DIR) + "/resources/program/Data Files/" + name;
}

void ClearInstallation() {
  platform::TRegistry reg;
  reg.DeleteKey(core::ProgramRegistryKey());
  platform::DeleteFile(ProgramDir() + "syntax.ini");
  for (const std::string& name : platform::ListFiles(DataFolder(), "*")) platform::DeleteFile(DataFolder() + name);
  for (const std::string& name : platform::ListFiles(SharedFolder(), "*.cmp")) platform::DeleteFile(SharedFolder() + name);
  // The catalog folder is set back to the shared folder, so a folder chosen by an earlier test
  // does not carry over.
  core::SetCatalogFolder(SharedFolder());
  // Errors reported so far are dropped, so EndWindow's empty check counts only those that come
  // after.
  platform::TakeReportedErrors();
}

std::unique_ptr<workbench::TMainForm> StartWindow() {
  std::unique_ptr<workbench::TMainForm> form = workbench::CreateApplicationWindows();
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  return form;
}

void EndWindow(std::unique_ptr<workbench::TMainForm>& form) {
  if (form) form->close();
  form.reset();
  // Widgets left for deferred deletion are deleted now, so any errors they report are caught by
  // the check below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

void Installation::SetUp() {
  platform::ForceDirectories(DataFolder());
  platform::ForceDirectories(SharedFolder());
  testsupport::WriteAll(SharedFolder() + "RefLib8.rdf",
                        testsupport::ReadAll(std::string(DRAVLEN_SOURCE_DIR) + "/resources/shared/RefLib8.rdf"));
  platform::ForceDirectories(ProgramDir() + "Help/");
  testsupport::CopyInto(std::string(DRAVLEN_SOURCE_DIR) + "/resources/program/Help/index.htm", ProgramDir() + "Help",
                        "index.htm");
  platform::SetProgramFilePath(ProgramDir() + "Dravlen");
  workbench::StartupModules();
}

void Installation::TearDown() { workbench::CleanupModules(); }

}  // namespace installfixture
