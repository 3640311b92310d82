#include "installation_helpers.h"

#include "platform/shell.h"
#include "platform/sysutils.h"
#include "testsupport/testenv.h"
#include "workbench/modules.h"

namespace installfixture {

std::string ProgramDir() { return testsupport::TestHome() + "/Quillbarrow/Dravlen/"; }
std::string DataFolder() { return ProgramDir() + "Data Files/"; }
std::string SharedFolder() { return testsupport::TestHome() + "/Quillbarrow/Common Files/"; }
std::string Shipped(const std::string& name) {
  return std::string(DRAVLEN_SOURCE_DIR) + "/resources/program/Data Files/" + name;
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
