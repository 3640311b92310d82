#pragma once
// The Internet mail facility the e-mail dialog sends through: a MIME message
// (sender, recipients, subject, content type, body lines and a list of text
// and file-attachment parts) and an SMTP client (host, port, user name,
// password, authentication kind; connect, send, disconnect) over libcurl.
// Failures of the facility are raised as ESMTPError with a readable text.
#include <memory>
#include <string>
#include <vector>

#include "core/mailaddress.h"
#include "platform/os/stringlist.h"
#include "platform/os/sysutils.h"

namespace workbench {

// The address reader's refusals and the facility's own faults are one kind
// of failure: a mail that was not sent, told with its reason.
using ESMTPError = core::EMailError;

// ---------------------------------------------------------------------------
// MIME message

class TMessagePart {
 public:
  virtual ~TMessagePart() = default;
  // Empty: the facility picks one (attachments by their file extension).
  std::string ContentType;
  // "Name=Value" lines, written verbatim as "Name: Value" after the part's
  // own headers.
  platform::TStringList ExtraHeaders;
};

class TTextPart : public TMessagePart {
 public:
  platform::TStringList Body;
};

// A file as it was read for the mail: its path, and its bytes read once, so
// that the message sends what was checked, whatever happens to the file
// while the server is reached.
struct TAttachmentFile {
  std::string Path;
  std::string Bytes;
};
using TAttachmentFiles = std::vector<TAttachmentFile>;

class TAttachmentPart : public TMessagePart {
 public:
  explicit TAttachmentPart(TAttachmentFile file) : FileName(std::move(file.Path)), Bytes(std::move(file.Bytes)) {}
  std::string FileName;            // full path of the file sent: its name names the part
  std::string Bytes;               // the file's bytes as read
  std::string ContentDisposition;  // "inline", "attachment"; empty: "attachment"
};

// Addresses are read by the program's one address reader (see
// core/mailaddress.h): the dialog's fields, the headers and the envelope
// take exactly what it takes.
using core::ParseAddressList;
using core::ParseSender;
using core::TMailAddress;

class TMimeMessage {
 public:
  std::string From;         // sender text: an address, or "Name <address>"
  std::string Recipients;   // comma list of addresses
  std::string Subject;
  std::string ContentType;  // empty: "text/plain", or "multipart/mixed" with parts
  // The text of a message without parts; a message with parts carries its
  // text in them.
  platform::TStringList Body;
  std::vector<std::unique_ptr<TMessagePart>> MessageParts;

  // Fixed values for reproducible output; empty: the current time and a
  // boundary of our own.
  std::string Date;
  std::string Boundary;

  TTextPart& AddTextPart(const std::string& contentType);
  TAttachmentPart& AddAttachmentPart(TAttachmentFile file);

  // The whole message as sent (headers and body, lines ending in CR LF).
  // Only 7-bit bytes go into the headers: text outside ASCII in the subject
  // and in the display names of From and To goes as RFC 2047 encoded words,
  // and an attachment's file name both as a quoted encoded word and in the
  // RFC 2231 form (filename*=UTF-8''...), split only between characters;
  // text parts are UTF-8. A text typed in the form of an encoded word is
  // itself encoded, so that the recipient reads what was typed. Header
  // lines are folded at blanks, within 998 bytes always (a text that blanks
  // cannot fold so, a long word or a long run of blanks, goes as encoded
  // words). Raises ESMTPError when From or Recipients holds a text that is
  // not an address.
  std::string BuildText() const;
  // The same with From and To written from addresses already parsed, so
  // that the envelope of a send names exactly the header's addresses.
  std::string BuildText(const std::vector<TMailAddress>& from, const std::vector<TMailAddress>& to) const;

  // Recipients and From parsed (ParseAddressList; From at most one address).
  std::vector<TMailAddress> RecipientList() const;
  std::vector<TMailAddress> SenderList() const;
  // Their bare addresses ("Name <a@b>" gives "a@b"); "" when From is empty.
  std::vector<std::string> RecipientAddresses() const;
  std::string SenderAddress() const;
};

// Encoders the message uses (exposed for tests).
std::string EncodeQuotedPrintable(const std::string& text);   // text with CR LF line ends
std::string EncodeBase64Lines(const std::string& bytes);      // 76-character lines, CR LF
// An unstructured header value: CR and LF removed; as RFC 2047 encoded
// words when it holds text outside ASCII, text a mail program would decode
// ("=?", the start of an encoded word), or a stretch blanks cannot fold (a
// word or a run of blanks too long for a line).
std::string EncodeHeaderValue(const std::string& value);
// The Content-ID of a file's part (RFC 2392): "<" + name + ">", the bytes
// that may not stand there (outside ASCII, controls, "<", ">", "%")
// percent-encoded as a "cid:" URL has them.
std::string ContentIdForFile(const std::string& fileName);
// The content type the facility gives a file whose part names none.
std::string ContentTypeForFile(const std::string& path);
// RFC 5322 date text of the current time.
std::string CurrentMailDate();

// ---------------------------------------------------------------------------
// SMTP client

enum class TSMTPAuthType {
  satNone,      // no authentication
  satDefault,   // the client's password log-in: LOGIN, PLAIN or CRAM-MD5, as the server offers
  satSASL,      // the best SASL mechanism the server offers
};

class TSMTPClient {
 public:
  TSMTPClient();
  ~TSMTPClient();   // disconnects
  TSMTPClient(const TSMTPClient&) = delete;
  TSMTPClient& operator=(const TSMTPClient&) = delete;

  int Port = 25;
  std::string Host;
  std::string Username;
  std::string Password;
  TSMTPAuthType AuthType = TSMTPAuthType::satNone;
  // A mail server that does not answer must not hang the program: seconds
  // allowed for the connection with its greeting and log-in, and for any one
  // reply of the server (or a stalled transfer) after that.
  long ConnectTimeout = 30;
  long ReplyTimeout = 60;

  // Opens the connection: greeting, EHLO, STARTTLS when offered, log-in,
  // and a NOOP. A password never crosses the network unencrypted: with
  // authentication the connection must be TLS (STARTTLS, or port 465)
  // unless the server is on this machine (RequiresEncryption); a server
  // that offers none is refused before the log-in. Raises ESMTPError whose
  // text names the step that failed (the connection, the encryption, the
  // log-in, a reply that never came) with the server's own reply.
  void Connect();
  // True when Connect refuses an unencrypted connection: a log-in to a
  // server that is not on a loopback address.
  bool RequiresEncryption() const;
  // Sends the message: MAIL FROM, RCPT TO for each recipient, DATA. Raises
  // ESMTPError (not connected, no sender or recipient, the server refused
  // with its reply, the connection was lost; whether the server may
  // already hold the mail when it went silent after the message). A failed
  // session is closed at once, without waiting for a reply to QUIT.
  void Send(const TMimeMessage& message);
  // QUIT and close; nothing happens when not connected.
  void Disconnect();
  bool Connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Host texts that name this machine: "localhost", 127.0.0.0/8, ::1 (also
// in brackets, and IPv4-mapped). Any other name or address is not.
bool IsLoopbackHost(const std::string& host);

// libcurl's process-wide set-up, run by the mail module's start-up and
// clean-up (see smtpcontrol.h).
void InitMailFacility();
void DoneMailFacility();

// The certificate authorities the encrypted connections trust besides the
// system's: a PEM file, for a test's own authority; "" for none.
void SetMailCertificateAuthorities(const std::string& pemFile);

}  // namespace workbench
