/*
 * Exercises TVerInfoRes and GetVersionCaption against three sources: the test program's own
 * embedded version resource, a two-byte file with none, and a resource attached to a temporary
 * file through RegisterVersionResource. That registered resource is then damaged one field at a
 * time, each damage expected to raise EVerInfoError with its own message. Finally it is
 * unregistered, after which the file again has no information.
 */
#include "core/verinfo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "testsupport/testenv.h"

namespace core {
namespace {

std::string ProgramPath() { return QCoreApplication::applicationFilePath().toStdString(); }

TEST(VerInfo, TheProgramCarriesItsOwnVersionInformation) {
  TVerInfoRes info(ProgramPath());
  EXPECT_EQ(info.VersionString(TVerInfoRes::viProductName), "Dravlen");
  EXPECT_FALSE(info.VersionString(TVerInfoRes::viCompanyName).empty());
  EXPECT_FALSE(info.VersionString(TVerInfoRes::viFileDescription).empty());
  EXPECT_EQ(info.FileVersionText(), "1.0.0.0");
  EXPECT_EQ(info.VersionString(TVerInfoRes::viFileVersion), "1.0.0.0");
  EXPECT_EQ(info.VersionString(TVerInfoRes::viLegalTrademarks), "");  // absent: empty
  EXPECT_EQ(info.Flags().Count(), 0);
  EXPECT_EQ(GetVersionCaption(ProgramPath()), "Dravlen 1.0.0.0");
}

TEST(VerInfo, AnyOtherFileHasNone) {
  const std::string other = testsupport::MakeTempDir("ver") + "/other.exe";
  testsupport::WriteAll(other, "MZ");
  try {
    TVerInfoRes info(other);
    FAIL() << "no error raised";
  } catch (const ENoVerInfoError& e) {
    EXPECT_STREQ(e.what(), "No Version Info Available.");
  }
  EXPECT_THROW(GetVersionCaption(other), ENoVerInfoError);
  EXPECT_THROW(GetVersionCaption(""), ENoVerInfoError);
}

TEST(VerInfo, RegisteredResourceReadsVersionFlagsAndErrors) {
  const std::string file = testsupport::MakeTempDir("ver") + "/tool.exe";
  testsupport::WriteAll(file, "MZ");
  VersionResource r;
  r.fileVersion = {1, 3, 0, 12};
  // Flags 1|2|8|32 under mask 1|2|32 leave three set bits (43 & 35 = 35), so the 8 bit is never
  // reported.
  r.fileFlags = 1 | 2 | 8 | 32;
  r.fileFlagsMask = 2 | 32 | 1;  // private build masked out
  r.strings["ProductName"] = "Tool";
  RegisterVersionResource(file, r);
  {
    TVerInfoRes info(file);
    EXPECT_EQ(info.FileVersionText(), "1.3.0.12");
    EXPECT_EQ(GetVersionCaption(file), "Tool 1.3.0.12");
    ASSERT_EQ(info.Flags().Count(), 3);
    // The list comes in the order Pre-release, Special build, Debug, not in rising bit order.
    EXPECT_EQ(info.Flags()[0], "Pre-release");
    EXPECT_EQ(info.Flags()[1], "Special build");
    EXPECT_EQ(info.Flags()[2], "Debug");
  }
  struct Damage {
    void (*apply)(VersionResource&);
    const char* message;
  };
  const Damage cases[] = {
      {[](VersionResource& v) { v.readable = false; }, "Cannot obtain version info."},
      {[](VersionResource& v) { v.hasTranslation = false; }, "No language info."},
      {[](VersionResource& v) { v.fixedInfoSize = 40; }, "No fixed file info"},
  };
  for (const Damage& d : cases) {
    // Each case starts from a copy of the good resource, so only one field is damaged at a time.
    VersionResource bad = r;
    d.apply(bad);
    RegisterVersionResource(file, bad);
    try {
      TVerInfoRes info(file);
      ADD_FAILURE() << d.message;
    } catch (const ENoVerInfoError&) {
      ADD_FAILURE() << "wrong class for " << d.message;
    } catch (const EVerInfoError& e) {
      EXPECT_STREQ(e.what(), d.message);
    }
  }
  UnregisterVersionResource(file);
  EXPECT_THROW(TVerInfoRes{file}, ENoVerInfoError);
}

}  // namespace
}  // namespace core
