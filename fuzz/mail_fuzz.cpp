// What a user types into the e-mail dialog, as arbitrary bytes: the text is
// read as an address list and, whatever it holds, used as the subject, the
// sender's display name and (its first 255 bytes) an attachment's file name. Never a crash or a
// hang; an address list is read or refused (ESMTPError), and the message
// built keeps to what mail servers take: every line within 998 bytes, every
// header line 7-bit, no header added by the text, and the To header naming,
// read again, exactly the addresses read, which the envelope then names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/sysutils.h"
#include "workbench/mail/smtpclient.h"

namespace {

const std::string Boundary = "=_fuzz";

// The headers of the message and of its one part: their lines 7-bit, and
// as many as the builder writes, so that the text added none.
void CheckLines(const std::string& text) {
  bool inHeader = true;
  int names = 0;
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = std::min(text.find("\r\n", start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.size() > 998) __builtin_trap();
    if (line.substr(0, Boundary.size() + 2) == "--" + Boundary) {
      inHeader = line == "--" + Boundary;
      continue;
    }
    if (line.empty()) inHeader = false;
    if (!inHeader || line.empty()) continue;
    for (unsigned char c : line)
      if (c >= 128 || (c < 32 && c != '\t')) __builtin_trap();
    if (line[0] != ' ' && line[0] != '\t') ++names;
  }
  // From, To, Subject, Date, MIME-Version, Content-Type; the part's
  // Content-Type, Content-Transfer-Encoding, Content-Disposition, content-id.
  if (names != 10) __builtin_trap();
}

// The To header's value, unfolded: a line break before a blank is no part of it.
std::string ToValue(const std::string& text) {
  const std::size_t at = text.find("\r\nTo: ");
  const std::size_t end = text.find("\r\nSubject: ");
  if (at == std::string::npos || end == std::string::npos || end < at) __builtin_trap();
  std::string value = text.substr(at + 6, end - at - 6);
  for (std::size_t fold; (fold = value.find("\r\n ")) != std::string::npos;) value.erase(fold, 2);
  return value;
}

// The text as a display name: as typed when it reads as one, else quoted.
std::vector<workbench::TMailAddress> Sender(const std::string& typed) {
  std::string quoted = "\"";
  for (char c : typed) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  for (const std::string& name : {typed, quoted + "\""}) {
    try {
      return {workbench::ParseSender(name + " <ann@example.com>")};
    } catch (const workbench::ESMTPError&) {
    }
  }
  return {{"", "ann@example.com", ""}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string typed(reinterpret_cast<const char*>(data), size);
  std::vector<workbench::TMailAddress> to;
  try {
    to = workbench::ParseAddressList(typed);
  } catch (const workbench::ESMTPError&) {
  }
  for (const workbench::TMailAddress& a : to) {
    // Only 7-bit addresses without blanks or controls reach an envelope.
    for (unsigned char c : a.Address)
      if (c <= 32 || c >= 127) __builtin_trap();
    if (a.Address.find('@') == std::string::npos) __builtin_trap();
  }
  if (to.empty()) to.push_back({"", "check@example.com", ""});

  workbench::TMimeMessage message;
  message.Date = "Tue, 04 Mar 2025 10:00:00 +0000";
  message.Boundary = Boundary;
  message.Subject = typed;
  // A file name holds at most 255 bytes (NAME_MAX), and no "/".
  const std::string path = "/data/" + typed.substr(0, 255);
  message.AddAttachmentPart({path, "bytes"})
      .ExtraHeaders.SetValue("content-id", workbench::ContentIdForFile(platform::ExtractFileName(path)));
  std::string text;
  try {
    text = message.BuildText(Sender(typed), to);
  } catch (const workbench::ESMTPError&) {
    __builtin_trap();   // every text folds or goes as encoded words within the limit
  }
  CheckLines(text);

  // The header, read again, names the envelope's addresses.
  std::vector<workbench::TMailAddress> again;
  try {
    again = workbench::ParseAddressList(ToValue(text));
  } catch (const workbench::ESMTPError&) {
    __builtin_trap();
  }
  if (again.size() != to.size()) __builtin_trap();
  for (std::size_t i = 0; i < to.size(); ++i)
    if (again[i].Address != to[i].Address) __builtin_trap();
  return 0;
}
