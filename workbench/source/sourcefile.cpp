/*
 * Reads a source file's INI data: the header record and defaults, the model list, and each model's
 * settings, coefficients and rating table. A model's own keys fall back to the header defaults.
 * TIniPass swaps the source's Ini for a buffered copy while the pass lives and puts the previous
 * one back when it ends. ReadModel therefore reads through whichever pass is open and opens its
 * own when none is. A table that fails to read is logged to ActionLog under the model's name and
 * leaves HasTable false.
 */
#include "workbench/source/sourcefile.h"

#include "core/interpolator.h"
#include "core/refriglib.h"
#include "core/textutils.h"
#include "platform/os/profile.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace workbench {

using platform::SameText;

std::string CutText(std::string_view text, size_t maxChars) { return std::string(platform::Utf8Prefix(text, maxChars)); }

// For example "dir/model.src" gives "model": the folder and the extension are both dropped.
std::string BareFileName(std::string_view path) {
  return platform::ChangeFileExt(platform::ExtractFileName(path), "");
}

// The trailing comma is stripped first, so "1,2,3," yields three values rather than an empty
// fourth item.
std::vector<double> ReadNumberList(std::string_view text) {
  std::vector<double> values;
  core::CommaTextToFloats(core::StripTrailingComma(text), values);
  return values;
}

std::vector<int32_t> ReadFlagList(std::string_view text) {
  std::vector<int32_t> values;
  core::CommaTextToInts(core::StripTrailingComma(text), values);
  return values;
}

std::vector<double> ReadCoefficientList(std::string_view text) {
  // Split as TextToPoly9 splits; the comma at the end that its ninth item
  // would ignore is no item here either.
  platform::TStringList items;
  items.SetCommaText(core::StripTrailingComma(text));
  std::vector<double> values;
  values.reserve(items.Count());
  // One value per comma item, so the caller can compare the count with the nine a polynomial
  // needs.
  for (const auto& item : items) values.push_back(platform::StrToFloat(item));
  return values;
}

// ---------------------------------------------------------------- TIniPass

TIniPass::TIniPass(TSourceFile& source) : TIniPass(source, source.CurrentFile()) {}

// Saves whatever Ini the source held and installs a buffered file over copy; the one-argument form
// uses the current file.
TIniPass::TIniPass(TSourceFile& source, const std::string& copy)
    : source_(source), previous_(source.Ini), ini_(std::make_unique<core::TBufferedIniFile>(copy)) {
  // Until this pass ends, every ReadModel on source reads through this buffer instead of opening
  // the file itself.
  source_.Ini = ini_.get();
}

// Restoring the saved pointer, not null, lets passes nest: an inner pass hands back the outer
// pass's Ini.
TIniPass::~TIniPass() { source_.Ini = previous_; }

// ---------------------------------------------------------------- TSourceFile

void TSourceFile::CheckFileType() {
  // Valid only when the header section exists and its FileType matches kSourceFileType without
  // regard to case.
  core::TIniFile ini(currentFile_);
  IsValidFile = ini.SectionExists(std::string(kHeaderSection)) &&
                SameText(ini.ReadString(std::string(kHeaderSection), "FileType", ""), kSourceFileType);
}

void TSourceFile::LoadModelList() {
  // Read into a local list first, then swapped in between BeginUpdate and EndUpdate, so the list
  // changes in one update.
  const platform::TStringList models = ReadModelList();
  ModelList.BeginUpdate();
  ModelList.Clear();
  ModelList.AddStrings(models);
  ModelList.EndUpdate();
}

platform::TStringList TSourceFile::ReadModelList() const {
  platform::TStringList models;
  core::TIniFile ini(currentFile_);
  ini.ReadSections(models);
  // Every section except the header is a model.
  const int header = models.IndexOf(kHeaderSection);
  if (header >= 0) models.Delete(header);
  return models;
}

void TSourceFile::LoadHeader() {
  core::TIniFile ini(currentFile_);
  ReadHeaderRecord(ini);
  ReadHeaderDefaults(ini);
}

void TSourceFile::ReadHeaderRecord(core::TCustomIniFile& ini) {
  const std::string h(kHeaderSection);
  // FileID is always set from the core constant; it is not read from the file.
  Header.FileID = std::string(core::kCompFileId);
  Header.Manufacturer = CutText(ini.ReadString(h, "Manufacturer", ""));
  Header.Make = CutText(ini.ReadString(h, "Make", ""));
  // A missing Refrig key is read as "R22" before RefrigNumberOf maps it.
  Header.RefrigNumber = core::RefrigNumberOf(ini.ReadString(h, "Refrig", "R22"));
  Header.TeLo = ini.ReadFloat(h, "TeLo", -25.0);
  Header.TeHi = ini.ReadFloat(h, "TeHi", 10.0);
  Header.TcLo = ini.ReadFloat(h, "TcLo", 40.0);
  Header.TcHi = ini.ReadFloat(h, "TcHi", 60.0);
}

void TSourceFile::ReadHeaderDefaults(core::TCustomIniFile& ini) {
  const std::string h(kHeaderSection);
  Defaults.Description = CutText(ini.ReadString(h, "Description", ""));
  Defaults.Freq = ini.ReadInteger(h, "Freq", 50);
  Defaults.hrf = ini.ReadFloat(h, "hrf", 0.95);
  Defaults.shRef = ini.ReadFloat(h, "shRef", 11.0);
  Defaults.sgRef = ini.ReadFloat(h, "sgRef", core::kSgRefNotGiven);
  Defaults.scRef = ini.ReadFloat(h, "scRef", 8.3);
}

void TSourceFile::SelectModel(int index, core::TCompData& model) { ReadModel(ModelList.Get(index), model); }

void TSourceFile::ReadModel(const std::string& listed, core::TCompData& model) {
  // The cut name is the section read: a longer name no longer finds its
  // section and the model takes the defaults.
  const std::string name = CutText(listed);
  // A pass is opened only when none is open; an own pass puts Ini back to its previous value when
  // ReadModel returns.
  std::unique_ptr<TIniPass> ownPass;
  if (Ini == nullptr) ownPass = std::make_unique<TIniPass>(*this);
  core::TCustomIniFile& ini = *Ini;

  model.Name = name;
  // The fallbacks are the Defaults last filled by ReadHeaderDefaults, so LoadHeader must run first
  // for them to be this file's.
  model.Description = CutText(ini.ReadString(name, "Description", Defaults.Description));
  model.Freq = ini.ReadInteger(name, "Freq", Defaults.Freq);
  model.hrf = ini.ReadFloat(name, "hrf", Defaults.hrf);
  model.shRef = ini.ReadFloat(name, "shRef", Defaults.shRef);
  model.sgRef = ini.ReadFloat(name, "sgRef", Defaults.sgRef);
  model.scRef = ini.ReadFloat(name, "scRef", Defaults.scRef);
  // A missing key counts as true; any value other than "true", in any case, counts as false.
  model.OnePhase = SameText(ini.ReadString(name, "1-Phase", "true"), "true");
  model.ThreePhase = SameText(ini.ReadString(name, "3-Phase", "true"), "true");
  ReadCoefficients(ini, name, model);
  ReadTableData(ini, name, model);
}

void TSourceFile::ReadCoefficients(core::TCustomIniFile& ini, const std::string& section, core::TCompData& model) {
  const std::string eText = ini.ReadString(section, "e", "");
  const std::string pText = ini.ReadString(section, "p", "");
  // Cleared before any conversion, so a list that raises leaves the model not marked as fitted.
  model.HasCurveFit = false;
  if (eText.empty() || pText.empty()) return;   // the coefficients keep what they held
  // Converted aside, so that a list that raises leaves no half-read polynomial
  // marked as a curve fit.
  core::TPoly9Coef qe = model.QeCoef;
  core::TPoly9Coef pw = model.PwCoef;
  core::TextToPoly9(eText, qe);
  core::TextToPoly9(pText, pw);
  model.QeCoef = qe;
  model.PwCoef = pw;
  model.HasCurveFit = true;
}

void TSourceFile::ReadTableData(core::TCustomIniFile& ini, const std::string& section, core::TCompData& model) {
  model.HasTable = false;
  // A model without a (complete) table must not show the previous model's.
  model.TeList.clear();
  model.TcList.clear();
  model.Valid.clear();
  model.QeTable.clear();
  model.PwTable.clear();

  // A model without a Te key has no table, and no error is logged for it; a Tc key missing after
  // Te is logged as an error.
  const std::string teText = ini.ReadString(section, "Te", "");
  if (teText.empty()) return;
  model.TeList = ReadNumberList(teText);

  const std::string tcText = ini.ReadString(section, "Tc", "");
  if (tcText.empty()) {
    ReportReadError("Tc data", model.Name);
    return;
  }
  model.TcList = ReadNumberList(tcText);

  const size_t teCount = model.TeList.size();
  const size_t tcCount = model.TcList.size();
  // Rows are numbered from 1, one per Tc value. With 5 Te and 3 Tc values the keys Valid1 to
  // Valid3, Qe1 to Qe3 and Pw1 to Pw3 must each hold 5 items.
  for (size_t i = 1; i <= tcCount; ++i) {
    // A trailing comma is read as in the Qe and Pw rows (and as the
    // verification reads it), so a file that verifies also builds.
    std::vector<int32_t> row = ReadFlagList(ini.ReadString(section, "Valid" + std::to_string(i), ""));
    if (row.size() != teCount) {
      ReportReadError("Valid data", model.Name);
      return;
    }
    model.Valid.push_back(std::move(row));
  }
  // Stops at the first row of the wrong length and returns false; the rows read before it stay in
  // the matrix, but HasTable stays false.
  auto readRows = [&](const std::string& key, core::TFloatMat& matrix) {
    for (size_t i = 1; i <= tcCount; ++i) {
      std::vector<double> row = ReadNumberList(ini.ReadString(section, key + std::to_string(i), ""));
      if (row.size() != teCount) {
        ReportReadError(key + " data", model.Name);
        return false;
      }
      matrix.push_back(std::move(row));
    }
    return true;
  };
  // Qe is read before Pw, and a Qe error returns before Pw is read, so each model logs at most one
  // table error.
  if (!readRows("Qe", model.QeTable)) return;
  if (!readRows("Pw", model.PwTable)) return;
  // Reached only after Te, Tc and every Valid, Qe and Pw row have matched the Te count.
  model.HasTable = true;
}

void TSourceFile::ReportReadError(const std::string& what, const std::string& modelName) {
  // The model name is HTML-escaped before it is logged; the what text is added as given.
  ActionLog.Add("Error in " + what + " for compressor " + platform::HtmlEscape(modelName));
}

}  // namespace workbench
