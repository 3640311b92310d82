#pragma once
// The report pages of the main window: the Header page (the header record
// and defaults), the Model page (the selected model with its raw rating
// table) and the Regression page (the model's polynomial coefficients).
// Every page is a list of HTML lines in a buffer the window owns, one buffer
// per viewer; pages are rebuilt from the source file's fields whenever a file
// or model is selected and are never saved.
//
// The builders below only fill a buffer. TReportPages adds the viewer side:
// clear the viewer, build, load the buffer and repaint, through the main
// window (TMainView).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/compdata.h"
#include "platform/os/stringlist.h"
#include "workbench/mainview.h"

namespace workbench {

class TSourceFile;

// The class library's "%0.4g": four significant digits, fixed notation while
// the integer part has at most four digits and the value is at least
// 0.00001, otherwise scientific with at least three exponent digits.
std::string FormatCoefficient(double value);

// The common head of every page ("<html>" .. "<body>") with the page's own
// style rules after the common ones.
void AddPageHead(platform::TStringList& page, const std::vector<std::string>& ownRules);
// The head with the own rules of the report page shown on tab (pgHeader,
// pgModel, pgRegression; any other tab has the common rules alone).
void AddPageHead(platform::TStringList& page, TMainPage tab);
void AddPageEnd(platform::TStringList& page);

// The Header page: key/value table of the header record and the header
// defaults. The refrigerant name comes from the process-wide refrigerant
// library ("R22" for a number it lacks, or when it has not been created).
void BuildHeaderPage(const TSourceFile& source, platform::TStringList& page);
// The Model page's raw table shows at most this many te values (its rows,
// two lines each) and tc values (its columns): 50,000 cells at the most,
// which the viewer holds in some tens of megabytes, while a table of the
// largest size a source file can hold (1024 x 1024 points) would take
// gigabytes. Real rating tables are far smaller than either bound.
inline constexpr size_t kRawTableMaxTe = 500;
inline constexpr size_t kRawTableMaxTc = 50;

// The Model page of model: key/value table, the raw table (te down, tc
// across; Qe in kW, Pw in kW; points flagged 1 and 2 shaded "out1" and
// "out2") when it has table data, and its coefficients when it has them. A
// table beyond the bounds above shows its first te and tc values and a line
// that tells how many of each are shown.
void BuildModelPage(const core::TCompData& model, platform::TStringList& page);
// The Regression page: the source file's path, then the coefficient table of
// model or a note that it has none.
void BuildCoefficientsPage(const std::string& currentFile, const core::TCompData& model,
                           platform::TStringList& page);

// The actions' log is a list of lines, most of them plain text, which a page
// would run together; each becomes a line of its own there. A heading or a
// paragraph already is one.
platform::TStringList LogPage(const platform::TStringList& log);

// What the Regression page reports: three actions fill it, each with a page
// of its own shape.
enum class TRegressionReport {
  Coefficients,   // the model shown: its coefficient table (BuildCoefficientsPage)
  CurveFit,       // Add Coeff: each fitted model with its R² and coefficients
  Removal,        // Remove Coeff: what was removed; a bare head without style
};

// The Regression page's markup, for all three reports: the head that fits the
// report, then the parts in the order the report adds them. Texts given to it
// are escaped.
class TRegressionPage {
 public:
  TRegressionPage(platform::TStringList& page, TRegressionReport report) : page_(page), report_(report) {}

  // "<html>" .. "<body>": the report style sheet with the report's own rules
  // (none for the removal).
  void AddHead();
  void AddHeading(const std::string& text);
  // "<br>", then the model's coefficient table under the caption
  // "Coefficients", or a note that the model has none.
  void AddCoefficients(const core::TCompData& model);
  // A fitted model: the adjusted R² of the capacity and of the power fit
  // (shown as "R²") and the two coefficient rows.
  void AddFit(double r2Cooling, double r2Power, const core::TPoly9Coef& qeCoef, const core::TPoly9Coef& pwCoef);
  void AddParagraph(const std::string& text);
  // A write that failed: its message in bold, then what the file does not
  // hold, put at line at of the page (by default after what is there).
  void AddWriteFailure(const std::string& failure, const std::string& outcome, int at = -1);
  void AddEnd();

 private:
  platform::TStringList& page_;
  TRegressionReport report_;
};

class TReportPages {
 public:
  TReportPages(const TSourceFile& source, TMainView& view);
  TReportPages(const TReportPages&) = delete;
  TReportPages& operator=(const TReportPages&) = delete;

  // The page buffers of hView, mView and rView.
  platform::TStringList HeaderPage;
  platform::TStringList ModelPage;
  platform::TStringList RegressionPage;

  void ShowHeader();
  void ShowModel();
  void ShowCoefficients();
  // The Model and Regression pages of a source file that lists no models
  // yet (a new range with its header alone): a line that says so.
  void ShowNoModels();

 private:
  void Show(TMainPage viewer, platform::TStringList& page,
            const std::function<void(platform::TStringList&)>& build);

  const TSourceFile& source_;
  TMainView& view_;
};

}  // namespace workbench
