/*
 * Checks a saved source file on disk and writes each fault it finds into the ActionLog of the
 * TSourceFile it was given. VerifySourceFile resets the run state and reports a file that cannot
 * be read. Otherwise it opens a TIniPass, which publishes the INI object in source_.Ini, checks
 * the header, then checks every other section as a model, and finally puts the verdict on top of
 * the log or adds one summary line. The checking routines read through source_.Ini, so they only
 * work while that pass is open. List checks reuse the reading's own parsers.
 */
#include "workbench/source/verify.h"

#include <cmath>

#include "core/refriglib.h"
#include "platform/os/sysutils.h"

namespace workbench {

using platform::LowerCase;
using platform::SameText;

namespace {

// kBadValue is what the read helpers return for a missing or unconvertible value; kBadNorm is the
// norm CheckFloatVector returns for a list that fails.
constexpr double kBadValue = -999.0;
constexpr double kBadNorm = -1.0;

// Inside [lo, hi]; a NaN is inside no range.
template <typename T>
bool InRange(T value, T lo, T hi) {
  // Every comparison with NaN is false, so a NaN value fails both tests and is out of range.
  return value >= lo && value <= hi;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  // A text shorter than the prefix compares as unequal, so "q" does not start with "qe".
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---------------------------------------------------------------- routines

void TVerifier::AddError(const std::string& message) {
  // The count grows even without details: Verify All relies on it alone to choose between the tick
  // and the cross.
  ++ErrorCount;
  if (ShowDetails) source_.ActionLog.Add("<li>" + message + "</li>");
}

void TVerifier::AddLine(const std::string& line) {
  if (ShowDetails) source_.ActionLog.Add(line);
}

namespace {

// The value of key converted by tryConvert: -999 when it is missing or does
// not convert, the value itself when it lies outside [lo, hi] (ok false).
template <typename T, typename TryConvert>
T ReadChecked(core::TCustomIniFile& ini, const std::function<void(const std::string&)>& addError,
              const std::string& section, const std::string& key, const std::string& label, T lo, T hi,
              bool& ok, TryConvert tryConvert, const char* notValid) {
  // ok stays false on every path except a value that converted and lies inside [lo, hi].
  ok = false;
  const std::string text = ini.ReadString(section, key, "");
  if (text.empty()) {
    addError(label + " cannot be read");
    // Both types hold -999 exactly, so the int version returns -999 as well.
    return static_cast<T>(kBadValue);
  }
  T value;
  if (!tryConvert(text, value)) {
    addError(label + notValid);
    return static_cast<T>(kBadValue);
  }
  // An out-of-range value is still returned. Callers only compare values whose ok is true.
  if (!InRange(value, lo, hi))
    addError(label + " is out of range");
  else
    ok = true;
  return value;
}

// The items of the list under key when it is present, converts with read
// (the reading's own routine for the list) and has count items, all in
// [lo, hi]; otherwise the fault and false.
template <typename T, typename Read>
bool CheckVector(core::TCustomIniFile& ini, const std::function<void(const std::string&)>& addError,
                 const std::string& section, const std::string& key, int count, T lo, T hi, Read read,
                 std::vector<T>& values) {
  // A key that is present but has an empty value is reported the same way as a missing key.
  const std::string text = ini.ReadString(section, key, "");
  if (text.empty()) {
    addError(key + " cannot be read");
    return false;
  }
  try {
    // Only EConvertError is turned into a fault here; anything else the parser raises leaves the
    // run.
    values = read(text);
  } catch (const platform::EConvertError&) {
    addError(key + " is not a valid vector");
    return false;
  }
  // For example, a te list of 5 values makes every Qe, Pw and Valid row need exactly 5 items.
  if (static_cast<int64_t>(values.size()) != count) {
    addError(key + " has wrong number of fields");
    return false;
  }
  for (T v : values) {
    if (!InRange(v, lo, hi)) {
      // The first bad value ends the check, so a row gets one message however many of its values
      // are wrong.
      addError(key + " has out of range value");   // one message per list
      return false;
    }
  }
  return true;
}

// The reading's routine for the float list under key: e and p are
// coefficient lists, the others rows of the table.
std::vector<double> ReadFloatList(const std::string& key, std::string_view text) {
  // SameText ignores case, so keys "E" and "P" are also parsed as coefficient lists.
  return SameText(key, "e") || SameText(key, "p") ? ReadCoefficientList(text) : ReadNumberList(text);
}

}  // namespace

double TVerifier::ReadCheckedFloat(const std::string& section, const std::string& key, const std::string& label,
                                   double lo, double hi, bool& ok) {
  // The lambda routes the template's faults through AddError, so they are counted and logged like
  // any other.
  return ReadChecked<double>(*source_.Ini, [this](const std::string& m) { AddError(m); }, section, key, label, lo,
                             hi, ok, [](const std::string& t, double& v) { return platform::TryStrToFloat(t, v); },
                             " is not a valid number");
}

int32_t TVerifier::ReadCheckedInt(const std::string& section, const std::string& key, const std::string& label,
                                  int32_t lo, int32_t hi, bool& ok) {
  return ReadChecked<int32_t>(*source_.Ini, [this](const std::string& m) { AddError(m); }, section, key, label,
                              lo, hi, ok, [](const std::string& t, int32_t& v) { return platform::TryStrToInt(t, v); },
                              " is not a valid integer");
}

void TVerifier::CheckChoice(const std::string& section, const std::string& key, const std::string& label,
                            std::string& value, const std::vector<std::string>& choices) {
  // An empty value counts as not specified; a non-empty one must equal one of the choices,
  // ignoring case.
  value = source_.Ini->ReadString(section, key, "");
  if (value.empty()) {
    AddError(label + " not specified");
    return;
  }
  for (const auto& choice : choices)
    if (SameText(value, choice)) return;
  AddError("Invalid " + label);
}

double TVerifier::CheckFloatVector(const std::string& section, const std::string& key, int count, double lo,
                                   double hi, bool& ok) {
  std::vector<double> values;
  ok = CheckVector<double>(*source_.Ini, [this](const std::string& m) { AddError(m); }, section, key, count, lo,
                           hi, [&key](std::string_view text) { return ReadFloatList(key, text); }, values);
  // Callers only use the norm when ok is true, so -1 never reaches a sum.
  if (!ok) return kBadNorm;
  // Example: the row 3,4 gives sqrt(9 + 16) = 5.
  double sumOfSquares = 0.0;
  for (double v : values) sumOfSquares += v * v;
  return std::sqrt(sumOfSquares);
}

void TVerifier::CheckIntVector(const std::string& section, const std::string& key, int count, int32_t lo,
                               int32_t hi) {
  std::vector<int32_t> values;
  CheckVector<int32_t>(*source_.Ini, [this](const std::string& m) { AddError(m); }, section, key, count, lo, hi,
                       ReadFlagList, values);
}

// Example: 10,20,30,20 rises twice and then falls, giving 1 change. 10,10,20 has one repeat,
// giving 1. Only lists with no changes and no repeats pass.
int TVerifier::CountDirectionChanges(const std::vector<double>& values) {
  enum { kNone, kRising, kFalling } direction = kNone;
  int count = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] > values[i - 1]) {
      if (direction == kFalling) ++count;
      direction = kRising;
    } else if (values[i] < values[i - 1]) {
      if (direction == kRising) ++count;
      direction = kFalling;
    } else {
      ++count;   // a repeat (or a NaN, which orders with nothing)
    }
  }
  return count;
}

// ---------------------------------------------------------------- a run

void TVerifier::VerifyHeader(core::TCustomIniFile& ini) {
  // The same section name is used for the existence test, the key list and every read below.
  const std::string h(kHeaderSection);
  AddLine("<h3>[" + h + "]</h3>");

  std::string fileType;
  CheckChoice(h, "FileType", "<b>FileType</b>", fileType, {std::string(kSourceFileType)});

  platform::TStringList keys;
  ini.ReadSection(h, keys);
  // Only presence is checked for these three keys; an empty value still passes.
  for (const char* key : {"Manufacturer", "Description", "Make"})
    if (keys.IndexOf(key) < 0) AddError("<b>" + std::string(key) + "</b> must be included in the header");

  const std::string refrig = ini.ReadString(h, "Refrig", "");
  if (refrig.empty())
    AddError("<b>Refrig</b> must be specified");
  else if (core::RefrigLib().Names().IndexOf(refrig) < 0)
    AddError("Invalid refrigerant");

  bool ok;
  // The ok flags of these reads are not used: a bad value is reported by the read itself.
  ReadCheckedInt(h, "Freq", "Supply frequency", 1, 120, ok);
  ReadCheckedFloat(h, "hrf", "Heat rejection factor (<b>hrf</b>)", 0.1, 5.0, ok);

  // Exactly one of the two must be given. If both are present, the error is reported and only
  // shref's value is checked.
  const bool hasSh = keys.IndexOf("shref") >= 0;
  const bool hasSg = keys.IndexOf("sgref") >= 0;
  if (hasSh) {
    if (hasSg) AddError("Specify only <b>shref</b> or <b>sgref</b> (<i>but not both</i>)");
    ReadCheckedFloat(h, "shref", "Superheat reference (<b>shref</b>)", 0.1, 60.0, ok);
  } else if (hasSg) {
    ReadCheckedFloat(h, "sgref", "Suction gas reference (<b>sgref</b>)", 0.1, 100.0, ok);
  } else {
    AddError("You must specify <b>shref</b> or <b>sgref</b>");
  }

  ReadCheckedFloat(h, "scref", "Sub-cooling reference (<b>scref</b>)", 0.0, 20.0, ok);

  bool loOk, hiOk;
  double lo = ReadCheckedFloat(h, "TeLo", "Minimum suction (<b>TeLo</b>)", -60.0, 40.0, loOk);
  double hi = ReadCheckedFloat(h, "TeHi", "Maximum suction (<b>TeHi</b>)", -60.0, 40.0, hiOk);
  // The order is compared only when both limits read and lie in range, so a -999 never adds a
  // second message. Equal limits, such as 10 and 10, fail.
  if (loOk && hiOk && !(lo < hi)) AddError("<b>TeLo</b> must be less than <b>TeHi</b>");
  lo = ReadCheckedFloat(h, "TcLo", "Minimum discharge (<b>TcLo</b>)", 10.0, 200.0, loOk);
  hi = ReadCheckedFloat(h, "TcHi", "Maximum discharge (<b>TcHi</b>)", 10.0, 200.0, hiOk);
  if (loOk && hiOk && !(lo < hi)) AddError("<b>TcLo</b> must be less than <b>TcHi</b>");
}

int TVerifier::CheckTemperatureList(core::TCustomIniFile& ini, const std::string& section,
                                    const std::string& key, int minCount) {
  const std::string text = ini.ReadString(section, key, "");
  if (text.empty()) {
    AddError(key + " range not specified");
    return 0;
  }
  std::vector<double> values;
  try {
    values = ReadNumberList(text);
  } catch (const platform::EConvertError&) {
    AddError(key + " is not a valid vector");
    return 0;
  }
  const int count = static_cast<int>(values.size());
  if (count < minCount)
    AddError(key + " range must have at least " + std::to_string(minCount) + " values");
  else if (CountDirectionChanges(values) > 0)
    AddError(key + " values must be mono-directional...");
  return count;
}

void TVerifier::VerifyModel(core::TCustomIniFile& ini, const std::string& section) {
  // Section names go into the HTML report, so they are escaped.
  AddLine("<h3>[" + platform::HtmlEscape(section) + "]</h3>");

  platform::TStringList keys;
  ini.ReadSection(section, keys);
  auto has = [&](const std::string& key) { return keys.IndexOf(key) >= 0; };

  bool coefficients = false;
  // Coefficients count as sound only if both e and p are present and each has 9 items in range.
  if (has("e") && has("p")) {
    bool eOk, pOk;
    CheckFloatVector(section, "e", 9, -1e20, 1e20, eOk);
    CheckFloatVector(section, "p", 9, -1e20, 1e20, pOk);
    coefficients = eOk && pOk;
  }

  bool table = true;
  // A model without sound coefficients always has its table checked. A model with them is checked
  // only if some key starts with qe or pw in any case.
  if (coefficients) {
    // A model with sound coefficients needs no table unless it has one.
    table = false;
    for (const auto& key : keys) {
      const std::string lower = LowerCase(key);
      if (StartsWith(lower, "qe") || StartsWith(lower, "pw")) table = true;
    }
  }
  if (!table) return;

  // At least 3 te and 2 tc values are required. A missing or unconvertible list gives a count of
  // 0, so no rows are expected for it.
  const int teCount = CheckTemperatureList(ini, section, "te", 3);
  const int tcCount = CheckTemperatureList(ini, section, "tc", 2);

  // One row is expected per tc value, each with teCount items. A missing row is reported and the
  // loop goes on to the next.
  auto checkRows = [&](const std::string& prefix, double hi, double& sum) {
    for (int i = 1; i <= tcCount; ++i) {
      const std::string key = prefix + std::to_string(i);
      if (!has(key)) {
        AddError(platform::Format("Incorrect number of " + prefix + " vectors (expecting %d)",
                                  {static_cast<int64_t>(tcCount)}));
        continue;
      }
      bool ok;
      const double norm = CheckFloatVector(section, key, teCount, 0.0, hi, ok);
      if (!ok) break;   // one faulty row is enough; the rest are not tested
      sum += norm;
    }
  };
  double qeSum = 0.0, pwSum = 0.0;
  checkRows("Qe", 1e9, qeSum);
  checkRows("Pw", 1e6, pwSum);

  // pwSum stays 0 when no Pw row passed or every passing row is all zeros.
  if (pwSum == 0.0) {
    AddError("Invalid power vectors...");
  } else {
    // Example: qeSum 20000 and pwSum 5000 give 0.001 × 4 = 4, which passes; qeSum 20 with the same
    // pwSum gives 0.004, which is flagged.
    const double ratio = 0.001 * qeSum / pwSum;
    if (!InRange(ratio, 0.1, 10.0)) AddError("Possible units error: Qe [kW] and Pw [W]");
  }

  // Valid rows follow the same count as the table and hold only the values 0, 1 or 2.
  for (int i = 1; i <= tcCount; ++i) {
    const std::string key = "Valid" + std::to_string(i);
    if (has(key))
      CheckIntVector(section, key, teCount, 0, 2);
    else
      AddError(platform::Format("Incorrect number of Valid vectors (expecting %d)",
                                {static_cast<int64_t>(tcCount)}));
  }
}

// Only used with details. It is called after the pass, when ErrorCount is final.
void TVerifier::InsertVerdict() {
  std::vector<std::string> top;
  if (ErrorCount == 0) {
    top = {"<h3 style=\"color:#518869\">Good news...</h3>", "<p>I can find no problems<br>",
           "<span style=\"color:#bea796\">(you should still check that the curves agree with the "
           "source)</span></p>"};
  } else if (ErrorCount == 1) {
    top = {"<h3 style=\"color:#de7332\">Not too bad...</h3>", "<p>I can only find 1 error</p>"};
  } else {
    top = {"<h3 style=\"color:#ce1313\">This is a problem file...</h3>",
           platform::Format("<p>I can find %d errors</p>", {static_cast<int64_t>(ErrorCount)})};
  }
  top.push_back("<hr>");
  // Inserting at index i keeps the lines in order above the file's "<h1>" line.
  for (size_t i = 0; i < top.size(); ++i) source_.ActionLog.Insert(static_cast<int>(i), top[i]);
}

void TVerifier::ReportUnreadable(const std::string& name, const std::string& reason) {
  // The reason is the file's one fault, so the cross or the error heading follows from the count.
  ErrorCount = 1;
  if (!ShowDetails) {
    source_.ActionLog.Add("<img src=\"cross.png\"> " + name + ": " + reason + "<br>");
    return;
  }
  for (const std::string& line : {std::string("<h3 style=\"color:#ce1313\">This file cannot be read...</h3>"),
                                  "<p>" + reason + "</p>", std::string("<hr>"), "<h1>" + name + "</h1>"})
    source_.ActionLog.Add(line);
}

int TVerifier::VerifySourceFile(bool showDetails) {
  // ShowDetails must be set before any AddError or AddLine of this run, because both depend on it.
  ShowDetails = showDetails;
  if (ShowDetails) source_.ActionLog.Clear();
  ErrorCount = 0;
  // The bare file name is escaped before it goes into the HTML lines.
  const std::string name = platform::HtmlEscape(BareFileName(source_.CurrentFile()));
  // The INI reads take a file that is gone for an empty one ("No [Header]
  // section found" for a file the editor shows with its header): it is
  // told as what it is.
  if (const std::string unreadable = platform::FileReadFailure(source_.CurrentFile()); !unreadable.empty()) {
    ReportUnreadable(name, platform::HtmlEscape(unreadable));
    return ErrorCount;
  }
  AddLine("<h1>" + name + "</h1>");
  AddLine("<p>&nbsp;</p>");

  {
    // The pass fills source_.Ini for the Check routines and frees it when the block ends, before
    // the verdict is written.
    TIniPass pass(source_);
    core::TIniFile& ini = pass.Ini();
    if (ini.SectionExists(std::string(kHeaderSection)))
      VerifyHeader(ini);
    else
      AddError("No [" + std::string(kHeaderSection) + "] section found");

    platform::TStringList sections;
    ini.ReadSections(sections);
    // Only the first section named Header is removed; every other section is checked as a model.
    const int header = sections.IndexOf(kHeaderSection);
    if (header >= 0) sections.Delete(header);
    for (const auto& section : sections) VerifyModel(ini, section);
  }

  if (ShowDetails)
    InsertVerdict();
  else
    source_.ActionLog.Add(std::string("<img src=\"") + (ErrorCount > 0 ? "cross.png" : "tick.png") + "\"> " +
                          name + "<br>");
  return ErrorCount;
}

void TVerifier::VerifyAll(const std::vector<std::string>& files, const std::function<void(size_t)>& onSelect) {
  // The log is cleared once here; each file then appends its line after it.
  source_.ActionLog.Clear();
  for (size_t i = 0; i < files.size(); ++i) {
    if (onSelect) onSelect(i);
    VerifyListedFile(files[i]);
  }
}

void TVerifier::VerifyListedFile(const std::string& path) {
  // Each file through a reading object of its own: the window's source
  // file stays the file the editor holds, also when an error ends the run.
  TSourceFile file(path);
  // The verifier of its own writes its summary line into file.ActionLog, which is then appended to
  // this log.
  TVerifier verifier(file);
  verifier.VerifySourceFile(false);
  source_.ActionLog.AddStrings(file.ActionLog);
}

}  // namespace workbench
