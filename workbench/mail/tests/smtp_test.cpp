#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "fakesmtp_helpers.h"
#include "testsupport/testenv.h"
#include "workbench/mail/mailbuilder.h"
#include "workbench/mail/smtpclient.h"
#include "workbench/mail/smtpcontrol.h"

namespace {

using testsupport::FakeSmtpScript;
using testsupport::FakeSmtpServer;
using testsupport::MakeTempDir;
using testsupport::WriteAll;
using workbench::ESMTPError;
using workbench::TMimeMessage;
using workbench::TSMTPAuthType;
using workbench::TSMTPClient;
using workbench::TSMTPControl;

// ---------------------------------------------------------------------------
// A small reader of the messages the builder writes.

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct Entity {
  std::vector<std::pair<std::string, std::string>> headers;   // unfolded
  std::string body;                                            // raw, CR LF lines

  std::string Header(const std::string& name) const {
    for (const auto& [n, v] : headers)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return "";
  }
  int HeaderCount(const std::string& name) const {
    int count = 0;
    for (const auto& h : headers) count += strcasecmp(h.first.c_str(), name.c_str()) == 0;
    return count;
  }
};

Entity ParseEntity(const std::string& text) {
  Entity e;
  const std::size_t split = text.find("\r\n\r\n");
  const std::string head = text.substr(0, split);
  e.body = split == std::string::npos ? "" : text.substr(split + 4);
  for (const std::string& line : SplitLines(head)) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !e.headers.empty()) {
      e.headers.back().second += line;
      continue;
    }
    const std::size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    e.headers.emplace_back(line.substr(0, colon), value);
  }
  return e;
}

std::string Parameter(const std::string& header, const std::string& name) {
  const std::size_t at = header.find(name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 2;
  return header.substr(start, header.find('"', start) - start);
}

// The parts of a multipart message, in order.
std::vector<Entity> Parts(const Entity& message) {
  const std::string boundary = Parameter(message.Header("Content-Type"), "boundary");
  std::vector<Entity> parts;
  const std::string delimiter = "\r\n--" + boundary;
  std::size_t at = message.body.find(delimiter);
  while (at != std::string::npos) {
    std::size_t start = at + delimiter.size();
    if (message.body.compare(start, 2, "--") == 0) break;
    start += 2;   // CR LF after the delimiter
    const std::size_t next = message.body.find(delimiter, start);
    parts.push_back(ParseEntity(message.body.substr(start, next - start)));
    at = next;
  }
  return parts;
}

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

std::string DecodeBase64Lines(const std::string& text) {
  std::string joined;
  for (const std::string& line : SplitLines(text)) {
    EXPECT_LE(line.size(), 76u);
    joined += line;
  }
  return core::DecodeBase64String(joined);
}

std::string Decoded(const Entity& part) {
  const std::string encoding = part.Header("Content-Transfer-Encoding");
  if (encoding == "base64") return DecodeBase64Lines(part.body);
  if (encoding == "quoted-printable") return DecodeQuotedPrintable(part.body);
  return part.body;
}

// Attachments as the e-mail dialog reads them at Send.
workbench::TAttachmentFiles Files(std::initializer_list<std::string> paths) {
  return workbench::ReadAttachmentFiles(platform::TStringList(paths));
}

// The lines the e-mail dialog sends: body, two empty lines, name, company
// and address with empty lines between.
platform::TStringList MailLines() {
  return platform::TStringList{"Please confirm validity of the attached compressor data file...", "", "",
                               "Ann Smith", "", "Ölwerk GmbH", "", "ann@example.com",
                               "Tc < 50 & Te > -10 \"R22\""};
}

// ---------------------------------------------------------------------------
// Message building

class MessageBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("mail");
    a_ = dir_ + "/R404A.ini";
    b_ = dir_ + "/plot.png";
    WriteAll(a_, "[Header]\r\nName=ZX21\r\n");
    std::string binary;
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);
    WriteAll(b_, binary);
    binary_ = binary;
  }
  std::string dir_, a_, b_, binary_;
  TSMTPControl control_;
};

TEST_F(MessageBuildTest, TwoAttachmentsGiveFourPartsInOrder) {
  auto message = control_.BuildMessage(MailLines(), "ann@example.com", "check@example.com",
                                       "Compressor data file", Files({a_, b_}));
  message->Date = "Tue, 04 Mar 2025 10:00:00 +0000";
  const Entity mail = ParseEntity(message->BuildText());

  EXPECT_EQ(mail.Header("From"), "ann@example.com");
  EXPECT_EQ(mail.Header("To"), "check@example.com");
  EXPECT_EQ(mail.Header("Subject"), "Compressor data file");
  EXPECT_EQ(mail.Header("Date"), "Tue, 04 Mar 2025 10:00:00 +0000");
  EXPECT_EQ(mail.Header("MIME-Version"), "1.0");
  EXPECT_EQ(mail.Header("Content-Type").rfind("multipart/mixed;", 0), 0u);

  const std::vector<Entity> parts = Parts(mail);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(parts[1].Header("Content-Type"), "text/html; charset=utf-8");
  // Both text parts carry the text of the lines, UTF-8 intact; the HTML one
  // shows each line as typed, "<" and "&" included.
  EXPECT_EQ(Decoded(parts[0]), MailLines().Text());
  std::string html;
  const platform::TStringList lines = MailLines();
  for (const std::string& line : lines.Items()) html += platform::HtmlEscape(line) + "<br>\r\n";
  EXPECT_EQ(Decoded(parts[1]), html);
  EXPECT_NE(html.find("Tc &lt; 50 &amp; Te &gt; -10 &quot;R22&quot;<br>"), std::string::npos);

  const std::pair<std::string, std::string> files[] = {{"R404A.ini", "[Header]\r\nName=ZX21\r\n"},
                                                       {"plot.png", binary_}};
  for (int i = 0; i < 2; ++i) {
    const Entity& part = parts[2 + i];
    SCOPED_TRACE(files[i].first);
    EXPECT_EQ(part.Header("Content-Disposition"), "inline; filename=\"" + files[i].first + "\"");
    EXPECT_EQ(part.Header("content-id"), "<" + files[i].first + ">");
    EXPECT_EQ(part.Header("Content-Transfer-Encoding"), "base64");
    EXPECT_EQ(Parameter(part.Header("Content-Type"), "name"), files[i].first);
    EXPECT_EQ(Decoded(part), files[i].second);
  }
  EXPECT_EQ(parts[2].Header("Content-Type").rfind("text/plain;", 0), 0u);
  EXPECT_EQ(parts[3].Header("Content-Type").rfind("image/png;", 0), 0u);
}

// The files are read once, before anything is connected: a missing one
// stops the mail there, naming it; one that changes or vanishes after it
// was read goes as it was read, never left out in silence.
TEST_F(MessageBuildTest, AttachmentsGoAsTheyWereRead) {
  try {
    workbench::ReadAttachmentFiles(platform::TStringList{dir_ + "/gone.ini", b_});
    ADD_FAILURE() << "read a missing file";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "The attachment \"" + dir_ + "/gone.ini\" cannot be found, so the mail was not sent.");
  }
  const workbench::TAttachmentFiles files = workbench::ReadAttachmentFiles(platform::TStringList{a_, "", b_});
  ASSERT_EQ(files.size(), 2u);
  WriteAll(a_, "changed after it was read");
  std::remove(b_.c_str());
  auto message = control_.BuildMessage(MailLines(), "ann@example.com", "check@example.com", "s", files);
  const std::vector<Entity> parts = Parts(ParseEntity(message->BuildText()));
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[2].Header("content-id"), "<R404A.ini>");
  EXPECT_EQ(Decoded(parts[2]), "[Header]\r\nName=ZX21\r\n");
  EXPECT_EQ(parts[3].Header("content-id"), "<plot.png>");
  EXPECT_EQ(Decoded(parts[3]), binary_);
}

// A file's bytes are held once: the message takes them from what was read,
// it does not copy them (a large attachment would otherwise be held twice).
TEST_F(MessageBuildTest, TheAttachmentBytesMoveIntoTheMessage) {
  workbench::TAttachmentFiles files = Files({a_, b_});
  ASSERT_EQ(files.size(), 2u);
  const char* held[] = {files[0].Bytes.data(), files[1].Bytes.data()};
  auto message = control_.BuildMessage(MailLines(), "ann@example.com", "check@example.com", "s", std::move(files));
  ASSERT_EQ(message->MessageParts.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto* part = dynamic_cast<const workbench::TAttachmentPart*>(message->MessageParts[2 + i].get());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Bytes.data(), held[i]);
  }
  EXPECT_EQ(Decoded(Parts(ParseEntity(message->BuildText()))[3]), binary_);
}

TEST(MimeMessage, HeadersCannotBeInjectedAndNonAsciiIsEncoded) {
  TMimeMessage message;
  // An address text with a line break is refused, not mended.
  message.From = "ann@example.com\r\nBcc: evil@example.com";
  EXPECT_THROW(message.BuildText(), ESMTPError);
  message.From = "ann@example.com";
  message.Recipients = "\"Smith, Ann\" <ann@example.com>, ,bob@example.com;carl@example.com";
  message.Subject = "Kältemittel R404A\r\nX-Injected: yes — überprüfen bitte, dieser Betreff ist lang genug zum Falten";
  message.Body.Add("Body");
  const std::string text = message.BuildText();
  const Entity mail = ParseEntity(text);
  EXPECT_EQ(mail.HeaderCount("Bcc"), 0);
  EXPECT_EQ(mail.HeaderCount("X-Injected"), 0);
  EXPECT_EQ(mail.Header("To"), "\"Smith, Ann\" <ann@example.com>, bob@example.com, carl@example.com");
  EXPECT_EQ(message.RecipientAddresses(),
            (std::vector<std::string>{"ann@example.com", "bob@example.com", "carl@example.com"}));
  // Every header line is 7-bit and at most 76 characters long.
  for (const std::string& line : SplitLines(text.substr(0, text.find("\r\n\r\n")))) {
    EXPECT_LE(line.size(), 76u) << line;
    for (char c : line) EXPECT_LT(static_cast<unsigned char>(c), 128u) << line;
  }
  // The encoded words give the subject back.
  std::string subject;
  std::string words = mail.Header("Subject");
  for (std::size_t at = words.find("=?UTF-8?B?"); at != std::string::npos; at = words.find("=?UTF-8?B?", at)) {
    const std::size_t end = words.find("?=", at + 10);
    subject += core::DecodeBase64String(words.substr(at + 10, end - at - 10));
    at = end;
  }
  EXPECT_EQ(subject,
            "Kältemittel R404A X-Injected: yes — überprüfen bitte, dieser Betreff ist lang genug zum Falten");
  // Without parts the body is one plain-text entity.
  EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(Decoded(mail), "Body\r\n");
}

// The text of a header value made of RFC 2047 "B" words and plain text:
// the words decoded, the blanks between two words dropped.
std::string DecodeWords(const std::string& value) {
  std::string out;
  std::size_t at = 0;
  bool afterWord = false;
  while (at < value.size()) {
    const std::size_t word = value.find("=?UTF-8?B?", at);
    std::string plain = value.substr(at, word == std::string::npos ? std::string::npos : word - at);
    if (!(afterWord && word != std::string::npos && plain.find_first_not_of(' ') == std::string::npos)) out += plain;
    if (word == std::string::npos) break;
    const std::size_t end = value.find("?=", word + 10);
    out += core::DecodeBase64String(value.substr(word + 10, end - word - 10));
    at = end + 2;
    afterWord = true;
  }
  return out;
}

// %XX decoded.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The RFC 2231 value of a parameter: "name*=" or its continuations
// "name*0*=", "name*1*=" ..., charset and language dropped, %XX decoded.
std::string ExtendedValue(const std::string& header, const std::string& name) {
  std::string joined;
  auto take = [&](const std::string& key) {
    const std::size_t at = header.find("; " + key);
    if (at == std::string::npos) return false;
    const std::size_t start = at + 2 + key.size();
    joined += header.substr(start, header.find(';', start) - start);
    return true;
  };
  if (!take(name + "*=")) {
    for (int i = 0; take(name + "*" + std::to_string(i) + "*="); ++i) {
    }
  }
  const std::size_t quote = joined.find("''");
  if (quote == std::string::npos) return "";
  EXPECT_EQ(joined.substr(0, quote), "UTF-8");
  return PercentDecoded(joined.substr(quote + 2));
}

// Subject, sender and recipient names, body and attachment names in the
// letters engineers use reach the mail program as it reads them: 7-bit
// header lines of at most 76 characters, encoded words for the subject and
// display names, RFC 2231 and encoded-word file names, UTF-8 text parts.
// ASCII names keep their plain form.
TEST(MimeMessage, NonAsciiNamesAndTextsAreEncodedAsMailProgramsReadThem) {
  const std::string folder = MakeTempDir("Pr\xC3\xBC" "fstand \xC3\xBC");
  struct Case {
    const char* what;
    std::string fileName;
  };
  const Case cases[] = {
      {"ASCII", "R404A.ini"},
      {"umlauts and sharp s", "K\xC3\xA4ltetechnik f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume Gro\xC3\x9F.ini"},
      {"dash, O stroke, e acute", "\xC3\x98 \xE2\x80\x93 caf\xC3\xA9.ini"},
      {"CJK, long enough for continuations",
       "\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF \xE5\x86\xB7\xE5\x87\x8D"
       "\xE6\xA9\x9F\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF \xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F.ini"},
  };
  const std::string subject = "\xE5\x86\xB7\xE5\x87\x8D K\xC3\xA4ltetechnik \xE2\x80\x93 Pr\xC3\xBC" "fstand \xC3\x98";
  const std::string body = "Daten f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume, 10 \xC2\xB0" "C, \xE5\x86\xB7\xE5\x87\x8D";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/" + c.fileName;
    WriteAll(path, "[Header]\r\nManufacturer=K\xE4ltetechnik\r\n");
    TSMTPControl control;
    auto message = control.BuildMessage(platform::TStringList{body}, "J\xC3\xBCrgen M\xC3\xBCller <jm@example.com>",
                                        "\"K\xC3\xBChl, Anna\" <anna@example.com>, bob@example.com", subject,
                                        Files({path}));
    const std::string text = message->BuildText();
    const std::string head = text.substr(0, text.find("\r\n\r\n"));
    const Entity mail = ParseEntity(text);
    const std::vector<Entity> parts = Parts(mail);
    ASSERT_EQ(parts.size(), 3u);
    // Every header line, of the message and of its parts, is 7-bit and folded.
    std::string rawHeads = head;
    for (std::size_t at = text.find("\r\n--"); at != std::string::npos; at = text.find("\r\n--", at + 4)) {
      const std::size_t start = text.find("\r\n", at + 4) + 2;
      rawHeads += "\r\n" + text.substr(start, text.find("\r\n\r\n", start) - start);
    }
    for (const std::string& line : SplitLines(rawHeads)) {
      EXPECT_LE(line.size(), 76u) << line;
      for (char ch : line) EXPECT_LT(static_cast<unsigned char>(ch), 128u) << line;
    }
    EXPECT_EQ(DecodeWords(mail.Header("Subject")), subject);
    EXPECT_EQ(DecodeWords(mail.Header("From")), "J\xC3\xBCrgen M\xC3\xBCller <jm@example.com>");
    EXPECT_EQ(DecodeWords(mail.Header("To")), "K\xC3\xBChl, Anna <anna@example.com>, bob@example.com");
    EXPECT_EQ(message->RecipientAddresses(), (std::vector<std::string>{"anna@example.com", "bob@example.com"}));
    EXPECT_EQ(message->SenderAddress(), "jm@example.com");
    for (int i = 0; i < 2; ++i)
      EXPECT_NE(parts[i].Header("Content-Type").find("; charset=utf-8"), std::string::npos);
    EXPECT_EQ(Decoded(parts[0]), body + "\r\n");
    EXPECT_EQ(Decoded(parts[1]), body + "<br>\r\n");

    const Entity& file = parts[2];
    const std::string type = file.Header("Content-Type");
    const std::string disposition = file.Header("Content-Disposition");
    EXPECT_EQ(DecodeWords(Parameter(type, "name")), c.fileName);
    EXPECT_EQ(DecodeWords(Parameter(disposition, "filename")), c.fileName);
    if (c.fileName == "R404A.ini") {
      EXPECT_EQ(disposition, "inline; filename=\"R404A.ini\"");
      EXPECT_EQ(type, "text/plain; name=\"R404A.ini\"");
    } else {
      EXPECT_EQ(ExtendedValue(disposition, "filename"), c.fileName) << disposition;
      EXPECT_EQ(ExtendedValue(type, "name"), c.fileName) << type;
    }
    EXPECT_EQ(Decoded(file), "[Header]\r\nManufacturer=K\xE4ltetechnik\r\n");
  }
}

// A long file name of letters outside ASCII goes in RFC 2231
// continuations that each hold whole letters: a reader that decodes each
// on its own meets no half of a letter, and the joined value is the name.
TEST(MimeMessage, FileNameContinuationsSplitOnlyBetweenCharacters) {
  const struct {
    const char* what;
    std::string letter;
  } letters[] = {
      {"two bytes", "\xC3\xBC"}, {"three bytes", "\xE5\x86\xB7"}, {"four bytes", "\xF0\x9F\x8C\xA1"}};
  for (const auto& l : letters) {
    // Every offset of the letters against the continuations' length.
    for (std::size_t prefix = 0; prefix < 4; ++prefix) {
      SCOPED_TRACE(std::string(l.what) + ", prefix " + std::to_string(prefix));
      std::string name(prefix, 'x');
      for (int i = 0; i < 30; ++i) name += l.letter;
      name += ".ini";
      TMimeMessage message;
      message.From = "ann@example.com";
      message.Recipients = "check@example.com";
      message.AddAttachmentPart({"/data/" + name, "x"});
      const std::vector<Entity> parts = Parts(ParseEntity(message.BuildText()));
      ASSERT_EQ(parts.size(), 1u);
      const std::string disposition = parts[0].Header("Content-Disposition");
      EXPECT_EQ(ExtendedValue(disposition, "filename"), name);
      int pieces = 0;
      for (std::size_t at = disposition.find("filename*"); at != std::string::npos;
           at = disposition.find("filename*", at + 1), ++pieces) {
        const std::size_t start = disposition.find('=', at) + 1;
        std::string piece = disposition.substr(start, disposition.find(';', start) - start);
        if (piece.rfind("UTF-8''", 0) == 0) piece.erase(0, 7);
        EXPECT_TRUE(platform::IsValidUtf8(PercentDecoded(piece))) << piece;
      }
      EXPECT_GT(pieces, 2);
    }
  }
}

// What is left of a header value once the UTF-8 encoded words are taken
// out: where a mail program would find an encoded word of its own.
std::string OutsideOwnWords(const std::string& value) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t word; (word = value.find("=?UTF-8?B?", at)) != std::string::npos;) {
    out += value.substr(at, word - at);
    at = value.find("?=", word + 10) + 2;
  }
  return out + value.substr(at);
}

// Text typed in the form of an encoded word (a subject, a display name, a
// file name) reaches the recipient as typed: it is encoded itself, so that
// no mail program decodes it into something else.
TEST(MimeMessage, TextThatLooksLikeAnEncodedWordArrivesAsTyped) {
  for (const std::string typed : {"=?UTF-8?B?QQ==?=", "=?iso-8859-1?Q?caf=E9?=", "Re: =?x?q?y?= and more"}) {
    SCOPED_TRACE(typed);
    TMimeMessage message;
    message.From = "\"" + typed + "\" <ann@example.com>";
    message.Recipients = "\"" + typed + "\" <check@example.com>";
    message.Subject = typed;
    message.AddAttachmentPart({"/data/" + typed + ".ini", "x"});
    const Entity mail = ParseEntity(message.BuildText());
    EXPECT_EQ(DecodeWords(mail.Header("Subject")), typed);
    EXPECT_EQ(DecodeWords(mail.Header("From")), typed + " <ann@example.com>");
    EXPECT_EQ(DecodeWords(mail.Header("To")), typed + " <check@example.com>");
    const Entity part = Parts(mail).at(0);
    EXPECT_EQ(DecodeWords(Parameter(part.Header("Content-Disposition"), "filename")), typed + ".ini");
    EXPECT_EQ(ExtendedValue(part.Header("Content-Disposition"), "filename"), typed + ".ini");
    for (const char* header : {"Subject", "From", "To"})
      EXPECT_EQ(OutsideOwnWords(mail.Header(header)).find("=?"), std::string::npos) << header;
    EXPECT_EQ(OutsideOwnWords(part.Header("Content-Disposition")).find("=?"), std::string::npos);
  }
}

TEST(MimeEncoders, QuotedPrintable) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain\r\n", "plain\r\n"},
      {"a=b\r\n", "a=3Db\r\n"},
      {"trailing \r\n", "trailing=20\r\n"},
      {"tab\t\r\n", "tab=09\r\n"},
      {"Öl\r\n", "=C3=96l\r\n"},
      {"no end", "no end\r\n"},
      {"lf\nonly\n", "lf\r\nonly\r\n"},
      {std::string(80, 'x') + "\r\n", std::string(75, 'x') + "=\r\n" + std::string(5, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workbench::EncodeQuotedPrintable(c.in), c.out) << c.in;
  }
  // Long lines of escapes never exceed 76 characters and decode back.
  const std::string text = std::string(100, '=') + "\r\n" + std::string(50, ' ') + "\r\n";
  const std::string encoded = workbench::EncodeQuotedPrintable(text);
  for (const std::string& line : SplitLines(encoded)) EXPECT_LE(line.size(), 76u);
  EXPECT_EQ(DecodeQuotedPrintable(encoded), text);
}

TEST(MimeEncoders, ContentTypesOfFiles) {
  EXPECT_EQ(workbench::ContentTypeForFile("/a/R22.INI"), "text/plain");
  EXPECT_EQ(workbench::ContentTypeForFile("/a/page.htm"), "text/html");
  EXPECT_EQ(workbench::ContentTypeForFile("/a/cat.cmp"), "application/octet-stream");
  EXPECT_EQ(workbench::ContentTypeForFile("/a/noext"), "application/octet-stream");
}

// ---------------------------------------------------------------------------
// SMTP conversations against the fake server on 127.0.0.1

class SmtpConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("send");
    file_ = dir_ + "/R404A.ini";
    WriteAll(file_, "[Header]\r\n.starts with a dot\r\n");
  }

  void Configure(TSMTPClient& client, int port, TSMTPAuthType auth = TSMTPAuthType::satNone) {
    client.Host = "127.0.0.1";
    client.Port = port;
    client.Username = "ann";
    client.Password = "s3cret";
    client.AuthType = auth;
    client.ConnectTimeout = 5;
    client.ReplyTimeout = 5;
  }

  // Commands without the EHLO argument (the machine's name).
  static std::vector<std::string> Verbs(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    for (std::string c : commands) {
      if (c.rfind("EHLO ", 0) == 0) c = "EHLO";
      // The library announces the size when the server offers SIZE.
      const std::size_t size = c.find(" SIZE=");
      if (c.rfind("MAIL FROM:", 0) == 0 && size != std::string::npos) c.erase(size);
      out.push_back(c);
    }
    return out;
  }

  // Connects, sends the mail lines with the test's file, disconnects.
  void ConnectAndSend(TSMTPClient& client) {
    client.Connect();
    EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", "s",
                                       Files({file_})),
              0)
        << control_.LastError();
    client.Disconnect();
  }

  std::string dir_, file_;
  TSMTPControl control_;
};

TEST_F(SmtpConversationTest, SendsTheMessageWithoutAuthentication) {
  FakeSmtpServer server;
  platform::TStringList lines = MailLines();
  lines.Add(".a line with a leading dot");
  {
    TSMTPClient client;
    Configure(client, server.Port());
    client.Connect();
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(control_.SendMimeMessage(client, lines, "ann@example.com", "check@example.com, second@example.com",
                                       "Compressor data file", Files({file_})),
              0);
    EXPECT_EQ(control_.LastError(), "");
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
  }
  server.Finish();

  const std::vector<std::string> expected = {
      "EHLO", "NOOP", "MAIL FROM:<ann@example.com>", "RCPT TO:<check@example.com>",
      "RCPT TO:<second@example.com>", "DATA", "QUIT"};
  // Advertised authentication is not used when none is chosen.
  std::vector<std::string> verbs = Verbs(server.Commands());
  EXPECT_EQ(verbs, expected);
  EXPECT_EQ(server.Connections(), 1);   // the connection of Connect carries the message

  ASSERT_EQ(server.Messages().size(), 1u);
  const Entity mail = ParseEntity(server.Messages()[0]);
  EXPECT_EQ(mail.Header("Subject"), "Compressor data file");
  EXPECT_EQ(mail.Header("To"), "check@example.com, second@example.com");
  const std::vector<Entity> parts = Parts(mail);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(Decoded(parts[0]), lines.Text());
  EXPECT_EQ(Decoded(parts[2]), "[Header]\r\n.starts with a dot\r\n");
}

TEST_F(SmtpConversationTest, EachAuthenticationKindLogsInItsWay) {
  const std::string plain = core::EncodeBase64String(std::string("\0ann\0s3cret", 11));
  struct Case {
    TSMTPAuthType auth;
    std::vector<std::string> login;   // the commands between EHLO and NOOP
  };
  // The server offers LOGIN and PLAIN: the password log-in takes either,
  // and PLAIN (one exchange fewer) when both are there.
  const Case cases[] = {
      {TSMTPAuthType::satNone, {}},
      {TSMTPAuthType::satDefault, {"AUTH PLAIN", plain}},
      {TSMTPAuthType::satSASL, {"AUTH PLAIN", plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.auth));
    FakeSmtpServer server;
    {
      TSMTPClient client;
      Configure(client, server.Port(), c.auth);
      client.Connect();
      client.Disconnect();
    }
    server.Finish();
    std::vector<std::string> expected = {"EHLO"};
    expected.insert(expected.end(), c.login.begin(), c.login.end());
    expected.push_back("NOOP");
    expected.push_back("QUIT");
    std::vector<std::string> verbs = Verbs(server.Commands());
    // Some library versions send the SASL initial response with the command.
    if (verbs.size() > 1 && verbs[1] == "AUTH PLAIN " + plain) {
      verbs[1] = "AUTH PLAIN";
      verbs.insert(verbs.begin() + 2, plain);
    }
    EXPECT_EQ(verbs, expected);
  }
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

TEST_F(SmtpConversationTest, ConnectFailuresRaise) {
  TSMTPClient client;
  Configure(client, ClosedPort());
  try {
    client.Connect();
    FAIL() << "connected to a closed port";
  } catch (const ESMTPError& e) {
    EXPECT_NE(std::string(e.what()).find("Could not connect to the SMTP server 127.0.0.1:"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(client.Connected());

  // Rejected log-in.
  FakeSmtpScript script;
  script.replies["AUTH"] = "535 5.7.8 Authentication credentials invalid";
  FakeSmtpServer refusing(script);
  Configure(client, refusing.Port(), TSMTPAuthType::satDefault);
  EXPECT_THROW(client.Connect(), ESMTPError);
  EXPECT_FALSE(client.Connected());

  // Settings that cannot name a server.
  for (const char* host : {"", "  ", "mail.example.com/x", "user@mail.example.com"}) {
    client.Host = host;
    EXPECT_THROW(client.Connect(), ESMTPError) << host;
  }
  client.Host = "127.0.0.1";
  client.Port = 0;
  EXPECT_THROW(client.Connect(), ESMTPError);
}

TEST_F(SmtpConversationTest, AServerThatNeverAnswersTimesOut) {
  FakeSmtpScript script;
  script.silent = true;
  FakeSmtpServer server(script);
  TSMTPClient client;
  Configure(client, server.Port());
  client.ConnectTimeout = 1;
  client.ReplyTimeout = 1;
  EXPECT_THROW(client.Connect(), ESMTPError);
  EXPECT_FALSE(client.Connected());
}

// A refusal gives result 1 and the server's own reply, code and text, in
// words that say what was refused; a server that took the whole message and
// then said nothing may hold the mail, and the message says so.
TEST_F(SmtpConversationTest, RefusalsAfterConnectingGiveResult1) {
  struct Case {
    const char* name;
    FakeSmtpScript script;
    std::string error;   // LastError
  };
  const std::string server = "the SMTP server 127.0.0.1:";
  std::vector<Case> cases(6);
  cases[0].name = "sender refused";
  cases[0].script.replies["MAIL"] = "553 5.7.1 Sender address rejected";
  cases[0].error = " refused the sender <ann@example.com>: 553 5.7.1 Sender address rejected";
  cases[1].name = "recipient refused";
  cases[1].script.replies["RCPT"] = "550 5.1.1 No such user";
  cases[1].error = " refused the recipient <check@example.com>: 550 5.1.1 No such user";
  cases[2].name = "message refused as spam";
  cases[2].script.dataEndReply = "554 5.6.0 Message rejected";
  cases[2].error = " refused it: 554 5.6.0 Message rejected";
  cases[3].name = "message over the size limit";
  cases[3].script.dataEndReply = "552-5.3.4 Message size exceeds fixed limit\r\n552 5.3.4 of 10 MB";
  cases[3].error = " refused it: 552 5.3.4 Message size exceeds fixed limit 5.3.4 of 10 MB";
  cases[4].name = "start of the message refused";
  cases[4].script.replies["DATA"] = "451 4.3.0 Try again later";
  cases[4].error = " refused it: 451 4.3.0 Try again later";
  cases[5].name = "connection closed by the server after the message";
  cases[5].script.closeAfterData = true;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server that leaves the QUIT after a refusal unanswered: the client
    // does not wait for it (its reply time-out is far longer than the
    // server watches).
    c.script.muteAt = "QUIT";
    FakeSmtpServer fake(c.script);
    TSMTPClient client;
    Configure(client, fake.Port());
    client.ReplyTimeout = 60;
    client.Connect();
    EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", "s", {}),
              1);
    const std::string error = control_.LastError();
    EXPECT_EQ(error.find("Weird"), std::string::npos) << error;
    if (c.error.empty()) {
      EXPECT_EQ(error.rfind("The message may have been sent: " + server, 0), 0u) << error;
      EXPECT_NE(error.find("may already hold the mail, so sending it again may deliver it twice."),
                std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "The message could not be sent: " + server + std::to_string(fake.Port()) + c.error);
    }
    EXPECT_FALSE(client.Connected());
    client.Disconnect();
    fake.Finish();
    EXPECT_EQ(fake.QuitsWaitedFor(), 0);
  }
}

TEST_F(SmtpConversationTest, NothingIsSentWithoutRecipientsOrConnection) {
  FakeSmtpServer server;
  TSMTPClient client;
  Configure(client, server.Port());
  EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", "s", {}),
            1);
  EXPECT_EQ(control_.LastError(), "Not connected to the SMTP server.");
  client.Connect();
  EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", " , ", "s", {}),
            1);
  EXPECT_EQ(control_.LastError(), "No recipient address given.");
  EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "a b@example.com", "s", {}),
            1);
  // An envelope needs one sender: none is not "MAIL FROM:<>", two are not the first.
  EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), " ", "check@example.com", "s", {}), 1);
  EXPECT_EQ(control_.LastError(), "The sender is empty, so the mail was not sent.");
  EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "a@example.com, b@example.com", "check@example.com", "s",
                                     {}),
            1);
  EXPECT_EQ(control_.LastError(),
            "The sender \"a@example.com, b@example.com\" names more than one address, so the mail was not sent.");
  client.Disconnect();
  server.Finish();
  for (const std::string& c : server.Commands()) EXPECT_NE(c.rfind("MAIL", 0), 0u) << c;
  EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpControlModule, StartAndCleanUp) {
  workbench::DoneSMTPControl();
  EXPECT_THROW(workbench::SMTPControl(), platform::Exception);
  workbench::InitSMTPControl();
  TSMTPControl& first = workbench::SMTPControl();
  workbench::InitSMTPControl();   // a second start keeps the instance
  EXPECT_EQ(&workbench::SMTPControl(), &first);
  workbench::DoneSMTPControl();
  workbench::DoneSMTPControl();
  EXPECT_THROW(workbench::SMTPControl(), platform::Exception);
}

// ---------------------------------------------------------------------------
// The password never crosses a network unencrypted

TEST(TlsRule, ALogInNeedsEncryptionUnlessTheServerIsOnThisMachine) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"localhost", true},         {"LocalHost", true},          {" 127.0.0.1 ", true},
      {"127.5.6.7", true},         {"127.255.255.254", true},    {"::1", true},
      {"[::1]", true},             {"0:0:0:0:0:0:0:1", true},    {"::ffff:127.0.0.1", true},
      {"smtp.example.com", false}, {"198.51.100.1", false},      {"192.0.2.1", false},
      {"128.0.0.1", false},        {"126.255.255.255", false},   {"localhost.example.com", false},
      {"127.0.0.1.example.com", false}, {"::2", false},          {"::ffff:10.0.0.1", false},
      {"", false},                 {"[127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(workbench::IsLoopbackHost(c.host), c.loopback);
    for (TSMTPAuthType auth : {TSMTPAuthType::satNone, TSMTPAuthType::satDefault, TSMTPAuthType::satSASL}) {
      TSMTPClient client;
      client.Host = c.host;
      client.AuthType = auth;
      EXPECT_EQ(client.RequiresEncryption(), auth != TSMTPAuthType::satNone && !c.loopback)
          << static_cast<int>(auth);
    }
  }
}

// A server on this machine may take the log-in without TLS: a local relay
// or test server, where the password crosses no network.
TEST_F(SmtpConversationTest, ALogInOnThisMachineGoesWithoutEncryption) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    FakeSmtpServer server;
    {
      TSMTPClient client;
      Configure(client, server.Port(), TSMTPAuthType::satDefault);
      client.Host = host;
      client.Connect();
      EXPECT_TRUE(client.Connected());
    }
    server.Finish();
    const std::vector<std::string> verbs = Verbs(server.Commands());
    ASSERT_GE(verbs.size(), 2u);
    EXPECT_EQ(verbs[1].rfind("AUTH PLAIN", 0), 0u) << verbs[1];
    EXPECT_EQ(server.LogIns(), std::vector<std::string>{"PLAIN"});
    EXPECT_EQ(server.CommandsInPlainText(), server.Commands().size());
  }
}

// Nothing of the log-in reached the server: no AUTH, neither the user name
// nor the password, plain or in Base64.
void ExpectNoCredentials(const std::vector<std::string>& commands) {
  const std::string secrets[] = {"s3cret", core::EncodeBase64String("s3cret"), core::EncodeBase64String("ann"),
                                 core::EncodeBase64String(std::string("\0ann\0s3cret", 11))};
  for (const std::string& c : commands) {
    EXPECT_EQ(platform::UpperCase(c).find("AUTH"), std::string::npos) << c;
    for (const std::string& secret : secrets) EXPECT_EQ(c.find(secret), std::string::npos) << c;
  }
}

// A server on an address that is not a loopback one, in a network of the
// test's own: with a log-in the client asks for TLS and, offered none, stops
// before the password and says why; without a log-in the mail goes as it
// always did.
TEST_F(SmtpConversationTest, ALogInToAServerWithoutEncryptionIsRefusedBeforeThePassword) {
  testsupport::OwnNetwork network;
  if (!network.Available()) GTEST_SKIP() << "no network namespace of the test's own: " << network.Reason();
  const std::string host = testsupport::OwnNetwork::TestAddress;
  ASSERT_FALSE(workbench::IsLoopbackHost(host));
  auto refusal = [&](int port) {
    return "The SMTP server " + host + ":" + std::to_string(port) +
           " offers no encryption, so the password is not sent and the mail was not sent. "
           "Logging in needs a server that offers STARTTLS, or TLS on port 465.";
  };
  struct Case {
    const char* what;
    bool offersStartTls;   // offered, but refused when asked for
    TSMTPAuthType auth;
  };
  const Case cases[] = {
      {"no STARTTLS, AUTH LOGIN", false, TSMTPAuthType::satDefault},
      {"no STARTTLS, SASL", false, TSMTPAuthType::satSASL},
      {"STARTTLS refused, AUTH LOGIN", true, TSMTPAuthType::satDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSmtpScript script;
    script.address = host;
    if (c.offersStartTls) {
      script.capabilities.push_back("STARTTLS");
      script.replies["STARTTLS"] = "454 4.7.0 TLS not available due to temporary reason";
    }
    FakeSmtpServer server(script);
    {
      TSMTPClient client;
      Configure(client, server.Port(), c.auth);
      client.Host = host;
      try {
        client.Connect();
        ADD_FAILURE() << "connected without encryption";
      } catch (const ESMTPError& e) {
        EXPECT_EQ(e.what(), refusal(server.Port()));
      }
      EXPECT_FALSE(client.Connected());
      EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", "s",
                                         Files({file_})),
                1);
    }
    server.Finish();
    EXPECT_EQ(server.Connections(), 1);
    const std::vector<std::string> verbs = Verbs(server.Commands());
    ASSERT_FALSE(verbs.empty());
    EXPECT_EQ(verbs[0], "EHLO");   // the server was reached, and refused for what it offered
    ExpectNoCredentials(server.Commands());
    for (const std::string& v : verbs) EXPECT_NE(v.rfind("MAIL", 0), 0u) << v;
    EXPECT_TRUE(server.Messages().empty());
  }

  // Port 465 speaks TLS from the first byte: a server there that does not
  // gets no command in plain text, let alone the password.
  {
    FakeSmtpScript script;
    script.address = host;
    script.port = 465;
    FakeSmtpServer server(script);
    TSMTPClient client;
    Configure(client, 465, TSMTPAuthType::satDefault);
    client.Host = host;
    EXPECT_THROW(client.Connect(), ESMTPError);
    client.Disconnect();
    server.Finish();
    ExpectNoCredentials(server.Commands());
    for (const std::string& c : server.Commands()) EXPECT_NE(c.rfind("EHLO", 0), 0u) << c;
  }

  // Without a log-in there is no password to keep: the mail goes as before.
  FakeSmtpScript script;
  script.address = host;
  FakeSmtpServer server(script);
  {
    TSMTPClient client;
    Configure(client, server.Port(), TSMTPAuthType::satNone);
    client.Host = host;
    ConnectAndSend(client);
  }
  server.Finish();
  EXPECT_EQ(server.Messages().size(), 1u);
}

// ---------------------------------------------------------------------------
// Servers as providers run them: TLS with a certificate chain the client
// checks, AUTH named only once TLS is on, a real password check

using testsupport::TestAuthority;

// A provider's server on 127.0.0.1: STARTTLS with the authority's
// certificate, and the log-in mechanisms given only after it.
FakeSmtpScript Provider(const TestAuthority& authority, const std::string& mechanisms = "LOGIN PLAIN") {
  FakeSmtpScript script;
  script.tls = &authority;
  script.capabilities = {"8BITMIME"};
  script.tlsCapabilities = {"AUTH " + mechanisms, "8BITMIME"};
  script.user = "ann";
  script.password = "s3cret";
  return script;
}

// The index of the first command that starts with text; the count when none does.
std::size_t IndexOf(const std::vector<std::string>& commands, const std::string& text) {
  std::size_t i = 0;
  while (i < commands.size() && commands[i].rfind(text, 0) != 0) ++i;
  return i;
}

// "SMTP authentication" logs in with whichever password mechanism the
// server offers, over TLS; a server that offers none the program can use is
// told apart from a refused log-in, and nothing of the password goes. The
// message names the password mechanisms only where they are all the
// program takes: SASL takes any mechanism the library knows.
TEST_F(SmtpConversationTest, SmtpAuthenticationTakesThePasswordMechanismTheServerOffers) {
  TestAuthority authority;
  struct Case {
    std::string offered;
    std::string used;   // empty: none the program can use
    TSMTPAuthType auth = TSMTPAuthType::satDefault;
  };
  const Case cases[] = {
      {"PLAIN", "PLAIN"},          {"LOGIN", "LOGIN"},         {"LOGIN PLAIN", "PLAIN"},
      {"CRAM-MD5", "CRAM-MD5"},    {"PLAIN CRAM-MD5 LOGIN", "CRAM-MD5"},
      {"GSSAPI XOAUTH2", ""},      {"SCRAM-SHA-256", "", TSMTPAuthType::satSASL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    FakeSmtpServer server(Provider(authority, c.offered));
    {
      TSMTPClient client;
      Configure(client, server.Port(), c.auth);
      if (c.used.empty()) {
        try {
          client.Connect();
          ADD_FAILURE() << "connected";
        } catch (const ESMTPError& e) {
          const std::string takes =
              c.auth == TSMTPAuthType::satDefault ? "; the program logs in with LOGIN, PLAIN or CRAM-MD5" : "";
          EXPECT_EQ(std::string(e.what()),
                    "The SMTP server 127.0.0.1:" + std::to_string(server.Port()) +
                        " offers no way of logging in that this program can use (it offers " + c.offered + takes +
                        "), so the password was not sent and the mail was not sent.");
        }
      } else {
        ConnectAndSend(client);
      }
    }
    server.Finish();
    const std::vector<std::string> commands = server.Commands();
    EXPECT_EQ(server.LogIns(), c.used.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.used});
    EXPECT_EQ(server.Messages().size(), c.used.empty() ? 0u : 1u);
    // Encrypted from STARTTLS on: the log-in never in plain text.
    EXPECT_EQ(Verbs(commands)[server.CommandsInPlainText() - 1], "STARTTLS");
    EXPECT_GE(IndexOf(commands, "AUTH"), server.CommandsInPlainText());
    if (c.used.empty()) {
      EXPECT_EQ(IndexOf(commands, "AUTH"), commands.size());
    }
  }
}

// The providers' two ways, STARTTLS on 587 and TLS from the first byte on
// 465, on an address that is not this machine's (in a network of the
// test's own): the mail goes, and not one command crosses in plain text
// after the greeting's EHLO.
TEST_F(SmtpConversationTest, ProvidersTlsOn587And465CarriesTheLogInAndTheMail) {
  testsupport::OwnNetwork network;
  if (!network.Available()) GTEST_SKIP() << "no network namespace of the test's own: " << network.Reason();
  TestAuthority authority;
  const std::string host = testsupport::OwnNetwork::TestAddress;
  for (const int port : {587, 465}) {
    SCOPED_TRACE(port);
    FakeSmtpScript script = Provider(authority, "PLAIN");
    script.address = host;
    script.port = port;
    script.tlsFromStart = port == 465;
    FakeSmtpServer server(script);
    {
      TSMTPClient client;
      Configure(client, port, TSMTPAuthType::satDefault);
      client.Host = host;
      ASSERT_TRUE(client.RequiresEncryption());
      ConnectAndSend(client);
    }
    server.Finish();
    EXPECT_EQ(server.LogIns(), std::vector<std::string>{"PLAIN"});
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.CommandsInPlainText(), port == 465 ? 0u : 2u);   // EHLO, STARTTLS
  }
}

// Every failure names the step that failed, with the server's own words;
// "Could not connect" only where the connection itself failed. A failed
// session ends at once: no reply to QUIT is waited for.
TEST_F(SmtpConversationTest, ConnectFailuresNameTheirStep) {
  TestAuthority authority;
  TestAuthority stranger(/*trusted=*/false);
  struct Case {
    const char* what;
    const TestAuthority* tls;   // the provider's certificate; null: a plain server
    TSMTPAuthType auth;
    std::string muteAt;
    std::string password;       // the server's, when not the client's
    std::string greeting;
    long replyTimeout;
    std::string message;        // after "The SMTP server 127.0.0.1:<port>", or the start of it
  };
  const Case cases[] = {
      {"a wrong password", &authority, TSMTPAuthType::satDefault, "QUIT", "other", "", 60,
       " refused the log-in of the user \"ann\": 535 5.7.8 Authentication credentials invalid, so the mail was "
       "not sent."},
      {"no reply after the log-in", &authority, TSMTPAuthType::satDefault, "NOOP", "", "", 1,
       " stopped answering after the log-in (no reply within 1 seconds), so the mail was not sent."},
      {"no reply during the log-in", &authority, TSMTPAuthType::satDefault, "AUTH", "", "", 1,
       " stopped answering during the log-in (no reply within 1 seconds), so the mail was not sent."},
      {"no reply after the greeting", &authority, TSMTPAuthType::satNone, "EHLO", "", "", 1,
       " stopped answering after the greeting (no reply within 1 seconds), so the mail was not sent."},
      {"a certificate of an authority nobody trusts", &stranger, TSMTPAuthType::satDefault, "", "", "", 1,
       "The encrypted connection to the SMTP server 127.0.0.1:"},
      {"a refusing greeting", nullptr, TSMTPAuthType::satNone, "", "", "554 5.3.2 Service not available", 1,
       "Could not connect to the SMTP server 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSmtpScript script = c.tls ? Provider(*c.tls) : FakeSmtpScript{};
    script.muteAt = c.muteAt;
    if (!c.password.empty()) script.password = c.password;
    if (!c.greeting.empty()) script.greeting = c.greeting;
    FakeSmtpServer server(script);
    const std::string name = "The SMTP server 127.0.0.1:" + std::to_string(server.Port());
    {
      TSMTPClient client;
      Configure(client, server.Port(), c.auth);
      client.ReplyTimeout = c.replyTimeout;
      try {
        client.Connect();
        ADD_FAILURE() << "connected";
      } catch (const ESMTPError& e) {
        const std::string text = e.what();
        if (c.message[0] == ' ') {
          EXPECT_EQ(text, name + c.message);
        } else {
          EXPECT_EQ(text.rfind(c.message + std::to_string(server.Port()), 0), 0u) << text;
          EXPECT_NE(text.find(c.tls ? "certificate" : "554 5.3.2 Service not available"), std::string::npos) << text;
        }
      }
      EXPECT_FALSE(client.Connected());
    }
    server.Finish();
    EXPECT_EQ(server.QuitsWaitedFor(), 0);
  }
}

// A server that goes silent while the mail goes: the session is closed at
// once (no reply to QUIT is waited for, which would double the wait), and
// the message says whether the server may already hold the mail.
TEST_F(SmtpConversationTest, ASilentServerEndsTheSessionAndSaysWhetherItMayHoldTheMail) {
  TestAuthority authority;
  struct Case {
    const char* muteAt;
    bool mayHold;
    const char* step;
  };
  const Case cases[] = {
      {".", true, ""},
      {"DATA", false, "at the start of the message"},
      {"RCPT", false, "at the recipient addresses"},
      {"MAIL", false, "at the sender address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.muteAt);
    FakeSmtpScript script = Provider(authority);
    script.muteAt = c.muteAt;
    FakeSmtpServer server(script);
    {
      TSMTPClient client;
      Configure(client, server.Port(), TSMTPAuthType::satDefault);
      client.ReplyTimeout = 1;
      client.Connect();
      EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", "s",
                                         Files({file_})),
                1);
      EXPECT_FALSE(client.Connected());
      const std::string name = "the SMTP server 127.0.0.1:" + std::to_string(server.Port());
      const std::string expected =
          c.mayHold ? "The message may have been sent: " + name +
                          " did not confirm it (no reply within 1 seconds). It may already hold the mail, so "
                          "sending it again may deliver it twice."
                    : "The message could not be sent: " + name + " stopped answering " + c.step +
                          " (no reply within 1 seconds).";
      EXPECT_EQ(control_.LastError(), expected);
    }
    server.Finish();
    EXPECT_EQ(server.Messages().size(), c.mayHold ? 1u : 0u);
    EXPECT_EQ(server.QuitsWaitedFor(), 0);
  }
}

// ---------------------------------------------------------------------------
// Headers folded within 998 bytes

// Every line of a message text, headers and body, within the 998 bytes a
// mail server takes; every header line 7-bit.
void ExpectLinesFitServers(const std::string& text) {
  const std::size_t headEnd = text.find("\r\n\r\n");
  std::size_t at = 0;
  for (const std::string& line : SplitLines(text)) {
    EXPECT_LE(line.size(), 998u) << line.substr(0, 80);
    if (at < headEnd) {
      for (char c : line) ASSERT_LT(static_cast<unsigned char>(c), 128u) << line.substr(0, 80);
    }
    at += line.size() + 2;
  }
}

// piece repeated until the text holds at least the given number of letters.
std::string Repeated(const std::string& piece, std::size_t letters) {
  std::size_t perPiece = 0;
  for (char c : piece) perPiece += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  std::string out;
  for (std::size_t count = 0; count < letters; count += perPiece) out += piece;
  return out;
}

// A subject of 3000 letters, or one with a run of 1000 blanks, reaches the
// server whole: folded at blanks or as encoded words, no line over 998
// bytes, and unfolded and decoded it is the subject typed. The same for a
// display name.
TEST_F(SmtpConversationTest, ALongSubjectArrivesWholeInLinesServersTake) {
  struct Case {
    const char* what;
    std::string subject;
  };
  const Case cases[] = {
      {"ASCII, one word", std::string(3000, 'x')},
      {"ASCII words", Repeated("Compressor data ", 3000)},
      {"ASCII, blanks and one long word", "R404A " + std::string(2000, 'y') + "  and   the rest " + std::string(990, 'z')},
      {"umlauts and dashes", Repeated("K\xC3\xA4ltemittel\xE2\x80\x93\xC3\x9F ", 3000)},
      {"CJK without blanks", Repeated("\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F", 3000)},
      {"1000 blanks between two words", "Compressor" + std::string(1000, ' ') + "data"},
      {"1000 blanks and nothing else", std::string(1000, ' ')},
      {"words, then 1200 blanks at the end", "Compressor data" + std::string(1200, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSmtpServer server;
    {
      TSMTPClient client;
      Configure(client, server.Port());
      client.Connect();
      EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", c.subject,
                                         Files({file_})),
                0)
          << control_.LastError();
    }
    server.Finish();
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string text = server.Messages()[0];
    ExpectLinesFitServers(text);
    EXPECT_EQ(DecodeWords(ParseEntity(text).Header("Subject")), c.subject);
  }

  // The same for display names, which the address check takes.
  const std::string name = "Ann" + std::string(1000, ' ') + "Smith";
  FakeSmtpServer server;
  {
    TSMTPClient client;
    Configure(client, server.Port());
    client.Connect();
    EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), name + " <ann@example.com>",
                                       "\"" + name + "\" <check@example.com>", "s", {}),
              0)
        << control_.LastError();
  }
  server.Finish();
  ASSERT_EQ(server.Messages().size(), 1u);
  const std::string text = server.Messages()[0];
  ExpectLinesFitServers(text);
  EXPECT_EQ(DecodeWords(ParseEntity(text).Header("From")), name + " <ann@example.com>");
  EXPECT_EQ(DecodeWords(ParseEntity(text).Header("To")), name + " <check@example.com>");
}

// ---------------------------------------------------------------------------
// Recipients: one reader for the header and the envelope

// The addresses a header's value names, read as a mail program reads them:
// items at commas outside quotes, the address in angle brackets or the item.
std::vector<std::string> HeaderAddresses(const std::string& value) {
  std::vector<std::string> out;
  std::string item;
  bool quoted = false;
  auto finish = [&] {
    const std::size_t open = item.find('<');
    std::string address = open == std::string::npos ? item : item.substr(open + 1, item.find('>') - open - 1);
    address = platform::Trim(address);
    if (!address.empty()) out.push_back(address);
    item.clear();
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\') {
      item += value.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      finish();
    else
      item += c;
  }
  finish();
  return out;
}

std::vector<std::string> RcptAddresses(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const std::string& c : commands)
    if (c.rfind("RCPT TO:<", 0) == 0) out.push_back(c.substr(9, c.find('>') - 9));
  return out;
}

TEST(AddressList, AddressesAreReadAndTextsThatHoldNoneRefused) {
  struct Good {
    const char* list;
    std::vector<std::pair<std::string, std::string>> addresses;   // name, address
  };
  const Good good[] = {
      {"ann@example.com", {{"", "ann@example.com"}}},
      {" <ann@example.com> ; ", {{"", "ann@example.com"}}},
      {"Ann Smith <ann@example.com>", {{"Ann Smith", "ann@example.com"}}},
      {"\"M\xC3\xBCller, Hans\" <hans@example.com>", {{"M\xC3\xBCller, Hans", "hans@example.com"}}},
      {"J\xC3\xBCrgen M\xC3\xBCller <jm@example.com>", {{"J\xC3\xBCrgen M\xC3\xBCller", "jm@example.com"}}},
      {"\"a \\\"b\\\" <c>, d\" <x.y+z@mail.example.com>, e@[192.0.2.1]",
       {{"a \"b\" <c>, d", "x.y+z@mail.example.com"}, {"", "e@[192.0.2.1]"}}},
      {"a@example.com,,b@example.com;c@example.com",
       {{"", "a@example.com"}, {"", "b@example.com"}, {"", "c@example.com"}}},
      {"", {}},
      // Comments: no part of a display name, but the name of a bare address.
      {"ann@example.com (Ann, Smith)", {{"Ann, Smith", "ann@example.com"}}},
      {"Ann (Sales) <a@example.com>", {{"Ann", "a@example.com"}}},
      {"(lead) Ann (x) Smith <a@example.com> (work, \"home\")", {{"Ann Smith", "a@example.com"}}},
      {"Ann (a, (nested; too) \\) ) <a@example.com>, b@example.com (Bob (B.))",
       {{"Ann", "a@example.com"}, {"Bob (B.)", "b@example.com"}}},
      {"\"Smith, Ann\" (Sales) <a@example.com>", {{"Smith, Ann", "a@example.com"}}},
      {"Dr. O'Neil <doc@example.com>", {{"Dr. O'Neil", "doc@example.com"}}},
      {"Ann   Smith < ann@example.com >", {{"Ann   Smith", "ann@example.com"}}},
      {"x.y+z@sub.example.com", {{"", "x.y+z@sub.example.com"}}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.list);
    std::vector<std::pair<std::string, std::string>> got;
    for (const workbench::TMailAddress& a : workbench::ParseAddressList(g.list)) got.emplace_back(a.Name, a.Address);
    EXPECT_EQ(got, g.addresses);
  }

  struct Bad {
    const char* list;
    const char* named;   // the text the message names
  };
  const Bad bad[] = {
      {"M\xC3\xBCller, Hans <hans@example.com>", "\"M\xC3\xBCller\""},
      {"a@example.com>\r\nRCPT TO:<evil@example.net", "\"a@example.com> RCPT TO:<evil@example.net\""},
      {"a@example.com\nb@example.com", "\"a@example.com b@example.com\""},
      {"a@example.com>", "\"a@example.com>\""},
      {"<a@example.com", "\"<a@example.com\""},
      {"Ann <a@example.com> <b@example.com>", "\"Ann <a@example.com> <b@example.com>\""},
      {"Ann <a@example.com> x", "\"Ann <a@example.com> x\""},
      {"\"Ann <a@example.com>", "\"\"Ann <a@example.com>\""},
      {"Ann Smith", "\"Ann Smith\""},
      {"a b@example.com", "\"a b@example.com\""},
      {"a@", "\"a@\""},
      {"@example.com", "\"@example.com\""},
      {"a@exa_mple.com", "\"a@exa_mple.com\""},
      {"Hans <>", "\"Hans <>\""},
      {"j\xC3\xBCrgen@example.com", "\"j\xC3\xBCrgen@example.com\" holds letters outside ASCII"},
      // Dots only between the atoms of an address.
      {"a..b@example.com", "\"a..b@example.com\""},
      {".a@example.com", "\".a@example.com\""},
      {"a.@example.com", "\"a.@example.com\""},
      {"a@example..com", "\"a@example..com\""},
      {"a@.example.com", "\"a@.example.com\""},
      {"a@example.com.", "\"a@example.com.\""},
      {"Ann <a..b@example.com>", "\"Ann <a..b@example.com>\""},
      // Comments, quotes and literals that never close; what is no mailbox.
      {"ann@example.com (Ann", "\"ann@example.com (Ann\""},
      {"Ann \"Smith <a@example.com>, b@example.com", "\"Ann \"Smith <a@example.com>, b@example.com\""},
      {"a@[192.0.2.1", "\"a@[192.0.2.1\""},
      {"\"ann smith\"@example.com", "\"\"ann smith\"@example.com\""},
      {"Ann <a@example.com> (work) x", "\"Ann <a@example.com> (work) x\""},
      {"Team: a@example.com", "\"Team: a@example.com\""},
      {"a@example.com b@example.com", "\"a@example.com b@example.com\""},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.list);
    try {
      workbench::ParseAddressList(b.list);
      ADD_FAILURE() << "read as an address list";
    } catch (const ESMTPError& e) {
      EXPECT_NE(std::string(e.what()).find(b.named), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("the mail was not sent"), std::string::npos) << e.what();
    }
  }

  // The header names each address with its display name alone.
  const std::pair<const char*, const char*> headers[] = {
      {"ann@example.com (Ann, Smith)", "\"Ann, Smith\" <ann@example.com>"},
      {"Ann (Sales) <a@example.com>", "Ann <a@example.com>"},
      {"Dr. O'Neil <doc@example.com>; b@example.com", "\"Dr. O'Neil\" <doc@example.com>, b@example.com"},
  };
  for (const auto& [list, header] : headers) {
    SCOPED_TRACE(list);
    TMimeMessage message;
    message.From = "ann@example.com";
    message.Recipients = list;
    EXPECT_EQ(ParseEntity(message.BuildText()).Header("To"), header);
  }
}

// Through the server: a display name with a comma, unquoted, is refused and
// nothing reaches the envelope; quoted it goes. Whatever the list, the
// server is asked to deliver to exactly the addresses the header names.
TEST_F(SmtpConversationTest, TheEnvelopeNamesTheHeadersAddressesOrNothingIsSent) {
  struct Case {
    const char* what;
    std::string recipients;
    std::string refusal;               // a text of the message; empty: sent
    std::vector<std::string> envelope;  // when sent
  };
  const Case cases[] = {
      {"comma in an unquoted name", "M\xC3\xBCller, Hans <hans@example.com>", "\"M\xC3\xBCller\" is not", {}},
      {"CR LF and a second RCPT smuggled in", "a@example.com>\r\nRCPT TO:<evil@example.net", "is not an e-mail", {}},
      {"LF between two addresses", "a@example.com\nbcc@example.net", "is not an e-mail", {}},
      {"comments beside the addresses", "ann@example.com (Ann, Smith), Bob (Sales) <bob@example.com>", "",
       {"ann@example.com", "bob@example.com"}},
      {"quoted name with a comma", "\"M\xC3\xBCller, Hans\" <hans@example.com>", "", {"hans@example.com"}},
      {"a mixed list",
       "\"M\xC3\xBCller, Hans\" <hans@example.com>; Ann Smith <ann@example.com>, bob@example.com, "
       "<carl@example.com>, \"Dr. O'Neil \\\"Doc\\\"\" <doc@example.com>, J\xC3\xBCrgen M\xC3\xBCller <jm@example.com>",
       "",
       {"hans@example.com", "ann@example.com", "bob@example.com", "carl@example.com", "doc@example.com",
        "jm@example.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSmtpServer server;
    int result = -1;
    {
      TSMTPClient client;
      Configure(client, server.Port());
      client.Connect();
      result = control_.SendMimeMessage(client, MailLines(), "Ann Smith <ann@example.com>", c.recipients, "s", {});
    }
    server.Finish();
    const std::vector<std::string> rcpt = RcptAddresses(server.Commands());
    if (!c.refusal.empty()) {
      EXPECT_EQ(result, 1);
      EXPECT_NE(control_.LastError().find(c.refusal), std::string::npos) << control_.LastError();
      for (const std::string& command : server.Commands()) {
        EXPECT_NE(command.rfind("MAIL", 0), 0u) << command;
        EXPECT_NE(command.rfind("RCPT", 0), 0u) << command;
      }
      EXPECT_TRUE(server.Messages().empty());
      continue;
    }
    EXPECT_EQ(result, 0) << control_.LastError();
    ASSERT_EQ(server.Messages().size(), 1u);
    const Entity mail = ParseEntity(server.Messages()[0]);
    EXPECT_EQ(rcpt, HeaderAddresses(mail.Header("To")));
    EXPECT_EQ(rcpt, c.envelope);
    for (const std::string& r : rcpt)
      for (char ch : r) EXPECT_LT(static_cast<unsigned char>(ch), 128u) << r;
    EXPECT_EQ(HeaderAddresses(mail.Header("From")), std::vector<std::string>{"ann@example.com"});
  }
}

// ---------------------------------------------------------------------------
// Content-IDs

// Each file's part names it by a Content-ID in angle brackets (RFC 2392):
// the file name itself, 7-bit, with what may not stand there as a "cid:"
// URL writes it.
TEST_F(SmtpConversationTest, ContentIdsStandInAngleBrackets) {
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"R404A.ini", "<R404A.ini>"},
      {"R404A, rev 2.ini", "<R404A, rev 2.ini>"},
      {"K\xC3\xA4ltemittel.ini", "<K%C3%A4ltemittel.ini>"},
      {"a<b>%c.ini", "<a%3Cb%3E%25c.ini>"},
  };
  platform::TStringList files;
  for (const Case& c : cases) {
    files.Add(dir_ + "/" + c.name);
    WriteAll(files[files.Count() - 1], c.name);
  }
  FakeSmtpServer server;
  {
    TSMTPClient client;
    Configure(client, server.Port());
    client.Connect();
    EXPECT_EQ(control_.SendMimeMessage(client, MailLines(), "ann@example.com", "check@example.com", "s",
                                       workbench::ReadAttachmentFiles(files)),
              0)
        << control_.LastError();
  }
  server.Finish();
  ASSERT_EQ(server.Messages().size(), 1u);
  const std::vector<Entity> parts = Parts(ParseEntity(server.Messages()[0]));
  ASSERT_EQ(parts.size(), 2u + std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string id = parts[2 + i].Header("content-id");
    EXPECT_EQ(id, cases[i].id);
    EXPECT_EQ(PercentDecoded(id.substr(1, id.size() - 2)), cases[i].name);
    EXPECT_EQ(workbench::ContentIdForFile(cases[i].name), cases[i].id);
  }
}

}  // namespace
