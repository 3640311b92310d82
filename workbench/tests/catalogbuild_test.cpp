// Build, Build All, Install, Install All and the file deletion, on source
// files, catalogs and a shared folder in temporary folders.
#include "workbench/source/catalogbuild.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/comp.h"
#include "core/interpolator.h"
#include "fit_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/filewriter.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "testsupport/copies.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"
#include "workbench/reports/pages.h"
#include "workbench/source/sourcefile.h"
#include "workbench/source/verify.h"

namespace {

// ---------------------------------------------------------------- expected bytes
// A catalog written straight from the format's rules: the 808-byte header,
// tag 1, the model records, tag 0; little-endian, 80-bit floats.

static_assert(LDBL_MANT_DIG == 64, "the expected bytes take x87 extended precision from long double");

class Expected {
 public:
  void Raw(const void* data, size_t n) { bytes.append(static_cast<const char*>(data), n); }
  void Byte(uint8_t b) { bytes.push_back(static_cast<char>(b)); }
  void Int(int32_t v) {
    if (v >= -128 && v <= 127) {
      Byte(2);
      Byte(static_cast<uint8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
      Byte(3);
      const int16_t s = static_cast<int16_t>(v);
      Raw(&s, 2);
    } else {
      Byte(4);
      Raw(&v, 4);
    }
  }
  void Float(double v) {
    Byte(5);
    const long double x = v;
    Raw(&x, 10);
  }
  void Text(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    if (!ascii) {
      Byte(20);
      const uint32_t n = static_cast<uint32_t>(s.size());
      Raw(&n, 4);
    } else {
      Byte(6);
      Byte(static_cast<uint8_t>(s.size()));
    }
    bytes += s;
  }
  void Bool(bool b) { Byte(b ? 9 : 8); }
  void Doubles(const core::TPoly9Coef& c) { Raw(c.data(), 72); }

  std::string bytes;
};

struct HeaderRecord {
  std::string manufacturer, make;
  int32_t refrig = 0;
  double teLo = -25, teHi = 10, tcLo = 40, tcHi = 60;
};

void WriteHeader(Expected& out, const HeaderRecord& h) {
  char record[808] = {};
  auto slot = [&](size_t offset, const std::string& text) {
    record[offset] = static_cast<char>(text.size());
    std::memcpy(record + offset + 1, text.data(), text.size());
  };
  slot(0, "Quillbarrow compressor file v 1.03");
  slot(256, h.manufacturer);
  slot(512, h.make);
  std::memcpy(record + 768, &h.refrig, 4);
  const double temps[4] = {h.teLo, h.teHi, h.tcLo, h.tcHi};
  std::memcpy(record + 776, temps, 32);
  out.Raw(record, sizeof record);
}

struct ModelRecord {
  std::string name, description;
  int32_t freq = 50;
  double hrf = 0.95, shRef = 11.0, sgRef = -300.0, scRef = 8.3;
  bool onePhase = true, threePhase = true;
  bool curve = false;
  core::TPoly9Coef qe{}, pw{};
  std::vector<double> te, tc;
  std::vector<std::vector<int>> valid;
  std::vector<std::vector<double>> qeTable, pwTable;
};

void WriteModel(Expected& out, const ModelRecord& m) {
  out.Text(m.name);
  out.Text(m.description);
  out.Int(m.freq);
  out.Float(m.hrf);
  out.Float(m.shRef);
  out.Float(m.sgRef);
  out.Float(m.scRef);
  out.Bool(m.onePhase);
  out.Bool(m.threePhase);
  const bool table = !m.te.empty();
  out.Byte(m.curve ? 1 : 0);
  out.Byte(table ? 1 : 0);
  if (m.curve) {
    out.Doubles(m.qe);
    out.Doubles(m.pw);
  }
  if (!table) return;
  auto list = [&](const std::vector<double>& values) {
    out.Byte(1);
    for (double v : values) out.Float(v);
    out.Byte(0);
  };
  list(m.te);
  list(m.tc);
  out.Byte(1);
  for (const auto& row : m.valid) {
    out.Byte(1);
    for (int v : row) out.Int(v);
    out.Byte(0);
  }
  out.Byte(0);
  for (const auto* table : {&m.qeTable, &m.pwTable}) {
    out.Byte(1);
    for (const auto& row : *table) list(row);
    out.Byte(0);
  }
}

std::string Catalog(const HeaderRecord& h, const std::vector<ModelRecord>& models) {
  Expected out;
  WriteHeader(out, h);
  out.Byte(1);
  for (const ModelRecord& m : models) WriteModel(out, m);
  out.Byte(0);
  return out.bytes;
}

core::TPoly9Coef Coefs(const char* const (&texts)[9]) {
  core::TPoly9Coef c{};
  for (int i = 0; i < 9; ++i) c[i] = platform::StrToFloat(texts[i]);
  return c;
}

// ---------------------------------------------------------------- the fixture file

const char* const kE[9] = {"6.13478E+001", "2.11935E+000", "2.72915E-002", "-7.12904E-001", "2.19478E-003",
                           "-1.32619E-002", "1.41396E-004", "5.13872E-005", "-3.20189E-006"};
const char* const kP[9] = {"3.88219E+000", "-4.12095E-002", "-1.21178E-003", "1.53018E-001", "1.43302E-003",
                           "5.21780E-003", "2.66902E-005", "-1.96212E-005", "4.17734E-007"};

std::string Joined(const char* const (&texts)[9]) {
  std::string s;
  for (int i = 0; i < 9; ++i) s += (i ? ", " : "") + std::string(texts[i]);
  return s;
}

// Three models: coefficients and a table (Freq and hrf from the header), only
// coefficients (own keys), only a table (no fit).
const char* const kFixture =
    "[Header]\n"
    "FileType=Dravlen Data File\n"
    "Manufacturer=Acme Cooling\n"
    "Make=Polar\n"
    "Refrig=R134a\n"
    "Description=Hermetic piston\n"
    "Freq=60\n"
    "hrf=1.05\n"
    "shRef=10\n"
    "scRef=5\n"
    "TeLo=-30\n"
    "TeHi=12.5\n"
    "TcLo=30\n"
    "TcHi=65\n"
    "\n"
    "[AC-100]\n"
    "Description=Range \xC2\xB0" "C rated\n"
    "e=@E@\n"
    "p=@P@\n"
    "Te=-20, -10, 0,\n"
    "Tc=40, 50\n"
    "Valid1=0, 1, 2\n"
    "Valid2=0, 0, 0\n"
    "Qe1=1500.5, 2500, 3600.25\n"
    "Qe2=1300, 2200, -99\n"
    "Pw1=0.75, 0.8, 0.85\n"
    "Pw2=0.9, 0.95, 1.0\n"
    "\n"
    "[AC-200]\n"
    "Freq=50\n"
    "hrf=0.9\n"
    "shRef=7.5\n"
    "sgRef=20\n"
    "scRef=0\n"
    "1-Phase=false\n"
    "3-Phase=TRUE\n"
    "e=@E@\n"
    "p=@P@\n"
    "\n"
    "[AC-300]\n"
    "Description=Big one\n"
    "Freq=200\n"
    "Te=-5\n"
    "Tc=45\n"
    "Valid1=0\n"
    "Qe1=70000\n"
    "Pw1=20\n";

std::string FixtureText() {
  std::string text = kFixture;
  for (auto [mark, value] : {std::pair{"@E@", Joined(kE)}, std::pair{"@P@", Joined(kP)}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, value);
  }
  return text;
}

HeaderRecord FixtureHeader() {
  HeaderRecord h;
  h.manufacturer = "Acme Cooling";
  h.make = "Polar";
  h.refrig = 1;   // R134a in the test library
  h.teLo = -30;
  h.teHi = 12.5;
  h.tcLo = 30;
  h.tcHi = 65;
  return h;
}

std::vector<ModelRecord> FixtureModels() {
  ModelRecord a;
  a.name = "AC-100";
  a.description = "Range \xC2\xB0" "C rated";
  a.freq = 60;
  a.hrf = 1.05;
  a.shRef = 10;
  a.scRef = 5;
  a.curve = true;
  a.qe = Coefs(kE);
  a.pw = Coefs(kP);
  a.te = {-20, -10, 0};
  a.tc = {40, 50};
  a.valid = {{0, 1, 2}, {0, 0, 0}};
  a.qeTable = {{1500.5, 2500, 3600.25}, {1300, 2200, -99}};
  a.pwTable = {{0.75, 0.8, 0.85}, {0.9, 0.95, 1.0}};

  ModelRecord b;
  b.name = "AC-200";
  b.description = "Hermetic piston";
  b.freq = 50;
  b.hrf = 0.9;
  b.shRef = 7.5;
  b.sgRef = 20;
  b.scRef = 0;
  b.onePhase = false;
  b.threePhase = true;
  b.curve = true;
  b.qe = Coefs(kE);
  b.pw = Coefs(kP);

  ModelRecord c;
  c.name = "AC-300";
  c.description = "Big one";
  c.freq = 200;
  c.hrf = 1.05;
  c.shRef = 10;
  c.scRef = 5;
  c.te = {-5};
  c.tc = {45};
  c.valid = {{0}};
  c.qeTable = {{70000}};
  c.pwTable = {{20}};
  return {a, b, c};
}

class CatalogBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fitfixture::StartModules();
    folder_ = testsupport::MakeTempDir("data");
    shared_ = testsupport::MakeTempDir("shared") + "/";
    wb_.builder.SharedFolder = shared_;
    core::SetCatalogFolder(shared_);
  }
  void TearDown() override {
    core::SetCatalogFolder("");
    fitfixture::FinishModules();
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    testsupport::WriteAll(path, text);
    return path;
  }
  // Writes the file, lists the folder and selects and opens the file.
  std::string Open(const std::string& name, const std::string& text) {
    const std::string path = Write(name, text);
    wb_.OpenFolder(folder_);
    wb_.Open(path);
    return path;
  }
  std::vector<std::string> Log() const { return wb_.source.ActionLog.Items(); }
  // Files of the data and shared folders that are no catalog, source file
  // or backup: a writer's temporary file left behind.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> left;
    for (const std::string& folder : {folder_, shared_})
      for (const std::string& name : platform::ListFiles(folder, "*"))
        if (name.find(".~") != std::string::npos) left.push_back(name);
    return left;
  }
  std::string Created(const std::string& catalog) const { return catalog + " compressor data file created..."; }
  std::string NotWritten(const std::string& catalog) const {
    return catalog + " compressor data file not written...";
  }
  std::string Unchanged(const std::string& catalog) const {
    return catalog + " compressor data file not written; the earlier one is unchanged...";
  }

  std::string folder_, shared_;
  fitfixture::Workbench wb_;
  platform::MessageCapture boxes_;
};

// ---------------------------------------------------------------- Build

TEST_F(CatalogBuildTest, CatalogIsTheHeaderAndTheModelRecordsByte_for_byte) {
  const std::string path = Open("acme.ini", FixtureText());
  // The model the click read for the pages.
  const core::TCompData shown = wb_.source.CompData;
  ASSERT_EQ(shown.Name, "AC-100");
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/acme.cmp";
  EXPECT_EQ(wb_.builder.CatalogFile, catalog);
  ASSERT_TRUE(platform::FileExists(catalog));
  EXPECT_EQ(testsupport::ReadAll(catalog), Catalog(FixtureHeader(), FixtureModels()));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});

  EXPECT_EQ(Log(), std::vector<std::string>{Created(catalog)});
  EXPECT_EQ(wb_.events, (std::vector<std::string>{"clear Verify", "show Verify"}));
  // The page shows each plain line of the log as a line of its own.
  EXPECT_EQ(wb_.shown[workbench::pgVerify], std::vector<std::string>{Created(catalog) + "<br>"});
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
  // The models are read into the build's own object, not the model object.
  EXPECT_TRUE(wb_.source.CompData == shown) << wb_.source.CompData.Name;
}

TEST_F(CatalogBuildTest, HeaderRefrigerantAndEmptyModelList) {
  struct Case {
    const char* what;
    std::string headerKeys;
    int32_t refrig;
  };
  for (const Case& c : {Case{"no Refrig: R22", "", 0}, Case{"unknown designation", "Refrig=R999\n", -1},
                        Case{"R717", "Refrig=R717\n", 6}}) {
    SCOPED_TRACE(c.what);
    Open("empty.ini", "[Header]\nFileType=Dravlen Data File\n" + c.headerKeys);
    wb_.builder.ActionBuildExecute();
    HeaderRecord h;
    h.refrig = c.refrig;
    // No models: the header followed by the bytes 1 and 0.
    EXPECT_EQ(testsupport::ReadAll(folder_ + "/empty.cmp"), Catalog(h, {}));
  }
}

TEST_F(CatalogBuildTest, RebuildAfterRemovingAModelHoldsExactlyTheNewList) {
  const std::string path = Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/acme.cmp";
  const int64_t before = platform::FileSize(catalog);

  std::string text = FixtureText();
  const size_t from = text.find("[AC-200]"), to = text.find("[AC-300]");
  text.erase(from, to - from);
  Open("acme.ini", text);
  wb_.builder.ActionBuildExecute();
  std::vector<ModelRecord> models = FixtureModels();
  models.erase(models.begin() + 1);
  EXPECT_EQ(testsupport::ReadAll(catalog), Catalog(FixtureHeader(), models));
  EXPECT_LT(platform::FileSize(catalog), before);
}

// A Valid row ending in a comma verifies, so it must fit and build as well:
// the comma is read as in the Qe and Pw rows.
TEST_F(CatalogBuildTest, ValidRowWithTrailingCommaVerifiesFitsAndBuilds) {
  const std::string sample =
      testsupport::ReadAll(std::string(DRAVLEN_SOURCE_DIR) + "/resources/program/Data Files/Northfield NLR R22.ini");
  Open("plain.ini", sample);
  wb_.fit.ActionAddCoeffExecute();
  wb_.builder.ActionBuildExecute();
  ASSERT_EQ(Log().back(), Created(folder_ + "/plain.cmp"));

  std::string text = sample;
  int rows = 0;
  for (size_t at = 0; (at = text.find("\nValid", at)) != std::string::npos; ++rows) {
    at = text.find_first_of("\r\n", at + 1);
    text.insert(at, ",");
  }
  ASSERT_GT(rows, 0);
  const std::string path = Open("comma.ini", text);
  workbench::TVerifier verifier(wb_.source);
  EXPECT_EQ(verifier.VerifySourceFile(true), 0) << ::testing::PrintToString(Log());

  wb_.fit.ActionAddCoeffExecute();
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
  wb_.builder.ActionBuildExecute();
  EXPECT_EQ(Log().back(), Created(folder_ + "/comma.cmp"));
  // The same catalog as the file without the commas.
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/comma.cmp"), testsupport::ReadAll(folder_ + "/plain.cmp"));
}

TEST_F(CatalogBuildTest, FaultyModelIsLoggedAndKeepsThePreviousCatalog) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/acme.cmp";
  const std::string previous = testsupport::ReadAll(catalog);

  // The second model's e has three values: reading it raises.
  std::string text = FixtureText();
  const size_t at = text.find("\ne=", text.find("[AC-200]")) + 1;
  text.replace(at, text.find('\n', at) - at, "e=1, 2, 3");
  Open("acme.ini", text);
  std::string message;
  try {
    core::TPoly9Coef c{};
    core::TextToPoly9("1, 2, 3", c);
  } catch (const std::exception& e) {
    message = e.what();
  }
  ASSERT_FALSE(message.empty());

  wb_.builder.ActionBuildExecute();
  // The error, then the outcome last: nothing written, the old catalog kept.
  EXPECT_EQ(Log(), (std::vector<std::string>{message, Unchanged(catalog)}));
  EXPECT_EQ(wb_.shown[workbench::pgVerify],
            (std::vector<std::string>{message + "<br>", Unchanged(catalog) + "<br>"}));
  // The catalog built before is kept whole; no half-written file is left.
  EXPECT_EQ(testsupport::ReadAll(catalog), previous);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});

  // Without an earlier catalog a faulty build leaves none.
  Open("fresh.ini", text);
  wb_.builder.ActionBuildExecute();
  EXPECT_FALSE(platform::FileExists(folder_ + "/fresh.cmp"));
  EXPECT_EQ(Log().back(), NotWritten(folder_ + "/fresh.cmp"));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

TEST_F(CatalogBuildTest, FilesThatCannotBeWrittenKeepThePreviousCatalog) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/acme.cmp";
  const std::string previous = testsupport::ReadAll(catalog);

  // No new file can be made in the catalog's folder: the catalog, which the
  // user may write, is written in place; one that is read-only is not, and
  // that is logged with the system's reason, the last line saying that the
  // catalog stays.
  testsupport::ModeFor restore{folder_, 0755};
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  const auto inodeOf = [](const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
  };
  const ino_t inode = inodeOf(catalog);
  {
    testsupport::PermissionsBind bind;
    ASSERT_TRUE(bind.Binding());
    wb_.builder.ActionBuildExecute();
    EXPECT_EQ(Log(), (std::vector<std::string>{Created(catalog)}));
    EXPECT_EQ(inodeOf(catalog), inode);
    testsupport::ModeFor writable{catalog, 0644};
    ASSERT_EQ(chmod(catalog.c_str(), 0444), 0);
    wb_.builder.ActionBuildExecute();
    EXPECT_EQ(Log(), (std::vector<std::string>{"Cannot create file &quot;" + catalog + "&quot;. Permission denied",
                                               Unchanged(catalog)}));
  }
  chmod(folder_.c_str(), 0755);
  EXPECT_EQ(testsupport::ReadAll(catalog), previous);

  // The finished catalog cannot take the old one's place (a folder of that
  // name): logged like a write error, and the last line says so.
  Open("dir.ini", FixtureText());
  const std::string blocked = folder_ + "/dir.cmp";
  ASSERT_TRUE(platform::ForceDirectories(blocked));
  wb_.builder.ActionBuildExecute();
  ASSERT_EQ(Log().size(), 2u);
  // The message is HTML: its quotes are written as entities.
  EXPECT_EQ(Log()[0].rfind("Cannot create file &quot;" + blocked + "&quot;.", 0), 0u) << Log()[0];
  EXPECT_EQ(Log()[1], NotWritten(blocked));
  EXPECT_TRUE(platform::DirectoryExists(blocked));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// Read as settings are read, a source file that is gone reads as an empty
// one: Build wrote a catalog of the header alone and said "created", and
// Install put it over the good installed catalog. A source file that is
// missing, a folder in its place or one the user may not read is named
// with the system's reason, and both catalogs stay as they were.
TEST_F(CatalogBuildTest, ASourceFileThatIsGoneOrCannotBeReadBuildsAndInstallsNothing) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> spoil;
    std::string reason;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& path) { ASSERT_TRUE(platform::DeleteFile(path)); }, "No such file or directory"},
      {"replaced by a folder",
       [](const std::string& path) {
         ASSERT_TRUE(platform::DeleteFile(path));
         ASSERT_TRUE(platform::ForceDirectories(path));
       },
       "Is a directory"},
      {"not readable by the user", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0200), 0); },
       "Permission denied"},
  };
  const std::string catalog = folder_ + "/acme.cmp", installed = shared_ + "acme.cmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Open("acme.ini", FixtureText());
    wb_.builder.ActionBuildExecute();
    wb_.builder.ActionInstallExecute();
    const std::string built = testsupport::ReadAll(catalog);
    ASSERT_EQ(testsupport::ReadAll(installed), built);
    c.spoil(path);
    const std::string failure = "Cannot open file &quot;" + path + "&quot;. " + c.reason;
    {
      testsupport::PermissionsBind bind;
      ASSERT_TRUE(bind.Binding());
      wb_.builder.ActionBuildExecute();
      EXPECT_EQ(Log(), (std::vector<std::string>{failure, Unchanged(catalog)}));
      wb_.builder.ActionInstallExecute();
      EXPECT_EQ(Log(), (std::vector<std::string>{"<h2>acme.cmp not installed...</h2>", "<p>" + failure + "</p>"}));
    }
    EXPECT_EQ(testsupport::ReadAll(catalog), built);
    EXPECT_EQ(testsupport::ReadAll(installed), built);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    std::filesystem::remove_all(path);
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

// A link planted where the build once made its temporary file (an unpacked
// archive, a shared folder): the build writes through no name that was
// there, so the file the link names keeps its bytes and mode, and the
// catalog is a file of its own.
TEST_F(CatalogBuildTest, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
  Open("acme.ini", FixtureText());
  const std::string catalog = folder_ + "/acme.cmp";
  const std::string other = folder_ + "/someone else's.txt";
  testsupport::WriteAll(other, "not a catalog");
  ASSERT_EQ(chmod(other.c_str(), 0600), 0);
  ASSERT_EQ(symlink(other.c_str(), (catalog + ".~tmp").c_str()), 0);
  wb_.builder.ActionBuildExecute();
  EXPECT_EQ(Log(), std::vector<std::string>{Created(catalog)});
  EXPECT_EQ(testsupport::ReadAll(other), "not a catalog");
  struct stat st;
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(lstat(catalog.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testsupport::ReadAll(catalog), Catalog(FixtureHeader(), FixtureModels()));
  EXPECT_EQ(std::filesystem::read_symlink(catalog + ".~tmp").string(), other);
}

// Two copies of the program on one data folder and one shared folder, round
// after round: both Build and Install the same source file, or one Builds
// while the other Builds and Installs. A third program reading the catalog
// or the installed copy meanwhile meets a whole catalog every time, and
// every log line of both copies says what happened: "created", "installed".
TEST_F(CatalogBuildTest, TwoCopiesBuildingAndInstallingAtOnceNeverShowAHalfCatalog) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  wb_.builder.ActionInstallExecute();
  const std::string catalog = folder_ + "/acme.cmp", installed = shared_ + "acme.cmp";
  const std::string expected = Catalog(FixtureHeader(), FixtureModels());
  ASSERT_EQ(testsupport::ReadAll(installed), expected);
  struct Case {
    const char* what;
    bool installs[2];
    int rounds;
  };
  for (const Case& c : {Case{"both build and install", {true, true}, 40},
                        Case{"one builds, the other builds and installs", {false, true}, 80}}) {
    SCOPED_TRACE(c.what);
    int torn = 0, reads = 0;
    const std::vector<int> ends = testsupport::RunCopiesAtOnce(
        2,
        [&](int copy) {
          for (int round = 0; round < c.rounds; ++round) {
            wb_.builder.ActionBuildExecute();
            if (Log() != std::vector<std::string>{Created(catalog)}) return 3;
            if (!c.installs[copy]) continue;
            wb_.builder.ActionInstallExecute();
            if (Log() != std::vector<std::string>{"<h2>acme.cmp installed...</h2>"}) return 4;
          }
          return 0;
        },
        [&] {
          for (const std::string& file : {catalog, installed}) {
            torn += testsupport::ReadAll(file) != expected;
            ++reads;
          }
        });
    EXPECT_EQ(ends, (std::vector<int>{0, 0}));
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(testsupport::ReadAll(catalog), expected);
    EXPECT_EQ(testsupport::ReadAll(installed), expected);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
}

// A build that fails says whether the catalog that stood there before it
// still does: not when another copy of the program put its own in place
// while this one was writing.
TEST_F(CatalogBuildTest, AFailedBuildSaysTheEarlierCatalogIsUnchangedOnlyWhenItIs) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/acme.cmp";
  const std::string earlier = testsupport::ReadAll(catalog);
  // The build's bytes cannot be flushed (a disk that fails); meanwhile
  // another copy may have replaced the catalog.
  static std::string replaceWith;
  static std::string replaced;
  struct Case {
    const char* what;
    std::string anotherCopysCatalog;   // empty: none
    bool unchanged;
  };
  for (const Case& c : {Case{"alone", "", true}, Case{"another copy built meanwhile", "another copy's", false}}) {
    SCOPED_TRACE(c.what);
    testsupport::WriteAll(catalog, earlier);
    replaceWith = c.anotherCopysCatalog;
    replaced = catalog;
    const platform::TFileSyncCall previous = platform::SetFileSyncCall([](int) {
      if (!replaceWith.empty()) {
        testsupport::WriteAll(replaced + ".other", replaceWith);
        std::filesystem::rename(replaced + ".other", replaced);
      }
      errno = EIO;
      return -1;
    });
    wb_.builder.ActionBuildExecute();
    platform::SetFileSyncCall(previous);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Cannot create file &quot;" + catalog + "&quot;. Input/output error",
                                               c.unchanged ? Unchanged(catalog) : NotWritten(catalog)}));
    EXPECT_EQ(testsupport::ReadAll(catalog), c.unchanged ? earlier : c.anotherCopysCatalog);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
}

// A disk that fills while the catalog is written (a file-size limit stands
// in for it) is told with the catalog's name and the system's reason, and
// the earlier catalog stays: whether the write fails half-way through the
// catalog or at its last bytes.
TEST_F(CatalogBuildTest, ADiskThatFillsWhileWritingKeepsTheEarlierCatalogAndSaysWhy) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  const std::string catalog = folder_ + "/acme.cmp";
  const std::string earlier = testsupport::ReadAll(catalog);
  ASSERT_GT(earlier.size(), 16u);
  struct Case {
    const char* what;
    rlim_t limit;
  };
  for (const Case& c : {Case{"half-way", 16}, Case{"at the last bytes", earlier.size() - 1}}) {
    SCOPED_TRACE(c.what);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);   // a failed write, not a killed process
    struct rlimit limit = saved;
    limit.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    wb_.builder.ActionBuildExecute();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Cannot create file &quot;" + catalog + "&quot;. File too large",
                                               Unchanged(catalog)}));
    EXPECT_EQ(wb_.shown[workbench::pgVerify], workbench::LogPage(wb_.source.ActionLog).Items());
    EXPECT_EQ(testsupport::ReadAll(catalog), earlier);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
}

TEST_F(CatalogBuildTest, GuardBuildsNothingAndBuildWorksOnTheFileTheWindowNames) {
  const std::string path = Open("acme.ini", FixtureText());
  wb_.editor.clear();
  wb_.events.clear();
  wb_.builder.ActionBuildExecute();
  wb_.builder.ActionInstallExecute();
  ASSERT_EQ(wb_.told.size(), 2u);
  for (const auto& notice : wb_.told) {
    EXPECT_EQ(notice.text, "Nothing to save...");
    EXPECT_EQ(notice.icon, workbench::TNoticeIcon::None);
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.events.empty());
  EXPECT_FALSE(platform::FileExists(folder_ + "/acme.cmp"));

  // The text saved as a file outside the listed folder: the file list
  // selects no entry, and Build works on the file the window names.
  wb_.editor = testsupport::ReadAll(path);
  const std::string elsewhere = testsupport::MakeTempDir("elsewhere") + "/acme copy.ini";
  ASSERT_TRUE(wb_.session.SaveEditorAs(elsewhere));
  ASSERT_EQ(wb_.files.ItemIndex, -1);
  wb_.builder.ActionBuildExecute();
  EXPECT_EQ(Log(), std::vector<std::string>{Created(platform::ChangeFileExt(elsewhere, ".cmp"))});
  EXPECT_FALSE(platform::FileExists(folder_ + "/acme.cmp"));

  wb_.told.clear();
  wb_.source.SetCurrentFile("");
  wb_.builder.ActionBuildExecute();
  ASSERT_EQ(wb_.told.size(), 1u);
  EXPECT_EQ(wb_.told[0].text, "No file loaded...");
  EXPECT_EQ(wb_.told[0].icon, workbench::TNoticeIcon::None);
}

TEST_F(CatalogBuildTest, AnyIniFileIsBuiltMarkerOrNot) {
  const std::string path = Open("acme.ini", FixtureText());
  // Another program saves the file without the marker while the editor
  // still holds the source file's text.
  Write("acme.ini", "[Header]\nManufacturer=X\n\n[M]\nFreq=55\n");
  wb_.builder.ActionBuildExecute();
  ModelRecord m;
  m.name = "M";
  m.freq = 55;
  HeaderRecord h;
  h.manufacturer = "X";
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/acme.cmp"), Catalog(h, {m}));
  EXPECT_EQ(wb_.source.CurrentFile(), path);
}

TEST_F(CatalogBuildTest, BuildAllLeavesOneCatalogPerSourceFile) {
  Write("a.ini", FixtureText());
  Write("b.ini", "[Header]\nFileType=Dravlen Data File\nRefrig=R22\n");
  Write("c.ini", FixtureText());
  Write("d.ini", "[Other]\nx=1\n");   // no marker: the click empties the editor
  wb_.OpenFolder(folder_);
  wb_.builder.ActionBuildAllExecute();
  for (const char* name : {"a.cmp", "b.cmp", "c.cmp"}) EXPECT_TRUE(platform::FileExists(folder_ + "/" + name)) << name;
  EXPECT_FALSE(platform::FileExists(folder_ + "/d.cmp"));
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/c.cmp"), Catalog(FixtureHeader(), FixtureModels()));
  ASSERT_EQ(wb_.told.size(), 1u);
  EXPECT_EQ(wb_.told[0].text, "Nothing to save...");
  // The Verify page shows the log of the last file built.
  EXPECT_EQ(wb_.shown[workbench::pgVerify], std::vector<std::string>{Created(folder_ + "/c.cmp") + "<br>"});
}

// The window's model object holds the model its pages show; Build and Build
// All read every model into an object of their own and leave it as it was,
// whether every model reads, one is logged for a faulty table or one ends
// the build. A logged fault names the model read, not the model shown.
TEST_F(CatalogBuildTest, BuildAndBuildAllLeaveTheShownModelAsItWasAlsoWhenAModelFails) {
  auto without = [](std::string text, const std::string& section, const std::string& line) {
    const size_t at = text.find(line, text.find("[" + section + "]"));
    text.erase(at, line.size());
    return text;
  };
  std::string shortE = FixtureText();
  const size_t e = shortE.find("\ne=", shortE.find("[AC-200]")) + 1;
  shortE.replace(e, shortE.find('\n', e) - e, "e=1, 2, 3");
  struct Case {
    const char* file;
    std::string text;
    size_t lines;            // in the log, the outcome last
    std::string firstLine;   // the log's first line when not empty
    bool written;
  };
  const Case cases[] = {
      {"whole.ini", FixtureText(), 1, "", true},
      {"notc.ini", without(FixtureText(), "AC-300", "Tc=45\n"), 2, "Error in Tc data for compressor AC-300", true},
      {"shorte.ini", shortE, 2, "", false},   // the converter's message, then the outcome
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Open(c.file, c.text);
    wb_.source.SelectModel(0);
    const core::TCompData shown = wb_.source.CompData;
    ASSERT_EQ(shown.Name, "AC-100");
    wb_.builder.ActionBuildExecute();
    EXPECT_TRUE(wb_.source.CompData == shown) << wb_.source.CompData.Name;
    const std::string catalog = folder_ + "/" + platform::ChangeFileExt(c.file, ".cmp");
    ASSERT_EQ(Log().size(), c.lines) << ::testing::PrintToString(Log());
    if (!c.firstLine.empty()) {
      EXPECT_EQ(Log().front(), c.firstLine);
    }
    EXPECT_EQ(Log().back(), c.written ? Created(catalog) : NotWritten(catalog));
  }

  // Build All over the three files: each is clicked (which reads its first
  // model for the pages) and built; the model object keeps the model the
  // last click read, not the last one built.
  wb_.builder.ActionBuildAllExecute();
  EXPECT_EQ(wb_.source.CurrentFile(), folder_ + "/whole.ini");
  workbench::TSourceFile last(folder_ + "/whole.ini");
  last.LoadModelList();
  last.LoadHeader();
  last.SelectModel(0);
  EXPECT_TRUE(wb_.source.CompData == last.CompData) << wb_.source.CompData.Name;
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

// Engineers write their texts with umlauts, sharp s, "Ø", "°" and dashes, in
// UTF-8 or Windows-1252 source files kept in folders named the same way. The
// header slots hold Windows-1252 bytes and the model texts tag 20 with their
// UTF-8 bytes, whichever encoding the source file had.
TEST_F(CatalogBuildTest, SourceFilesInUtf8OrWindows1252GiveTheSameCatalog) {
  folder_ += "/K\xC3\xA4ltedaten/Pr\xC3\xBC" "fstand \xC3\xBC";
  ASSERT_TRUE(platform::ForceDirectories(folder_));
  const std::string text =
      "[Header]\nFileType=Dravlen Data File\nManufacturer=K\xC3\xA4ltetechnik Gro\xC3\x9F\n"
      "Make=\xC3\x98\xE2\x80\x93Line\n\n"
      "[K\xC3\xBChlraum-\xC3\x98 10]\nDescription=f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume, 10 \xC2\xB0" "C, caf\xC3\xA9\n";
  HeaderRecord h;
  h.manufacturer = "K\xE4ltetechnik Gro\xDF";
  h.make = "\xD8\x96Line";
  ModelRecord m;
  m.name = "K\xC3\xBChlraum-\xC3\x98 10";
  m.description = "f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume, 10 \xC2\xB0" "C, caf\xC3\xA9";
  struct Case {
    const char* file;
    platform::TextEncoding encoding;
  };
  for (const Case& c : {Case{"K\xC3\xBChlraum \xE2\x80\x93 utf8.ini", platform::TextEncoding::Utf8},
                        Case{"K\xC3\xBChlraum \xE2\x80\x93 1252.ini", platform::TextEncoding::Windows1252}}) {
    SCOPED_TRACE(c.file);
    Open(c.file, platform::EncodeTextFile(text, c.encoding).bytes);
    wb_.builder.ActionBuildExecute();
    const std::string catalog = platform::ChangeFileExt(folder_ + "/" + c.file, ".cmp");
    EXPECT_EQ(Log(), std::vector<std::string>{Created(catalog)});
    EXPECT_EQ(testsupport::ReadAll(catalog), Catalog(h, {m}));
  }
}

// A text that Windows-1252 cannot hold would come back from the catalog as
// "?": the build refuses it, naming the field and the model, and writes no
// catalog.
TEST_F(CatalogBuildTest, TextsOutsideWindows1252AreRefusedNamingFieldAndModel) {
  const std::string cjk = "\xE5\x86\xB7\xE5\x87\x8D";
  const std::string head = "[Header]\nFileType=Dravlen Data File\n";
  struct Case {
    const char* what;
    std::string text;
    std::string message;   // the start of the logged line
  };
  const Case cases[] = {
      {"manufacturer", head + "Manufacturer=" + cjk + "\n\n[M]\n", "Header: the Manufacturer &quot;" + cjk + "&quot;"},
      {"make", head + "Make=" + cjk + "\n\n[M]\n", "Header: the Make &quot;" + cjk + "&quot;"},
      {"model name", head + "\n[M]\n\n[" + cjk + "-1]\n", "Model &quot;" + cjk + "-1&quot;: the name &quot;"},
      {"description", head + "Description=" + cjk + "\n\n[M]\n", "Model &quot;M&quot;: the Description &quot;" + cjk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("wide.ini", c.text);
    wb_.builder.ActionBuildExecute();
    const std::string catalog = folder_ + "/wide.cmp";
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].rfind(c.message, 0), 0u) << Log()[0];
    EXPECT_NE(Log()[0].find("Windows-1252"), std::string::npos) << Log()[0];
    EXPECT_EQ(Log()[1], NotWritten(catalog));
    EXPECT_FALSE(platform::FileExists(catalog));
  }
}

// ---------------------------------------------------------------- Install

TEST_F(CatalogBuildTest, InstallCopiesIntoTheSharedFolderAndRefreshesTheList) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  // An older copy is replaced.
  testsupport::WriteAll(shared_ + "acme.cmp", "old");
  core::SetCatalogFolder(shared_);
  wb_.events.clear();
  wb_.builder.ActionInstallExecute();
  EXPECT_EQ(testsupport::ReadAll(shared_ + "acme.cmp"), testsupport::ReadAll(folder_ + "/acme.cmp"));
  EXPECT_EQ(Log(), std::vector<std::string>{"<h2>acme.cmp installed...</h2>"});
  EXPECT_EQ(wb_.events, (std::vector<std::string>{"clear Verify", "show Verify"}));
  EXPECT_EQ(core::CatalogList().Count(), 1);
  EXPECT_GE(core::CatalogList().IndexOf(shared_ + "acme.cmp"), 0);
}

TEST_F(CatalogBuildTest, InstallWithoutCatalogLogsTheFailureAndItsReason) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionInstallExecute();
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "<h2>acme.cmp not installed...</h2>",
                       "<p>Cannot copy file &quot;" + folder_ + "/acme.cmp&quot; to &quot;" + shared_ +
                           "acme.cmp&quot;. No such file or directory. Build the compressor data file first.</p>"}));
  EXPECT_EQ(wb_.shown[workbench::pgVerify], Log());
  EXPECT_FALSE(platform::FileExists(shared_ + "acme.cmp"));
  EXPECT_EQ(core::CatalogList().Count(), 0);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

// A shared folder the user may not write, or may not make: the failure and
// the system's reason in the log, and no installed copy claimed or left.
TEST_F(CatalogBuildTest, InstallIntoASharedFolderTheUserCannotWriteLogsTheFailureAndItsReason) {
  Open("acme.ini", FixtureText());
  wb_.builder.ActionBuildExecute();
  testsupport::WriteAll(shared_ + "acme.cmp", "older");
  const std::string locked = platform::ExcludeTrailingPathDelimiter(shared_);
  testsupport::ModeFor restore{locked, 0755};
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  {
    testsupport::PermissionsBind bind;
    ASSERT_TRUE(bind.Binding());
    // The installed copy the user may not write (a copy he may write is
    // written in place, as every file is).
    testsupport::ModeFor writable{shared_ + "acme.cmp", 0644};
    ASSERT_EQ(chmod((shared_ + "acme.cmp").c_str(), 0444), 0);
    wb_.builder.ActionInstallExecute();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "<h2>acme.cmp not installed...</h2>",
                         "<p>Cannot copy file &quot;" + folder_ + "/acme.cmp&quot; to &quot;" + shared_ +
                             "acme.cmp&quot;. Permission denied</p>"}));

    // A shared folder still to be made, in a folder the user cannot write.
    wb_.builder.SharedFolder = shared_ + "Common Files/";
    wb_.builder.ActionInstallExecute();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "<h2>acme.cmp not installed...</h2>",
                         "<p>Cannot create folder &quot;" + shared_ + "Common Files/&quot;. Permission denied</p>"}));
  }
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(testsupport::ReadAll(shared_ + "acme.cmp"), "older");
  EXPECT_EQ(platform::ListFiles(shared_, "*"), std::vector<std::string>{"acme.cmp"});
  EXPECT_TRUE(platform::ListFolders(shared_).empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(wb_.told.empty());
}

TEST_F(CatalogBuildTest, InstallAllInstallsEveryBuiltCatalog) {
  Write("a.ini", FixtureText());
  Write("b.ini", FixtureText());
  wb_.OpenFolder(folder_);
  wb_.builder.ActionBuildAllExecute();
  // The shared folder does not exist yet: Install makes it.
  const std::string fresh = shared_ + "sub/";
  wb_.builder.SharedFolder = fresh;
  core::SetCatalogFolder(fresh);
  wb_.builder.ActionInstallAllExecute();
  EXPECT_TRUE(platform::FileExists(fresh + "a.cmp"));
  EXPECT_TRUE(platform::FileExists(fresh + "b.cmp"));
  EXPECT_EQ(core::CatalogList().Count(), 2);
  EXPECT_EQ(wb_.shown[workbench::pgVerify], std::vector<std::string>{"<h2>b.cmp installed...</h2>"});
}

// ---------------------------------------------------------------- Delete

TEST_F(CatalogBuildTest, DeleteRenamesToInTildeUnlessThatNameExists) {
  Write("a.ini", FixtureText());
  Write("b.ini", "[Header]\n");
  wb_.OpenFolder(folder_);
  // The list box is filled again when the list changed, counted from here.
  const int listed = wb_.fileListChanges;
  wb_.files.SelectPath(folder_ + "/a.ini");
  wb_.builder.Deletecompressor1Click();
  EXPECT_FALSE(platform::FileExists(folder_ + "/a.ini"));
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/a.in~"), FixtureText());
  EXPECT_EQ(wb_.files.Names(), std::vector<std::string>{"b.ini"});
  EXPECT_EQ(wb_.files.ItemIndex, -1);
  EXPECT_EQ(wb_.fileListChanges - listed, 1);

  // b.in~ exists already: the rename fails, nothing changes, and the user
  // is told why.
  testsupport::WriteAll(folder_ + "/b.in~", "older");
  wb_.files.SelectPath(folder_ + "/b.ini");
  EXPECT_TRUE(wb_.told.empty());
  wb_.builder.Deletecompressor1Click();
  ASSERT_EQ(wb_.told.size(), 1u);
  EXPECT_EQ(wb_.told[0].text, "Cannot rename file \"" + folder_ + "/b.ini\" to \"" + folder_ + "/b.in~\". File exists");
  EXPECT_EQ(wb_.told[0].icon, workbench::TNoticeIcon::Error);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/b.ini"), "[Header]\n");
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/b.in~"), "older");
  EXPECT_EQ(wb_.files.Names(), std::vector<std::string>{"b.ini"});
  EXPECT_EQ(wb_.files.SelectedPath(), folder_ + "/b.ini");

  // Nothing selected: nothing happens.
  wb_.files.ItemIndex = -1;
  wb_.builder.Deletecompressor1Click();
  EXPECT_TRUE(platform::FileExists(folder_ + "/b.ini"));
  EXPECT_EQ(wb_.fileListChanges - listed, 2);
  EXPECT_EQ(wb_.told.size(), 1u);
}

TEST_F(CatalogBuildTest, DeleteInAFolderTheUserCannotWriteTellsWhy) {
  Write("a.ini", FixtureText());
  wb_.OpenFolder(folder_);
  wb_.files.SelectPath(folder_ + "/a.ini");
  testsupport::ModeFor restore{folder_, 0755};
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  {
    testsupport::PermissionsBind bind;
    ASSERT_TRUE(bind.Binding());
    wb_.builder.Deletecompressor1Click();
  }
  chmod(folder_.c_str(), 0755);
  ASSERT_EQ(wb_.told.size(), 1u);
  EXPECT_EQ(wb_.told[0].text, "Cannot rename file \"" + folder_ + "/a.ini\" to \"" + folder_ +
                                  "/a.in~\". Permission denied");
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/a.ini"), FixtureText());
  EXPECT_EQ(wb_.files.SelectedPath(), folder_ + "/a.ini");
}

}  // namespace
