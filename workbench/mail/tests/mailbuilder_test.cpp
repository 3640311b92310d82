// What the e-mail dialog's fields become when the mail goes, without a
// window: the mail's lines (body and signature) and the SMTP client's
// connection from the settings.
#include "workbench/mail/mailbuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using workbench::TSMTPAuthType;

// Each case lists the lines MailLines gives: the body split at its line breaks, two empty lines,
// then name, company and address with an empty line between each. A line break that ends the body
// adds no line of its own, so "Line\r\n" gives "Line" and then the two empty lines, while an empty
// body still gives one empty line, three in all before "Ann".
TEST(MailLines, TheBodyThenTheSignature) {
  struct Case {
    const char* label;
    std::string body, name, company, address;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"body and sender", "Please check.\nThanks.", "Ann Smith", "\xC3\x96lwerk", "ann@example.com",
       {"Please check.", "Thanks.", "", "", "Ann Smith", "", "\xC3\x96lwerk", "", "ann@example.com"}},
      {"empty body: one empty line", "", "Ann", "Co", "a@example.com",
       {"", "", "", "Ann", "", "Co", "", "a@example.com"}},
      {"body ending in a line break", "Line\r\n", "Ann", "Co", "a@example.com",
       {"Line", "", "", "Ann", "", "Co", "", "a@example.com"}},
      {"body of empty lines kept", "\n\nx", "Ann", "Co", "a@example.com",
       {"", "", "x", "", "", "Ann", "", "Co", "", "a@example.com"}},
      {"no sender: the signature lines stand empty", "Body", "", "", "",
       {"Body", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the case's label on any failure, since every case runs through the same
    // EXPECT_EQ.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(workbench::MailLines(c.body, c.name, c.company, c.address).Items(), c.lines);
  }
}

// Kinds outside the three named ones, such as 3 and -1, fall back to satNone, both in SmtpAuthType
// and in the client that SetUpSmtpClient configures.
TEST(SmtpClientSetUp, EachAuthenticationKindMapsToItsLogIn) {
  const std::pair<int, TSMTPAuthType> cases[] = {
      {workbench::AuthNone, TSMTPAuthType::satNone},
      {workbench::AuthSMTP, TSMTPAuthType::satDefault},
      {workbench::AuthPopBeforeSMTP, TSMTPAuthType::satSASL},
      {3, TSMTPAuthType::satNone},
      {-1, TSMTPAuthType::satNone},
  };
  for (const auto& [kind, auth] : cases) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(workbench::SmtpAuthType(kind), auth);
    // Fresh settings and a fresh client for each case, so AuthKind is the only value that differs
    // between cases.
    workbench::TSmtpSettings settings;
    settings.AuthKind = kind;
    workbench::TSMTPClient client;
    workbench::SetUpSmtpClient(client, settings);
    EXPECT_EQ(client.AuthType, auth);
  }
}

TEST(SmtpClientSetUp, TheClientGetsTheSettingsConnection) {
  const workbench::TSmtpSettings settings{.Host = "  smtp.example.com ", .Port = 587, .UserName = "Ann M\xC3\xBCller",
                                          .Password = " p\xC3\xA4ss ", .PopHost = "pop.example.com", .PopPort = 995,
                                          .AuthKind = workbench::AuthSMTP};
  workbench::TSMTPClient client;
  // The timeouts are read before setup so the test can show that SetUpSmtpClient leaves the
  // client's own defaults unchanged.
  const long connectTimeout = client.ConnectTimeout;
  const long replyTimeout = client.ReplyTimeout;
  workbench::SetUpSmtpClient(client, settings);
  EXPECT_EQ(client.Host, "smtp.example.com");   // blanks typed around it dropped
  EXPECT_EQ(client.Port, 587);
  EXPECT_EQ(client.Username, "Ann M\xC3\xBCller");
  EXPECT_EQ(client.Password, " p\xC3\xA4ss ");   // as typed: blanks may belong to it
  EXPECT_EQ(client.AuthType, TSMTPAuthType::satDefault);
  EXPECT_EQ(client.ConnectTimeout, connectTimeout);
  EXPECT_EQ(client.ReplyTimeout, replyTimeout);
  // Setting up only copies the settings onto the client; it opens no connection.
  EXPECT_FALSE(client.Connected());
}

}  // namespace
