#pragma once
// The main window's reading side of a source file ("*.ini"): which file is
// current, whether it is a source file, its model list, the header record
// with the header defaults, the model object the shown model is read into,
// and the Verify page's log. Plain data and routines; the main window owns
// one TSourceFile, and its session (TMainSession), which holds a reference
// to it, decides which file is current and calls the routines in this order
// when a file is selected:
//   CheckFileType; if IsValidFile: LoadModelList, LoadHeader, then
//   SelectModel (inside an INI pass) for the model shown.
// LoadHeader must run before SelectModel: the header values are the models'
// defaults.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/catalogfile.h"
#include "core/compdata.h"
#include "core/inifiles.h"
#include "platform/os/filelock.h"
#include "platform/os/stringlist.h"

namespace workbench {

// The marker a source file carries in Header/FileType (any case).
inline constexpr std::string_view kSourceFileType = "Dravlen Data File";
inline constexpr std::string_view kHeaderSection = "Header";
// Texts of names and descriptions are kept to this many characters.
inline constexpr size_t kMaxTextLength = 255;

// What the header gives every model that lacks the key itself.
struct THeaderDefaults {
  std::string Description;   // at most 255 characters
  int32_t Freq = 50;
  double hrf = 0.95;
  double shRef = 11.0;
  double sgRef = core::kSgRefNotGiven;
  double scRef = 8.3;
};

// The first 255 characters (UTF-8 code points) of text; never splits a
// character.
std::string CutText(std::string_view text, size_t maxChars = kMaxTextLength);
// File name without folder and extension ("/data/Acme R22.ini" -> "Acme R22").
std::string BareFileName(std::string_view path);

// The number lists of a source file as the reading takes them. The verifier
// judges each list by the same routine, so that a list it passes is one the
// reading (and so Build) reads. Each raises EConvertError for an item that is
// not a number wherever it stands in the list, an empty item between two
// commas among them; one comma at the end is no item.
// Te, Tc, Qe<i> and Pw<i>: blanks are dropped first.
std::vector<double> ReadNumberList(std::string_view text);
// Valid<i>.
std::vector<int32_t> ReadFlagList(std::string_view text);
// e and p: every item of the list whose first nine the reading takes as the
// coefficients (TextToPoly9 raises for fewer).
std::vector<double> ReadCoefficientList(std::string_view text);

class TSourceFile {
 public:
  TSourceFile() = default;
  // A reading object of its own on file (a verification of another file
  // than the window's, a test).
  explicit TSourceFile(std::string file) : currentFile_(std::move(file)) {}
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;

  // Full path of the selected source file; empty when none.
  const std::string& CurrentFile() const { return currentFile_; }
  // The selected file carries the source-file marker (set by CheckFileType).
  bool IsValidFile = false;
  // The catalog header record: identification, Manufacturer, Make,
  // refrigerant number, TeLo..TcHi (set by LoadHeader).
  core::TCompFileHeader Header;
  THeaderDefaults Defaults;
  // The model object: the model the window shows (the one its model list
  // selects) is read into it. The actions that read every model of the file
  // (Build, Add Coeff) read into an object of their own, so that this one
  // keeps the model the pages, the plots and Try work on.
  core::TCompData CompData;
  // Model names in file order, without the header (LoadModelList). The main
  // window's model list box shows it as loaded with the file, and reads its
  // models by name: an action that reads the list again (Build) moves none.
  platform::TStringList ModelList;
  // The log of the actions that report on the Verify page, as HTML lines:
  // reading errors, verification reports, build and install messages. The
  // main window loads it into eView.
  platform::TStringList ActionLog;
  // The INI object of the current reading or writing pass, or null between
  // passes. Owned by the TIniPass that opened it.
  core::TCustomIniFile* Ini = nullptr;

  // ---- Reading ----
  // IsValidFile := the file has a Header section whose FileType equals the
  // marker without regard to case.
  void CheckFileType();
  // ModelList := ReadModelList(), between BeginUpdate and EndUpdate of the
  // list.
  void LoadModelList();
  // The file's section names in file order, less the first "Header" (any
  // case): its models as the file lists them now.
  platform::TStringList ReadModelList() const;
  // Header record and header defaults from the file. Uses the process-wide
  // refrigerant library (core::RefrigNumberOf) for the refrigerant number.
  void LoadHeader();
  // The two halves of LoadHeader on an open INI object, for the catalog
  // builder, which writes the record before it reads the defaults.
  void ReadHeaderRecord(core::TCustomIniFile& ini);
  void ReadHeaderDefaults(core::TCustomIniFile& ini);
  // Reads model list entry index into model from the INI object of the
  // current pass (a pass of its own on CurrentFile when none is open).
  // Raises what the list parsers raise (EConvertError, EListError) for
  // coefficient or table text that cannot be converted, and EListError for
  // an index outside the model list.
  void SelectModel(int index, core::TCompData& model);
  // The same into the model object CompData.
  void SelectModel(int index) { SelectModel(index, CompData); }
  // Reads the model of that name (cut to 255 characters) into model, as
  // SelectModel does: for a list that is not ModelList (the main window's,
  // or one a pass read itself).
  void ReadModel(const std::string& name, core::TCompData& model);
  // HasCurveFit and the coefficients from e and p.
  void ReadCoefficients(core::TCustomIniFile& ini, const std::string& section, core::TCompData& model);
  // The rating table from Te, Tc, Valid<i>, Qe<i>, Pw<i>; HasTable tells
  // whether it was complete. A model without table holds empty table lists.
  // A fault is logged under the name model holds.
  void ReadTableData(core::TCustomIniFile& ini, const std::string& section, core::TCompData& model);
  // Adds "Error in <what> for compressor <modelName>" to the log.
  void ReportReadError(const std::string& what, const std::string& modelName);

 protected:
  // Which file the window's source file is decides its session alone: Save
  // must never write the editor's text into a file it did not come from.
  // (Tests point a reading object of their own at one file after another.)
  void SetCurrentFile(std::string file) { currentFile_ = std::move(file); }

 private:
  friend class TMainSession;

  std::string currentFile_;
};

// The lock copies of the program take while a pass checks that a source
// file still holds what it read and replaces it (the curve fit, the removal
// of coefficients, Save): without it a pass could replace the file over a
// change another copy made after the check. Held for the check and the
// write only, never across a fit or a question. Where no lock can be had
// the pass goes on and compares the bytes just before it writes.
using TSourceFileLock = platform::TFileChangeLock;

// One reading or writing pass: opens an INI object on the source file's
// CurrentFile, publishes it in Ini and frees it at the end of the scope. The
// pass is one operation of the INI functions (platform::TProfileSnapshot):
// it reads each file once, and all of its models from the same bytes.
// The pass's writes and deletions reach the file together, in one
// replacement, when the writer calls Ini().UpdateFile() (which raises
// EIniFileException when the file cannot be written); a pass left without
// that call writes nothing.
class TIniPass {
 public:
  explicit TIniPass(TSourceFile& source);
  // A pass on a copy of the source file's bytes in another file, for a pass
  // that works from the bytes it read while the file itself may change.
  TIniPass(TSourceFile& source, const std::string& copy);
  ~TIniPass();
  TIniPass(const TIniPass&) = delete;
  TIniPass& operator=(const TIniPass&) = delete;
  core::TBufferedIniFile& Ini() { return *ini_; }

 private:
  platform::TProfileSnapshot operation_;
  TSourceFile& source_;
  core::TCustomIniFile* previous_;
  std::unique_ptr<core::TBufferedIniFile> ini_;
};

}  // namespace workbench
