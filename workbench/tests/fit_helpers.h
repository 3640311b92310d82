#pragma once
// Fixtures of the curve-fit, catalog and road tests: source files generated
// from known polynomials or from the sample rating tables, and a headless
// workbench: the main window's session over a window that records what it
// would show.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/interpolator.h"
#include "source_helpers.h"
#include "view_helpers.h"
#include "workbench/mainsession.h"
#include "workbench/reports/pages.h"
#include "workbench/reports/plots.h"
#include "workbench/source/catalogbuild.h"
#include "workbench/source/curvefit.h"
#include "workbench/source/sourcefilelist.h"

namespace fitfixture {

// Capacity and power polynomials (kW) of a plausible compressor.
extern const core::TPoly9Coef kQeCoef;
extern const core::TPoly9Coef kPwCoef;

// One model section with a rating table.
struct TableModel {
  std::string name;
  // Keys written before the table ("Freq", "e", ...), in order.
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<double> te, tc;
  std::vector<std::vector<int>> valid;      // [tc][te]; empty: all 0
  std::vector<std::vector<double>> qe, pw;  // [tc][te]: W, kW
};

// Qe = 1000 × the capacity polynomial (W), Pw = the power polynomial (kW).
TableModel GeneratedModel(const std::string& name, const std::vector<double>& te,
                          const std::vector<double>& tc, const core::TPoly9Coef& qe = kQeCoef,
                          const core::TPoly9Coef& pw = kPwCoef);
// A table from a sample CSV (te_C, tc_C, Qe_W, Pw_kW) of the test data.
TableModel CsvModel(const std::string& name, const std::string& csvFile);

// Full-precision text of a number ("%.17g").
std::string Num(double value);
std::string NumList(const std::vector<double>& values);
// A source file: the Header section (the marker, then headerKeys) and the
// models; plain sections (name, lines) may follow.
std::string SourceText(const std::vector<std::string>& headerKeys, const std::vector<TableModel>& models,
                       const std::vector<std::pair<std::string, std::vector<std::string>>>& plain = {});
// DRAVLEN_TEST_DATA + "/fit/" + name.
std::string DataPath(const std::string& name);

// numerics defaults and the refrigerant library (a temporary copy of the
// test data's), for the tests' SetUp; FinishModules frees the library.
void StartModules();
void FinishModules();

// The actions with the main window's own session, over a window that
// records what it would show: the fit and the builder ask the session for
// the loaded file, as in the program.
struct Workbench : viewfixture::TPlainView {
  Workbench() = default;
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  sourcefixture::TTestSourceFile source;
  workbench::TSourceFileList files;
  workbench::TReportPages pages{source, *this};
  workbench::TReportPlots plots{source};
  workbench::TMainSession session{source, files, pages, plots, *this};
  workbench::TCurveFit fit{source, *this, session};
  workbench::TCatalogBuilder builder{source, files, *this, session};

  std::map<workbench::TMainPage, std::vector<std::string>> shown;   // last lines shown per page
  // "clear Verify", "show Regression", "notice ...", "messages", and
  // "reload" for the editor loaded with its file's bytes; since the last
  // Open.
  std::vector<std::string> events;
  int fileListChanges = 0;

  // The user clicks path in the file list (it must list it): the session
  // loads it. The events then start afresh, for the actions that follow.
  void Open(const std::string& path);
  // The user moves the folder list to folder.
  void OpenFolder(const std::string& folder) { session.OpenFolder(folder); }

  // The window.
  void LoadEditorBytes(const std::string& bytes) override;
  void ReloadEditorBytes(const std::string& bytes) override;
  void FileListChanged() override { ++fileListChanges; }
  void ClearPage(workbench::TMainPage page) override;
  void ShowPage(workbench::TMainPage page, const platform::TStringList& lines) override;
  void SetNotice(const std::string& text) override { events.push_back("notice " + text); }
  void ProcessMessages() override { events.push_back("messages"); }
};

}  // namespace fitfixture
