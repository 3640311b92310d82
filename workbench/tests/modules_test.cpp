/*
 * Starts the workbench modules, then checks that they are recorded in a fixed order and that the
 * data folder exists; cleanup must empty the record and may safely run a second time.
 */
#include "workbench/modules.h"

#include <gtest/gtest.h>

#include "core/environment.h"
#include "platform/os/sysutils.h"

namespace {

TEST(Modules, StartInOrderAndCleanUp) {
  workbench::StartupModules();
  std::vector<std::string> started = workbench::StartedModules();
  // ASSERT stops the test here, so an empty list fails on its own and not as a long mismatch
  // below.
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started, (std::vector<std::string>{"environment", "refrigerant library",
                                                "compressor", "editor", "viewer", "mail", "numerics"}));
  EXPECT_TRUE(platform::DirectoryExists(core::DataDir()));
  workbench::CleanupModules();
  EXPECT_TRUE(workbench::StartedModules().empty());
  workbench::CleanupModules();   // twice is harmless
}

}  // namespace
