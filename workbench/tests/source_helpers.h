#pragma once
// A source file the tests point at one file after another. In the program
// only the main window's session decides which file its source file reads.
#include <string>

#include "workbench/source/sourcefile.h"

namespace sourcefixture {

class TTestSourceFile : public workbench::TSourceFile {
 public:
  using TSourceFile::TSourceFile;
  using TSourceFile::SetCurrentFile;
};

}  // namespace sourcefixture
