/*
 * Opens the page fixtures the way the main window opens a file and selects models by their names,
 * working on the source object the caller passes in.
 */
#include "pages_helpers.h"

#include <stdexcept>

#include "testsupport/testenv.h"

namespace pagesfixture {

std::string OpenFixture(sourcefixture::TTestSourceFile& source, const std::string& name) {
  const std::string path = testsupport::CopyToTemp(std::string(DRAVLEN_TEST_DATA) + "/pages/" + name, name, "pages");
  source.SetCurrentFile(path);
  source.CheckFileType();
  // A file that fails the type check is left unloaded, and its path is still returned.
  if (source.IsValidFile) {
    source.LoadModelList();
    source.LoadHeader();
  }
  return path;
}

void Select(workbench::TSourceFile& source, const std::string& model) {
  const int index = source.ModelList.IndexOf(model);
  // Failing loudly here stops SelectModel from being called with -1.
  if (index < 0) throw std::runtime_error("no model " + model + " in the fixture");
  // The pass object lives until the function returns, so SelectModel runs inside it.
  workbench::TIniPass pass(source);
  source.SelectModel(index);
}

}  // namespace pagesfixture
