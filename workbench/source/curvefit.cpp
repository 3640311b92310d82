#include "workbench/source/curvefit.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/inifiles.h"
#include "numerics/models.h"
#include "numerics/vectors.h"
#include "platform/filewriter.h"
#include "platform/folderlock.h"
#include "platform/profile.h"
#include "platform/scopeguard.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"
#include "workbench/reports/pages.h"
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

// How often a pass starts again from the file's new bytes when another copy
// changed it while the pass worked, before it gives up.
constexpr int kPassRounds = 5;

enum class TReplacement { Done, Changed };

// Puts written in the place of the file at path under the file's lock,
// while the file still holds read, the bytes the pass worked from; Changed,
// nothing written, when another copy changed the file (or removed it) since.
// Bytes the pass left as they were need no replacement. Raises
// EIniFileException ("Unable to write to", with the reason) when the file
// cannot be written, and EFileLocked when a wait for another copy's lock
// was ended.
TReplacement Replace(const std::string& path, const std::string& read, const std::string& written) {
  if (written == read) return TReplacement::Done;
  TSourceFileLock lock(path);
  try {
    if (platform::ReadFileBytes(path) != read) return TReplacement::Changed;
  } catch (const platform::EFOpenError&) {
    return TReplacement::Changed;
  }
  try {
    platform::WriteFileBytes(path, written);
  } catch (const platform::Exception&) {
    platform::RaiseProfileWriteFailure(path);   // the writer left its reason in errno
  }
  return TReplacement::Done;
}

// What the page says when the file kept changing under the pass.
std::string KeptChanging(const std::string& path) {
  return "\"" + path + "\" was changed by another copy of the program again and again while this one worked on it.";
}

// A write's failure in the words of the page: the write's own, or the lock's.
template <typename Pass>
std::string Replaced(const Pass& replace, TReplacement& outcome) {
  outcome = TReplacement::Done;
  try {
    outcome = replace();
  } catch (const core::EIniFileException& failure) {
    return failure.Explained();
  } catch (const platform::EFileLocked& locked) {
    return locked.what();
  }
  return "";
}

// The Regression page shown and emptied, for a report of kind into page.
TRegressionPage StartReport(TMainView& view, platform::TStringList& page, TRegressionReport kind) {
  view.ShowTab(pgRegression);
  view.ClearPage(pgRegression);
  page.Clear();
  return TRegressionPage(page, kind);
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

void TCurveFit::ActionAddCoeffExecute() {
  if (!CheckFileLoaded(source_, view_)) return;
  loaded_.RewriteFile([this] {
    view_.SetNotice("Busy calculating...");
    view_.ProcessMessages();
    platform::ScopeGuard idle([this] { view_.SetNotice("..."); });
    CurveFit();
  });
}

void TCurveFit::ActionRemoveCoeffExecute() {
  if (!CheckFileLoaded(source_, view_)) return;
  loaded_.RewriteFile([this] { RemoveCoefficients(); });
}

void TCurveFit::CurveFit() {
  const std::string path = source_.CurrentFile();
  for (int round = 1;; ++round) {
    // A file gone or unreadable is told before the page is touched.
    const std::string read = platform::ReadFileBytes(path);
    TWorkingCopy copy(read);
    const platform::TStringList models = copy.Models();
    TRegressionPage report = StartReport(view_, Page, TRegressionReport::CurveFit);
    report.AddHead();
    const int bodyStart = Page.Count();
    // A model that cannot be read ends the fit; the models fitted before it
    // keep their keys.
    std::exception_ptr readError;
    {
      TIniPass pass(source_, copy.Path());
      // Read into an object of the fit's own: the model object keeps the
      // model the window shows, also when a model cannot be read.
      core::TCompData model;
      try {
        for (const std::string& name : models) {
          source_.ReadModel(name, model);
          if (!model.HasTable) continue;
          report.AddHeading(model.Name);
          const TModelFit fit = FitModel(model);
          if (fit.QeResult == 0) model.QeCoef = fit.QeCoef;
          if (fit.PwResult == 0) model.PwCoef = fit.PwCoef;
          if (fit.Ok()) {
            model.HasCurveFit = true;
            // The section the model was read from (the name as listed). The
            // keys of every model reach the file together, once all are fitted.
            pass.Ini().WriteString(name, "e", core::Poly9ToText(model.QeCoef));
            pass.Ini().WriteString(name, "p", core::Poly9ToText(model.PwCoef));
            report.AddFit(fit.QeStats.R2a, fit.PwStats.R2a, fit.QeCoef, fit.PwCoef);
          } else {
            report.AddParagraph("Curve fit not possible with this data");
          }
        }
      } catch (const std::exception&) {
        readError = std::current_exception();
      }
      pass.Ini().UpdateFile();
    }
    TReplacement outcome;
    std::string failure = Replaced([&] { return Replace(path, read, copy.Bytes()); }, outcome);
    if (outcome == TReplacement::Changed) {
      if (round < kPassRounds) continue;   // fitted again from what the other copy left
      failure = KeptChanging(path);
    }
    if (readError) {
      // When the keys fitted before it cannot be written either, both are told.
      if (failure.empty()) std::rethrow_exception(readError);
      try {
        std::rethrow_exception(readError);
      } catch (const std::exception& error) {
        throw platform::Exception(std::string(error.what()) + "\r\n\r\n" + failure);
      }
    }
    // Above the fits, which the file does not hold.
    if (!failure.empty()) report.AddWriteFailure(failure, "Curve fit coefficients NOT written.", bodyStart);
    report.AddEnd();
    view_.ShowPage(pgRegression, Page);
    return;
  }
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
  for (int round = 1;; ++round) {
    const std::string read = platform::ReadFileBytes(path);
    TWorkingCopy copy(read);
    const platform::TStringList models = copy.Models();
    TRegressionPage report = StartReport(view_, Page, TRegressionReport::Removal);
    report.AddHead();
    report.AddHeading(path);

    // Only models that can be fitted again lose their coefficients; the
    // others are listed as kept. The deletions reach the file together.
    int removed = 0;
    std::vector<std::string> kept;
    {
      TIniPass pass(source_, copy.Path());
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
    }
    TReplacement outcome;
    std::string failure = Replaced([&] { return Replace(path, read, copy.Bytes()); }, outcome);
    if (outcome == TReplacement::Changed) {
      if (round < kPassRounds) continue;   // done again on what the other copy left
      failure = KeptChanging(path);
    }
    if (!failure.empty()) {
      report.AddWriteFailure(failure, "Curve fit coefficients NOT removed.");
    } else if (removed > 0) {
      report.AddParagraph("Curve fit coefficients removed...");
      for (const std::string& name : kept)
        report.AddParagraph(name + ": no table data found (coefficients NOT removed).");
    } else {
      report.AddParagraph("No table data found (coefficients NOT removed).");
    }
    report.AddEnd();
    view_.ShowPage(pgRegression, Page);
    return;
  }
}

}  // namespace workbench
