#pragma once
// E-mail addresses as users type them and as mail accounts keep them. The
// one reader of addresses in the program: the e-mail dialog's fields, the
// message's headers and the SMTP envelope, and the default sender found in
// the user's mail account all take what it takes, so that an address
// offered anywhere is one the mail can be sent from or to.
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/sysutils.h"

namespace core {

// A mail that cannot go as it stands, with a readable text: an address
// refused here, and (raised by the mail facility) the sending's own faults,
// so that one handler tells them all.
class EMailError : public platform::Exception { using Exception::Exception; };

// One address of an address list.
struct TMailAddress {
  std::string Name;      // display name, quotes and escapes removed; may hold letters outside ASCII
  std::string Address;   // local-part@domain, 7-bit
  std::string Text;      // the item as written, blanks trimmed
};

// The address lists a user types, read in the manner of RFC 5322: items
// split at commas and semicolons outside quoted strings, comments and angle
// brackets, empty items dropped; each item an address ("ann@example.com",
// with a comment after it as its name: "ann@example.com (Ann, Smith)") or a
// display name with the address in angle brackets ("Ann Smith
// <ann@example.com>", "\"Smith, Ann\" <ann@example.com>"), comments beside
// the name no part of it. The address itself is as SMTP takes it without
// extensions: a dot-atom local part, 7-bit, at most 254 characters, a
// domain of letters, digits and hyphens (or an address literal). An item
// that holds no address, or more than one, or a line break, is refused:
// raises EMailError naming it, what ("recipient", "sender") saying where it
// stands.
std::vector<TMailAddress> ParseAddressList(const std::string& list, const std::string& what = "recipient");
// A sender text: no address, or the one; more than one raises EMailError.
std::vector<TMailAddress> ParseOptionalSender(const std::string& text, const std::string& what = "sender");
// The one sender address SMTP needs: raises EMailError, the message naming
// what, when the text holds none or more than one (or no address at all).
TMailAddress ParseSender(const std::string& text, const std::string& what = "sender");
// True when the whole text is one bare address the reader takes
// (local-part@domain, no name, comment or blank around it): an address a
// mail can be sent from as it stands.
bool IsValidEmailAddress(std::string_view text);

// What the message's writer shares with the reader.
bool IsAsciiText(std::string_view text);
bool IsControlByte(char c);
// The characters of an atom (RFC 5322 atext), 7-bit.
bool IsAtomText(char c);
// Header values must never carry a line break of their own: a subject or an
// address typed with one would otherwise add headers to the message. Line
// breaks become one blank, other controls but the tab are dropped.
std::string OneLine(const std::string& text);

}  // namespace core
