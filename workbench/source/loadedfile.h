#pragma once
// What the file actions (Add Coeff, Remove Coeff, Build, Install and their
// All forms) ask of the one that owns the loaded file, the main window's
// session (TMainSession): the current file to act on, each listed file
// loaded in turn, and the editor's text around a pass that replaces the
// file on disk. The benchmarks give a plain one.
#include <functional>

namespace workbench {

class TMainView;
class TSourceFile;

class TLoadedFile {
 public:
  // Build All, Install All: each entry of the file list selected and loaded
  // as a click on it loads it, then action. The question about unsaved text
  // comes once, before the first file; when the user keeps the text,
  // nothing is done.
  virtual void ForEachListedFile(const std::function<void()>& action) = 0;
  // Add Coeff, Remove Coeff: pass replaces the current file on disk, and
  // the editor then holds the file as saved, also when the pass raises
  // (what it wrote before is in the file, and a later Save must not write
  // the old text over it), but for a write cut short that left the file
  // damaged (platform::EFileDamaged): the editor keeps its text then, marked
  // modified, never the damaged file. The question about unsaved text comes first;
  // when the user keeps the text, the pass does not run.
  virtual void RewriteFile(const std::function<void()>& pass) = 0;

 protected:
  ~TLoadedFile() = default;
};

// The guard of the file actions, true when the action may go on. No current
// file: "No file loaded..."; an empty editor: "Nothing to save...".
bool CheckFileLoaded(const TSourceFile& source, TMainView& view);

}  // namespace workbench
