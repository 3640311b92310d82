#pragma once
// Long work cut into steps, one file each (Build All, Install All, Verify
// All) or one model each (Build, Add Coeff), so that whoever runs it can
// say how far it got, let the window paint between two steps and stop it
// there. A stop never leaves a file half written: Build All writes and puts
// a catalog in place within one step, a Build stopped between two models
// drops its temporary file, and Add Coeff writes only at its end.
#include <functional>
#include <string>
#include <vector>

namespace workbench {

// How a long work ended.
enum class TWorkEnd {
  Complete,    // every step made
  Cancelled,   // the user stopped it between two steps
  Failed,      // a step raised; its error passes on after End
};

class TLongWork {
 public:
  virtual ~TLongWork() = default;
  // What the work does, as its progress names it ("Build All").
  virtual std::string Title() const = 0;
  // What a step works on ("file", "model"), for the count of the progress.
  virtual std::string Unit() const { return "file"; }
  virtual int Count() const = 0;
  // What step i works on (a file's path), shown while it runs.
  virtual std::string StepName(int i) const = 0;
  virtual void Step(int i) = 0;
  // Once, after the last step, the stop or the step that raised, with the
  // number of steps made.
  virtual void End(int done, TWorkEnd how) = 0;
};

// A work over a list of files, its steps and its end given as functions.
class TFileSteps : public TLongWork {
 public:
  std::string title;
  std::vector<std::string> files;
  std::function<void(int i)> step;
  std::function<void(int done, TWorkEnd how)> end;

  std::string Title() const override { return title; }
  int Count() const override { return static_cast<int>(files.size()); }
  std::string StepName(int i) const override { return files[static_cast<size_t>(i)]; }
  void Step(int i) override { step(i); }
  void End(int done, TWorkEnd how) override {
    if (end) end(done, how);
  }
};

// Every step in turn, then End; a step that raises ends the work (End
// Failed) and its error passes on.
void RunToEnd(TLongWork& work);

// Step i of work; when it raises, the work is ended (End Failed, i steps
// made) and the error passes on.
void RunStep(TLongWork& work, int i);

// The words of a stop in the log: "Build All cancelled after 3 of 20 files...".
std::string CancelledText(const TLongWork& work, int done);
// How many of how many: "3 of 20 files".
std::string DoneOfCount(const TLongWork& work, int done);

}  // namespace workbench
