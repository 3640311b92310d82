// Curve fit (Add Coeff) and Remove Coeff on source files in temporary folders.
#include "workbench/source/curvefit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/inifiles.h"
#include "fit_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/filewriter.h"
#include "platform/os/filelock.h"
#include "platform/os/profile.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "workbench/source/longwork.h"
#include "testsupport/boundedchild.h"
#include "testsupport/permissions.h"
#include "testsupport/replacements.h"
#include "testsupport/testenv.h"
#include "testsupport/unreadablefiles.h"

namespace {

using fitfixture::GeneratedModel;
using fitfixture::SourceText;
using fitfixture::TableModel;

const std::vector<double> kTe = {-35.1, -30.3, -25.7, -20.2, -15.9, -10.4, -5.3, 0.6, 5.2, 10.1};
const std::vector<double> kTc = {25.3, 30.7, 35.1, 40.2, 45.6, 50.9};

class CurveFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fitfixture::StartModules();
    folder_ = testsupport::MakeTempDir("fit");
  }
  void TearDown() override { fitfixture::FinishModules(); }

  // Writes a source file and opens it as the file list's click would.
  std::string Load(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    testsupport::WriteAll(path, text);
    wb_.OpenFolder(folder_);
    wb_.Open(path);
    return path;
  }
  std::string Key(const std::string& section, const std::string& key) {
    core::TIniFile ini(wb_.source.CurrentFile());
    return ini.ReadString(section, key, "");
  }
  const std::vector<std::string>& Page() { return wb_.shown[workbench::pgRegression]; }
  bool PageHas(const std::string& line) {
    return std::find(Page().begin(), Page().end(), line) != Page().end();
  }

  std::string folder_;
  fitfixture::Workbench wb_;
  platform::MessageCapture boxes_;
};

// ---------------------------------------------------------------- main path

TEST_F(CurveFitTest, GeneratedTableFitsBackToTheKnownCoefficients) {
  Load("gen.ini", SourceText({"Manufacturer=Test"}, {GeneratedModel("G1", kTe, kTc)}));
  // The model object holds the model the click read for the pages, marked
  // so that a read of the same model into it would show.
  wb_.source.CompData.Name = "Shown";
  const core::TCompData shown = wb_.source.CompData;
  wb_.fit.ActionAddCoeffExecute();

  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
  // The six significant digits written are those of the coefficients the
  // table was made from.
  EXPECT_EQ(Key("G1", "e"), core::Poly9ToText(fitfixture::kQeCoef));
  EXPECT_EQ(Key("G1", "p"), core::Poly9ToText(fitfixture::kPwCoef));
  EXPECT_EQ(Key("G1", "e"),
            "6.13478E+001, 2.11935E+000, 2.72915E-002, -7.12904E-001, 2.19478E-003, -1.32619E-002, "
            "1.41396E-004, 5.13872E-005, -3.20189E-006");

  const std::vector<std::string> expected = {
      "<html>",
      "<head>",
      "<style>",
      "body {font-family:\"Courier New\"}",
      "table {border:none; border-collapse:collapse; text-size:10pt}",
      "th, td {border:1px solid #afbcda}",
      "th {font-weight:bold; text-align:left}",
      ".key {color:#557f3f}",
      ".curve {font-size:8pt}",
      ".raw {font-size:8pt; color:#44571e}",
      ".out1 {background-color:#f1d6d3}",
      ".out2 {background-color:#e7b9b4}",
      "</style>",
      "</head>",
      "<body>",
      "<h3>G1</h3>",
      "<p>R<sup>2</sup>(cooling) = 1.0000<br>",
      "R<sup>2</sup>(power) = 1.0000</p>",
      "<table class=\"curve\">",
      "<tr><td class=\"key\" width=\"35\">e</td><td width=\"80\">61.35</td><td width=\"80\">2.119</td>"
      "<td width=\"80\">0.02729</td><td width=\"80\">-0.7129</td><td width=\"80\">0.002195</td>"
      "<td width=\"80\">-0.01326</td><td width=\"80\">0.0001414</td><td width=\"80\">0.00005139</td>"
      "<td width=\"80\">-3.202E-006</td></tr>",
      "<tr><td class=\"key\">p</td><td>3.882</td><td>-0.04121</td><td>-0.001212</td><td>0.153</td>"
      "<td>0.001433</td><td>0.005218</td><td>0.00002669</td><td>-0.00001962</td><td>4.177E-007</td></tr>",
      "</table>",
      "</body>",
      "</html>",
  };
  EXPECT_EQ(Page(), expected);

  // The window's side: notice, one pass through messages, the page, the
  // notice back, the editor reloaded with the written keys.
  const std::vector<std::string> events = {"notice Busy calculating...", "messages", "clear Regression",
                                           "show Regression", "notice ...", "reload"};
  EXPECT_EQ(wb_.events, events);
  EXPECT_NE(wb_.editor.find("e=6.13478E+001"), std::string::npos);
  // The models are read into the fit's own object, not the model object.
  EXPECT_TRUE(wb_.source.CompData == shown) << wb_.source.CompData.Name;
}

// An independent least-squares fit: Householder QR in extended precision on
// the nine polynomial terms.
struct Independent {
  std::vector<long double> coef;
  double r2a = 0.0;
};

Independent LeastSquares(const std::vector<std::array<double, 3>>& points) {   // te, tc, y
  const int n = static_cast<int>(points.size()), p = 9;
  std::vector<std::vector<long double>> a(n, std::vector<long double>(p));
  std::vector<long double> y(n);
  for (int k = 0; k < n; ++k) {
    const long double te = points[k][0], tc = points[k][1];
    a[k] = {1.0L, te, te * te, tc, tc * tc, te * tc, te * te * tc, te * tc * tc, te * te * tc * tc};
    y[k] = points[k][2];
  }
  std::vector<long double> qy = y;
  for (int j = 0; j < p; ++j) {
    long double norm = 0;
    for (int k = j; k < n; ++k) norm += a[k][j] * a[k][j];
    norm = std::sqrt(norm);
    const long double alpha = a[j][j] > 0 ? -norm : norm;
    std::vector<long double> v(n, 0.0L);
    for (int k = j; k < n; ++k) v[k] = a[k][j];
    v[j] -= alpha;
    long double vv = 0;
    for (int k = j; k < n; ++k) vv += v[k] * v[k];
    for (int c = j; c < p; ++c) {
      long double dot = 0;
      for (int k = j; k < n; ++k) dot += v[k] * a[k][c];
      for (int k = j; k < n; ++k) a[k][c] -= 2 * dot / vv * v[k];
    }
    long double dot = 0;
    for (int k = j; k < n; ++k) dot += v[k] * qy[k];
    for (int k = j; k < n; ++k) qy[k] -= 2 * dot / vv * v[k];
  }
  Independent r;
  r.coef.assign(p, 0.0L);
  for (int j = p - 1; j >= 0; --j) {
    long double s = qy[j];
    for (int c = j + 1; c < p; ++c) s -= a[j][c] * r.coef[c];
    r.coef[j] = s / a[j][j];
  }
  long double sse = 0, mean = 0, sst = 0;
  for (int k = p; k < n; ++k) sse += qy[k] * qy[k];
  for (long double v : y) mean += v;
  mean /= n;
  for (long double v : y) sst += (v - mean) * (v - mean);
  r.r2a = static_cast<double>(1.0L - (sse / (n - p)) / (sst / (n - 1)));
  return r;
}

struct RealTable {
  const char* csv;
  double qeR2a;   // adjusted R2 of the same grid fitted with LAPACK (reference data)
  double pwR2a;
};

TEST_F(CurveFitTest, RealTablesAgreeWithAnIndependentLeastSquaresFit) {
  for (const RealTable& t : {RealTable{"R22-low-recip-016.csv", 0.999962, 0.999689},
                             RealTable{"R22-high-recip-0150.csv", 0.999944, 0.999939}}) {
    SCOPED_TRACE(t.csv);
    const TableModel model = fitfixture::CsvModel("Real", t.csv);
    Load("real.ini", SourceText({}, {model}));
    wb_.fit.CurveFit();

    std::vector<std::array<double, 3>> qe, pw;
    for (size_t j = 0; j < model.tc.size(); ++j) {
      for (size_t i = 0; i < model.te.size(); ++i) {
        qe.push_back({model.te[i], model.tc[j], 0.001 * model.qe[j][i]});
        pw.push_back({model.te[i], model.tc[j], model.pw[j][i]});
      }
    }
    const Independent q = LeastSquares(qe), p = LeastSquares(pw);

    wb_.source.SelectModel(0);
    const workbench::TModelFit fit = workbench::FitModel(wb_.source.CompData);
    ASSERT_TRUE(fit.Ok());
    EXPECT_EQ(fit.Points, static_cast<int>(qe.size()));
    EXPECT_NEAR(fit.QeStats.R2a, q.r2a, 5e-5);
    EXPECT_NEAR(fit.PwStats.R2a, p.r2a, 5e-5);
    EXPECT_NEAR(q.r2a, t.qeR2a, 1e-4);
    EXPECT_NEAR(p.r2a, t.pwR2a, 1e-4);
    EXPECT_TRUE(PageHas(platform::Format("<p>R<sup>2</sup>(cooling) = %0.4f<br>", {q.r2a})));
    EXPECT_TRUE(PageHas(platform::Format("R<sup>2</sup>(power) = %0.4f</p>", {p.r2a})));

    // The written coefficients predict what the independent fit predicts,
    // to their six digits.
    core::TPoly9Coef e{}, pc{};
    core::TextToPoly9(Key("Real", "e"), e);
    core::TextToPoly9(Key("Real", "p"), pc);
    auto check = [](const std::vector<std::array<double, 3>>& points, const Independent& ref,
                    const core::TPoly9Coef& written) {
      for (const auto& [te, tc, y] : points) {
        const long double t[9] = {1, te, te * te, tc, tc * tc, te * tc, te * te * tc, te * tc * tc, te * te * tc * tc};
        long double predicted = 0;
        for (int j = 0; j < 9; ++j) predicted += ref.coef[j] * t[j];
        const double value = static_cast<double>(predicted);
        EXPECT_NEAR(core::Poly9(written, te, tc), value, 1e-4 * std::fabs(value)) << te << " " << tc;
      }
    };
    check(qe, q, e);
    check(pw, p, pc);
  }
}

// ---------------------------------------------------------------- point selection

TEST_F(CurveFitTest, FlaggedAndNonPositivePointsAreLeftOut) {
  TableModel m = GeneratedModel("Sel", {-30, -20, -10, 0, 10}, {30, 40, 50, 60});
  m.valid.assign(4, std::vector<int>(5, 0));
  // Left out: three points flagged 2 (with values far off the polynomial),
  // a capacity of 0 and a power below 0.
  m.valid[0][1] = 2;
  m.qe[0][1] = 1e6;
  m.valid[2][3] = 2;
  m.pw[2][3] = 99.0;
  m.valid[3][4] = 2;
  m.qe[3][4] = -5.0;
  m.qe[1][2] = 0.0;
  m.pw[3][0] = -1.0;
  // Used: a point flagged 1 (its value is on the polynomial).
  m.valid[1][4] = 1;
  Load("sel.ini", SourceText({}, {m}));

  wb_.source.SelectModel(0);
  const workbench::TModelFit fit = workbench::FitModel(wb_.source.CompData);
  EXPECT_EQ(fit.Points, 15);
  wb_.fit.CurveFit();
  // An exact fit shows that no point off the polynomial was taken.
  EXPECT_EQ(Key("Sel", "e"), core::Poly9ToText(fitfixture::kQeCoef));
  EXPECT_EQ(Key("Sel", "p"), core::Poly9ToText(fitfixture::kPwCoef));
  EXPECT_TRUE(PageHas("<p>R<sup>2</sup>(cooling) = 1.0000<br>"));

  // The point flagged 1 counts: flagged 2 it leaves 14.
  m.valid[1][4] = 2;
  Load("sel2.ini", SourceText({}, {m}));
  wb_.source.SelectModel(0);
  EXPECT_EQ(workbench::FitModel(wb_.source.CompData).Points, 14);
}

TEST_F(CurveFitTest, ExistingCoefficientsAreReplaced) {
  TableModel m = GeneratedModel("Old", kTe, kTc);
  m.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "9, 8, 7, 6, 5, 4, 3, 2, 1"}};
  const std::string path = Load("old.ini", SourceText({}, {m}));
  wb_.fit.CurveFit();
  EXPECT_EQ(Key("Old", "e"), core::Poly9ToText(fitfixture::kQeCoef));
  EXPECT_EQ(Key("Old", "p"), core::Poly9ToText(fitfixture::kPwCoef));
  // Replaced in place: one e and one p in the file.
  const std::string text = testsupport::ReadAll(path);
  EXPECT_EQ(text.find("\ne="), text.rfind("\ne="));
  EXPECT_EQ(text.find("\np="), text.rfind("\np="));
}

TEST_F(CurveFitTest, ModelsWithoutTableAreNeitherShownNorChanged) {
  TableModel noTable;
  noTable.name = "NoTable";
  noTable.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "9, 8, 7, 6, 5, 4, 3, 2, 1"}};
  TableModel noTc;   // Te without Tc: a read error, no table
  noTc.name = "NoTc";
  noTc.keys = {{"Te", "-10, 0, 10"}};
  Load("mixed.ini", SourceText({}, {noTable, GeneratedModel("Fit", kTe, kTc), noTc}));
  wb_.fit.CurveFit();
  EXPECT_EQ(Key("NoTable", "e"), "1, 2, 3, 4, 5, 6, 7, 8, 9");
  EXPECT_EQ(Key("NoTable", "p"), "9, 8, 7, 6, 5, 4, 3, 2, 1");
  EXPECT_EQ(Key("NoTc", "e"), "");
  EXPECT_FALSE(PageHas("<h3>NoTable</h3>"));
  EXPECT_FALSE(PageHas("<h3>NoTc</h3>"));
  EXPECT_TRUE(PageHas("<h3>Fit</h3>"));
  EXPECT_EQ(Key("Fit", "e"), core::Poly9ToText(fitfixture::kQeCoef));
}

TEST_F(CurveFitTest, UndeterminedFitsReportAndLeaveTheFileUnchanged) {
  // Two tc rows cannot separate the tc² terms; three points are fewer than
  // the nine coefficients.
  TableModel two = GeneratedModel("Two", {-30, -20, -10, 0, 10}, {35.3, 45.7});
  two.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "9, 8, 7, 6, 5, 4, 3, 2, 1"}};
  TableModel few = GeneratedModel("Few", {-20, 0, 10}, {40});
  TableModel none = GeneratedModel("None", {-20, 0, 10}, {30, 40, 50});   // every point flagged 2
  none.valid.assign(3, std::vector<int>(3, 2));
  const std::string path = Load("two.ini", SourceText({}, {two, few, none}));
  const std::string before = testsupport::ReadAll(path);
  wb_.fit.CurveFit();
  EXPECT_EQ(testsupport::ReadAll(path), before);
  const std::vector<std::string>& page = Page();
  const std::vector<std::string> tail(page.end() - 8, page.end());
  const std::vector<std::string> expected = {"<h3>Two</h3>",  "<p>Curve fit not possible with this data</p>",
                                             "<h3>Few</h3>",  "<p>Curve fit not possible with this data</p>",
                                             "<h3>None</h3>", "<p>Curve fit not possible with this data</p>",
                                             "</body>",       "</html>"};
  EXPECT_EQ(tail, expected);

  // Beside a good model: only the good one is written.
  const std::string path2 = Load("two_good.ini", SourceText({}, {two, GeneratedModel("Good", kTe, kTc)}));
  wb_.fit.CurveFit();
  EXPECT_EQ(Key("Two", "e"), "1, 2, 3, 4, 5, 6, 7, 8, 9");
  EXPECT_EQ(Key("Good", "e"), core::Poly9ToText(fitfixture::kQeCoef));
}

TEST_F(CurveFitTest, NonFiniteCoefficientsCountAsAFailedFit) {
  Load("inf.ini", SourceText({}, {GeneratedModel("Inf", kTe, kTc)}));
  wb_.source.SelectModel(0);
  core::TCompData model = wb_.source.CompData;
  ASSERT_TRUE(workbench::FitModel(model).Ok());
  model.QeTable[2][3] = HUGE_VAL;   // passes "greater than 0"
  const workbench::TModelFit fit = workbench::FitModel(model);
  EXPECT_NE(fit.QeResult, 0);
  EXPECT_EQ(fit.PwResult, 0);
  EXPECT_FALSE(fit.Ok());
}

TEST_F(CurveFitTest, ReadErrorEndsTheFitButKeepsWrittenKeysAndReloadsTheEditor) {
  TableModel bad = GeneratedModel("Bad", kTe, kTc);
  bad.keys = {{"e", "1, 2"}, {"p", "1, 2"}};   // fewer than nine coefficients: raises
  Load("bad.ini", SourceText({}, {GeneratedModel("First", kTe, kTc), bad, GeneratedModel("Last", kTe, kTc)}));
  EXPECT_THROW(wb_.fit.ActionAddCoeffExecute(), platform::EListError);
  EXPECT_EQ(Key("First", "e"), core::Poly9ToText(fitfixture::kQeCoef));
  EXPECT_EQ(Key("Last", "e"), "");
  EXPECT_EQ(wb_.events.back(), "reload");
  EXPECT_EQ(wb_.events[wb_.events.size() - 2], "notice ...");
  EXPECT_NE(wb_.editor.find("e=6.13478E+001"), std::string::npos);
}

// Add Coeff reads every model into an object of its own: the model object,
// which holds the model the window shows, is left as it was, whether the fit
// runs through, logs a faulty table (under the model read) or ends at a
// model that cannot be read.
TEST_F(CurveFitTest, AddCoeffLeavesTheShownModelAsItWasAlsoWhenAModelFails) {
  TableModel shortQe = GeneratedModel("ShortQe", kTe, kTc);
  shortQe.qe[2].pop_back();
  TableModel bad = GeneratedModel("Bad", kTe, kTc);
  bad.keys = {{"e", "1, 2"}, {"p", "1, 2"}};   // fewer than nine coefficients: raises
  const TableModel first = GeneratedModel("First", kTe, kTc);
  const TableModel last = GeneratedModel("Last", kTe, kTc);
  struct Case {
    const char* file;
    std::vector<TableModel> models;
    int shownIndex;
    std::vector<std::string> log;
    bool raises;
  };
  const Case cases[] = {
      {"through.ini", {first, last}, 0, {}, false},
      {"logged.ini", {first, shortQe, last}, 2, {"Error in Qe data for compressor ShortQe"}, false},
      {"ended.ini", {first, last, bad}, 1, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file, SourceText({}, c.models));
    wb_.source.SelectModel(c.shownIndex);
    const core::TCompData shown = wb_.source.CompData;
    wb_.source.ActionLog.Clear();
    if (c.raises) {
      EXPECT_THROW(wb_.fit.ActionAddCoeffExecute(), platform::EListError);
    } else {
      wb_.fit.ActionAddCoeffExecute();
    }
    EXPECT_TRUE(wb_.source.CompData == shown) << wb_.source.CompData.Name;
    EXPECT_EQ(wb_.source.ActionLog.Items(), c.log);
    // The fit itself went as far as it could: the first model is written.
    EXPECT_EQ(Key("First", "e"), core::Poly9ToText(fitfixture::kQeCoef));
    EXPECT_EQ(wb_.events.back(), "reload");
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

// ---------------------------------------------------------------- guard

TEST_F(CurveFitTest, GuardStopsWithoutFileOrText) {
  struct Case {
    const char* what;
    bool loaded;
    bool emptyEditor;
    const char* message;
  };
  for (const Case& c : {Case{"no file", false, false, "No file loaded..."},
                        Case{"empty editor", true, true, "Nothing to save..."}}) {
    SCOPED_TRACE(c.what);
    const std::string path = Load("guard.ini", SourceText({}, {GeneratedModel("G", kTe, kTc)}));
    if (!c.loaded) wb_.source.SetCurrentFile("");
    if (c.emptyEditor) wb_.editor.clear();
    wb_.events.clear();
    wb_.told.clear();
    const std::string before = testsupport::ReadAll(path);
    wb_.fit.ActionAddCoeffExecute();
    wb_.fit.ActionRemoveCoeffExecute();
    ASSERT_EQ(wb_.told.size(), 2u);
    for (const auto& notice : wb_.told) {
      EXPECT_EQ(notice.text, c.message);
      EXPECT_EQ(notice.icon, workbench::TNoticeIcon::None);
    }
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_TRUE(wb_.events.empty());
    EXPECT_EQ(testsupport::ReadAll(path), before);
  }
}

// ---------------------------------------------------------------- the file as it is on disk

// Another copy of the program, in a process of its own, saves the file with
// another model at its end.
void AnotherCopyAppends(const std::string& path, const TableModel& model) {
  const std::string section = SourceText({}, {model});
  const std::string added = section.substr(section.find("\n[" + model.name + "]"));
  const testsupport::ChildEnd end = testsupport::RunBounded([&] {
    platform::WriteFileBytes(path, testsupport::ReadAll(path) + added);
    return 0;
  });
  ASSERT_TRUE(end.Normal()) << end.Describe();
}

// The window listed the file's models when it was chosen; another copy has
// added one since. Each pass works from the file as it is on disk, its model
// list included: the new model is fitted, and its coefficients removed.
TEST_F(CurveFitTest, EachPassWorksFromTheModelsTheFileHoldsNow) {
  const std::string path = Load("grown.ini", SourceText({}, {GeneratedModel("G1", kTe, kTc)}));
  ASSERT_EQ(wb_.source.ModelList.Items(), std::vector<std::string>{"G1"});
  // Read once already, as the window reads the shown model.
  EXPECT_EQ(Key("G1", "Te"), fitfixture::NumList(kTe));
  AnotherCopyAppends(path, GeneratedModel("X-999", kTe, kTc));

  wb_.fit.ActionAddCoeffExecute();
  EXPECT_TRUE(PageHas("<h3>G1</h3>"));
  EXPECT_TRUE(PageHas("<h3>X-999</h3>"));
  EXPECT_EQ(Key("X-999", "e"), core::Poly9ToText(fitfixture::kQeCoef));
  EXPECT_EQ(Key("X-999", "p"), core::Poly9ToText(fitfixture::kPwCoef));
  EXPECT_EQ(wb_.editor, testsupport::ReadAll(path));

  TableModel fitted = GeneratedModel("X-998", kTe, kTc);
  fitted.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "1, 2, 3, 4, 5, 6, 7, 8, 9"}};
  AnotherCopyAppends(path, fitted);
  wb_.fit.ActionRemoveCoeffExecute();
  EXPECT_TRUE(PageHas("<p>Curve fit coefficients removed...</p>"));
  for (const char* model : {"G1", "X-999", "X-998"}) {
    EXPECT_EQ(Key(model, "e"), "") << model;
    EXPECT_EQ(Key(model, "p"), "") << model;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

// A window whose Regression page is cleared as a pass starts its report:
// after the pass has read the file and before it fits, so that a test can
// act as another copy while the fit runs.
struct MeddledWorkbench : fitfixture::Workbench {
  std::function<void(int round)> meanwhile;
  int rounds = 0;
  void ClearPage(workbench::TMainPage page) override {
    fitfixture::Workbench::ClearPage(page);
    if (page == workbench::pgRegression && meanwhile) meanwhile(++rounds);
  }
};

// Whether another process takes path's lock without waiting.
bool LockFreeForAnotherCopy(const std::string& path) {
  return testsupport::RunBounded([&] {
           platform::SetLockWaitTimes({0, 20, 0});
           platform::SetLockWaitHook([](platform::TLockWait&) { return false; });
           try {
             platform::TFileChangeLock lock(path);
             return lock.Held() ? 0 : 2;
           } catch (const platform::EFileLocked&) {
             return 1;
           }
         }).Normal();
}

// Another copy saves the file while Add Coeff fits: the fit holds no lock
// meanwhile (the other copy is not held up), finds the file changed when it
// comes to write, and fits again from the new bytes. The other copy's line
// and model and this copy's coefficients all end in the file; so for Remove
// Coeff.
TEST_F(CurveFitTest, AChangeByAnotherCopyDuringTheFitIsKeptAndFittedAgain) {
  MeddledWorkbench wb;
  const std::string path = folder_ + "/shared.ini";
  testsupport::WriteAll(path, SourceText({"Manufacturer=Test"}, {GeneratedModel("G1", kTe, kTc)}));
  wb.OpenFolder(folder_);
  wb.Open(path);
  const std::string line = "; saved by the other copy\r\n";
  bool lockFree = false;
  wb.meanwhile = [&](int round) {
    if (round != 1) return;
    lockFree = LockFreeForAnotherCopy(path);
    AnotherCopyAppends(path, GeneratedModel("X-999", kTe, kTc));
    platform::WriteFileBytes(path, line + testsupport::ReadAll(path));
  };
  wb.fit.ActionAddCoeffExecute();
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(wb.rounds, 2);
  std::string after = testsupport::ReadAll(path);
  EXPECT_EQ(after.rfind(line, 0), 0u);
  core::TIniFile ini(path);
  for (const char* model : {"G1", "X-999"}) {
    EXPECT_EQ(ini.ReadString(model, "e", ""), core::Poly9ToText(fitfixture::kQeCoef)) << model;
    EXPECT_EQ(ini.ReadString(model, "p", ""), core::Poly9ToText(fitfixture::kPwCoef)) << model;
  }
  EXPECT_EQ(std::count(wb.shown[workbench::pgRegression].begin(), wb.shown[workbench::pgRegression].end(),
                       "<h3>X-999</h3>"),
            1);
  EXPECT_EQ(wb.editor, after);

  wb.rounds = 0;
  lockFree = false;
  const std::string second = "; saved by the other copy again\r\n";
  wb.meanwhile = [&](int round) {
    if (round != 1) return;
    lockFree = LockFreeForAnotherCopy(path);
    platform::WriteFileBytes(path, second + testsupport::ReadAll(path));
  };
  wb.fit.ActionRemoveCoeffExecute();
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(wb.rounds, 2);
  after = testsupport::ReadAll(path);
  EXPECT_EQ(after.rfind(second + line, 0), 0u);
  platform::FlushPrivateProfile(path);
  for (const char* model : {"G1", "X-999"}) {
    EXPECT_EQ(ini.ReadString(model, "e", ""), "") << model;
    EXPECT_EQ(ini.ReadString(model, "p", ""), "") << model;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb.told.empty());
}

// A file another program changes again and again while the fit runs: after
// a few rounds the page says that it kept changing, without guessing who
// changed it, and nothing of the fit's is written over those changes. A wait for another copy's lock that the user ends
// is told on the page as well.
TEST_F(CurveFitTest, AFileThatKeepsChangingOrStaysLockedIsToldOnThePage) {
  MeddledWorkbench wb;
  const std::string path = folder_ + "/busy.ini";
  testsupport::WriteAll(path, SourceText({}, {GeneratedModel("G1", kTe, kTc)}));
  wb.OpenFolder(folder_);
  wb.Open(path);
  wb.meanwhile = [&](int round) {
    platform::WriteFileBytes(path, "; round " + std::to_string(round) + "\r\n" + testsupport::ReadAll(path));
  };
  wb.fit.ActionAddCoeffExecute();
  const std::vector<std::string>& page = wb.shown[workbench::pgRegression];
  const auto body = std::find(page.begin(), page.end(), "<body>");
  ASSERT_LE(body + 3, page.end());
  // Who changed it is not guessed: here it was no copy of the program.
  EXPECT_EQ(body[1], "<p><b>&quot;" + path + "&quot; kept changing on disk while this program worked on it.</b></p>");
  EXPECT_EQ(body[2], "<p>Curve fit coefficients NOT written.</p>");
  EXPECT_EQ(body[3], "<h3>G1</h3>");
  EXPECT_GE(wb.rounds, 2);
  EXPECT_EQ(Key("G1", "e"), "");
  EXPECT_EQ(wb.editor, testsupport::ReadAll(path));

  // Another host's copy holds the lock; the user ends the wait.
  wb.meanwhile = nullptr;
  TableModel fitted = GeneratedModel("G1", kTe, kTc);
  fitted.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "1, 2, 3, 4, 5, 6, 7, 8, 9"}};
  testsupport::WriteAll(path, SourceText({}, {fitted}));
  wb.Open(path);
  const std::string original = testsupport::ReadAll(path);
  const std::string lockFile = folder_ + "/.busy.ini.~lock";
  testsupport::WriteAll(lockFile, "host=werkbank-2\nboot=\npid=4711\nstart=9\ntime=1\nid=00\n");
  const platform::TLockWaitTimes times = platform::SetLockWaitTimes({20, 20, 200});
  const platform::TLockWaitHook hook = platform::SetLockWaitHook([](platform::TLockWait&) { return false; });
  wb.fit.ActionAddCoeffExecute();
  EXPECT_EQ(testsupport::ReadAll(path), original);
  EXPECT_NE(page[std::find(page.begin(), page.end(), "<body>") - page.begin() + 1].find(
                "is being changed by another copy of the program (on werkbank-2, process 4711"),
            std::string::npos);
  EXPECT_TRUE(std::find(page.begin(), page.end(), "<p>Curve fit coefficients NOT written.</p>") != page.end());
  wb.fit.ActionRemoveCoeffExecute();
  EXPECT_TRUE(std::find(page.begin(), page.end(), "<p>Curve fit coefficients NOT removed.</p>") != page.end());
  EXPECT_EQ(testsupport::ReadAll(path), original);
  platform::SetLockWaitHook(hook);
  platform::SetLockWaitTimes(times);
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A file gone, replaced by a folder or closed to the user: both passes tell
// it with the system's reason, and leave the page and the editor as they
// were.
TEST_F(CurveFitTest, AFileGoneOrUnreadableIsToldAndNothingIsDone) {
  for (const testsupport::UnreadableFileCase& c : testsupport::UnreadableFileCases()) {
    SCOPED_TRACE(c.what);
    const std::string path = Load("spoilt.ini", SourceText({}, {GeneratedModel("G1", kTe, kTc)}));
    const std::string editor = wb_.editor;
    c.spoil(path);
    const testsupport::ModeFor restore{path, 0644};
    testsupport::PermissionsBind bind;
    if (c.byPermissions && !bind.Binding()) continue;   // root, and the overrides cannot be dropped
    wb_.events.clear();
    for (void (workbench::TCurveFit::*pass)() : {&workbench::TCurveFit::CurveFit, &workbench::TCurveFit::RemoveCoefficients}) {
      std::string told;
      try {
        (wb_.fit.*pass)();
      } catch (const platform::EFOpenError& e) {
        told = e.what();
      }
      EXPECT_EQ(told, "Cannot open file \"" + path + "\". " + c.reason);
    }
    EXPECT_TRUE(wb_.events.empty());
    EXPECT_EQ(wb_.editor, editor);
    std::filesystem::remove_all(std::filesystem::u8path(path));
  }
}

// ---------------------------------------------------------------- Add Coeff as long work

// A window that keeps the long work it is given, for the test to step
// through and stop between two models as the window's progress dialog does.
struct SteppedWorkbench : fitfixture::Workbench {
  std::unique_ptr<workbench::TLongWork> work;
  void RunLongWork(std::unique_ptr<workbench::TLongWork> given) override { work = std::move(given); }
};

// The working copies of passes that still live (or were left behind).
std::vector<std::string> WorkingCopies() {
  const char* temp = std::getenv("TMPDIR");
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(temp != nullptr ? temp : "/tmp"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("dravlen-pass-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Add Coeff runs a model a step and names the model of how many. Stopped
// half-way, it writes nothing: the file stays byte for byte as it was, no
// lock and no working copy is left, the editor keeps its text (no reload,
// so no Undo step), and the page says how far the fit got and that nothing
// was written. Run to its end step by step, it writes the bytes the fit at
// once writes.
TEST_F(CurveFitTest, AddCoeffStoppedBetweenModelsWritesNothingAndRunToItsEndWritesWhatTheFitAtOnceWrites) {
  std::vector<TableModel> models;
  for (int i = 1; i <= 6; ++i) models.push_back(GeneratedModel("M" + std::to_string(i), kTe, kTc));
  const std::string text = SourceText({"Manufacturer=Test"}, models);
  // The fit at once, on a file of its own in another folder.
  const std::string other = testsupport::MakeTempDir("fit-at-once") + "/range.ini";
  testsupport::WriteAll(other, text);
  wb_.OpenFolder(std::filesystem::path(other).parent_path().string());
  wb_.Open(other);
  wb_.fit.ActionAddCoeffExecute();
  const std::string atOnce = testsupport::ReadAll(other);
  ASSERT_NE(atOnce, text);

  SteppedWorkbench wb;
  const std::string path = folder_ + "/range.ini";
  testsupport::WriteAll(path, text);
  wb.OpenFolder(folder_);
  wb.Open(path);
  wb.fit.ActionAddCoeffExecute();
  ASSERT_NE(wb.work, nullptr);
  EXPECT_EQ(wb.work->Title(), "Add Coeff");
  EXPECT_EQ(wb.work->Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(wb.work->StepName(i), "M" + std::to_string(i + 1));
  EXPECT_EQ(workbench::DoneOfCount(*wb.work, 3), "3 of 6 models");
  for (int i = 0; i < 3; ++i) workbench::RunStep(*wb.work, i);
  // Between two models the fit holds no lock, and nothing is written yet.
  EXPECT_TRUE(LockFreeForAnotherCopy(path));
  EXPECT_EQ(WorkingCopies().size(), 1u);
  EXPECT_EQ(testsupport::ReadAll(path), text);
  wb.work->End(3, workbench::TWorkEnd::Cancelled);
  wb.work.reset();

  EXPECT_EQ(testsupport::ReadAll(path), text);
  EXPECT_EQ(platform::ListFiles(folder_, "*"), std::vector<std::string>{"range.ini"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder_ + "/.range.ini.~lock")));
  EXPECT_TRUE(WorkingCopies().empty());
  EXPECT_EQ(wb.editor, text);
  EXPECT_FALSE(wb.modified);
  const std::vector<std::string> events = {"notice Busy calculating...", "messages", "clear Regression",
                                           "show Regression", "notice ..."};
  EXPECT_EQ(wb.events, events);
  const std::vector<std::string>& page = wb.shown[workbench::pgRegression];
  const auto body = std::find(page.begin(), page.end(), "<body>");
  ASSERT_LE(body + 3, page.end());
  EXPECT_EQ(body[1], "<p><b>Add Coeff cancelled after 3 of 6 models...</b></p>");
  EXPECT_EQ(body[2], "<p>Curve fit coefficients NOT written.</p>");
  EXPECT_EQ(body[3], "<h3>M1</h3>");
  EXPECT_TRUE(std::find(page.begin(), page.end(), "<h3>M3</h3>") != page.end());
  EXPECT_TRUE(std::find(page.begin(), page.end(), "<h3>M4</h3>") == page.end());

  // To its end a step at a time: the bytes of the fit at once, the editor
  // following the file.
  wb.events.clear();
  wb.fit.ActionAddCoeffExecute();
  ASSERT_NE(wb.work, nullptr);
  for (int i = 0; i < wb.work->Count(); ++i) workbench::RunStep(*wb.work, i);
  wb.work->End(6, workbench::TWorkEnd::Complete);
  wb.work.reset();
  EXPECT_TRUE(testsupport::ReadAll(path) == atOnce);
  EXPECT_EQ(wb.editor, atOnce);
  EXPECT_EQ(wb.events.back(), "reload");
  EXPECT_TRUE(std::find(page.begin(), page.end(), "<h3>M6</h3>") != page.end());
  EXPECT_TRUE(std::find(page.begin(), page.end(), "<p>Curve fit coefficients NOT written.</p>") == page.end());
  EXPECT_TRUE(WorkingCopies().empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb.told.empty());
}

// Another copy saves the file between two models of a run a step at a time:
// the check at the end finds it changed and the fit goes again from the new
// bytes, so that the other copy's model and line and this copy's
// coefficients all end in the file. A model that cannot be read ends the
// fit as at once: the keys fitted before it are written and its error
// passes on, also from a run that was stopped after it (which writes
// nothing).
TEST_F(CurveFitTest, AddCoeffAStepAtATimeKeepsTheCheckAndTheFitAgainAtItsEnd) {
  SteppedWorkbench wb;
  const std::string path = folder_ + "/shared.ini";
  testsupport::WriteAll(path, SourceText({}, {GeneratedModel("G1", kTe, kTc), GeneratedModel("G2", kTe, kTc)}));
  wb.OpenFolder(folder_);
  wb.Open(path);
  wb.fit.ActionAddCoeffExecute();
  ASSERT_NE(wb.work, nullptr);
  workbench::RunStep(*wb.work, 0);
  AnotherCopyAppends(path, GeneratedModel("X-999", kTe, kTc));
  const std::string line = "; saved by the other copy\r\n";
  platform::WriteFileBytes(path, line + testsupport::ReadAll(path));
  workbench::RunStep(*wb.work, 1);
  wb.work->End(2, workbench::TWorkEnd::Complete);
  wb.work.reset();
  const std::string after = testsupport::ReadAll(path);
  EXPECT_EQ(after.rfind(line, 0), 0u);
  core::TIniFile ini(path);
  for (const char* model : {"G1", "G2", "X-999"}) {
    EXPECT_EQ(ini.ReadString(model, "e", ""), core::Poly9ToText(fitfixture::kQeCoef)) << model;
    EXPECT_EQ(ini.ReadString(model, "p", ""), core::Poly9ToText(fitfixture::kPwCoef)) << model;
  }
  EXPECT_EQ(wb.editor, after);
  EXPECT_TRUE(WorkingCopies().empty());

  TableModel bad = GeneratedModel("Bad", kTe, kTc);
  bad.keys = {{"e", "1, 2"}, {"p", "1, 2"}};   // fewer than nine coefficients: raises
  const std::string badFile = folder_ + "/bad.ini";
  testsupport::WriteAll(badFile, SourceText({}, {GeneratedModel("First", kTe, kTc), bad, GeneratedModel("Last", kTe, kTc)}));
  const std::string original = testsupport::ReadAll(badFile);
  wb.OpenFolder(folder_);
  for (const workbench::TWorkEnd how : {workbench::TWorkEnd::Cancelled, workbench::TWorkEnd::Complete}) {
    SCOPED_TRACE(how == workbench::TWorkEnd::Cancelled ? "stopped" : "to its end");
    wb.Open(badFile);
    wb.fit.ActionAddCoeffExecute();
    ASSERT_NE(wb.work, nullptr);
    for (int i = 0; i < 3; ++i) workbench::RunStep(*wb.work, i);
    EXPECT_THROW(wb.work->End(3, how), platform::EListError);
    wb.work.reset();
    if (how == workbench::TWorkEnd::Cancelled) {
      EXPECT_EQ(testsupport::ReadAll(badFile), original);
      EXPECT_EQ(wb.editor, original);
    } else {
      core::TIniFile written(badFile);
      EXPECT_EQ(written.ReadString("First", "e", ""), core::Poly9ToText(fitfixture::kQeCoef));
      EXPECT_EQ(written.ReadString("Last", "e", ""), "");
      EXPECT_EQ(wb.events.back(), "reload");
      EXPECT_EQ(wb.editor, testsupport::ReadAll(badFile));
    }
    EXPECT_EQ(wb.events[wb.events.size() - (how == workbench::TWorkEnd::Cancelled ? 1 : 2)], "notice ...");
    EXPECT_TRUE(WorkingCopies().empty());
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// ---------------------------------------------------------------- Remove Coeff

TEST_F(CurveFitTest, RemoveKeepsTheCoefficientsOfModelsWithoutTable) {
  TableModel fitted = GeneratedModel("Fitted", kTe, kTc);
  fitted.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "1, 2, 3, 4, 5, 6, 7, 8, 9"}};
  TableModel coefOnly;
  coefOnly.name = "CoefOnly";
  coefOnly.keys = {{"e", "1, 1, 1, 1, 1, 1, 1, 1, 1"}, {"p", "2, 2, 2, 2, 2, 2, 2, 2, 2"}};
  TableModel broken = GeneratedModel("Broken", kTe, kTc);   // Qe row 2 short: no table
  broken.keys = coefOnly.keys;
  broken.qe[1].pop_back();
  TableModel bare;   // neither table nor coefficients: not mentioned
  bare.name = "Bare";
  bare.keys = {{"Freq", "60"}};
  const std::string path = Load("remove.ini", SourceText({}, {fitted, coefOnly, broken, bare}));
  // The model shown is one without table: the keys of the fitted model go all
  // the same.
  wb_.source.SelectModel(1);
  const std::string shownName = wb_.source.CompData.Name;
  const int logLines = wb_.source.ActionLog.Count();

  wb_.fit.ActionRemoveCoeffExecute();
  EXPECT_EQ(Key("Fitted", "e"), "");
  EXPECT_EQ(Key("Fitted", "p"), "");
  EXPECT_EQ(Key("CoefOnly", "e"), "1, 1, 1, 1, 1, 1, 1, 1, 1");
  EXPECT_EQ(Key("CoefOnly", "p"), "2, 2, 2, 2, 2, 2, 2, 2, 2");
  EXPECT_EQ(Key("Broken", "e"), "1, 1, 1, 1, 1, 1, 1, 1, 1");
  EXPECT_EQ(Key("Fitted", "Te"), fitfixture::NumList(kTe));
  const std::vector<std::string> expected = {
      "<html>", "<head>", "</head>", "<body>", "<h3>" + path + "</h3>",
      "<p>Curve fit coefficients removed...</p>",
      "<p>CoefOnly: no table data found (coefficients NOT removed).</p>",
      "<p>Broken: no table data found (coefficients NOT removed).</p>",
      "</body>", "</html>"};
  EXPECT_EQ(Page(), expected);
  EXPECT_EQ(wb_.events.back(), "reload");
  EXPECT_EQ(wb_.editor, testsupport::ReadAll(path));
  // Neither the model shown nor the Verify log was touched by the probing.
  EXPECT_EQ(wb_.source.CompData.Name, shownName);
  EXPECT_EQ(wb_.source.ActionLog.Count(), logLines);
}

TEST_F(CurveFitTest, RemoveWithoutAnyTableChangesNothing) {
  TableModel coefOnly;
  coefOnly.name = "CoefOnly";
  coefOnly.keys = {{"e", "1, 1, 1, 1, 1, 1, 1, 1, 1"}, {"p", "2, 2, 2, 2, 2, 2, 2, 2, 2"}};
  const std::string path = Load("none.ini", SourceText({}, {coefOnly}));
  const std::string before = testsupport::ReadAll(path);
  wb_.fit.RemoveCoefficients();
  EXPECT_EQ(testsupport::ReadAll(path), before);
  const std::vector<std::string> expected = {"<html>", "<head>", "</head>", "<body>", "<h3>" + path + "</h3>",
                                             "<p>No table data found (coefficients NOT removed).</p>",
                                             "</body>", "</html>"};
  EXPECT_EQ(Page(), expected);
}

TEST_F(CurveFitTest, FitThenRemoveThenFitAgain) {
  const std::string path = Load("again.ini", SourceText({}, {GeneratedModel("A", kTe, kTc)}));
  wb_.fit.CurveFit();
  const std::string fitted = testsupport::ReadAll(path);
  wb_.fit.RemoveCoefficients();
  EXPECT_EQ(Key("A", "e"), "");
  wb_.fit.CurveFit();
  EXPECT_EQ(testsupport::ReadAll(path), fitted);
}

// ---------------------------------------------------------------- one replacement per pass

// The shipped sample files as users keep them: CR LF or LF, UTF-8 or
// Windows-1252 (a description with letters outside ASCII), with and without
// coefficients already present in a model that has a table.
struct SampleVariant {
  const char* what;
  bool lf;
  bool windows1252;
  bool oldCoefficients;
};

std::string SampleText(const std::string& shipped, const SampleVariant& v) {
  std::string text = testsupport::ReadAll(shipped);
  const std::string description = "Description=K\xC3\xA4ltemittel f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume \xE2\x80\x93 S\xC3\xBC" "d";
  const size_t at = text.find("Description=");
  text.replace(at, text.find('\r', at) - at, description);
  if (v.oldCoefficients) {
    // Right below the first model's name.
    const size_t model = text.find("\r\n", text.find("\r\n[") + 2) + 2;
    text.insert(model, "e=1, 2, 3, 4, 5, 6, 7, 8, 9\r\np = 9, 8, 7, 6, 5, 4, 3, 2, 1\r\n");
  }
  if (v.lf) text = platform::StringReplaceAll(text, "\r\n", "\n");
  if (v.windows1252) text = platform::Utf8ToCp1252(text);
  return text;
}

// The file after a pass made key by key through a TIniFile, as the actions
// wrote before: change(ini, section) for each model with a table, in model
// order, on a copy of original.
std::string KeyByKey(const std::string& original, const std::string& copy,
                     const std::function<void(core::TIniFile&, const std::string&, const core::TCompData&)>& change) {
  testsupport::WriteAll(copy, testsupport::ReadAll(original));
  workbench::TSourceFile source(copy);
  source.LoadModelList();
  source.LoadHeader();
  core::TIniFile ini(copy);
  for (int i = 0; i < source.ModelList.Count(); ++i) {
    source.SelectModel(i);
    if (source.CompData.HasTable) change(ini, source.ModelList[i], source.CompData);
  }
  return testsupport::ReadAll(copy);
}

// Add Coeff: e then p of each model whose fit succeeds.
void FitKeyByKey(core::TIniFile& ini, const std::string& section, const core::TCompData& model) {
  const workbench::TModelFit fit = workbench::FitModel(model);
  if (!fit.Ok()) return;
  ini.WriteString(section, "e", core::Poly9ToText(fit.QeCoef));
  ini.WriteString(section, "p", core::Poly9ToText(fit.PwCoef));
}

// Remove Coeff: e then p deleted.
void RemoveKeyByKey(core::TIniFile& ini, const std::string& section, const core::TCompData&) {
  ini.DeleteKey(section, "e");
  ini.DeleteKey(section, "p");
}

TEST_F(CurveFitTest, EachPassReplacesTheFileOnceWithTheBytesKeyByKeyWritingGave) {
  const std::string shipped = DRAVLEN_SOURCE_DIR "/resources/program/Data Files/";
  const std::vector<SampleVariant> variants = {
      {"UTF-8, CR LF", false, false, false},
      {"UTF-8, LF", true, false, false},
      {"Windows-1252, CR LF", false, true, false},
      {"Windows-1252, LF, coefficients to replace", true, true, true},
      {"UTF-8, CR LF, coefficients to replace", false, false, true},
  };
  const std::string expectedDir = testsupport::MakeTempDir("fit-expected");
  for (const std::string& name : platform::ListFiles(shipped, "*.ini")) {
    for (const SampleVariant& v : variants) {
      SCOPED_TRACE(name + ", " + v.what);
      const std::string text = SampleText(shipped + name, v);
      ASSERT_EQ(platform::IsValidUtf8(text), !v.windows1252);
      const std::string path = Load(name, text);
      const std::string fitted = KeyByKey(path, expectedDir + "/fit.ini", FitKeyByKey);
      ASSERT_NE(fitted, text);

      testsupport::ReplacementCount replacements(folder_, name);
      ASSERT_TRUE(replacements.Watching());
      wb_.fit.ActionAddCoeffExecute();
      EXPECT_EQ(replacements.Take(), 1);
      EXPECT_EQ(testsupport::ReadAll(path), fitted);
      EXPECT_EQ(wb_.editor, fitted);

      const std::string removed = KeyByKey(path, expectedDir + "/remove.ini", RemoveKeyByKey);
      ASSERT_NE(removed, fitted);
      wb_.fit.ActionRemoveCoeffExecute();
      EXPECT_EQ(replacements.Take(), 1);
      EXPECT_EQ(testsupport::ReadAll(path), removed);
      EXPECT_TRUE(PageHas("<p>Curve fit coefficients removed...</p>"));
      EXPECT_TRUE(boxes_.boxes.empty());
      EXPECT_TRUE(wb_.told.empty());
    }
  }
}

// A folder the user may not write: the failure and the system's reason on
// the Regression page, nothing claimed, the file as it was.
class CurveFitUnwritableTest : public CurveFitTest {
 protected:
  void SetUp() override {
    CurveFitTest::SetUp();
    TableModel fitted = GeneratedModel("Fitted", kTe, kTc);
    fitted.keys = {{"e", "1, 2, 3, 4, 5, 6, 7, 8, 9"}, {"p", "9, 8, 7, 6, 5, 4, 3, 2, 1"}};
    path_ = Load("locked.ini", SourceText({"Manufacturer=Test"}, {fitted, GeneratedModel("Second", kTe, kTc)}));
    original_ = testsupport::ReadAll(path_);
    // The file read-only too: a file the user may write there is written in place.
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  }
  void TearDown() override {
    chmod(folder_.c_str(), 0755);
    EXPECT_EQ(testsupport::ReadAll(path_), original_);
    EXPECT_EQ(platform::ListFiles(folder_, "*"), std::vector<std::string>{"locked.ini"});
    CurveFitTest::TearDown();
  }
  std::string Failure() const { return "<p><b>Unable to write to " + path_ + ". Permission denied</b></p>"; }

  std::string path_, original_;
  testsupport::ModeFor restore_{folder_, 0755};
};

TEST_F(CurveFitUnwritableTest, RemoveCoeffShowsTheFailureAndItsReasonAndNoRemoved) {
  testsupport::PermissionsBind bind;
  ASSERT_TRUE(bind.Binding());
  wb_.fit.ActionRemoveCoeffExecute();
  const std::vector<std::string> expected = {"<html>", "<head>", "</head>", "<body>", "<h3>" + path_ + "</h3>",
                                             Failure(), "<p>Curve fit coefficients NOT removed.</p>",
                                             "</body>", "</html>"};
  EXPECT_EQ(Page(), expected);
  EXPECT_EQ(wb_.events.back(), "reload");
  EXPECT_EQ(wb_.editor, original_);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

TEST_F(CurveFitUnwritableTest, AddCoeffShowsTheFailureAboveTheFitsTheFileDoesNotHold) {
  testsupport::PermissionsBind bind;
  ASSERT_TRUE(bind.Binding());
  wb_.fit.ActionAddCoeffExecute();
  const std::vector<std::string>& page = Page();
  const auto body = std::find(page.begin(), page.end(), "<body>");
  ASSERT_NE(body, page.end());
  ASSERT_GE(page.end() - body, 3);
  EXPECT_EQ(body[1], Failure());
  EXPECT_EQ(body[2], "<p>Curve fit coefficients NOT written.</p>");
  EXPECT_EQ(body[3], "<h3>Fitted</h3>");
  EXPECT_TRUE(PageHas("<h3>Second</h3>"));
  EXPECT_EQ(wb_.events.back(), "reload");
  EXPECT_EQ(wb_.editor, original_);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

TEST_F(CurveFitUnwritableTest, AReadErrorThatMeetsAnUnwritableFileTellsBoth) {
  // A third model that cannot be read ends the fit after two were fitted.
  chmod(folder_.c_str(), 0755);
  TableModel bad = GeneratedModel("Bad", kTe, kTc);
  bad.keys = {{"e", "1, 2"}, {"p", "1, 2"}};
  testsupport::WriteAll(path_, SourceText({}, {GeneratedModel("First", kTe, kTc), GeneratedModel("Second", kTe, kTc), bad}));
  original_ = testsupport::ReadAll(path_);
  wb_.Open(path_);
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  testsupport::PermissionsBind bind;
  ASSERT_TRUE(bind.Binding());
  try {
    wb_.fit.ActionAddCoeffExecute();
    ADD_FAILURE() << "the fit was reported done";
  } catch (const platform::Exception& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("List index out of bounds", 0), 0u) << message;
    EXPECT_NE(message.find("\r\n\r\nUnable to write to " + path_ + ". Permission denied"), std::string::npos)
        << message;
  }
  EXPECT_EQ(wb_.events.back(), "reload");
}

}  // namespace
