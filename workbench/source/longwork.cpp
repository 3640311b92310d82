/*
 * Drives a long work step by step and words its progress. A step that raises ends the work as
 * Failed, with the steps made before it, and the error is rethrown.
 */
#include "workbench/source/longwork.h"

namespace workbench {

void RunStep(TLongWork& work, int i) {
  try {
    work.Step(i);
  } catch (...) {
    work.End(i, TWorkEnd::Failed);
    throw;
  }
}

void RunToEnd(TLongWork& work) {
  const int count = work.Count();
  for (int i = 0; i < count; ++i) RunStep(work, i);
  work.End(count, TWorkEnd::Complete);
}

std::string DoneOfCount(const TLongWork& work, int done) {
  // Plural only when the count is not one: "0 of 1 file", "3 of 20 files".
  return std::to_string(done) + " of " + std::to_string(work.Count()) + " " + work.Unit() +
         (work.Count() == 1 ? "" : "s");
}

std::string CancelledText(const TLongWork& work, int done) {
  return work.Title() + " cancelled after " + DoneOfCount(work, done) + "...";
}

}  // namespace workbench
