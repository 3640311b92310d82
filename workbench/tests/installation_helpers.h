#pragma once
// The program's folders as an installation has them, laid out under the
// tests' private home, for the test programs that run the main window: the
// shared folder with the refrigerant library, the program folder with its
// help page and its "Data Files" folder. A test program registers the
// environment itself (the helpers are linked into every workbench test).
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace workbench {
class TMainForm;
}

namespace installfixture {

std::string ProgramDir();     // with trailing "/"
std::string DataFolder();     // ProgramDir() + "Data Files/"
std::string SharedFolder();   // the maker's "Common Files/"
// A sample data file the program ships.
std::string Shipped(const std::string& name);

// What an earlier test left there gone: the program's settings, the
// colours file, the data folder's files and the shared folder's catalogs;
// catalogs are looked for in the shared folder, and the errors reported so
// far are dropped.
void ClearInstallation();

// The main window as the program starts it, shown; and its end: closed and
// deleted, with no error reported while it ran.
std::unique_ptr<workbench::TMainForm> StartWindow();
void EndWindow(std::unique_ptr<workbench::TMainForm>& form);

// Lays the folders out, points the program's path into them and starts the
// modules, once for the whole test program.
class Installation : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace installfixture
