// Reading source files: the marker check, the model list, the header record
// and defaults, one model into the model object with its defaults, the
// table's read errors in the log and the conversion errors that end a read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/refriglib.h"
#include "platform/os/sysutils.h"
#include "reflib_helpers.h"
#include "testsupport/testenv.h"
#include "source_helpers.h"
#include "workbench/source/sourcefile.h"

using workbench::TIniPass;
using workbench::TSourceFile;
using sourcefixture::TTestSourceFile;

namespace {

// Fixture folder with a trailing slash, so a fixture's name can be appended directly.
const std::string kData = DRAVLEN_TEST_DATA "/";

// Each test reads a copy of the fixture placed in its own temporary folder under the same name;
// the returned path is what SetCurrentFile takes.
std::string CopyFixture(const std::string& name, const std::string& dir) {
  return testsupport::CopyInto(kData + name, dir, name);
}

class SourceFileTest : public ::testing::Test {
 protected:
  // The reference library is set up once for the suite, because reading the header turns the
  // Refrig text into RefrigNumber.
  static void SetUpTestSuite() { reflibfixture::Init(); }
  static void TearDownTestSuite() { reflibfixture::Done(); }

  // A fresh temporary folder per test, so copies from one test never meet another's.
  void SetUp() override { dir_ = testsupport::MakeTempDir("source"); }

  // The main window's order on selecting a file.
  void Open(const std::string& fixture) {
    // The header's defaults are loaded before any model is selected; SelectModel falls back on
    // them for keys a model leaves out (see Freq 60 and sgRef 18.3 of "M2" below).
    source_.SetCurrentFile(CopyFixture(fixture, dir_));
    source_.CheckFileType();
    source_.LoadModelList();
    source_.LoadHeader();
  }
  // The pass opens the file once and publishes it in source_.Ini for the whole SelectModel call;
  // it is released when Select returns or raises.
  void Select(const std::string& model) {
    TIniPass pass(source_);
    source_.SelectModel(source_.ModelList.IndexOf(model));
  }

  std::string dir_;
  // The test subclass only makes SetCurrentFile public, so tests can point the same object at one
  // file after another.
  TTestSourceFile source_;
};

TEST_F(SourceFileTest, CheckFileTypeWantsTheMarkerInTheHeaderInAnyCase) {
  struct Case {
    const char* file;
    bool valid;
  };
  for (const Case& c : {Case{"good.ini", true}, Case{"filetype_lower.ini", true},
                        Case{"read_header_lower.ini", true}, Case{"filetype_wrong.ini", false},
                        Case{"filetype_missing.ini", false}, Case{"no_header.ini", false},
                        Case{"empty_header.ini", false}}) {
    // The flag starts as the opposite of the expected result, so each pass proves CheckFileType
    // writes it rather than leaving the previous value.
    source_.IsValidFile = !c.valid;
    source_.SetCurrentFile(CopyFixture(c.file, dir_));
    source_.CheckFileType();
    EXPECT_EQ(source_.IsValidFile, c.valid) << c.file;
  }
  // A path with no file behind it raises nothing here; it simply reads as not valid.
  source_.SetCurrentFile(dir_ + "/missing.ini");
  source_.CheckFileType();
  EXPECT_FALSE(source_.IsValidFile);
}

TEST_F(SourceFileTest, ModelListIsTheSectionsInFileOrderWithoutTheHeader) {
  struct Case {
    const char* file;
    std::vector<std::string> models;
  };
  // A leftover entry proves LoadModelList clears the list before filling it.
  source_.ModelList.Add("stale");
  for (const Case& c : {Case{"good.ini", {"AC-100", "AC-200"}}, Case{"read_header_lower.ini", {"M0", "M1"}},
                        Case{"read_models.ini", {"M1", "M2"}}, Case{"no_header.ini", {"AC-C"}},
                        Case{"read_defaults.ini", {"Bare"}}}) {
    source_.SetCurrentFile(CopyFixture(c.file, dir_));
    source_.LoadModelList();
    EXPECT_EQ(source_.ModelList.Items(), c.models) << c.file;
    // No BeginUpdate is left open after loading, for any of the files.
    EXPECT_EQ(source_.ModelList.UpdateCount(), 0);
  }
}

TEST_F(SourceFileTest, HeaderRecordAndDefaultsFromTheFile) {
  Open("good.ini");
  EXPECT_EQ(source_.Header.FileID, "Quillbarrow compressor file v 1.03");
  EXPECT_EQ(source_.Header.Manufacturer, "Acme Compressors");
  EXPECT_EQ(source_.Header.Make, "AC");
  // RefrigNumber is an index that the reference library gives; an unknown name gives -1, as the
  // last case shows.
  EXPECT_EQ(source_.Header.RefrigNumber, 0);
  EXPECT_DOUBLE_EQ(source_.Header.TeLo, -25.0);
  EXPECT_DOUBLE_EQ(source_.Header.TeHi, 10.0);
  EXPECT_DOUBLE_EQ(source_.Header.TcLo, 40.0);
  EXPECT_DOUBLE_EQ(source_.Header.TcHi, 60.0);
  EXPECT_EQ(source_.Defaults.Description, "Hermetic reciprocating");
  EXPECT_EQ(source_.Defaults.Freq, 50);
  EXPECT_DOUBLE_EQ(source_.Defaults.shRef, 11.0);

  // Opening a second file replaces the first file's defaults (Freq 50 becomes 60).
  Open("read_models.ini");
  EXPECT_EQ(source_.Defaults.Freq, 60);
  EXPECT_DOUBLE_EQ(source_.Defaults.sgRef, 18.3);

  Open("read_header_lower.ini");
  EXPECT_EQ(source_.Header.RefrigNumber, 2);   // R404A
  Open("refrig_unknown.ini");
  EXPECT_EQ(source_.Header.RefrigNumber, -1);
}

TEST_F(SourceFileTest, HeaderWithoutKeysTakesTheDefaults) {
  // Values set beforehand prove that absent keys reset the fields to their defaults instead of
  // keeping what they held.
  source_.Header.Manufacturer = "old";
  source_.Defaults.Description = "old";
  Open("read_defaults.ini");
  EXPECT_EQ(source_.Header.Manufacturer, "");
  EXPECT_EQ(source_.Header.Make, "");
  EXPECT_EQ(source_.Header.RefrigNumber, 0);   // R22
  EXPECT_DOUBLE_EQ(source_.Header.TeLo, -25.0);
  EXPECT_DOUBLE_EQ(source_.Header.TeHi, 10.0);
  EXPECT_DOUBLE_EQ(source_.Header.TcLo, 40.0);
  EXPECT_DOUBLE_EQ(source_.Header.TcHi, 60.0);
  EXPECT_EQ(source_.Defaults.Description, "");
  EXPECT_EQ(source_.Defaults.Freq, 50);
  EXPECT_DOUBLE_EQ(source_.Defaults.hrf, 0.95);
  EXPECT_DOUBLE_EQ(source_.Defaults.shRef, 11.0);
  EXPECT_DOUBLE_EQ(source_.Defaults.sgRef, -300.0);
  EXPECT_DOUBLE_EQ(source_.Defaults.scRef, 8.3);

  Select("Bare");   // a model without Freq in a header without Freq
  // With Freq in neither the model nor the header, the model gets 50, and both phase flags come
  // out true.
  EXPECT_EQ(source_.CompData.Freq, 50);
  EXPECT_TRUE(source_.CompData.OnePhase);
  EXPECT_TRUE(source_.CompData.ThreePhase);
}

TEST_F(SourceFileTest, LongTextsAreCutTo255CharactersNotBytes) {
  std::string accented;
  // 300 two-byte characters make 600 bytes; a cut to 255 characters keeps 255 × 2 = 510 bytes,
  // which is why the expectation uses substr(0, 510).
  for (int i = 0; i < 300; ++i) accented += "\xc3\xa9";   // é
  source_.SetCurrentFile(dir_ + "/long.ini");
  // The file is written by hand and only LoadHeader runs, so the cutting is tested apart from the
  // marker check and the model list.
  testsupport::WriteAll(source_.CurrentFile(), "[Header]\nFileType=Dravlen Data File\nManufacturer=" + accented +
                                                 "\nMake=" + std::string(300, 'm') + "\nDescription=" +
                                                 std::string(256, 'd') + "\n");
  source_.LoadHeader();
  EXPECT_EQ(source_.Header.Manufacturer, accented.substr(0, 510));
  EXPECT_EQ(source_.Header.Make, std::string(255, 'm'));
  // 256 characters is one over the limit, so Description loses exactly its last character.
  EXPECT_EQ(source_.Defaults.Description, std::string(255, 'd'));
  EXPECT_EQ(workbench::CutText("abc", 2), "ab");
  // A text exactly as long as the limit comes back unchanged.
  EXPECT_EQ(workbench::CutText("ab", 2), "ab");
}

TEST_F(SourceFileTest, ModelTakesItsOwnValuesAndTheHeadersForTheRest) {
  Open("read_models.ini");
  Select("M1");
  const core::TCompData& c = source_.CompData;
  EXPECT_EQ(c.Name, "M1");
  EXPECT_EQ(c.Description, "First");
  EXPECT_EQ(c.Freq, 50);
  EXPECT_DOUBLE_EQ(c.hrf, 1.1);
  EXPECT_DOUBLE_EQ(c.shRef, 5.0);
  EXPECT_DOUBLE_EQ(c.sgRef, -300.0);
  EXPECT_DOUBLE_EQ(c.scRef, 2.0);
  EXPECT_TRUE(c.OnePhase);     // "TRUE"
  EXPECT_FALSE(c.ThreePhase);  // "1"
  EXPECT_TRUE(c.HasCurveFit);
  EXPECT_DOUBLE_EQ(c.QeCoef[0], 10.6);
  EXPECT_DOUBLE_EQ(c.PwCoef[8], 1e-8);
  EXPECT_TRUE(c.HasTable);
  EXPECT_EQ(c.TeList, (std::vector<double>{-20, -10, 0}));
  EXPECT_EQ(c.TcList, (std::vector<double>{40, 50}));
  // Tables have one row per Tc value and one column per Te value: here 2 rows of 3, matching
  // TcList {40, 50} and TeList {-20, -10, 0}.
  EXPECT_EQ(c.Valid, (core::TIntMat{{0, 0, 0}, {0, 1, 2}}));
  EXPECT_EQ(c.QeTable, (core::TFloatMat{{2000, 3000, 4200}, {1700, 2600, 3700}}));
  EXPECT_EQ(c.PwTable, (core::TFloatMat{{1.0, 1.1, 1.2}, {1.2, 1.3, 1.4}}));

  // c is a reference to CompData, so it shows the second model once SelectModel has reloaded the
  // object in place.
  Select("M2");
  EXPECT_EQ(c.Name, "M2");
  EXPECT_EQ(c.Description, "Range text");
  // 60 and the 18.3 below are the header's defaults in this file, used because M2 gives neither.
  EXPECT_EQ(c.Freq, 60);
  EXPECT_DOUBLE_EQ(c.hrf, 0.95);   // "abc" reads as the default
  EXPECT_DOUBLE_EQ(c.shRef, 11.0);
  EXPECT_DOUBLE_EQ(c.sgRef, 18.3);
  EXPECT_DOUBLE_EQ(c.scRef, 8.3);
  EXPECT_TRUE(c.OnePhase);
  EXPECT_FALSE(c.ThreePhase);
  EXPECT_FALSE(c.HasCurveFit);
  EXPECT_DOUBLE_EQ(c.QeCoef[0], 10.6);   // coefficients keep what they held
  EXPECT_FALSE(c.HasTable);               // no Te: no table, no message
  EXPECT_TRUE(c.TeList.empty());
  EXPECT_TRUE(c.QeTable.empty());
  // The log counts only read faults, and neither model caused one.
  EXPECT_EQ(source_.ActionLog.Count(), 0);
}

TEST_F(SourceFileTest, EWithoutPIsNoCurveFit) {
  Open("read_e_without_p.ini");
  Select("Full");
  ASSERT_TRUE(source_.CompData.HasCurveFit);
  Select("EOnly");
  EXPECT_FALSE(source_.CompData.HasCurveFit);
  // Without p there is no curve fit, yet the e list is still read into QeCoef.
  EXPECT_DOUBLE_EQ(source_.CompData.QeCoef[1], 0.37);
}

TEST_F(SourceFileTest, TrailingCommasAddNoValue) {
  Open("read_te_trailing.ini");
  Select("T3");
  EXPECT_EQ(source_.CompData.TeList, (std::vector<double>{-20, -10, 0}));
  EXPECT_EQ(source_.CompData.QeTable[0], (std::vector<double>{2000, 3000, 4200}));
  EXPECT_TRUE(source_.CompData.HasTable);
}

TEST_F(SourceFileTest, BlanksAroundListItemsAreAllowed) {
  Open("read_blanks.ini");
  Select("Blanks");
  const core::TCompData& c = source_.CompData;
  EXPECT_TRUE(c.HasTable);
  EXPECT_EQ(c.TeList, (std::vector<double>{-20, -10, 0}));
  EXPECT_EQ(c.Valid, (core::TIntMat{{0, 0, 1}, {0, 1, 2}}));
  EXPECT_EQ(c.QeTable[1], (std::vector<double>{1700, 2600, 3700}));
  EXPECT_EQ(c.PwTable[1], (std::vector<double>{1.2, 1.3, 1.4}));
  EXPECT_EQ(source_.ActionLog.Count(), 0);
}

TEST_F(SourceFileTest, TableFaultsAreLoggedAndLeaveNoTable) {
  struct Case {
    const char* file;
    const char* model;
    const char* line;
    size_t validRows, qeRows, pwRows;
  };
  // An earlier line shows that table faults are appended to the log, never replacing it.
  source_.ActionLog.Add("earlier line");
  for (const Case& c : {Case{"read_tc_missing.ini", "NoTc", "Error in Tc data for compressor NoTc", 0, 0, 0},
                        Case{"read_valid2_missing.ini", "NoValid2", "Error in Valid data for compressor NoValid2", 1,
                             0, 0},
                        Case{"read_qe2_short.ini", "ShortQe", "Error in Qe data for compressor ShortQe", 2, 1, 0},
                        Case{"read_pw_short.ini", "ShortPw", "Error in Pw data for compressor ShortPw", 2, 2, 0}}) {
    SCOPED_TRACE(c.file);
    Open(c.file);
    Select(c.model);
    const core::TCompData& d = source_.CompData;
    EXPECT_FALSE(d.HasTable);
    EXPECT_EQ(source_.ActionLog[source_.ActionLog.Count() - 1], c.line);
    EXPECT_EQ(d.TeList.size(), 3u);
    // The row counts show how far each read got before the fault stopped it: no Tc stops before
    // Valid; a missing Valid2 leaves one Valid row; a short Qe2 leaves both Valid rows and one Qe
    // row; a short Pw leaves two Valid rows, two Qe rows and no Pw row.
    EXPECT_EQ(d.Valid.size(), c.validRows);
    EXPECT_EQ(d.QeTable.size(), c.qeRows);
    EXPECT_EQ(d.PwTable.size(), c.pwRows);
  }
  // 5 = the earlier line plus one line for each of the four cases.
  EXPECT_EQ(source_.ActionLog.Count(), 5);
  EXPECT_EQ(source_.ActionLog[0], "earlier line");
}

TEST_F(SourceFileTest, ConversionErrorsRaiseOutOfSelectModel) {
  Open("read_qe_not_number.ini");
  EXPECT_THROW(Select("BadQe"), platform::EConvertError);
  // The pass opened by Select is released while the exception unwinds, so no open file stays
  // published.
  EXPECT_EQ(source_.Ini, nullptr);
  Open("read_e_short.ini");
  EXPECT_THROW(Select("ShortE"), platform::EListError);
  // A short e raises a list error partway through, and the curve-fit flag is left false.
  EXPECT_FALSE(source_.CompData.HasCurveFit);
  // Without a pass of the caller's, SelectModel opens and frees its own.
  EXPECT_THROW(source_.SelectModel(0), platform::EListError);
  EXPECT_EQ(source_.Ini, nullptr);
  // An index past the two models raises the same list error.
  EXPECT_THROW(source_.SelectModel(5), platform::EListError);
}

TEST_F(SourceFileTest, AModelNameCutTo255NoLongerFindsItsSection) {
  Open("read_long_name.ini");
  ASSERT_EQ(source_.ModelList.Count(), 1);
  source_.SelectModel(0);
  EXPECT_EQ(source_.CompData.Name, std::string(255, 'L'));
  // The name is cut to 255 characters and no section has that cut name, so every key takes its
  // default (Freq 50), there is no table, and no line is logged.
  EXPECT_EQ(source_.CompData.Freq, 50);
  EXPECT_FALSE(source_.CompData.HasTable);
  EXPECT_EQ(source_.ActionLog.Count(), 0);
}

TEST_F(SourceFileTest, IniPassPublishesItsObjectForItsScope) {
  Open("good.ini");
  EXPECT_EQ(source_.Ini, nullptr);
  {
    TIniPass outer(source_);
    // Ini points at the innermost open pass; when an inner pass ends, the outer one's object is
    // published again.
    EXPECT_EQ(source_.Ini, &outer.Ini());
    EXPECT_EQ(source_.Ini->FileName(), source_.CurrentFile());
    {
      TIniPass inner(source_);
      EXPECT_EQ(source_.Ini, &inner.Ini());
    }
    EXPECT_EQ(source_.Ini, &outer.Ini());
    // SelectModel takes the pass already open rather than opening a second one.
    source_.SelectModel(1);   // reads through the open pass
    EXPECT_EQ(source_.CompData.Name, "AC-200");
    EXPECT_EQ(source_.CompData.Description, "Bigger");
  }
  EXPECT_EQ(source_.Ini, nullptr);
}

TEST(SourceFileTextTest, NamesForPages) {
  // Both the folder and the extension go; a name with no extension comes back whole.
  EXPECT_EQ(workbench::BareFileName("/data/Acme R22.ini"), "Acme R22");
  EXPECT_EQ(workbench::BareFileName("/data/noext"), "noext");
}

}  // namespace
