#pragma once
// The curve fit: the rating tables of the current source file turned into
// the nine-coefficient capacity and power polynomials, written back as the
// keys "e" and "p" of every model, with a report on the Regression page; and
// the removal of those keys again. Both work on the file as saved, through
// the INI class; the session that owns the loaded file (TLoadedFile) asks
// about unsaved text first and loads the editor from the file afterwards.
#include <string>

#include "core/compdata.h"
#include "core/interpolator.h"
#include "numerics/regress.h"
#include "platform/os/stringlist.h"
#include "workbench/source/loadedfile.h"
#include "workbench/mainview.h"

namespace workbench {

class TSourceFile;

// The result of fitting one model's table.
struct TModelFit {
  int Points = 0;                 // rating points used
  int QeResult = -1;              // FitRegressionModel's result for capacity (0: fitted)
  int PwResult = -1;              // the same for power
  core::TPoly9Coef QeCoef{};      // kW; valid when QeResult is 0
  core::TPoly9Coef PwCoef{};      // kW; valid when PwResult is 0
  numerics::FitStatistics QeStats;
  numerics::FitStatistics PwStats;
  bool Ok() const { return QeResult == 0 && PwResult == 0; }
};

// A fit the engine reports as done but whose coefficients are not all finite
// (a table value of infinity): treated as failed.
inline constexpr int kFitNotFinite = -100;

// Fits both polynomials to the model's table (HasTable must be set): the
// points flagged 0 or 1 with Qe > 0 and Pw > 0, rows (tc) outer and columns
// (te) inner; Qe converted from W to kW.
TModelFit FitModel(const core::TCompData& model);

class TCurveFit {
 public:
  TCurveFit(TSourceFile& source, TMainView& view, TLoadedFile& loaded);
  TCurveFit(const TCurveFit&) = delete;
  TCurveFit& operator=(const TCurveFit&) = delete;

  // The Regression page's buffer: HTML lines, loaded into the page's viewer.
  platform::TStringList Page;

  // "Add Coeff": guard, notice "Busy calculating...", one pass through
  // pending messages, CurveFit as long work a model a step that the user
  // may stop between two models (TLoadedFile::RewriteFileInSteps), notice
  // "...", editor reloaded from the file. A stop writes nothing: the page
  // shows the fits made and says how far the fit got ("Add Coeff cancelled
  // after 3 of 30 models...") and that the coefficients were NOT written.
  void ActionAddCoeffExecute();
  // "Remove Coeff": guard, RemoveCoefficients, editor reloaded.
  void ActionRemoveCoeffExecute();

  // Fits every model of the file that has table data and writes its e and
  // p, at once (Add Coeff makes the same fit a model a step); reports each
  // fitted model on the page. The pass works from the
  // file's bytes as it reads them first, its model list included (another
  // copy may have added a model since the window listed them), and fits
  // without holding any lock; then it takes the file's lock, checks that the
  // file still holds those bytes and replaces it. When another copy changed
  // the file meanwhile, the pass fits again from the new bytes (a few times,
  // then the page says the file kept changing and nothing is written). A
  // file gone or unreadable raises EFOpenError before anything is done. The
  // keys of all models reach the file in one replacement; when it cannot be
  // written (or the wait for another copy's lock was ended) the page says
  // so and why above the fits, and the file stays as it was. Errors raised
  // while a model is read end the fit; the keys of the models fitted before
  // it are written (and a failure to write them joins the error). The
  // models are read into an object of the fit's own; the source file's
  // model object is left as it is.
  void CurveFit();
  // Deletes e and p of every model of the file that has table data, in one
  // replacement of the file, in a pass read, checked and locked as
  // CurveFit's. A model without table data keeps its coefficients: they are
  // its only performance data. When the file cannot be written the page
  // says so and why instead of "removed".
  void RemoveCoefficients();

 private:
  class TAddCoeff;

  TSourceFile& source_;
  TMainView& view_;
  TLoadedFile& loaded_;
};

}  // namespace workbench
