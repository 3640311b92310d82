#include "workbench/source/curvefit.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/inifiles.h"
#include "numerics/models.h"
#include "numerics/vectors.h"
#include "platform/os/filewriter.h"
#include "platform/os/filelock.h"
#include "platform/os/profile.h"
#include "platform/os/scopeguard.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "workbench/reports/pages.h"
#include "workbench/source/longwork.h"
#include "workbench/source/sourcefile.h"

namespace workbench {

namespace {

using numerics::TMatrix;
using numerics::TVector;

// Model 1 ("Multiple linear") with eight regressors and a constant term.
constexpr int kMultipleLinear = 1;
constexpr int kConstantVariance = 0;
constexpr int kRegressors = 8;

bool AllFinite(const TVector& b, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(b[i])) return false;
  }
  return true;
}

// A point the fit may use: flagged 0 or 1 (2 marks a rating to leave out)
// with positive capacity and power (missing ratings are -99).
bool IsFitPoint(const core::TCompData& m, size_t row, size_t col) {
  return m.Valid[row][col] <= 1 && m.QeTable[row][col] > 0.0 && m.PwTable[row][col] > 0.0;
}

int CountFitPoints(const core::TCompData& m) {
  int n = 0;
  for (size_t j = 0; j < m.TcList.size(); ++j) {
    for (size_t i = 0; i < m.TeList.size(); ++i) {
      if (IsFitPoint(m, j, i)) ++n;
    }
  }
  return n;
}

// Regressors in the polynomial's term order, so that B[0..8] are c0..c8.
void FillRegressors(const core::TCompData& m, TMatrix& u, TVector& yq, TVector& yp) {
  int k = 0;
  for (size_t j = 0; j < m.TcList.size(); ++j) {
    for (size_t i = 0; i < m.TeList.size(); ++i) {
      if (!IsFitPoint(m, j, i)) continue;
      ++k;
      const double te = m.TeList[i];
      const double tc = m.TcList[j];
      u[1][k] = te;
      u[2][k] = te * te;
      u[3][k] = tc;
      u[4][k] = tc * tc;
      u[5][k] = te * tc;
      u[6][k] = te * te * tc;
      u[7][k] = te * tc * tc;
      u[8][k] = te * te * tc * tc;
      yq[k] = 0.001 * m.QeTable[j][i];   // W to kW
      yp[k] = m.PwTable[j][i];
    }
  }
}

void CopyCoefficients(const TVector& b, core::TPoly9Coef& c) {
  for (size_t i = 0; i < c.size(); ++i) c[i] = b[i];
}

// The bytes a pass works from, in a file of the pass's own in a private
// temporary folder: the INI classes read and write files, and the source
// file itself may change while the pass runs, since its lock is held only
// for the check and the replacement at the end.
class TWorkingCopy {
 public:
  explicit TWorkingCopy(const std::string& bytes) {
    const char* temp = std::getenv("TMPDIR");
    std::string folder = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/dravlen-pass-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
      throw platform::EFCreateError("Cannot create file \"" + folder + "\". " + platform::SystemErrorMessage(errno));
    folder_ = folder;
    path_ = folder_ + "/source.ini";
    try {
      platform::WriteFileBytes(path_, bytes);
    } catch (...) {
      ::rmdir(folder_.c_str());
      throw;
    }
  }
  ~TWorkingCopy() {
    platform::FlushPrivateProfile(path_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  TWorkingCopy(const TWorkingCopy&) = delete;
  TWorkingCopy& operator=(const TWorkingCopy&) = delete;

  const std::string& Path() const { return path_; }
  std::string Bytes() const { return platform::ReadFileBytes(path_, platform::TPathReading::AsGiven); }
  // The models of the bytes (those another copy added included).
  platform::TStringList Models() const { return TSourceFile(path_).ReadModelList(); }

 private:
  std::string folder_, path_;
};

// How often a pass starts again from the file's new bytes when the file
// changed while the pass worked, before it gives up. Who changed it (another
// copy, an editor, a sync tool) cannot be known, and the page does not guess.
constexpr int kPassRounds = 5;

// Puts written in the place of the file at path under the file's lock,
// while the file still holds read, the bytes the pass worked from; false,
// nothing written, when another copy changed the file (or removed it)
// since. Bytes the pass left as they were need no replacement. Raises
// EIniFileException ("Unable to write to", with the reason) when the file
// cannot be written, and EFileLocked when a wait for another copy's lock
// was ended.
bool ReplaceUnchanged(const std::string& path, const std::string& read, const std::string& written) {
  if (written == read) return true;
  TSourceFileLock lock(path);
  try {
    if (platform::ReadFileBytes(path) != read) return false;
  } catch (const platform::EFOpenError&) {
    return false;
  }
  try {
    platform::WriteFileBytes(path, written);
  } catch (const platform::EFileDamaged&) {
    throw;   // told as it is, never as coefficients NOT written
  } catch (const platform::EFolderNotFlushed&) {
    throw;   // written: told as it is
  } catch (const platform::Exception&) {
    platform::RaiseProfileWriteFailure(path);   // the writer left its reason in errno
  }
  return true;
}

// A pass over the file's bytes in rounds: each round reads the file's bytes
// into a working copy (Copy, and the models it lists), which the caller
// changes through the INI classes, holding no lock; then Replace puts the
// copy in the file's place while the file still holds the bytes the copy
// was made of. When another copy changed the file meanwhile, a new round
// starts from the new bytes, a few times at the most. Failure says why the
// file does not hold the pass's bytes, in the words of the page (a write
// that failed and why, a wait for another copy's lock that was ended, a
// file that kept changing); empty when it does. A file gone or unreadable
// raises EFOpenError as a round starts, before anything is changed.
class TPassOverBytes {
 public:
  explicit TPassOverBytes(std::string path) : path_(std::move(path)) {}

  // The next round, from the file's bytes as they are now; false when the
  // rounds are spent (Failure says so).
  bool NextRound() {
    copy_.reset();
    if (rounds_ == kPassRounds) {
      failure_ = "\"" + path_ + "\" kept changing on disk while this program worked on it.";
      return false;
    }
    ++rounds_;
    read_ = platform::ReadFileBytes(path_);
    copy_ = std::make_unique<TWorkingCopy>(read_);
    models_ = copy_->Models();
    return true;
  }
  const std::string& Copy() const { return copy_->Path(); }
  const platform::TStringList& Models() const { return models_; }

  // The round's changes, made into the working copy by change, put in the
  // file's place: true when the pass is over (Failure says whether the
  // file holds them), false when the file changed meanwhile and the next
  // round is due.
  bool Replace(const std::function<void()>& change) {
    try {
      change();
    } catch (const core::EIniFileException& failure) {
      failure_ = failure.Explained();   // the working copy could not be written: the file is untouched
      return true;
    }
    try {
      return ReplaceUnchanged(path_, read_, copy_->Bytes());
    } catch (const core::EIniFileException& failure) {
      failure_ = failure.Explained();
    } catch (const platform::EFileLocked& locked) {
      failure_ = locked.what();
    }
    return true;
  }
  const std::string& Failure() const { return failure_; }

 private:
  const std::string path_;
  int rounds_ = 0;
  std::string read_;
  std::unique_ptr<TWorkingCopy> copy_;
  platform::TStringList models_;
  std::string failure_;
};

// A whole pass at once: change makes each round's changes into the working
// copy (its path and the models it lists). Returns the pass's Failure.
using TChange = std::function<void(const std::string& copy, const platform::TStringList& models)>;

std::string PassOverBytes(const std::string& path, const TChange& change) {
  TPassOverBytes pass(path);
  while (pass.NextRound()) {
    if (pass.Replace([&] { change(pass.Copy(), pass.Models()); })) break;
  }
  return pass.Failure();
}

// Shows the Regression page emptied, for a report to start on it.
void StartReport(TMainView& view, platform::TStringList& page) {
  view.ShowTab(pgRegression);
  view.ClearPage(pgRegression);
  page.Clear();
}

}  // namespace

TModelFit FitModel(const core::TCompData& model) {
  TModelFit fit;
  const int n = CountFitPoints(model);
  fit.Points = n;
  TMatrix u;
  TVector yq, yp;
  numerics::AllocMatrix(u, kRegressors, n);
  numerics::AllocVector(yq, n);
  numerics::AllocVector(yp, n);
  FillRegressors(model, u, yq, yp);

  const TVector p = {static_cast<double>(kRegressors), 1.0};
  numerics::SelectRegressionModel(kMultipleLinear, kConstantVariance, p);
  numerics::SetLinearSolver(numerics::SolverGaussJordan);
  TVector theta, b, ycalc, s;
  TMatrix v;
  numerics::AllocVector(theta, numerics::VarianceParamCount());
  numerics::AllocVector(b, numerics::LastCoefIndex());
  numerics::AllocMatrix(v, numerics::LastCoefIndex(), numerics::LastCoefIndex());
  numerics::AllocVector(ycalc, n);
  numerics::AllocVector(s, n);
  const int coefficients = static_cast<int>(fit.QeCoef.size());
  if (static_cast<int>(b.size()) < coefficients) return fit;   // not the nine-term model

  fit.QeResult = numerics::FitRegressionModel(TVector{}, u, yq, n, true, 1, 0.1, theta, b, TVector{},
                                              TVector{}, v, ycalc, s, fit.QeStats);
  if (fit.QeResult == 0 && !AllFinite(b, coefficients)) fit.QeResult = kFitNotFinite;
  if (fit.QeResult == 0) CopyCoefficients(b, fit.QeCoef);

  fit.PwResult = numerics::FitRegressionModel(TVector{}, u, yp, n, true, 1, 0.1, theta, b, TVector{},
                                              TVector{}, v, ycalc, s, fit.PwStats);
  if (fit.PwResult == 0 && !AllFinite(b, coefficients)) fit.PwResult = kFitNotFinite;
  if (fit.PwResult == 0) CopyCoefficients(b, fit.PwCoef);
  return fit;
}

TCurveFit::TCurveFit(TSourceFile& source, TMainView& view, TLoadedFile& loaded)
    : source_(source), view_(view), loaded_(loaded) {}

// Add Coeff as long work, a model a step, so that the window can show how
// far a large file got and stop between two models. The first round fits
// a step at a time from the bytes read as the work starts, holding no lock;
// its end writes the working copy, checks the file and replaces it, and a
// round from new bytes (the file changed meanwhile) fits at once. A stop
// writes nothing: the working copy goes, and the page says how far the fit
// got.
class TCurveFit::TAddCoeff : public TLongWork {
 public:
  // Reads the file (EFOpenError when it is gone or unreadable, before
  // anything is shown). notice: the navigation panel says "Busy
  // calculating..." until the end (the Add Coeff action).
  TAddCoeff(TCurveFit& fit, bool notice)
      : f_(fit), notice_(notice), pass_(fit.source_.CurrentFile()), report_(fit.Page, TRegressionReport::CurveFit) {
    pass_.NextRound();
    if (notice_) {
      f_.view_.SetNotice("Busy calculating...");
      f_.view_.ProcessMessages();
    }
    StartRound();
  }

  std::string Title() const override { return "Add Coeff"; }
  std::string Unit() const override { return "model"; }
  int Count() const override { return pass_.Models().Count(); }
  std::string StepName(int i) const override { return pass_.Models()[i]; }
  void Step(int i) override { Fit(pass_.Models()[i]); }

  void End(int done, TWorkEnd how) override {
    platform::ScopeGuard idle([this] {
      ini_.reset();
      if (notice_) f_.view_.SetNotice("...");
    });
    switch (how) {
      case TWorkEnd::Complete: Finish(); break;
      case TWorkEnd::Cancelled:
        // Above the fits, which the file does not hold; an error met before
        // the stop is still told.
        report_.AddWriteFailure(CancelledText(*this, done), "Curve fit coefficients NOT written.", bodyStart_);
        report_.AddEnd();
        f_.view_.ShowPage(pgRegression, f_.Page);
        if (readError_) std::rethrow_exception(readError_);
        break;
      case TWorkEnd::Failed: break;
    }
  }

 private:
  // The report starts afresh on the round's working copy.
  void StartRound() {
    StartReport(f_.view_, f_.Page);
    report_.AddHead();
    bodyStart_ = f_.Page.Count();
    readError_ = nullptr;
    ini_.reset();
    ini_ = std::make_unique<TIniPass>(f_.source_, pass_.Copy());
  }

  // A model that cannot be read ends the fit; the models fitted before it
  // keep their keys.
  void Fit(const std::string& name) {
    if (readError_) return;
    try {
      f_.source_.ReadModel(name, model_);
      if (!model_.HasTable) return;
      report_.AddHeading(model_.Name);
      const TModelFit fit = FitModel(model_);
      if (fit.QeResult == 0) model_.QeCoef = fit.QeCoef;
      if (fit.PwResult == 0) model_.PwCoef = fit.PwCoef;
      if (fit.Ok()) {
        model_.HasCurveFit = true;
        // The section the model was read from (the name as listed). The
        // keys of every model reach the file together, once all are fitted.
        ini_->Ini().WriteString(name, "e", core::Poly9ToText(model_.QeCoef));
        ini_->Ini().WriteString(name, "p", core::Poly9ToText(model_.PwCoef));
        report_.AddFit(fit.QeStats.R2a, fit.PwStats.R2a, fit.QeCoef, fit.PwCoef);
      } else {
        report_.AddParagraph("Curve fit not possible with this data");
      }
    } catch (const std::exception&) {
      readError_ = std::current_exception();
    }
  }

  // The round's keys into the working copy and the copy into the file's
  // place; when the file changed meanwhile, rounds from its new bytes at
  // once.
  bool Replace() {
    return pass_.Replace([this] {
      platform::ScopeGuard done([this] { ini_.reset(); });
      ini_->Ini().UpdateFile();
    });
  }

  void Finish() {
    for (bool over = Replace(); !over && pass_.NextRound(); over = Replace()) {
      StartRound();
      for (const std::string& name : pass_.Models()) Fit(name);
    }
    const std::string& failure = pass_.Failure();
    if (readError_) {
      // When the keys fitted before it cannot be written either, both are told.
      if (failure.empty()) std::rethrow_exception(readError_);
      try {
        std::rethrow_exception(readError_);
      } catch (const std::exception& error) {
        throw platform::Exception(std::string(error.what()) + "\r\n\r\n" + failure);
      }
    }
    // Above the fits, which the file does not hold.
    if (!failure.empty()) report_.AddWriteFailure(failure, "Curve fit coefficients NOT written.", bodyStart_);
    report_.AddEnd();
    f_.view_.ShowPage(pgRegression, f_.Page);
  }

  TCurveFit& f_;
  const bool notice_;
  TPassOverBytes pass_;
  TRegressionPage report_;
  int bodyStart_ = 0;
  std::exception_ptr readError_;
  // The round's INI object on the working copy, published in the source
  // file's Ini while the round fits.
  std::unique_ptr<TIniPass> ini_;
  // Read into an object of the fit's own: the model object keeps the model
  // the window shows, also when a model cannot be read.
  core::TCompData model_;
};

void TCurveFit::ActionAddCoeffExecute() {
  if (!CheckFileLoaded(source_, view_)) return;
  loaded_.RewriteFileInSteps([this] { return std::make_unique<TAddCoeff>(*this, true); });
}

void TCurveFit::ActionRemoveCoeffExecute() {
  if (!CheckFileLoaded(source_, view_)) return;
  loaded_.RewriteFile([this] { RemoveCoefficients(); });
}

void TCurveFit::CurveFit() {
  TAddCoeff fit(*this, false);
  RunToEnd(fit);
}

namespace {

// Whether the model's section holds a complete rating table, read as the
// model reading does but into a scratch object: the model shown and the
// Verify log stay as they are.
bool SectionHasTable(core::TCustomIniFile& ini, const std::string& modelName) {
  TSourceFile probe;
  probe.CompData.Name = CutText(modelName);
  try {
    probe.ReadTableData(ini, probe.CompData.Name, probe.CompData);
  } catch (const std::exception&) {
    return false;   // a table that cannot be read is no performance data to rely on
  }
  return probe.CompData.HasTable;
}

}  // namespace

void TCurveFit::RemoveCoefficients() {
  const std::string path = source_.CurrentFile();
  TRegressionPage report(Page, TRegressionReport::Removal);
  // Only models that can be fitted again lose their coefficients; the
  // others are listed as kept. The deletions reach the file together.
  int removed = 0;
  std::vector<std::string> kept;
  const std::string failure = PassOverBytes(path, [&](const std::string& copy, const platform::TStringList& models) {
    StartReport(view_, Page);
    report.AddHead();
    report.AddHeading(path);
    removed = 0;
    kept.clear();
    TIniPass pass(source_, copy);
    core::TBufferedIniFile& ini = pass.Ini();
    for (const std::string& name : models) {
      if (SectionHasTable(ini, name)) {
        ini.DeleteKey(name, "e");
        ini.DeleteKey(name, "p");
        ++removed;
      } else if (ini.ValueExists(name, "e") || ini.ValueExists(name, "p")) {
        kept.push_back(name);
      }
    }
    ini.UpdateFile();
  });
  if (!failure.empty()) {
    report.AddWriteFailure(failure, "Curve fit coefficients NOT removed.");
  } else if (removed > 0) {
    report.AddParagraph("Curve fit coefficients removed...");
    for (const std::string& name : kept) report.AddParagraph(name + ": no table data found (coefficients NOT removed).");
  } else {
    report.AddParagraph("No table data found (coefficients NOT removed).");
  }
  report.AddEnd();
  view_.ShowPage(pgRegression, Page);
}

}  // namespace workbench
