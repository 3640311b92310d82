/*
 * Tests how TCompData writes and reads one compressor model record through TValueWriter and
 * TValueReader, byte for byte and by round trip. Whole catalogs are read from fixture files of
 * four version layouts, with ReadFileHeader first and then the model list. The version text passed
 * to ReadData decides which fields a record holds. The helpers build records in memory and either
 * compare the bytes or collect the EReadError or EWriteError message. The damaged-input cases
 * check that bad or truncated data ends in a read error, and that oversized tables are refused
 * before they are allocated.
 */
#include "core/compdata.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/catalogfile.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"

namespace {

using core::TCompData;
using core::TValueReader;
using core::TValueWriter;

// Fixture folder, built from a path macro the build defines, with the catalog subfolder appended.
const std::string kDataDir = std::string(DRAVLEN_TEST_DATA) + "/catalog/";

// Loads a whole fixture file and turns its characters into raw bytes for the byte comparisons and
// stream constructors.
std::vector<uint8_t> FileBytes(const std::string& name) {
  const std::string bytes = testsupport::ReadAll(kDataDir + name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Runs the given write steps on a fresh writer over a memory stream. The inner scope ends the
// writer's life before Bytes() is taken, which is the role FlushBuffer plays in tests that keep
// their writer.
std::vector<uint8_t> Written(const std::function<void(TValueWriter&)>& write) {
  platform::TMemoryStream stream;
  {
    TValueWriter writer(stream);
    write(writer);
  }
  return stream.Bytes();
}

// Builds the expected encoding of a float: one leading byte of 5, then the bytes DoubleToExtended
// returns, copied from position 1 into an 11-byte buffer.
std::vector<uint8_t> Ext(double value) {
  const auto a = core::DoubleToExtended(value);
  // Every byte starts as 5; the copy then overwrites positions 1 onwards, so only the first byte
  // keeps that value.
  std::vector<uint8_t> out(11, 5);
  std::copy(a.begin(), a.end(), out.begin() + 1);
  return out;
}

// Append takes bytes and AppendText takes characters, so that expected buffers can mix raw bytes
// and text.
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }
void AppendText(std::vector<uint8_t>& out, const std::string& more) { out.insert(out.end(), more.begin(), more.end()); }

// The fields of a current record before its te list, for a model with a table.
void WriteTableRecordHead(TValueWriter& w) {
  // Name, then an empty description, then Freq; the four floats are hrf, shRef, sgRef and scRef in
  // the current layout, followed by the two phase booleans.
  w.WriteString("M");
  w.WriteString("");
  w.WriteInteger(50);
  for (int k = 0; k < 4; ++k) w.WriteFloat(1);
  w.WriteBoolean(true);
  w.WriteBoolean(true);
  // HasCurveFit 0 and HasTable 1 are written as raw bytes, not as tagged values. With no curve
  // fit, no coefficients follow, so the next value the reader expects is the te list.
  const uint8_t flags[2] = {0, 1};
  w.Write(flags, 2);
}

// The message of the read error that reading one current record raises.
std::string ReadDataError(const std::vector<uint8_t>& bytes) {
  // Reads exactly one record with the current file identification and returns the message of the
  // first EReadError.
  platform::TMemoryStream stream(bytes);
  TValueReader reader(stream);
  TCompData d;
  try {
    d.ReadData(reader, core::kCompFileId);
  } catch (const platform::EReadError& e) {
    return e.what();
  }
  // A marker text instead of an empty string, so that a missing error shows up readably in the
  // failed EXPECT_EQ.
  return "(no error)";
}

// Reads a whole catalog: header and every model record.
struct Catalog {
  core::TCompFileHeader header;
  std::vector<TCompData> models;
};

// Takes the bytes by value so they can be moved into the stream. The header's FileID chooses each
// record's layout, and the loop reads records until the list-end marker.
Catalog ReadCatalog(std::vector<uint8_t> bytes) {
  platform::TMemoryStream stream(std::move(bytes));
  TValueReader reader(stream);
  Catalog catalog;
  core::ReadFileHeader(reader, catalog.header);
  reader.ReadListBegin();
  while (!reader.EndOfList()) {
    catalog.models.emplace_back();
    catalog.models.back().ReadData(reader, catalog.header.FileID);
  }
  reader.ReadListEnd();
  return catalog;
}

// A model with every flag set and with values away from the defaults. It includes negative
// numbers, 1e-300, -99 cells and a Valid entry of 300, and it uses 3 te and 2 tc values, so its
// tables are 2 rows of 3.
TCompData FullModel() {
  TCompData d;
  d.Name = "ZR144KCE";
  d.Description = "Scroll 10\xC2\xB0" "C";
  d.Freq = 60;
  d.hrf = 0.93;
  d.shRef = 11;
  d.sgRef = 20;
  d.scRef = 8.3;
  d.OnePhase = false;
  d.ThreePhase = true;
  d.HasCurveFit = true;
  d.HasTable = true;
  d.QeCoef = {1, 2, 3, 4, 5, 6, 7, 8, 9.5};
  d.PwCoef = {-1, -2, -3, -4, -5, -6, -7, -8, 1e-300};
  d.TeList = {-20, -10, 0};
  d.TcList = {40, 50};
  d.Valid = {{0, 1, 2}, {0, 0, 300}};
  d.QeTable = {{9000, 13000.5, -99}, {8000, 12000, 16500}};
  d.PwTable = {{3.1, 3.3, 3.4}, {-99, 4.0, 4.2}};
  return d;
}

// Compares every stored field one by one, since the tests below need the failing field to be named
// and not just a mismatch.
void ExpectSameModel(const TCompData& a, const TCompData& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Description, b.Description);
  EXPECT_EQ(a.Freq, b.Freq);
  EXPECT_EQ(a.hrf, b.hrf);
  EXPECT_EQ(a.shRef, b.shRef);
  EXPECT_EQ(a.sgRef, b.sgRef);
  EXPECT_EQ(a.scRef, b.scRef);
  EXPECT_EQ(a.OnePhase, b.OnePhase);
  EXPECT_EQ(a.ThreePhase, b.ThreePhase);
  EXPECT_EQ(a.HasCurveFit, b.HasCurveFit);
  EXPECT_EQ(a.HasTable, b.HasTable);
  EXPECT_EQ(a.QeCoef, b.QeCoef);
  EXPECT_EQ(a.PwCoef, b.PwCoef);
  EXPECT_EQ(a.TeList, b.TeList);
  EXPECT_EQ(a.TcList, b.TcList);
  EXPECT_EQ(a.Valid, b.Valid);
  EXPECT_EQ(a.QeTable, b.QeTable);
  EXPECT_EQ(a.PwTable, b.PwTable);
}

// These defaults are what a record gets for any field its version does not store, for example
// sgRef -300 and the phase flags in the version tests.
TEST(CompData, Defaults) {
  const TCompData d;
  EXPECT_EQ(d.Name, "");
  EXPECT_EQ(d.Description, "");
  EXPECT_EQ(d.Freq, 50);
  EXPECT_EQ(d.hrf, 0.9);
  EXPECT_EQ(d.shRef, 7.5);
  EXPECT_EQ(d.sgRef, -300);
  EXPECT_EQ(d.scRef, 5.0);
  EXPECT_FALSE(d.OnePhase);
  EXPECT_FALSE(d.ThreePhase);
  EXPECT_FALSE(d.HasCurveFit);
  EXPECT_FALSE(d.HasTable);
  EXPECT_TRUE(d.TeList.empty() && d.TcList.empty() && d.Valid.empty() && d.QeTable.empty() && d.PwTable.empty());
}

// Only the fields set here differ from the defaults, so every other byte of the expected buffer
// comes from the default values.
TEST(CompData, WritesTheCurrentRecordByteForByte) {
  TCompData d;
  d.Name = "ZB15KQE1";   // 8 ASCII characters
  d.OnePhase = true;
  d.HasTable = true;   // with empty lists
  const auto bytes = Written([&](TValueWriter& w) { d.WriteData(w); });

  // The name is a 6 tag followed by a one-byte length: 8 here for "ZB15KQE1".
  std::vector<uint8_t> expected{6, 8};
  AppendText(expected, "ZB15KQE1");
  Append(expected, {6, 0});     // empty description
  Append(expected, {2, 50});    // Freq 50
  Append(expected, Ext(0.9));
  Append(expected, Ext(7.5));
  Append(expected, Ext(-300));  // sgRef
  Append(expected, Ext(5.0));
  // The booleans are written as 9 for true and 8 for false: OnePhase is true and ThreePhase is
  // left false.
  Append(expected, {9, 8});     // 1-Phase, 3-Phase
  Append(expected, {0, 1});     // HasCurveFit, HasTable
  // With HasTable set, all five lists are written even when empty, each as an opening 1 followed
  // by a closing 0.
  Append(expected, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0});   // te, tc, Valid, Qe, Pw
  EXPECT_EQ(bytes, expected);
}

TEST(CompData, FrequencyAndDescriptionEncodings) {
  struct Case {
    int32_t freq;
    std::vector<uint8_t> bytes;
  };
  // The integer encoding grows with the value: 50 fits a 2 tag with one byte, 200 needs a 3 tag
  // with two bytes, and 70000 = 0x00011170 needs a 4 tag with four bytes in little-endian order.
  for (const Case& c : {Case{50, {2, 50}}, Case{200, {3, 200, 0}}, Case{70000, {4, 0x70, 0x11, 0x01, 0x00}}}) {
    TCompData d;
    d.Name = "A";
    d.Freq = c.freq;
    const auto bytes = Written([&](TValueWriter& w) { d.WriteData(w); });
    // Freq starts at offset 5, because the name "A" takes 3 bytes (6, 1, 'A') and the empty
    // description takes 2 (6, 0).
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 5 + c.bytes.size()), c.bytes) << c.freq;
  }

  TCompData d;
  d.Name = "A";
  d.Description = "Te 10\xC2\xB0" "C";   // "°"
  const auto bytes = Written([&](TValueWriter& w) { d.WriteData(w); });
  // Tag 20 is followed by a four-byte length of 8, the UTF-8 byte count of "Te 10°C", and then the
  // bytes unchanged.
  const std::vector<uint8_t> description{20, 8, 0, 0, 0, 'T', 'e', ' ', '1', '0', 0xC2, 0xB0, 'C'};
  // The description directly follows the 3-byte name, hence offset 3.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 3 + description.size()), description);
  platform::TMemoryStream stream(bytes);
  TValueReader reader(stream);
  TCompData back;
  back.ReadData(reader, core::kCompFileId);
  EXPECT_EQ(back.Description, d.Description);
}

// Names and descriptions come from source files in the letters engineers
// use. Whatever Windows-1252 holds is written (tag 6 for ASCII, tag 20 with
// the UTF-8 bytes otherwise) and reads back as written; a text outside it is
// refused with the model and the field named, and nothing of the record is
// written.
TEST(CompData, TextsInsideWindows1252AreWrittenAndOthersRefused) {
  struct Case {
    const char* what;
    std::string name, description;
    const char* refusedField;   // null: written
  };
  const Case cases[] = {
      {"ASCII", "ZX-21", "Scroll", nullptr},
      {"umlauts, sharp s, Latin-1 signs", "K\xC3\xBChlraum-\xC3\x98 10", "K\xC3\xA4ltetechnik f\xC3\xBCr "
       "K\xC3\xBChlr\xC3\xA4ume, Gr\xC3\xB6\xC3\x9F" "e \xC3\xA9", nullptr},
      {"dash and euro beyond Latin-1", "ZX \xE2\x80\x93 21", "\xE2\x82\xAC 12", nullptr},
      {"CJK name", "\xE5\x86\xB7\xE5\x87\x8D-1", "Scroll", "name"},
      {"CJK description", "ZX-21", "\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F", "Description"},
      {"Greek omega", "ZX-21", "10 \xCE\xA9", "Description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCompData d;
    d.Name = c.name;
    d.Description = c.description;
    platform::TMemoryStream stream;
    TValueWriter writer(stream);
    // A refused text throws EWriteError from WriteData. The message starts with the model name and
    // the field, and it names the code page.
    if (c.refusedField) {
      try {
        d.WriteData(writer);
        ADD_FAILURE() << "written";
      } catch (const platform::EWriteError& e) {
        const std::string message = e.what();
        // rfind with position 0 checks only that the message starts with the expected prefix.
        EXPECT_EQ(message.rfind("Model \"" + c.name + "\": the " + c.refusedField + " \"", 0), 0u) << message;
        EXPECT_NE(message.find("Windows-1252"), std::string::npos) << message;
      }
      // The stream is still empty after the flush, so the name is not written ahead of a refused
      // description.
      writer.FlushBuffer();
      EXPECT_EQ(stream.Size(), 0);
      continue;
    }
    d.WriteData(writer);
    writer.FlushBuffer();
    const std::vector<uint8_t>& bytes = stream.Bytes();
    // Among the cases that are written, only the ASCII case uses this name, so it is the one whose
    // first byte must be the 6 tag.
    const bool ascii = c.name == "ZX-21";
    ASSERT_FALSE(bytes.empty());
    // bytes[0] is the tag of Name, the first field of the record.
    EXPECT_EQ(bytes[0], ascii ? 6 : 20);
    // The same stream is rewound and read back, so the bytes that were checked are the ones that
    // are parsed.
    stream.SetPosition(0);
    TValueReader reader(stream);
    TCompData back;
    back.ReadData(reader, core::kCompFileId);
    EXPECT_EQ(back.Name, c.name);
    EXPECT_EQ(back.Description, c.description);
  }
}

TEST(CompData, EveryFieldRoundTrips) {
  const TCompData d = FullModel();
  TCompData noTable;
  noTable.Name = "ZR190KCE";
  noTable.HasCurveFit = true;
  // The second record has a curve fit but no table, so reading it must leave the table fields of
  // the first record empty.
  noTable.QeCoef.fill(0.25);
  const auto bytes = Written([&](TValueWriter& w) {
    w.WriteListBegin();
    d.WriteData(w);
    noTable.WriteData(w);
    w.WriteListEnd();
  });
  platform::TMemoryStream stream(bytes);
  TValueReader reader(stream);
  reader.ReadListBegin();
  TCompData back;
  back.ReadData(reader, core::kCompFileId);
  ExpectSameModel(back, d);
  // Reading the next record empties the lists and tables of the last one.
  back.ReadData(reader, core::kCompFileId);
  EXPECT_FALSE(back.HasTable);
  EXPECT_TRUE(back.TeList.empty() && back.Valid.empty() && back.QeTable.empty() && back.PwTable.empty());
  // The coefficients are still read when HasTable is false.
  EXPECT_EQ(back.QeCoef[8], 0.25);
  // After two records the reader stands exactly on the list end, so nothing extra was written or
  // left unread.
  EXPECT_TRUE(reader.EndOfList());
}

// The oldest layout: no sgRef and no phase flags, so those fields come out as -300 and true.
TEST(CompData, ReadsTheV100Fixture) {
  const auto catalog = ReadCatalog(FileBytes("v100.cmp"));
  ASSERT_EQ(catalog.models.size(), 2u);
  TCompData expected;
  expected.Name = "ZB15 old";
  expected.Description = "R22 10\xC2\xB0" "C";   // a Windows-1252 byte in tag 6
  expected.Freq = 60;
  expected.hrf = 0.9;
  expected.shRef = 11;
  expected.sgRef = -300;
  expected.scRef = 8.25;
  expected.OnePhase = expected.ThreePhase = true;   // not stored in this version
  expected.HasCurveFit = expected.HasTable = true;
  expected.QeCoef = {10.5, 0.31, 0.0042, -0.052, -0.0003, -0.0011, 0.00001, 0.000002, -0.0000001};
  expected.PwCoef = {1.2, -0.01, 0.0001, 0.03, 0.0002, 0.0004, -0.000003, 0.000001, 0.0};
  expected.TeList = {-10, 0};
  expected.TcList = {40, 50};
  expected.Valid = {{0, 1}, {2, 0}};
  expected.QeTable = {{5000.5, 6000}, {-99, 4000.25}};
  expected.PwTable = {{1.5, 1.75}, {2.0, -99}};
  ExpectSameModel(catalog.models[0], expected);
  // The second record has no curve fit and no table, so its reading must stop after the flags.
  const auto& n = catalog.models[1];
  EXPECT_EQ(n.Name, "ZB21 old");
  EXPECT_EQ(n.Freq, 50);
  EXPECT_EQ(n.hrf, 0.95);
  EXPECT_TRUE(n.OnePhase && n.ThreePhase);
  EXPECT_FALSE(n.HasCurveFit || n.HasTable);
}

// In this version the phase flags are stored, unlike v 1.00, but sgRef is not.
TEST(CompData, ReadsTheV101Fixture) {
  const auto catalog = ReadCatalog(FileBytes("v101.cmp"));
  ASSERT_EQ(catalog.models.size(), 1u);
  const auto& m = catalog.models[0];
  EXPECT_EQ(m.Name, "LT-3");
  EXPECT_EQ(m.sgRef, -300);
  EXPECT_EQ(m.scRef, 0);
  EXPECT_FALSE(m.OnePhase);   // stored
  EXPECT_TRUE(m.ThreePhase);
  EXPECT_FALSE(m.HasCurveFit);
  // The tc list keeps its stored order (50 before 40), with no sorting on read.
  EXPECT_EQ(m.TcList, (std::vector<double>{50, 40}));
  EXPECT_EQ(m.Valid, (core::TIntMat{{0, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(m.QeTable[1][2], 1900);
  EXPECT_EQ(m.PwTable[1][0], 0.8);
}

// This file's tables are shorter than its lists. The reader fills each matrix to tc rows of te
// items and leaves the cells the file lacks at 0.
TEST(CompData, ReadsTheV102Fixture) {
  const auto catalog = ReadCatalog(FileBytes("v102.cmp"));
  ASSERT_EQ(catalog.models.size(), 1u);
  const auto& m = catalog.models[0];
  EXPECT_EQ(m.Name, "MT-9");
  EXPECT_EQ(m.Description, "Medium temperature \xC2\xB0" "C");
  EXPECT_EQ(m.shRef, 11);
  EXPECT_EQ(m.sgRef, -300);   // not in this version
  EXPECT_EQ(m.scRef, 8.3);
  EXPECT_TRUE(m.OnePhase);
  EXPECT_FALSE(m.ThreePhase);
  // Rows and items the file lacks keep 0.
  EXPECT_EQ(m.Valid, (core::TIntMat{{0, 0}, {0, 0}}));
  EXPECT_EQ(m.QeTable, (core::TFloatMat{{3000, 4000}, {0, 0}}));
  EXPECT_EQ(m.PwTable, (core::TFloatMat{{0, 0}, {0, 0}}));
}

// Writing the read catalog back, header included, must reproduce the fixture exactly. This ties
// WriteData to the current layout of the files.
TEST(CompData, TheV103FixtureReadsAndWritesBackIdentically) {
  const auto bytes = FileBytes("v103.cmp");
  const auto catalog = ReadCatalog(bytes);
  ASSERT_EQ(catalog.models.size(), 2u);
  EXPECT_EQ(catalog.models[0].Description, "Scroll 12 m\xC2\xB3/h");
  EXPECT_EQ(catalog.models[0].sgRef, 20);
  EXPECT_EQ(catalog.models[0].QeTable[1][1], -99);
  EXPECT_EQ(catalog.models[1].sgRef, -300);
  EXPECT_FALSE(catalog.models[1].OnePhase);
  EXPECT_TRUE(catalog.models[1].HasCurveFit);

  const auto written = Written([&](TValueWriter& w) {
    core::WriteFileHeader(w, catalog.header);
    w.WriteListBegin();
    for (const auto& m : catalog.models) m.WriteData(w);
    w.WriteListEnd();
  });
  // The comparison covers every byte, including how each float and each text was tagged in the
  // file.
  EXPECT_EQ(written, bytes);
}

// Which fields a record holds goes by the version text: sgRef is left out by
// the three old identifications in any case, the phase flags only by "v 1.00"
// exactly; anything else reads as the current layout.
TEST(CompData, VersionRules) {
  struct Case {
    std::string version;
    bool hasSgRef, hasPhases;
  };
  const Case cases[] = {
      {"Quillbarrow compressor file v 1.00", false, false},
      {"Quillbarrow compressor file v 1.01", false, true},
      {"Quillbarrow compressor file v 1.02", false, true},
      {"Quillbarrow compressor file v 1.03", true, true},
      {"QUILLBARROW COMPRESSOR FILE V 1.02", false, true},
      {"quillbarrow compressor file v 1.00", false, true},
      {"Another program 7.0", true, true},
      {"", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto bytes = Written([&](TValueWriter& w) {
      w.WriteString("M");
      w.WriteString("D");
      w.WriteInteger(50);
      w.WriteFloat(0.9);
      w.WriteFloat(7.5);
      // A distinct sgRef of 15 shows whether the field was read or left at its default of -300.
      if (c.hasSgRef) w.WriteFloat(15);
      w.WriteFloat(5);
      // When the phase flags are absent, both read as true, which is the opposite of the false
      // written here.
      if (c.hasPhases) {
        w.WriteBoolean(false);
        w.WriteBoolean(false);
      }
      const uint8_t flags[2] = {0, 0};
      w.Write(flags, 2);
      // A trailing list end shows that the reader stopped exactly at the record's end for every
      // version text.
      w.WriteListEnd();   // what follows the record
    });
    platform::TMemoryStream stream(bytes);
    TValueReader reader(stream);
    TCompData d;
    d.ReadData(reader, c.version);
    // The lower-case "v 1.00" text drops sgRef but keeps the phase flags. So the sgRef rule
    // ignores case and the phase rule does not.
    EXPECT_EQ(d.sgRef, c.hasSgRef ? 15 : -300);
    EXPECT_EQ(d.OnePhase, !c.hasPhases);
    EXPECT_EQ(d.ThreePhase, !c.hasPhases);
    EXPECT_EQ(d.scRef, 5);
    EXPECT_TRUE(reader.EndOfList());
  }
}

// The limit counts characters, not bytes. The description's 300 two-byte degree signs are cut to
// 255 characters.
TEST(CompData, TextsKeepTheirFirst255Characters) {
  TCompData d;
  d.Name = std::string(300, 'n');
  std::string degrees;
  for (int k = 0; k < 300; ++k) degrees += "\xC2\xB0";
  d.Description = degrees;
  const auto bytes = Written([&](TValueWriter& w) { d.WriteData(w); });
  platform::TMemoryStream stream(bytes);
  TValueReader reader(stream);
  TCompData back;
  back.ReadData(reader, core::kCompFileId);
  EXPECT_EQ(back.Name, std::string(255, 'n'));
  EXPECT_EQ(back.Description, degrees.substr(0, 510));   // 255 characters of two bytes
}

// Each record reaches the Valid table with te and tc lists of 2 values each. Only the tables
// written after them differ between cases.
TEST(CompData, TablesLargerThanTheirListsAreRefused) {
  // te list of 2, tc list of 2; then Valid as given.
  auto record = [](const std::function<void(TValueWriter&)>& tables) {
    return Written([&](TValueWriter& w) {
      WriteTableRecordHead(w);
      for (int list = 0; list < 2; ++list) {
        w.WriteListBegin();
        w.WriteFloat(1);
        w.WriteFloat(2);
        w.WriteListEnd();
      }
      tables(w);
    });
  };
  // Writes one table row of the given length, filled with integer zeros.
  auto row = [](TValueWriter& w, int items) {
    w.WriteListBegin();
    for (int k = 0; k < items; ++k) w.WriteInteger(0);
    w.WriteListEnd();
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // The first two cases check the row length against te and the row count against tc. The next two
  // break the expected value types, and the last ends the data inside the Valid table.
  const Case cases[] = {
      {"a row longer than the te list",
       record([&](TValueWriter& w) {
         w.WriteListBegin();
         row(w, 2);
         row(w, 3);
         w.WriteListEnd();
       }),
       "Compressor table row has more values than te values"},
      {"more rows than tc values",
       record([&](TValueWriter& w) {
         w.WriteListBegin();
         row(w, 2);
         row(w, 2);
         row(w, 1);
         w.WriteListEnd();
       }),
       "Compressor table has more rows than tc values"},
      {"a row that is not a list", record([&](TValueWriter& w) {
         w.WriteListBegin();
         w.WriteInteger(0);
       }),
       "Invalid property value"},
      {"a flag that is not an integer", record([&](TValueWriter& w) {
         w.WriteListBegin();
         w.WriteListBegin();
         w.WriteFloat(0);
       }),
       "Invalid property value"},
      {"the table cut short", record([&](TValueWriter& w) { w.WriteListBegin(); }), "Stream read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadDataError(c.bytes), c.error);
  }
}

// The size check uses the declared list lengths, so even a tc of 0 with 10001 te values is
// refused. The error names both counts.
TEST(CompData, AHugeDeclaredTableIsRefusedBeforeItIsAllocated) {
  // Lists of tag-2 values (two bytes each) declare far more cells, or rows,
  // than the few kilobytes of the file could hold.
  struct Case {
    int te, tc;
    std::string error;
  };
  const Case cases[] = {
      {1100, 1100, "Compressor table too large (1100 te values, 1100 tc values)"},
      {1, 10001, "Compressor table too large (1 te values, 10001 tc values)"},
      {10001, 0, "Compressor table too large (10001 te values, 0 tc values)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto bytes = Written([&](TValueWriter& w) {
      WriteTableRecordHead(w);
      for (int count : {c.te, c.tc}) {
        w.WriteListBegin();
        // k % 100 stays below 256, so each value takes the two-byte integer form and the te list
        // stays about 2 bytes per entry.
        for (int k = 0; k < count; ++k) w.WriteInteger(k % 100);
        w.WriteListEnd();
      }
      // Three empty tables follow the lists, so the only reason to fail is the declared size.
      for (int table = 0; table < 3; ++table) {
        w.WriteListBegin();
        w.WriteListEnd();
      }
    });
    // The message reports the te count first, then the tc count, as declared.
    EXPECT_EQ(ReadDataError(bytes), c.error);
  }
}

// Every prefix of a valid catalog is a damaged file: each must end in a read
// error, never in a crash or a hang.
TEST(CompData, EveryTruncatedCatalogIsAReadError) {
  // One fixture of the oldest layout and one of the current layout, so that both reading paths
  // meet every cut.
  for (const char* name : {"v100.cmp", "v103.cmp"}) {
    const auto bytes = FileBytes(name);
    // The whole file without its closing list tag is the longest damaged prefix.
    // (v100.cmp has bytes behind its closing tag, from 0xFF 0xFE on.)
    size_t end = bytes.size() - 1;
    // The loop does not stop at the first 0xFF 0xFE, so end depends on the last such pair found.
    for (size_t k = 0; k + 1 < bytes.size(); ++k)
      if (bytes[k] == 0xFF && bytes[k + 1] == 0xFE) end = k - 1;
    // Each prefix length, starting from an empty file, must throw EReadError from ReadCatalog.
    for (size_t size = 0; size < end; ++size) {
      SCOPED_TRACE(size);
      EXPECT_THROW(ReadCatalog(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size)), platform::EReadError);
    }
  }
}

// FullModel has 3 te and 2 tc values, so the writer must cut Valid to 2 rows of 3 and write
// QeTable at that same size.
TEST(CompData, WritesNoMoreThanTheListsDeclare) {
  TCompData d = FullModel();
  d.Valid = {{0, 0, 0, 9}, {0, 0, 0}, {7, 7, 7}};   // a surplus item and a surplus row
  d.QeTable = {{1, 2}};                            // short: missing cells read back as 0
  const auto bytes = Written([&](TValueWriter& w) { d.WriteData(w); });
  platform::TMemoryStream stream(bytes);
  TValueReader reader(stream);
  TCompData back;
  back.ReadData(reader, core::kCompFileId);
  // The surplus fourth item of the first row and the whole third row are dropped.
  EXPECT_EQ(back.Valid, (core::TIntMat{{0, 0, 0}, {0, 0, 0}}));
  // The short QeTable is padded with 0 to 2 rows of 3 when written.
  EXPECT_EQ(back.QeTable, (core::TFloatMat{{1, 2, 0}, {0, 0, 0}}));
  EXPECT_EQ(back.PwTable, d.PwTable);
}

}  // namespace
