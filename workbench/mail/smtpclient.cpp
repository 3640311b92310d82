#include "workbench/mail/smtpclient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <set>

#include "core/cipher.h"
#include "core/mailaddress.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace workbench {

using core::IsAsciiText;
using core::IsAtomText;
using core::IsControlByte;
using core::OneLine;
using core::ParseOptionalSender;

namespace {

const char* const CRLF = "\r\n";

// The bytes of the character at text[at]: its UTF-8 sequence, or the one
// byte that starts none.
std::size_t CharacterBytes(std::string_view text, std::size_t at) {
  return std::max<std::size_t>(1, platform::Utf8SequenceAt(text, at));
}

// RFC 2047 "B" encoded words of at most 75 characters, never splitting a
// UTF-8 sequence, separated by blanks so that the line can be folded there.
std::string EncodedWords(const std::string& text) {
  const std::size_t maxBytes = 39;   // 52 Base64 characters + 12 of framing: room for the header name
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size()) {
      const std::size_t len = CharacterBytes(text, end);
      if (end + len - i > maxBytes && end > i) break;
      end = std::min(text.size(), end + len);
    }
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + core::EncodeBase64String(std::string_view(text).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

// The longest stretch a header keeps as it is between two places where it
// can be folded: on a continuation line of its own it stays within the 78
// characters a line should keep to. A longer one (a pasted path, a subject
// of one long word, a long run of blanks) goes as encoded words, which can
// be cut anywhere.
const std::size_t MaxPlainWord = 77;

// Where a header line may fold: before a blank that follows text and is
// followed by text somewhere later, so that each line keeps text of its own
// besides blanks.
bool FoldableAt(const std::string& text, std::size_t i) {
  return i > 0 && text[i] == ' ' && text[i - 1] != ' ' && text.find_first_not_of(' ', i) != std::string::npos;
}

// The longest stretch between the places HeaderLine folds at.
std::size_t LongestUnfoldable(const std::string& text) {
  std::size_t longest = 0;
  std::size_t start = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (FoldableAt(text, i)) {
      longest = std::max(longest, i - start);
      start = i;
    }
  }
  return std::max(longest, text.size() - start);
}

// Text that a mail program would take for an RFC 2047 encoded word and
// decode: "=?" opens one, so such text is encoded itself.
bool LooksEncoded(const std::string& text) { return text.find("=?") != std::string::npos; }

bool NeedsEncodedWords(const std::string& text) {
  return !IsAsciiText(text) || LooksEncoded(text) || LongestUnfoldable(text) > MaxPlainWord;
}

// One header line, folded at blanks so that no line is longer than 76
// characters where a blank allows it, and never longer than the 998 a mail
// server takes (RFC 5322): unfolding gives the value back. Each line keeps
// text of its own besides blanks.
std::string HeaderLine(const std::string& name, const std::string& value) {
  const std::string line = name + ": " + value;
  const std::size_t limit = 76;
  const std::size_t hardLimit = 998;
  auto foldable = [&](std::size_t i, std::size_t least) { return i > least && FoldableAt(line, i); };
  std::string out;
  std::size_t start = 0;
  while (line.size() - start > limit) {
    // The first line must keep more than the header's name; a continuation
    // line more than its leading blank.
    const std::size_t least = start == 0 ? name.size() + 2 : start + 1;
    std::size_t cut = std::string::npos;
    for (std::size_t i = start + limit; i > least; --i)
      if (foldable(i, least)) {
        cut = i;
        break;
      }
    for (std::size_t i = start + limit + 1; cut == std::string::npos && i < line.size(); ++i)
      if (foldable(i, least)) cut = i;
    if (cut == std::string::npos) break;
    if (cut - start > hardLimit) break;
    out += line.substr(start, cut - start) + CRLF;
    start = cut;   // the blank starts the continuation line
  }
  if (line.size() - start > hardLimit)
    throw ESMTPError("The header \"" + name + "\" is too long for a mail server to take.");
  out += line.substr(start) + CRLF;
  return out;
}

// A parameter value as a quoted string; non-ASCII text, and text a mail
// program would decode, as an encoded word, which is what many mail programs
// read in a file name.
bool ParameterNeedsEncoding(const std::string& text) { return !IsAsciiText(text) || LooksEncoded(text); }

std::string QuotedParameter(const std::string& text) {
  if (ParameterNeedsEncoding(text)) return "\"" + EncodedWords(text) + "\"";
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A byte as it is when plain, or as "%XX".
std::string PercentEncoded(char c, bool plain) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char u = static_cast<unsigned char>(c);
  if (plain) return std::string(1, c);
  return {'%', hex[u >> 4], hex[u & 15]};
}

// The RFC 2231 form of a non-ASCII value, the one the standard names:
// "name*=UTF-8''" and the bytes percent-encoded, in continuations
// "name*0*=", "name*1*=" ... short enough for the header to fold between
// them. A continuation holds whole characters: a reader that decodes each
// one on its own must not meet half of a letter.
std::string ExtendedParameter(const std::string& name, const std::string& text) {
  const std::size_t segment = 48;
  std::vector<std::string> pieces(1, "UTF-8''");
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterBytes(text, i);
    std::string enc;
    for (char c : std::string_view(text).substr(i, length))
      enc += PercentEncoded(c, platform::IsAsciiLetterOrDigit(c) ||
                                   (c != '\0' && std::strchr("!#$&+-.^_`|~", c) != nullptr));
    if (pieces.back().size() + enc.size() > segment) pieces.emplace_back();
    pieces.back() += enc;
    i += length;
  }
  if (pieces.size() == 1) return name + "*=" + pieces.front();
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    out += (i ? "; " : "") + name + "*" + std::to_string(i) + "*=" + pieces[i];
  return out;
}

// A file name parameter: quoted for every reader, and for a non-ASCII name
// also in the RFC 2231 form, which readers that know it take first.
std::string FileNameParameter(const std::string& name, const std::string& value) {
  const std::string text = OneLine(value);
  std::string out = name + "=" + QuotedParameter(text);
  if (ParameterNeedsEncoding(text)) out += "; " + ExtendedParameter(name, text);
  return out;
}

// A display name for a header: as it is when it is plain words, quoted
// when it holds other characters ("Smith, Ann"), as encoded words when it
// holds letters outside ASCII, so that no 8-bit byte reaches the header.
std::string PhraseText(const std::string& name) {
  if (NeedsEncodedWords(name)) return EncodedWords(name);
  const bool plain = name.front() != ' ' && name.back() != ' ' &&
                     std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || IsAtomText(c); });
  return plain ? name : QuotedParameter(name);
}

// An address list for a header, written from the parsed addresses.
std::string AddressHeaderValue(const std::vector<TMailAddress>& addresses) {
  std::string out;
  for (const TMailAddress& a : addresses) {
    if (!out.empty()) out += ", ";
    out += a.Name.empty() ? a.Address : PhraseText(OneLine(a.Name)) + " <" + a.Address + ">";
  }
  return out;
}

std::string MakeBoundary() {
  // "=_" never occurs in quoted-printable or Base64 text, so the boundary
  // cannot collide with a part's content.
  std::random_device device;
  std::mt19937_64 random(device());
  static const char hex[] = "0123456789abcdef";
  std::string out = "=_dravlen_";
  for (int i = 0; i < 24; ++i) out += hex[random() & 15];
  return out;
}

std::string TextContentType(const std::string& type) {
  std::string t = platform::Trim(OneLine(type));
  if (t.empty()) t = "text/plain";
  if (platform::LowerCase(t).find("charset") == std::string::npos) t += "; charset=utf-8";
  return t;
}

void WriteExtraHeaders(std::string& out, const TMessagePart& part) {
  for (int i = 0; i < part.ExtraHeaders.Count(); ++i) {
    const std::string name = platform::Trim(OneLine(part.ExtraHeaders.Names(i)));
    if (name.empty()) continue;
    // A 7-bit value is the part's own text (a Content-ID must keep its
    // form); only text outside ASCII needs encoded words.
    const std::string value = OneLine(part.ExtraHeaders.ValueFromIndex(i));
    out += HeaderLine(name, IsAsciiText(value) ? value : EncodedWords(value));
  }
}

void WritePart(std::string& out, const TMessagePart& part) {
  if (const auto* text = dynamic_cast<const TTextPart*>(&part)) {
    out += HeaderLine("Content-Type", TextContentType(text->ContentType));
    out += HeaderLine("Content-Transfer-Encoding", "quoted-printable");
    WriteExtraHeaders(out, part);
    out += CRLF;
    out += EncodeQuotedPrintable(text->Body.Text());
  } else if (const auto* file = dynamic_cast<const TAttachmentPart*>(&part)) {
    const std::string name = platform::ExtractFileName(file->FileName);
    std::string type = platform::Trim(OneLine(file->ContentType));
    if (type.empty()) type = ContentTypeForFile(file->FileName);
    std::string disposition = platform::Trim(OneLine(file->ContentDisposition));
    if (disposition.empty()) disposition = "attachment";
    out += HeaderLine("Content-Type", type + "; " + FileNameParameter("name", name));
    out += HeaderLine("Content-Transfer-Encoding", "base64");
    out += HeaderLine("Content-Disposition", disposition + "; " + FileNameParameter("filename", name));
    WriteExtraHeaders(out, part);
    out += CRLF;
    out += EncodeBase64Lines(file->Bytes);
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, CRLF) != 0) out += CRLF;
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoders

std::string EncodeQuotedPrintable(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  const std::size_t limit = 76;
  std::string out;
  std::string line;   // the encoded line being built
  auto flushSoft = [&] {
    out += line + "=" + CRLF;
    line.clear();
  };
  std::size_t i = 0;
  while (i <= text.size()) {
    const bool end = i == text.size();
    const char c = end ? '\n' : text[i];
    if (c == '\r' || c == '\n') {
      // A blank at the end of a line would be lost in transport.
      if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        const char last = line.back();
        line.pop_back();
        std::string enc = {'=', hex[static_cast<unsigned char>(last) >> 4], hex[last & 15]};
        if (line.size() + enc.size() > limit) flushSoft();
        line += enc;
      }
      if (!end || !line.empty()) out += line + CRLF;
      line.clear();
      if (!end && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      if (end) break;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    std::string enc;
    if ((u >= 33 && u <= 126 && u != '=') || u == ' ' || u == '\t') {
      enc = std::string(1, c);
    } else {
      enc = {'=', hex[u >> 4], hex[u & 15]};
    }
    // Room for the soft break's "=".
    if (line.size() + enc.size() > limit - 1) flushSoft();
    line += enc;
    ++i;
  }
  return out;
}

std::string EncodeBase64Lines(const std::string& bytes) {
  const std::string text = core::EncodeBase64String(bytes);
  std::string out;
  out.reserve(text.size() + text.size() / 76 * 2 + 2);
  for (std::size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + CRLF;
  return out;
}

std::string EncodeHeaderValue(const std::string& value) {
  const std::string text = OneLine(value);
  return NeedsEncodedWords(text) ? EncodedWords(text) : text;
}

std::string ContentIdForFile(const std::string& fileName) {
  std::string out = "<";
  for (char c : fileName) {
    const unsigned char u = static_cast<unsigned char>(c);
    out += PercentEncoded(c, u < 128 && !IsControlByte(c) && c != '<' && c != '>' && c != '%');
  }
  return out + ">";
}

std::string ContentTypeForFile(const std::string& path) {
  static const struct { const char* ext; const char* type; } types[] = {
      {".ini", "text/plain"}, {".txt", "text/plain"}, {".csv", "text/csv"},
      {".log", "text/plain"}, {".htm", "text/html"},  {".html", "text/html"},
      {".png", "image/png"},  {".gif", "image/gif"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".pdf", "application/pdf"}, {".zip", "application/zip"},
  };
  const std::string ext = platform::LowerCase(platform::ExtractFileExt(path));
  for (const auto& t : types)
    if (ext == t.ext) return t.type;
  return "application/octet-stream";
}

std::string CurrentMailDate() {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  long offset = local.tm_gmtoff / 60;
  const char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday],
                local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, sign, offset / 60, offset % 60);
  return buffer;
}

// ---------------------------------------------------------------------------
// TMimeMessage

TTextPart& TMimeMessage::AddTextPart(const std::string& contentType) {
  auto part = std::make_unique<TTextPart>();
  part->ContentType = contentType;
  TTextPart& ref = *part;
  MessageParts.push_back(std::move(part));
  return ref;
}

TAttachmentPart& TMimeMessage::AddAttachmentPart(TAttachmentFile file) {
  auto part = std::make_unique<TAttachmentPart>(std::move(file));
  TAttachmentPart& ref = *part;
  MessageParts.push_back(std::move(part));
  return ref;
}

std::vector<TMailAddress> TMimeMessage::RecipientList() const { return ParseAddressList(Recipients, "recipient"); }

std::vector<TMailAddress> TMimeMessage::SenderList() const { return ParseOptionalSender(From, "sender"); }

std::vector<std::string> TMimeMessage::RecipientAddresses() const {
  std::vector<std::string> out;
  for (const TMailAddress& a : RecipientList()) out.push_back(a.Address);
  return out;
}

std::string TMimeMessage::SenderAddress() const {
  const std::vector<TMailAddress> from = SenderList();
  return from.empty() ? std::string() : from.front().Address;
}

std::string TMimeMessage::BuildText() const { return BuildText(SenderList(), RecipientList()); }

std::string TMimeMessage::BuildText(const std::vector<TMailAddress>& from, const std::vector<TMailAddress>& to) const {
  std::string out;
  out += HeaderLine("From", AddressHeaderValue(from));
  out += HeaderLine("To", AddressHeaderValue(to));
  out += HeaderLine("Subject", EncodeHeaderValue(Subject));
  out += HeaderLine("Date", Date.empty() ? CurrentMailDate() : OneLine(Date));
  out += HeaderLine("MIME-Version", "1.0");

  if (MessageParts.empty()) {
    std::string type = platform::Trim(OneLine(ContentType));
    if (type.empty() || platform::StartsText(type, "multipart/")) type = "text/plain";
    out += HeaderLine("Content-Type", TextContentType(type));
    out += HeaderLine("Content-Transfer-Encoding", "quoted-printable");
    out += CRLF;
    out += EncodeQuotedPrintable(Body.Text());
    return out;
  }

  std::string type = platform::Trim(OneLine(ContentType));
  if (!platform::StartsText(type, "multipart/")) type = "multipart/mixed";
  const std::string boundary = Boundary.empty() ? MakeBoundary() : OneLine(Boundary);
  out += HeaderLine("Content-Type", type + "; boundary=\"" + boundary + "\"");
  out += CRLF;
  out += "This is a multi-part message in MIME format.\r\n";
  for (const auto& part : MessageParts) {
    out += "\r\n--" + boundary + CRLF;
    WritePart(out, *part);
  }
  out += "\r\n--" + boundary + "--\r\n";
  return out;
}

// ---------------------------------------------------------------------------
// TSMTPClient

namespace {

// The name this machine greets the server with (EHLO).
std::string EhloDomain() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  std::string out;
  for (const char* p = name; *p; ++p)
    if (platform::IsAsciiLetterOrDigit(*p) || *p == '-' || *p == '.') out += *p;
  return out.empty() ? "localhost" : out;
}

void CheckHost(const std::string& host) {
  if (host.empty()) throw ESMTPError("No SMTP server is set: enter it in the SMTP settings.");
  for (char c : host) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127 || std::strchr("/\\@?#%", c))
      throw ESMTPError("Invalid SMTP server name \"" + host + "\"");
  }
}

bool IsLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

bool IsLoopback(const in6_addr& address) {
  return IN6_IS_ADDR_LOOPBACK(&address) || (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);
}

bool IsLoopbackSocketAddress(const sockaddr& address) {
  if (address.sa_family == AF_INET) return IsLoopback(reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  if (address.sa_family == AF_INET6) return IsLoopback(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
  return false;
}

size_t DiscardWrite(char*, size_t size, size_t count, void*) { return size * count; }

std::string& CertificateAuthorities() {
  static std::string file;
  return file;
}

// The password log-ins of "SMTP authentication": whichever of them the
// server offers, never a mechanism that needs more than the password.
const char* const PasswordMechanisms[] = {"LOGIN", "PLAIN", "CRAM-MD5"};

// The library's login options: those mechanisms ("AUTH=LOGIN;AUTH=PLAIN;...")
// for the password log-in, any the server offers for SASL.
std::string LoginOptions(TSMTPAuthType auth) {
  if (auth != TSMTPAuthType::satDefault) return "AUTH=*";
  std::string options;
  for (const char* mechanism : PasswordMechanisms)
    options += std::string(options.empty() ? "" : ";") + "AUTH=" + mechanism;
  return options;
}

// The mechanisms a log-in may take, as a message names them ("LOGIN, PLAIN
// or CRAM-MD5"); "" when any the server offers is taken.
std::string UsableMechanisms(TSMTPAuthType auth) {
  if (auth != TSMTPAuthType::satDefault) return "";
  const std::size_t count = std::size(PasswordMechanisms);
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + PasswordMechanisms[i];
  return text;
}

// The conversation as the library's trace shows it: the last command sent
// and the server's last reply, so that a failure names its step and gives
// the server's own words. What the client sends while logging in (the user
// name and password, encoded) is never looked at.
struct Conversation {
  std::string command;            // verb of the last command sent; "" before the first
  bool answered = false;          // a whole reply came after it
  std::string reply;              // the server's last whole reply, its lines joined
  std::string authOffered;        // the mechanisms the last EHLO reply named
  bool authSent = false;
  bool credentialNext = false;    // the log-in's challenge came: the next line out answers it
  std::string recipient;          // of the last RCPT TO
  bool messageHandedOver = false; // the library took the whole message text
  bool messageAnswered = false;   // a reply came after that
  bool quitSent = false;          // the session is ending: what follows says nothing of the mail
  std::vector<std::string> lines; // of the reply being read
  std::string pending;            // a line not yet ended

  int ReplyCode() const { return reply.size() >= 3 ? std::atoi(reply.substr(0, 3).c_str()) : 0; }

  void Sent(std::string_view text) {
    if (credentialNext) {
      credentialNext = false;
      return;
    }
    std::string line(text.substr(0, text.find_first_of("\r\n")));
    const std::string verb = platform::UpperCase(line.substr(0, line.find(' ')));
    if (verb == "QUIT") quitSent = true;
    static const char* const verbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "NOOP", "RSET"};
    if (quitSent || std::none_of(std::begin(verbs), std::end(verbs), [&](const char* v) { return verb == v; }))
      return;
    command = verb;
    answered = false;
    if (verb == "AUTH") authSent = true;
    if (verb == "RCPT") {
      const std::size_t open = line.find('<');
      recipient = open == std::string::npos ? line.substr(5) : line.substr(open, line.find('>', open) + 1 - open);
    }
  }

  void Received(std::string_view bytes) {
    pending.append(bytes);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) Line(line);
    }
  }

  void Line(const std::string& line) {
    if (quitSent) return;
    lines.push_back(line);
    // "250-..." goes on, "250 ..." (or a bare code) ends the reply.
    if (line.size() > 3 && line[3] == '-') return;
    std::string text = lines.front().substr(0, 3);
    for (const std::string& l : lines) {
      const std::string rest = platform::Trim(l.size() > 4 ? l.substr(4) : std::string());
      if (!rest.empty()) text += " " + rest;
      if (command == "EHLO" && (platform::StartsText(rest, "AUTH ") || platform::StartsText(rest, "AUTH=")))
        authOffered = platform::Trim(rest.substr(5));
    }
    lines.clear();
    reply = OneLine(text);
    answered = true;
    if (messageHandedOver) messageAnswered = true;
    credentialNext = command == "AUTH" && ReplyCode() == 334;
  }
};

struct UploadSource {
  const std::string* text = nullptr;
  std::size_t offset = 0;
  Conversation* talk = nullptr;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<UploadSource*>(user);
  const std::size_t room = size * count;
  const std::size_t left = source->text->size() - source->offset;
  const std::size_t n = std::min(room, left);
  std::memcpy(buffer, source->text->data() + source->offset, n);
  source->offset += n;
  // The library asks for no more once it has the size it was told.
  if (source->offset == source->text->size()) source->talk->messageHandedOver = true;
  return n;
}

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
      return true;
    default:
      return false;
  }
}

// The step a command is, for a message that says where a session stopped.
std::string Step(const std::string& command, bool login) {
  if (command == "EHLO" || command == "HELO") return "after the greeting";
  if (command == "STARTTLS") return "at the start of encryption";
  if (command == "AUTH") return "during the log-in";
  if (command == "NOOP") return login ? "after the log-in" : "after the greeting";
  if (command == "MAIL") return "at the sender address";
  if (command == "RCPT") return "at the recipient addresses";
  if (command == "DATA") return "at the start of the message";
  return "in the conversation";
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  std::string text = platform::Trim(host);
  if (platform::SameText(text, "localhost")) return true;
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return IsLoopback(v4);
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IsLoopback(v6);
}

struct TSMTPClient::Impl {
  CURL* curl = nullptr;
  bool connected = false;
  char error[CURL_ERROR_SIZE] = {};
  // A log-in let through without TLS because the server is on this
  // machine: the connection must then really go to a loopback address
  // ("localhost" could be made to name another).
  bool loopbackOnly = false;
  bool refusedAddress = false;
  // Every socket the library has open: it may try an IPv6 and an IPv4
  // address at once, and closing the one that lost must not hide the one
  // that won from Cut.
  std::set<curl_socket_t> sockets;
  bool closing = false;   // Disconnect's own QUIT, whose reply is waited for
  Conversation talk;
  std::string server;   // "host:port" for messages

  static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* self = static_cast<Impl*>(user);
    if (self->loopbackOnly && !IsLoopbackSocketAddress(address->addr)) {
      self->refusedAddress = true;
      return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) self->sockets.insert(socket);
    return socket;
  }

  static int CloseSocket(void* user, curl_socket_t socket) {
    static_cast<Impl*>(user)->sockets.erase(socket);
    return ::close(socket);
  }

  static int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (type == CURLINFO_HEADER_OUT) {
      self->talk.Sent(std::string_view(data, size));
      // The library ends a failed session with QUIT and waits for its reply
      // as long again as for the reply that never came: the connection is
      // cut as soon as the QUIT is out, so that nothing is waited for.
      if (self->talk.quitSent && !self->closing) self->Cut();
    }
    if (type == CURLINFO_HEADER_IN) self->talk.Received(std::string_view(data, size));
    return 0;
  }
  void Cut() {
    for (const curl_socket_t socket : sockets) ::shutdown(socket, SHUT_RDWR);
  }

  std::string ErrorText(CURLcode code) const {
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
  }
  // The server's words when the failure was its answer, else the library's.
  std::string Reason(CURLcode code) const {
    return talk.answered && talk.ReplyCode() >= 400 ? talk.reply : ErrorText(code);
  }
  void Close() {
    closing = true;
    if (curl) curl_easy_cleanup(curl);   // sends QUIT on a live connection
    closing = false;
    curl = nullptr;
    connected = false;
  }
  // A failed session ends without another word: the reply to QUIT would
  // be waited for as long again as the reply that never came.
  void Abort() {
    Cut();
    Close();
  }
};

TSMTPClient::TSMTPClient() : impl_(std::make_unique<Impl>()) {}

TSMTPClient::~TSMTPClient() { Disconnect(); }

bool TSMTPClient::Connected() const { return impl_->connected; }

bool TSMTPClient::RequiresEncryption() const { return AuthType != TSMTPAuthType::satNone && !IsLoopbackHost(Host); }

void TSMTPClient::Connect() {
  Disconnect();
  const std::string host = platform::Trim(Host);
  CheckHost(host);
  if (Port < 1 || Port > 65535) throw ESMTPError("Invalid SMTP port " + std::to_string(Port));

  const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
  const std::string url = std::string(Port == 465 ? "smtps://" : "smtp://") + (ipv6 ? "[" + host + "]" : host) +
                          ":" + std::to_string(Port) + "/" + EhloDomain();

  impl_->curl = curl_easy_init();
  if (!impl_->curl) throw ESMTPError("The mail facility could not be started.");
  CURL* c = impl_->curl;
  impl_->error[0] = 0;
  impl_->talk = Conversation();
  impl_->server = host + ":" + std::to_string(Port);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl_->error);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::max(1L, ConnectTimeout));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, ReplyTimeout));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, ReplyTimeout));
  if (!CertificateAuthorities().empty()) curl_easy_setopt(c, CURLOPT_CAINFO, CertificateAuthorities().c_str());
  // The trace is where the server's replies are read; the library prints
  // nothing of it.
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Impl::Trace);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, impl_.get());
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  // TLS whenever the server offers it; a log-in never goes without it
  // (the library then stops before the log-in when the server offers
  // none), except to a server on this machine, where the password does not
  // cross a network.
  const bool login = AuthType != TSMTPAuthType::satNone;
  const bool mustEncrypt = RequiresEncryption();
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(mustEncrypt ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  impl_->loopbackOnly = login && !mustEncrypt;
  impl_->refusedAddress = false;
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Impl::OpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, impl_.get());
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Impl::CloseSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, impl_.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardWrite);
  if (login) {
    curl_easy_setopt(c, CURLOPT_USERNAME, Username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, LoginOptions(AuthType).c_str());
  }
  // A harmless command makes the library connect, greet, log in and keep
  // the connection for the message.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) {
    impl_->connected = true;
    return;
  }
  const std::string detail = impl_->Reason(result);
  const Conversation talk = impl_->talk;
  const bool refusedAddress = impl_->refusedAddress;
  impl_->Abort();
  const std::string& server = impl_->server;
  const std::string notSent = ", so the mail was not sent.";
  if (result == CURLE_USE_SSL_FAILED)
    throw ESMTPError("The SMTP server " + server +
                     " offers no encryption, so the password is not sent and the mail was not sent. "
                     "Logging in needs a server that offers STARTTLS, or TLS on port 465.");
  if (refusedAddress)
    throw ESMTPError("The SMTP server " + server +
                     " is not on this machine, so the password is not sent without encryption and the mail "
                     "was not sent.");
  if (result == CURLE_LOGIN_DENIED && !talk.authSent) {
    const std::string usable = UsableMechanisms(AuthType);
    throw ESMTPError("The SMTP server " + server + " offers no way of logging in that this program can use (" +
                     (talk.authOffered.empty() ? std::string("it offers none") : "it offers " + talk.authOffered) +
                     (usable.empty() ? std::string() : "; the program logs in with " + usable) +
                     "), so the password was not sent and the mail was not sent.");
  }
  if (result == CURLE_LOGIN_DENIED)
    throw ESMTPError("The SMTP server " + server + " refused the log-in of the user \"" + OneLine(Username) +
                     "\": " + detail + notSent);
  if (IsTlsFailure(result))
    throw ESMTPError("The encrypted connection to the SMTP server " + server + " could not be set up: " + detail +
                     notSent);
  if (talk.command.empty())
    throw ESMTPError("Could not connect to the SMTP server " + server + ": " +
                     (result == CURLE_OPERATION_TIMEDOUT ? "it did not greet within " + std::to_string(ReplyTimeout) +
                                                               " seconds"
                                                         : detail));
  if (result == CURLE_OPERATION_TIMEDOUT || !talk.answered)
    throw ESMTPError("The SMTP server " + server + " stopped answering " + Step(talk.command, login) + " (" +
                     (result == CURLE_OPERATION_TIMEDOUT
                          ? "no reply within " + std::to_string(ReplyTimeout) + " seconds"
                          : detail) +
                     ")" + notSent);
  throw ESMTPError("The SMTP server " + server + " failed " + Step(talk.command, login) + ": " + detail + notSent);
}

void TSMTPClient::Send(const TMimeMessage& message) {
  if (!impl_->connected) throw ESMTPError("Not connected to the SMTP server.");
  // The envelope and the header are written from the same parsed
  // addresses: the server delivers to exactly those the header names.
  const std::vector<TMailAddress> recipients = message.RecipientList();
  if (recipients.empty()) throw ESMTPError("No recipient address given.");
  const std::vector<TMailAddress> sender{ParseSender(message.From)};
  const std::string text = message.BuildText(sender, recipients);

  curl_slist* rcpt = nullptr;
  for (const TMailAddress& r : recipients) rcpt = curl_slist_append(rcpt, ("<" + r.Address + ">").c_str());
  const std::string from = "<" + sender.front().Address + ">";
  Conversation& talk = impl_->talk;
  talk.messageHandedOver = talk.messageAnswered = false;
  UploadSource source{&text, 0, &talk};

  CURL* c = impl_->curl;
  impl_->error[0] = 0;
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &source);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  const CURLcode result = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
  curl_slist_free_all(rcpt);
  if (result == CURLE_OK) return;

  const std::string why = result == CURLE_OPERATION_TIMEDOUT
                              ? "no reply within " + std::to_string(ReplyTimeout) + " seconds"
                              : impl_->ErrorText(result);
  const bool refused = talk.answered && talk.ReplyCode() >= 400 &&
                       (!talk.messageHandedOver || talk.messageAnswered);
  const std::string reply = talk.reply;
  const std::string command = talk.command;
  const bool mayHold = talk.messageHandedOver && !talk.messageAnswered;
  const std::string recipient = talk.recipient;
  impl_->Abort();
  const std::string server = "the SMTP server " + impl_->server;
  if (mayHold)
    throw ESMTPError("The message may have been sent: " + server + " did not confirm it (" + why +
                     "). It may already hold the mail, so sending it again may deliver it twice.");
  if (refused && command == "MAIL")
    throw ESMTPError("The message could not be sent: " + server + " refused the sender " + from + ": " + reply);
  if (refused && command == "RCPT")
    throw ESMTPError("The message could not be sent: " + server + " refused the recipient " + recipient + ": " +
                     reply);
  if (refused) throw ESMTPError("The message could not be sent: " + server + " refused it: " + reply);
  throw ESMTPError("The message could not be sent: " + server + " stopped answering " + Step(command, false) +
                   " (" + why + ").");
}

void TSMTPClient::Disconnect() { impl_->Close(); }

void InitMailFacility() { curl_global_init(CURL_GLOBAL_DEFAULT); }

void DoneMailFacility() { curl_global_cleanup(); }

void SetMailCertificateAuthorities(const std::string& pemFile) { CertificateAuthorities() = pemFile; }

}  // namespace workbench
