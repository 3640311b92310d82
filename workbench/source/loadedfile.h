#pragma once
// What the file actions (Add Coeff, Remove Coeff, Build, Install and their
// All forms) ask of the one that owns the loaded file, the main window's
// session (TMainSession): the current file to act on, each listed file
// loaded in turn, and the editor's text around a pass that replaces the
// file on disk. The benchmarks give a plain one.
#include <functional>
#include <memory>
#include <string>

#include "workbench/source/longwork.h"

namespace workbench {

class TMainView;
class TSourceFile;

class TLoadedFile {
 public:
  // Build All, Install All (title): each entry of the file list selected
  // and loaded as a click on it loads it, then action, as long work the
  // user may stop between two files (the window's TMainView::RunLongWork);
  // a stop hands cancelled the line that says how far it got. The question
  // about unsaved text comes once, before the first file; when the user
  // keeps the text, nothing is done.
  virtual void ForEachListedFile(const std::string& title, const std::function<void()>& action,
                                 const std::function<void(const std::string& cancelled)>& cancelled) = 0;
  // Add Coeff, Remove Coeff: pass replaces the current file on disk, and
  // the editor then holds the file as saved, also when the pass raises
  // (what it wrote before is in the file, and a later Save must not write
  // the old text over it), but for a write cut short that left the file
  // damaged (platform::EFileDamaged): the editor keeps its text then, marked
  // modified, never the damaged file. The question about unsaved text comes first;
  // when the user keeps the text, the pass does not run.
  virtual void RewriteFile(const std::function<void()>& pass) = 0;
  // Add Coeff: as RewriteFile, with the pass as long work that start makes
  // (after the question; it reads the file, and what it raises passes on
  // as a pass's error does), run by the window a step at a time with its
  // progress shown (TMainView::RunLongWork). The editor holds the file as
  // saved after the work's end, unless the user stopped it: a stopped pass
  // writes nothing, and the editor's text and its Undo stay as they were.
  // A loaded file without a window (the benchmarks) runs it at once.
  virtual void RewriteFileInSteps(const std::function<std::unique_ptr<TLongWork>()>& start) {
    RewriteFile([&start] { RunToEnd(*start()); });
  }

 protected:
  ~TLoadedFile() = default;
};

// The guard of the file actions, true when the action may go on. No current
// file: "No file loaded..."; an empty editor: "Nothing to save...".
bool CheckFileLoaded(const TSourceFile& source, TMainView& view);

}  // namespace workbench
