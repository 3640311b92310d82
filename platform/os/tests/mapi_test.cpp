/*
 * Tests the mail-sending call and the profile query against a fake xdg-email that records each
 * argument ended by a NUL byte and exits with a chosen code. Each test builds a MapiMessage, calls
 * MAPISendMail, and then compares the recorded command line or the returned result code. Refusals
 * are checked both by their code and by the mailer never having run. Attachments are real files
 * written into temporary folders, so that missing files, folders and renamed copies can be told
 * apart.
 */
#include "platform/os/mapi.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/sysutils.h"
#include "testsupport/fakemailer.h"
#include "testsupport/locales.h"
#include "testsupport/testenv.h"

namespace {

using namespace platform;
using testsupport::MakeTempDir;
using testsupport::ReadAll;
using testsupport::WriteAll;

// A stand-in xdg-email first on PATH that records its arguments, each ended
// by a NUL byte, and exits with the code set ("INT": it dies of an interrupt).
class MapiTest : public ::testing::Test {
 protected:
  // A PATH on which no xdg-email can be found.
  void RemoveMailer() { setenv("PATH", MakeTempDir("nomailer").c_str(), 1); }
  void SetExitCode(const std::string& code) { mailer_.SetExitCode(code); }
  bool MailerRan() const { return mailer_.Ran(); }
  // Splits the record at each NUL. For example, "--utf8\0x@e\0" gives {"--utf8", "x@e"}; bytes
  // after the last NUL are dropped, and an empty record gives no arguments.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args;
    const std::string all = ReadAll(mailer_.ArgsFile());
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(all.substr(start, end - start));
    return args;
  }
  std::string MakeFile(const std::string& folderHint, const std::string& name, const std::string& bytes) {
    const std::string path = MakeTempDir(folderHint) + "/" + name;
    WriteAll(path, bytes);
    return path;
  }

  // ArgEnd::Nul makes the record match the NUL split in Arguments, so arguments that hold blanks
  // or line breaks come back whole.
  testsupport::FakeMailClient mailer_{testsupport::FakeMailClient::ArgEnd::Nul, "mailer"};
};

// The section and key are matched without regard to case, and any other pair gives back the
// caller's default. With no mailer reachable, the answer is 0 even when the default is 5.
TEST_F(MapiTest, ProfileAnswersMapiOnlyWhenTheMailerCanRun) {
  EXPECT_EQ(GetProfileInt("mail", "mapi", 0), 1);
  EXPECT_EQ(GetProfileInt("MAIL", "MAPI", 0), 1);
  EXPECT_EQ(GetProfileInt("mail", "other", 7), 7);
  EXPECT_EQ(GetProfileInt("windows", "mapi", 3), 3);
  RemoveMailer();
  EXPECT_EQ(GetProfileInt("mail", "mapi", 5), 0);
}

TEST_F(MapiTest, HandsRecipientsSubjectBodyAndAttachmentsToTheMailer) {
  const std::string a = MakeFile("a", "report.ini", "one");
  const std::string b = MakeFile("b", "notes.txt", "two");
  MapiMessage message;
  message.subject = "Compressor data file";
  message.noteText = "Line one\r\nLine two";
  message.originator = MapiRecipDesc{MAPI_ORIG, "Me", "me@example.com"};
  message.recips = {{MAPI_TO, "x@example.com", "SMTP:x@example.com"},
                    {MAPI_CC, "c@example.com", "SMTP:c@example.com"},
                    {MAPI_BCC, "d@example.com", "smtp:d@example.com"},
                    {MAPI_TO, "y@example.com", "SMTP:y@example.com"},
                    {MAPI_TO, "name-only@example.com", ""},
                    {MAPI_TO, "", "SMTP:"}};   // nothing to pass on
  message.files = {{0, -1, a, "report.ini", ""}, {0, -1, b, "", ""}};

  // The flags and the originator do not change what is handed over. The expected order is
  // "--utf8", then Cc, Bcc, subject, body and attachments, with the To addresses last. An "SMTP:"
  // prefix goes in either case, the name stands in when no address is given, and an entry with
  // neither is dropped.
  EXPECT_EQ(MAPISendMail(0, nullptr, message, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG, 0),
            SUCCESS_SUCCESS);
  const std::vector<std::string> expected = {
      "--utf8",  "--cc",     "c@example.com",        "--bcc",  "d@example.com", "--subject",
      "Compressor data file", "--body", "Line one\r\nLine two", "--attach", a, "--attach", b,
      "x@example.com", "y@example.com", "name-only@example.com"};
  EXPECT_EQ(Arguments(), expected);
}

TEST_F(MapiTest, AnEmptyMessageStillReachesTheMailer) {
  EXPECT_EQ(MAPISendMail(0, nullptr, MapiMessage{}, 0, 0), SUCCESS_SUCCESS);
  // Even with nothing in the message, the encoding option is still passed.
  EXPECT_EQ(Arguments(), std::vector<std::string>{"--utf8"});
}

TEST_F(MapiTest, MailerOutcomesMapToResultCodes) {
  struct Case { const char* exit; unsigned long result; };
  // "1" and "4" both map to MAPI_E_FAILURE, and "INT" stands for the mailer dying of an interrupt.
  const Case cases[] = {
      {"0", SUCCESS_SUCCESS},
      {"1", MAPI_E_FAILURE},                    // command line refused
      {"2", MAPI_E_ATTACHMENT_NOT_FOUND},
      {"3", MAPI_E_NOT_SUPPORTED},              // no mail client to hand to
      {"4", MAPI_E_FAILURE},
      {"5", MAPI_E_ATTACHMENT_OPEN_FAILURE},
      {"INT", MAPI_USER_ABORT},
  };
  MapiMessage message;
  message.recips = {{MAPI_TO, "x@example.com", "SMTP:x@example.com"}};
  for (const Case& c : cases) {
    SetExitCode(c.exit);
    // Streaming the exit code names the failing case in the test output.
    EXPECT_EQ(MAPISendMail(0, nullptr, message, 0, 0), c.result) << c.exit;
  }
}

TEST_F(MapiTest, WithoutTheMailerNothingIsSupported) {
  RemoveMailer();
  EXPECT_EQ(MAPISendMail(0, nullptr, MapiMessage{}, 0, 0), MAPI_E_NOT_SUPPORTED);
  EXPECT_FALSE(MailerRan());
}

// Each of these messages is refused by checks made before xdg-email starts. The final MailerRan
// check covers all five calls at once.
TEST_F(MapiTest, UnusableAttachmentsAndRecipientsStopBeforeTheMailer) {
  MapiMessage missing;
  missing.files = {{0, -1, mailer_.Folder() + "/no such file.txt", "no such file.txt", ""}};
  EXPECT_EQ(MAPISendMail(0, nullptr, missing, 0, 0), MAPI_E_ATTACHMENT_NOT_FOUND);
  MapiMessage folder;
  folder.files = {{0, -1, mailer_.Folder(), "", ""}};
  EXPECT_EQ(MAPISendMail(0, nullptr, folder, 0, 0), MAPI_E_ATTACHMENT_NOT_FOUND);
  MapiMessage empty;
  empty.files = {{0, -1, "", "", ""}};
  EXPECT_EQ(MAPISendMail(0, nullptr, empty, 0, 0), MAPI_E_ATTACHMENT_NOT_FOUND);

  // xdg-email would read these as its own options.
  MapiMessage option;
  // An address starting with "--" would otherwise reach xdg-email as one of its own options.
  option.recips = {{MAPI_TO, "--attach", "SMTP:--attach"}};
  EXPECT_EQ(MAPISendMail(0, nullptr, option, 0, 0), MAPI_E_INVALID_RECIPS);
  MapiMessage lineBreak;
  // The line break lies inside the address rather than at an end, so trimming cannot remove it and
  // the message is refused.
  lineBreak.recips = {{MAPI_CC, "a@b.c\nBcc: x@y.z", "SMTP:a@b.c\nBcc: x@y.z"}};
  EXPECT_EQ(MAPISendMail(0, nullptr, lineBreak, 0, 0), MAPI_E_INVALID_RECIPS);
  EXPECT_FALSE(MailerRan());
}

// Addresses are trimmed by the platform's one rule: blanks and control
// characters at either end go (a line break that ends a pasted address no
// longer refuses the message), while one inside still stops it.
TEST_F(MapiTest, AddressesAreTrimmedOfBlanksAndControlCharactersAtTheirEnds) {
  MapiMessage message;
  message.recips = {{MAPI_TO, "x@example.com", " SMTP:x@example.com\r\n"},
                    {MAPI_CC, "", "\tsmtp: c@example.com \n"},
                    {MAPI_TO, "\r\nname-only@example.com\r\n", ""}};
  EXPECT_EQ(MAPISendMail(0, nullptr, message, 0, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"--utf8", "--cc", "c@example.com", "x@example.com",
                                                   "name-only@example.com"}));
}

// Subjects, bodies and attachments in the letters engineers use, in folders
// named the same way, reach the mail client byte for byte as UTF-8 (the
// "--utf8" xdg-email is told of), whatever locale the program runs under.
TEST_F(MapiTest, NonAsciiTextsAndPathsReachTheMailerIntact) {
  const std::string umlauts = MakeFile("K\xC3\xA4ltedaten", "K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98.ini", "one");
  const std::string cjk = MakeFile("Pr\xC3\xBC" "fstand \xC3\xBC", "\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F.ini", "two");
  const std::string renamed = "Gro\xC3\x9F \xE5\x86\xB7\xE5\x87\x8D.ini";
  MapiMessage message;
  message.subject = "K\xC3\xA4ltetechnik f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume \xE2\x80\x93 \xE5\x86\xB7\xE5\x87\x8D";
  message.noteText = "Gr\xC3\xBC\xC3\x9F" "e\r\n10 \xC2\xB0" "C, caf\xC3\xA9";
  message.recips = {{MAPI_TO, "J\xC3\xBCrgen", "SMTP:jm@example.com"}};
  message.files = {{0, -1, umlauts, "K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98.ini", ""},
                   {0, -1, cjk, "", ""},
                   {0, -1, cjk, renamed, ""}};
  // The same message is sent once under each test locale. ScopedLocale sets the locale for that
  // round only.
  for (const char* locale : testsupport::kTestLocales) {
    SCOPED_TRACE(locale);
    testsupport::ScopedLocale scoped(locale);
    ASSERT_EQ(MAPISendMail(0, nullptr, message, 0, 0), SUCCESS_SUCCESS);
    const std::vector<std::string> args = Arguments();
    // The count is 12: "--utf8", two subject arguments, two body arguments, three "--attach" pairs
    // and one To address. The size check in every round also shows that each run's record replaces
    // the one before.
    ASSERT_EQ(args.size(), 12u);
    const std::vector<std::string> expected = {"--utf8", "--subject", message.subject, "--body", message.noteText,
                                               "--attach", umlauts, "--attach", cjk};
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 9), expected);
    EXPECT_EQ(args[9], "--attach");
    // The copy under the other name keeps that name, letters and all.
    EXPECT_EQ(ExtractFileName(args[10]), renamed);
    EXPECT_EQ(ReadAll(args[10]), "two");
    EXPECT_EQ(args[11], "jm@example.com");
  }
}

// When two attachments share one source and one display name, each gets its own copy, so the paths
// differ. The source file itself is left as it was.
TEST_F(MapiTest, AnotherDisplayNameIsHandedOverAsACopyUnderThatName) {
  const std::string path = MakeFile("c", "tmp1234.dat", "payload");
  MapiMessage message;
  message.files = {{0, -1, path, "Compressor R404A.ini", ""},
                   {0, -1, path, "Compressor R404A.ini", ""}};
  ASSERT_EQ(MAPISendMail(0, nullptr, message, 0, 0), SUCCESS_SUCCESS);
  const std::vector<std::string> args = Arguments();
  // The count is 5: "--utf8" and two "--attach" pairs, since the message has no recipients,
  // subject or body.
  ASSERT_EQ(args.size(), 5u);
  ASSERT_EQ(args[1], "--attach");
  ASSERT_EQ(args[3], "--attach");
  EXPECT_NE(args[2], args[4]);
  for (const std::string& copy : {args[2], args[4]}) {
    EXPECT_EQ(QFileInfo(QString::fromStdString(copy)).fileName().toStdString(), "Compressor R404A.ini");
    EXPECT_EQ(ReadAll(copy), "payload");
    // Kept in the program's cache, never beside the user's file.
    EXPECT_EQ(copy.rfind(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString(), 0),
              0u);
  }
  EXPECT_EQ(ReadAll(path), "payload");
}

}  // namespace
