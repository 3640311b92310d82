/*
 * Builds the main window's report pages as lists of HTML lines. Small helpers format one value
 * into a table row, escaping text values, and Rules merges the style-rule groups each page asks
 * for. Every page builder opens with AddPageHead, adds its rows, and closes with AddPageEnd.
 * TRegressionPage writes into a list the caller owns, in one of three head shapes. TReportPages
 * clears a viewer, clears its own buffer, runs a builder on that buffer, and hands the filled
 * buffer to the view. LogPage ends each plain log line with a break.
 */
#include "workbench/reports/pages.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "core/refriglib.h"
#include "platform/os/sysutils.h"
#include "workbench/source/sourcefile.h"

namespace workbench {

namespace {

using platform::Format;
using platform::TStringList;

// Lines are added in the order given, so a call can spell out a fixed block of markup in one step.
void AddLines(TStringList& page, std::initializer_list<const char*> lines) {
  for (const char* line : lines) page.Add(line);
}

// Only text values are escaped, so a model named "A<B" shows as written; Int and Float substitute
// numbers, which need no escaping.
std::string Text(const std::string& format, const std::string& value) {
  return Format(format, {platform::HtmlEscape(value)});
}
std::string Int(const std::string& format, int64_t value) { return Format(format, {value}); }
std::string Float(const std::string& format, double value) { return Format(format, {value}); }
std::string TrueFalse(bool value) { return value ? "True" : "False"; }

// The refrigerant's name; a missing library must not cost the whole page.
std::string RefrigName(int32_t number) {
  // When the library has not been created, the page shows "R22" whatever the number is, instead of
  // failing to build.
  return core::RefrigLibExists() ? core::RefrigNameOf(number) : "R22";
}

// The pages' own style rules, in the groups the pages pick them in.
constexpr const char* kKeyRule = ".key {color:#557f3f}";
constexpr const char* kCaptionRule = "caption {font-weight:bold; text-align:left}";
constexpr std::initializer_list<const char*> kHeadCellRules = {".hrow {background-color:#e3e4dc}",
                                                               ".hcol {background-color:#e3e4dc}"};
constexpr std::initializer_list<const char*> kShadingRules = {
    ".curve {font-size:8pt}", ".raw {font-size:8pt; color:#44571e}", ".out1 {background-color:#f1d6d3}",
    ".out2 {background-color:#e7b9b4}"};

// Flattens the groups in the order given. For pgModel that is the two head-cell rules, the key
// rule and the four shading rules: seven rules in all.
std::vector<std::string> Rules(std::initializer_list<std::initializer_list<const char*>> groups) {
  std::vector<std::string> rules;
  for (const auto& group : groups) rules.insert(rules.end(), group.begin(), group.end());
  return rules;
}

constexpr const char* kKeyValueHead = "<tr><th width=\"160\">Key</th><th width=\"460\">Value</th></tr>";
// The first cells of the e and p rows: keys on the Model page and in the
// curve fit's report, heading cells in the coefficient table.
constexpr const char* kKeyECell = "<tr><td class=\"key\" width=\"35\">e</td>";
constexpr const char* kKeyPCell = "<tr><td class=\"key\">p</td>";
constexpr const char* kHeadECell = "<tr><td class=\"hcol\" width=\"35\">e</td>";
constexpr const char* kHeadPCell = "<tr><td class=\"hcol\">p</td>";

// One table cell of the raw table: shaded by the point's validity flag.
std::string RawCell(double value, int32_t flag) {
  // Flag 1 picks out1 and flag 2 picks out2. Any other flag, 0 included, gives an empty attribute
  // and an unshaded cell.
  const char* attribute = flag == 1 ? "class=\"out1\"" : flag == 2 ? "class=\"out2\"" : "";
  return std::string("<td ") + attribute + Float(">%0.3f</td>", value);
}

// An index past a ragged or short Valid matrix counts as flag 0, so the cell is drawn unshaded
// instead of reading past the row.
int32_t FlagAt(const core::TIntMat& valid, size_t row, size_t col) {
  return row < valid.size() && col < valid[row].size() ? valid[row][col] : 0;
}

// An index outside the table yields kMissingValue, so a short row shows up as a missing rating.
double ValueAt(const core::TFloatMat& table, size_t row, size_t col) {
  return row < table.size() && col < table[row].size() ? table[row][col] : core::kMissingValue;
}

// The raw table, te down and tc across (transposed against the file). A
// table larger than the page's bounds shows its first te values and tc
// values and says how much is left out: a whole table of the largest size a
// source file can hold would cost the viewer gigabytes.
void AddRawTable(const core::TCompData& model, TStringList& page) {
  const size_t teCount = model.TeList.size();
  const size_t tcCount = model.TcList.size();
  // Example: with 600 te values and 30 tc values, 500 rows and all 30 columns are shown, and the
  // note below is added.
  const size_t teShown = std::min(teCount, kRawTableMaxTe);
  const size_t tcShown = std::min(tcCount, kRawTableMaxTc);
  page.Add("<table class=\"raw\">");
  std::string line = "<tr class=\"hrow\"><td width=\"45\">te</td><td width=\"40\">tc</td>";
  for (size_t j = 0; j < tcShown; ++j) line += Float("<td width=\"60\">%0.1f</td>", model.TcList[j]);
  page.Add(line + "</tr>");
  for (size_t i = 0; i < teShown; ++i) {
    line = Float("<tr><td class=\"hcol\">%0.1f</td><td>Qe</td>", model.TeList[i]);
    // The tables are indexed [tc][te], so passing (j, i) transposes them. Qe is held in W and
    // shown in kW, so 12500 W prints as 12.500.
    for (size_t j = 0; j < tcShown; ++j)
      line += RawCell(ValueAt(model.QeTable, j, i) * 0.001, FlagAt(model.Valid, j, i));
    page.Add(line + "</tr>");
    line = "<tr><td class=\"hcol\"></td><td>Pw</td>";
    for (size_t j = 0; j < tcShown; ++j)
      line += RawCell(ValueAt(model.PwTable, j, i), FlagAt(model.Valid, j, i));
    page.Add(line + "</tr>");
  }
  page.Add("</table>");
  // The note appears only when at least one dimension was cut short.
  if (teShown < teCount || tcShown < tcCount)
    page.Add(Format("<p>Table too large: %d of %d te values and %d of %d tc values shown...</p>",
                    {static_cast<int64_t>(teShown), static_cast<int64_t>(teCount), static_cast<int64_t>(tcShown),
                     static_cast<int64_t>(tcCount)}));
}

// The superheat row (or the suction-gas row when that is given) and the
// subcooling row, shared by the Header and Model pages.
void AddReferenceRows(double shRef, double sgRef, double scRef, TStringList& page) {
  // The suction-gas row replaces the superheat row only when sgRef differs from the "not given"
  // sentinel.
  if (sgRef == core::kSgRefNotGiven)
    page.Add(Float("<tr><td class=\"key\">shRef</td><td>%0.1f</td></tr>", shRef));
  else
    page.Add(Float("<tr><td class=\"key\">sgRef</td><td>%0.1f</td></tr>", sgRef));
  page.Add(Float("<tr><td class=\"key\">scRef</td><td>%0.1f</td></tr>", scRef));
}

// The e and p rows of a coefficient table; eCell and pCell open them.
void AddCoefficientRows(const core::TPoly9Coef& qeCoef, const core::TPoly9Coef& pwCoef, const char* eCell,
                        const char* pCell, TStringList& page) {
  // Only the e row's cells carry a width; the p row lines up under those columns. Each coefficient
  // goes through FormatCoefficient.
  std::string line = eCell;
  for (double c : qeCoef) line += "<td width=\"80\">" + FormatCoefficient(c) + "</td>";
  page.Add(line + "</tr>");
  line = pCell;
  for (double c : pwCoef) line += "<td>" + FormatCoefficient(c) + "</td>";
  page.Add(line + "</tr>");
}

}  // namespace

std::string FormatCoefficient(double value) { return Format("%0.4g", {value}); }

void AddPageHead(TStringList& page, const std::vector<std::string>& ownRules) {
  AddLines(page, {
                     "<html>",
                     "<head>",
                     "<style>",
                     "body {font-family:\"Courier New\"}",
                     "table {border:none; border-collapse:collapse; text-size:10pt}",
                     "th, td {border:1px solid #afbcda}",
                     "th {font-weight:bold; text-align:left}",
                 });
  // The page's own rules come after the common ones, so where both set the same property with
  // equal specificity, the CSS cascade lets the page's rule win.
  for (const std::string& rule : ownRules) page.Add(rule);
  AddLines(page, {"</style>", "</head>", "<body>"});
}

void AddPageHead(TStringList& page, TMainPage tab) {
  switch (tab) {
    case pgHeader:
      AddPageHead(page, Rules({{kKeyRule}}));
      break;
    case pgModel:
      AddPageHead(page, Rules({kHeadCellRules, {kKeyRule}, kShadingRules}));
      break;
    case pgRegression:
      AddPageHead(page, Rules({{kCaptionRule}, kHeadCellRules, kShadingRules}));
      break;
    default:
      // Any other tab gets only the common rules.
      AddPageHead(page, std::vector<std::string>());
      break;
  }
}

void AddPageEnd(TStringList& page) { AddLines(page, {"</body>", "</html>"}); }

// Fixed header fields come from Header; the description, frequency, reference values and hrf come
// from Defaults.
void BuildHeaderPage(const TSourceFile& source, TStringList& page) {
  const core::TCompFileHeader& h = source.Header;
  const THeaderDefaults& d = source.Defaults;
  AddPageHead(page, pgHeader);
  AddLines(page, {"<h2>Header</h2>", "<table>", kKeyValueHead});
  page.Add(Text("<tr><td class=\"key\">Manuf</td><td>%s</td></tr>", h.Manufacturer));
  page.Add(Text("<tr><td class=\"key\">Make</td><td>%s</td></tr>", h.Make));
  page.Add(Text("<tr><td class=\"key\">Description</td><td>%s</td></tr>", d.Description));
  page.Add(Text("<tr><td class=\"key\">Refrig</td><td>%s</td></tr>", RefrigName(h.RefrigNumber)));
  page.Add(Float("<tr><td class=\"key\">TeLo</td><td>%0.1f</td></tr>", h.TeLo));
  page.Add(Float("<tr><td class=\"key\">TeHi</td><td>%0.1f</td></tr>", h.TeHi));
  page.Add(Float("<tr><td class=\"key\">TcLo</td><td>%0.1f</td></tr>", h.TcLo));
  page.Add(Float("<tr><td class=\"key\">TcHi</td><td>%0.1f</td></tr>", h.TcHi));
  page.Add(Int("<tr><td class=\"key\">Freq</td><td>%d</td></tr>", d.Freq));
  AddReferenceRows(d.shRef, d.sgRef, d.scRef, page);
  page.Add(Float("<tr><td class=\"key\">hrf</td><td>%0.2f</td></tr>", d.hrf));
  AddLines(page, {"</table>", "<p>&nbsp;</p>"});
  AddPageEnd(page);
}

void BuildModelPage(const core::TCompData& model, TStringList& page) {
  AddPageHead(page, pgModel);
  page.Add("<h2>" + platform::HtmlEscape(model.Name) + "</h2>");
  AddLines(page, {"<table>", kKeyValueHead});
  page.Add(Text("<tr><td class=\"key\">Description</td><td>%s</td></tr>", model.Description));
  page.Add(Int("<tr><td class=\"key\">Freq</td><td>%d</td></tr>", model.Freq));
  page.Add(Float("<tr><td class=\"key\">hrf</td><td>%0.1f</td></tr>", model.hrf));
  AddReferenceRows(model.shRef, model.sgRef, model.scRef, page);
  page.Add(Text("<tr><td class=\"key\">1-Phase</td><td>%s</td></tr>", TrueFalse(model.OnePhase)));
  page.Add(Text("<tr><td class=\"key\">3-Phase</td><td>%s</td></tr>", TrueFalse(model.ThreePhase)));
  AddLines(page, {"</table>", "<br>"});
  // The curve table below is opened and closed even without a curve fit, which leaves it empty.
  if (model.HasTable) AddRawTable(model, page);
  AddLines(page, {"<br>", "<table class=\"curve\">"});
  if (model.HasCurveFit) AddCoefficientRows(model.QeCoef, model.PwCoef, kKeyECell, kKeyPCell, page);
  page.Add("</table>");
  AddPageEnd(page);
}

// Uses the Coefficients report, so this page's head matches the pgRegression style rules.
void BuildCoefficientsPage(const std::string& currentFile, const core::TCompData& model, TStringList& page) {
  TRegressionPage report(page, TRegressionReport::Coefficients);
  report.AddHead();
  report.AddHeading(currentFile);
  report.AddCoefficients(model);
  report.AddEnd();
}

TStringList LogPage(const TStringList& log) {
  // A line that already ends a heading or paragraph is kept as it is; any other line gets "<br>".
  // For example, "<h3>Fit</h3>" stays unchanged while "Fitted 3 models" becomes "Fitted 3
  // models<br>". Lines are not escaped here.
  static const char* const kBlockEnds[] = {"</h1>", "</h2>", "</h3>", "</h4>", "</h5>", "</h6>", "</p>"};
  TStringList page;
  for (const std::string& line : log.Items()) {
    const bool block = std::any_of(std::begin(kBlockEnds), std::end(kBlockEnds),
                                   [&line](const char* end) { return line.ends_with(end); });
    page.Add(block ? line : line + "<br>");
  }
  return page;
}

// --------------------------------------------------------- TRegressionPage

void TRegressionPage::AddHead() {
  // Coefficients reuses the pgRegression head, CurveFit drops the caption and head-cell rules, and
  // Removal writes a bare head with no style block.
  switch (report_) {
    case TRegressionReport::Coefficients:
      AddPageHead(page_, pgRegression);
      break;
    case TRegressionReport::CurveFit:
      AddPageHead(page_, Rules({{kKeyRule}, kShadingRules}));
      break;
    case TRegressionReport::Removal:
      AddLines(page_, {"<html>", "<head>", "</head>", "<body>"});
      break;
  }
}

void TRegressionPage::AddHeading(const std::string& text) { page_.Add("<h3>" + platform::HtmlEscape(text) + "</h3>"); }

void TRegressionPage::AddCoefficients(const core::TCompData& model) {
  page_.Add("<br>");
  // Without a curve fit, only the note follows the "<br>", and no table is opened.
  if (!model.HasCurveFit) {
    page_.Add("<p>Polynomial coefficients not used...</p>");
    return;
  }
  AddLines(page_, {"<table class=\"curve\">", "<caption>Coefficients</caption>",
                   "<tr class=\"hrow\"><td>&nbsp;</td><td>0</td><td>1</td><td>2</td><td>3</td><td>4</td>"
                   "<td>5</td><td>6</td><td>7</td><td>8</td></tr>"});
  AddCoefficientRows(model.QeCoef, model.PwCoef, kHeadECell, kHeadPCell, page_);
  page_.Add("</table>");
}

void TRegressionPage::AddFit(double r2Cooling, double r2Power, const core::TPoly9Coef& qeCoef,
                             const core::TPoly9Coef& pwCoef) {
  // These two lines make up one paragraph: the <p> opened here is closed by the next line.
  page_.Add(Float("<p>R<sup>2</sup>(cooling) = %0.4f<br>", r2Cooling));
  page_.Add(Float("R<sup>2</sup>(power) = %0.4f</p>", r2Power));
  page_.Add("<table class=\"curve\">");
  AddCoefficientRows(qeCoef, pwCoef, kKeyECell, kKeyPCell, page_);
  page_.Add("</table>");
}

void TRegressionPage::AddParagraph(const std::string& text) { page_.Add("<p>" + platform::HtmlEscape(text) + "</p>"); }

void TRegressionPage::AddWriteFailure(const std::string& failure, const std::string& outcome, int at) {
  if (at < 0) at = page_.Count();
  page_.Insert(at, "<p><b>" + platform::HtmlEscape(failure) + "</b></p>");
  page_.Insert(at + 1, "<p>" + platform::HtmlEscape(outcome) + "</p>");
}

void TRegressionPage::AddEnd() { AddPageEnd(page_); }

// ------------------------------------------------------------ TReportPages

TReportPages::TReportPages(const TSourceFile& source, TMainView& view) : source_(source), view_(view) {}

// The viewer is cleared before the buffer is emptied and rebuilt, and only the finished buffer is
// shown. The buffer is a member list, so it still holds the page afterwards.
void TReportPages::Show(TMainPage viewer, TStringList& page, const std::function<void(TStringList&)>& build) {
  view_.ClearPage(viewer);
  page.Clear();
  build(page);
  view_.ShowPage(viewer, page);
}

void TReportPages::ShowHeader() {
  // The lambdas read source_ when the page is built, so each call shows the source file's current
  // fields.
  Show(pgHeader, HeaderPage, [this](TStringList& page) { BuildHeaderPage(source_, page); });
}

void TReportPages::ShowModel() {
  Show(pgModel, ModelPage, [this](TStringList& page) { BuildModelPage(source_.CompData, page); });
}

void TReportPages::ShowCoefficients() {
  Show(pgRegression, RegressionPage,
       [this](TStringList& page) { BuildCoefficientsPage(source_.CurrentFile(), source_.CompData, page); });
}

void TReportPages::ShowNoModels() {
  // Both the Model and the Regression buffers get the same one-line page, each in its own viewer.
  for (const auto& [shown, page] : {std::pair{pgModel, &ModelPage}, std::pair{pgRegression, &RegressionPage}}) {
    const TMainPage viewer = shown;   // Clang captures no structured binding
    Show(viewer, *page, [viewer](TStringList& lines) {
      // Each page takes its own tab's head; the Model page, for example, gets the pgModel style
      // rules even though it holds no table.
      AddPageHead(lines, viewer);
      lines.Add("<p>No models in this file yet...</p>");
      AddPageEnd(lines);
    });
  }
}

}  // namespace workbench
