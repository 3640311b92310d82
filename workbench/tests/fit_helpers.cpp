/*
 * Builds the table models and data-file texts the fit tests load, and records what the workbench
 * shows. A TableModel holds a Te grid, a Tc grid and one Qe and one Pw row per Tc, computed from
 * Poly9 coefficients or read from a CSV file. SourceText writes such models into data-file text
 * with a header. Workbench opens a file through its file list and session, then logs each editor
 * reload and each page clear or show in events.
 */
#include "fit_helpers.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "numerics/numerics.h"
#include "platform/os/sysutils.h"
#include "reflib_helpers.h"

namespace fitfixture {

const core::TPoly9Coef kQeCoef = {61.3478231,     2.11934577,     0.0272915431,  -0.712903557,  0.00219477813,
                                  -0.0132618839,  1.41395717e-4,  5.13871929e-5, -3.20189363e-6};
const core::TPoly9Coef kPwCoef = {3.88219074,     -0.0412095287,  -0.00121178243, 0.153017628,   0.00143301991,
                                  0.00521779614,  2.66901718e-5,  -1.96211847e-5, 4.17734301e-7};

TableModel GeneratedModel(const std::string& name, const std::vector<double>& te,
                          const std::vector<double>& tc, const core::TPoly9Coef& qe,
                          const core::TPoly9Coef& pw) {
  TableModel m;
  m.name = name;
  m.te = te;
  m.tc = tc;
  // Rows follow tc and columns te; each Qe value from Poly9 is multiplied by 1000, while Pw is
  // stored as Poly9 returns it.
  for (double c : tc) {
    std::vector<double> qrow, prow;
    for (double e : te) {
      qrow.push_back(1000.0 * core::Poly9(qe, e, c));
      prow.push_back(core::Poly9(pw, e, c));
    }
    m.qe.push_back(qrow);
    m.pw.push_back(prow);
  }
  return m;
}

TableModel CsvModel(const std::string& name, const std::string& csvFile) {
  std::ifstream in(DataPath(csvFile));
  if (!in) throw std::runtime_error("missing " + csvFile);
  std::string line;
  std::getline(in, line);   // column names
  // Both maps sort ascending, so CSV lines may come in any order; a repeated (te, tc) pair keeps
  // its last values.
  std::map<double, std::map<double, std::pair<double, double>>> rows;   // tc -> te -> (Qe, Pw)
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    double v[4];
    std::istringstream fields(line);
    std::string field;
    int n = 0;
    while (n < 4 && std::getline(fields, field, ',') && platform::TryStrToFloat(field, v[n])) ++n;
    if (n != 4) throw std::runtime_error("bad line " + line);
    const double te = v[0], tc = v[1], qe = v[2], pw = v[3];
    rows[tc][te] = {qe, pw};
  }
  TableModel m;
  m.name = name;
  // The te grid comes from the lowest tc; every other tc must have the same te values, or at()
  // throws std::out_of_range.
  for (const auto& [te, values] : rows.begin()->second) m.te.push_back(te);
  for (const auto& [tc, cells] : rows) {
    m.tc.push_back(tc);
    std::vector<double> qrow, prow;
    for (double te : m.te) {
      qrow.push_back(cells.at(te).first);
      prow.push_back(cells.at(te).second);
    }
    m.qe.push_back(qrow);
    m.pw.push_back(prow);
  }
  return m;
}

std::string Num(double value) {
  // As "%.17g" writes it in C: every double reads back as itself.
  char buf[40];
  // E.g. 0.1 becomes "0.10000000000000001" and 1 becomes "1", since the general format drops
  // trailing zeros.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17).ptr);
}

std::string NumList(const std::vector<double>& values) {
  std::string text;
  // {1, 2.5} becomes "1, 2.5"; an empty list gives an empty string.
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + Num(values[i]);
  return text;
}

std::string SourceText(const std::vector<std::string>& headerKeys, const std::vector<TableModel>& models,
                       const std::vector<std::pair<std::string, std::vector<std::string>>>& plain) {
  std::ostringstream out;
  out << "[Header]\nFileType=Dravlen Data File\n";
  for (const std::string& line : headerKeys) out << line << "\n";
  for (const TableModel& m : models) {
    out << "\n[" << m.name << "]\n";
    for (const auto& [key, value] : m.keys) out << key << "=" << value << "\n";
    // A model without a te grid writes only its keys; otherwise te {0, 5} and tc {40} give "Te=0,
    // 5", "Tc=40" and "Valid1=0, 0" when valid is empty, then all Qe rows, then all Pw rows,
    // numbered from 1.
    if (m.te.empty()) continue;
    out << "Te=" << NumList(m.te) << "\n";
    out << "Tc=" << NumList(m.tc) << "\n";
    for (size_t j = 0; j < m.tc.size(); ++j) {
      out << "Valid" << j + 1 << "=";
      for (size_t i = 0; i < m.te.size(); ++i) out << (i ? ", " : "") << (m.valid.empty() ? 0 : m.valid[j][i]);
      out << "\n";
    }
    for (size_t j = 0; j < m.tc.size(); ++j) out << "Qe" << j + 1 << "=" << NumList(m.qe[j]) << "\n";
    for (size_t j = 0; j < m.tc.size(); ++j) out << "Pw" << j + 1 << "=" << NumList(m.pw[j]) << "\n";
  }
  // Plain sections are written after all models, line by line as given.
  for (const auto& [name, lines] : plain) {
    out << "\n[" << name << "]\n";
    for (const std::string& line : lines) out << line << "\n";
  }
  return out.str();
}

std::string DataPath(const std::string& name) { return std::string(DRAVLEN_TEST_DATA) + "/fit/" + name; }

void StartModules() {
  numerics::InitNumerics();
  reflibfixture::Init();
}

void FinishModules() { reflibfixture::Done(); }

namespace {

// The tabs in the order of TMainPage.
const char* PageName(workbench::TMainPage page) {
  static const char* const kNames[] = {"Header", "Model", "Regression", "Plot", "Verify", "Edit"};
  return kNames[page];
}

}  // namespace

void Workbench::Open(const std::string& path) {
  files.SelectPath(path);
  // Throws when selecting the path did not land on it, so a test never goes on with another file;
  // events is cleared so only what follows the click is recorded.
  if (files.SelectedPath() != path) throw std::invalid_argument("the file list does not list " + path);
  session.FileListBoxClick();
  events.clear();
}

void Workbench::LoadEditorBytes(const std::string& bytes) {
  // Loading and reloading both log "reload" before passing on to TPlainView.
  events.push_back("reload");
  TPlainView::LoadEditorBytes(bytes);
}

void Workbench::ReloadEditorBytes(const std::string& bytes) {
  events.push_back("reload");
  TPlainView::ReloadEditorBytes(bytes);
}

// Only logs the clear, e.g. "clear Plot"; nothing is removed from shown.
void Workbench::ClearPage(workbench::TMainPage page) { events.push_back(std::string("clear ") + PageName(page)); }

void Workbench::ShowPage(workbench::TMainPage page, const platform::TStringList& lines) {
  events.push_back(std::string("show ") + PageName(page));
  // Keeps the latest lines of each page, replacing any earlier ones.
  shown[page] = lines.Items();
}

}  // namespace fitfixture
