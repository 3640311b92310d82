/*
 * Tests the text layer: conversion between Windows-1252 and UTF-8, UTF-8 validation, shown text of
 * mixed bytes, and text files written back in the encoding they were read in. File errors must
 * raise with fixed English messages naming the path, whatever the locale, and must leave an
 * existing file as it was. The last test covers memory and file streams: short reads, exact reads
 * that raise, seeking, and opening without regard to case.
 */
#include "platform/textfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "platform/streams.h"
#include "platform/sysutils.h"
#include "testsupport/locales.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // All 256 byte values, so every Windows-1252 byte, the undefined ones included, makes the round
  // trip.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_TRUE(FitsCp1252(utf8));
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");   // undefined: same code point
  EXPECT_EQ(Cp1252ToUtf8("\x9F"), "\xC5\xB8");
  // A character with no Windows-1252 byte becomes "?" in its place, and the rest is kept.
  EXPECT_EQ(Utf8ToCp1252("\xCE\xA9x"), "?x");
  EXPECT_FALSE(FitsCp1252("\xCE\xA9"));
}

TEST(CodePage, Utf8Validation) {
  // Valid cases: ASCII and sequences of two, three and four bytes. Invalid cases: a lone
  // continuation byte, a cut sequence, an overlong form, an encoded surrogate, a code point past
  // the Unicode range, and 0xFF.
  const std::pair<const char*, bool> cases[] = {
      {"plain", true},       {"\xC2\xB0", true},       {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\xB0", false},       {"\xC2", false},          {"\xC0\x80", false},    {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false}, {"\xFF", false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
  // One invalid byte is enough to decode the whole text as Windows-1252.
  EXPECT_EQ(DecodeText("\xB0").encoding, TextEncoding::Windows1252);
  EXPECT_EQ(DecodeText("\xC2\xB0").encoding, TextEncoding::Utf8);
}

// A path is bytes: a folder named in Windows-1252 beside UTF-8 ones shows
// its letters, the UTF-8 parts stay as they are, and nothing becomes a
// replacement mark.
TEST(CodePage, ShownTextOfMixedBytes) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"/data/K\xC3\xA4ltedaten/\xE5\x86\xB7.ini", "/data/K\xC3\xA4ltedaten/\xE5\x86\xB7.ini"},
      {"/data/K\xE4lte alt/J\xC3\xBCrgen/K\xFChl\x96raum.ini",
       "/data/K\xC3\xA4lte alt/J\xC3\xBCrgen/K\xC3\xBChl\xE2\x80\x93raum.ini"},
      {"cut \xE5\x86", "cut \xC3\xA5\xE2\x80\xA0"},   // a CJK sequence cut short: two Windows-1252 letters
      {"\x81", "\xC2\x81"},
      {"", ""},
  };
  // The shown text must be valid UTF-8 in every case, including the one cut short.
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.bytes), c.shown) << c.bytes;
    EXPECT_TRUE(IsValidUtf8(ShownText(c.bytes))) << c.bytes;
  }
}

TEST(TextFiles, WrittenBackInTheirEncoding) {
  std::string dir = testsupport::MakeTempDir("tf");
  // A lone 0xB0 byte is not valid UTF-8, so the file is read as Windows-1252 and its text comes
  // back as UTF-8.
  testsupport::WriteAll(dir + "/a.txt", "25 \xB0" "C");
  TextFileContent c = ReadTextFile(dir + "/a.txt");
  EXPECT_EQ(c.text, "25 \xC2\xB0" "C");
  EXPECT_EQ(c.encoding, TextEncoding::Windows1252);
  // Written back in the encoding it was read in, the old bytes stay and only "!" is added.
  WriteTextFile(dir + "/a.txt", c.text + "!", c.encoding);
  EXPECT_EQ(testsupport::ReadAll(dir + "/a.txt"), "25 \xB0" "C!");
  // Text that Windows-1252 cannot hold is written as its UTF-8 bytes, not with "?" marks, even
  // though Windows-1252 was asked for.
  WriteTextFile(dir + "/b.txt", "\xCE\xA9", TextEncoding::Windows1252);
  EXPECT_EQ(testsupport::ReadAll(dir + "/b.txt"), "\xCE\xA9");
}

TEST(TextFiles, FailuresRaiseAndKeepTheOldFile) {
  std::string dir = testsupport::MakeTempDir("tf");
  try {
    ReadFileBytes(dir + "/missing.txt");
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + dir + "/missing.txt\". ", 0), 0u);
  }
  testsupport::WriteAll(dir + "/plain", "x");
  try {
    // A plain file stands where a folder is needed, so creating a file below it fails.
    WriteFileBytes(dir + "/plain/sub.txt", "data");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + dir + "/plain/sub.txt\". ", 0), 0u);
  }
  testsupport::WriteAll(dir + "/keep.txt", "old contents");
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  // A 16-byte limit makes the 1000-byte write fail partway through.
  limit.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &limit);
  bool raised = false;
  try {
    WriteFileBytes(dir + "/keep.txt", std::string(1000, 'n'));
  } catch (const EFCreateError&) {
    raised = true;
  }
  // The limit and the handler are put back before any check, so a failed expectation does not
  // leave them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  EXPECT_EQ(testsupport::ReadAll(dir + "/keep.txt"), "old contents");
}

// The messages of files that cannot be opened or created name the path
// with its letters as they are and give the reason in English, whatever the
// locale: a German session would otherwise mix its language (and a Latin-1
// one its bytes) into the message.
TEST(TextFiles, FailureMessagesNameThePathAndDoNotFollowTheLocale) {
  // dir is a file given a folder's name, so anything below it fails with "Not a directory".
  const std::string dir = testsupport::MakeTempDir("K\xC3\xA4ltedaten") + "/Pr\xC3\xBC" "fstand \xC3\xBC";
  testsupport::WriteAll(dir, "a file where a folder is expected");
  const std::string missing = testsupport::MakeTempDir("\xE5\x86\xB7\xE5\x87\x8D") + "/K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98.ini";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string message;
  };
  const Case cases[] = {
      {"read a missing file", [&] { ReadFileBytes(missing); },
       "Cannot open file \"" + missing + "\". No such file or directory"},
      {"open a missing file as a stream", [&] { TFileStream stream(missing, TFileMode::fmOpenRead); },
       "Cannot open file \"" + missing + "\". No such file or directory"},
      {"write below a file", [&] { WriteFileBytes(dir + "/Gro\xC3\x9F.ini", "x"); },
       "Cannot create file \"" + dir + "/Gro\xC3\x9F.ini\". Not a directory"},
      {"create below a file", [&] { TFileStream stream(dir + "/Gro\xC3\x9F.cmp", TFileMode::fmCreate); },
       "Cannot create file \"" + dir + "/Gro\xC3\x9F.cmp\". Not a directory"},
  };
  for (const char* locale : testsupport::kTestLocales) {
    testsupport::ScopedLocale scoped(locale);
    // SystemErrorMessage must give English in every test locale.
    EXPECT_EQ(SystemErrorMessage(ENOENT), "No such file or directory") << locale;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.what);
      try {
        c.run();
        ADD_FAILURE() << "no error";
      } catch (const EStreamError& e) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
  }
}

TEST(Streams, MemoryAndFile) {
  TMemoryStream m;
  const char data[] = "abcdef";
  m.WriteBuffer(data, 6);
  EXPECT_EQ(m.Size(), 6);
  // Read returns what is there, 4 of the 10 bytes asked for from position 2, without raising.
  // ReadBuffer raises when it cannot fill the whole buffer.
  m.SetPosition(2);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 10), 4);
  EXPECT_STREQ(buf, "cdef");
  m.SetPosition(4);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  try {
    m.SetPosition(5);
    m.ReadBuffer(buf, 2);
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }

  std::string dir = testsupport::MakeTempDir("st");
  {
    TFileStream f(dir + "/f.bin", TFileMode::fmCreate);
    // A count of 0 copies the whole stream from its start: all 6 bytes, although m's position is 5
    // after the reads above.
    f.CopyFrom(m, 0);
    EXPECT_EQ(f.Size(), 6);
  }
  {
    TFileStream f(dir + "/F.BIN", TFileMode::fmOpenRead);   // found without regard to case
    // Seeking -2 from the end of 6 bytes gives position 4.
    EXPECT_EQ(f.Seek(-2, TSeekOrigin::soEnd), 4);
    f.ReadBuffer(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    // At the end, Read returns 0 rather than raising.
    EXPECT_EQ(f.Read(buf, 1), 0);
    // A stream opened for reading raises on a write.
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  EXPECT_THROW(TFileStream(dir + "/none.bin", TFileMode::fmOpenRead), EFOpenError);
  // A folder cannot be opened as a file stream.
  EXPECT_THROW(TFileStream(dir, TFileMode::fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir + "/no/dir.bin", TFileMode::fmCreate), EFCreateError);
  TMemoryStream loaded;
  loaded.LoadFromFile(dir + "/f.bin");
  EXPECT_EQ(loaded.Bytes().size(), 6u);
}

}  // namespace
