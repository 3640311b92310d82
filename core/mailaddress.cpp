#include "core/mailaddress.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

bool IsDomain(const std::string& domain) {
  if (domain.empty() || domain.size() > 253) return false;
  if (domain.front() == '[') {   // an address literal: [192.0.2.1], [IPv6:...]
    if (domain.size() < 3 || domain.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < domain.size(); ++i)
      if (!platform::IsAsciiLetterOrDigit(domain[i]) && domain[i] != ':' && domain[i] != '.') return false;
    return true;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    const std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!platform::IsAsciiLetterOrDigit(c) && c != '-') return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

enum class AddressFault { None, NoAddress, NotAscii };

// local-part@domain as SMTP takes it without extensions: 7-bit, at most
// 254 characters, a domain of letters, digits and hyphens (or an address
// literal). Letters outside ASCII are refused by name: an envelope cannot
// carry them. The address is one AddrSpecAt read, so it holds an "@".
AddressFault CheckAddrSpec(const std::string& address) {
  const std::size_t at = address.rfind('@');
  if (!IsAsciiText(address)) return AddressFault::NotAscii;
  if (address.size() > 254 || at > 64) return AddressFault::NoAddress;
  return IsDomain(address.substr(at + 1)) ? AddressFault::None : AddressFault::NoAddress;
}

[[noreturn]] void RefuseAddress(const std::string& item, const std::string& what, AddressFault fault) {
  const std::string shown = OneLine(item);
  if (fault == AddressFault::NotAscii)
    throw EMailError("The " + what + " address \"" + shown +
                     "\" holds letters outside ASCII, which mail servers do not take, so the mail was not sent.");
  std::string text = "The " + what + " \"" + shown + "\" is not an e-mail address, so the mail was not sent.";
  // Most often the rest of a name cut at its comma.
  if (item.find('@') == std::string::npos)
    text += " A name that holds a comma goes in quotes: \"Smith, Ann\" <ann@example.com>.";
  throw EMailError(text);
}

// ---------------------------------------------------------------------------
// Address lists, read in the manner of RFC 5322: the tokenizer cuts the
// text into atoms, quoted strings, comments, domain literals, blanks and
// the special characters; the list reader cuts the tokens into items at
// commas and semicolons and reads each item as an address, with or without
// a display name. Letters outside ASCII stand in atoms (RFC 6532), so that
// a name may hold them; an address that holds them is refused by name.

enum class TokenKind { Atom, Quoted, Comment, Literal, Special, Blank, Unclosed };

struct Token {
  TokenKind kind;
  // An atom, a domain literal with its brackets, a special character;
  // quoted strings and comments without their delimiters and escapes;
  // blanks as typed.
  std::string text;
  std::size_t begin, end;
};

bool IsAtomByte(char c) { return IsAtomText(c) || static_cast<unsigned char>(c) >= 128; }

// A quoted string, comment or domain literal from its opening character:
// backslash escapes, comments nested. Unclosed when the text ends first.
Token Delimited(const std::string& text, std::size_t begin) {
  const char open = text[begin];
  const char close = open == '"' ? '"' : open == '(' ? ')' : ']';
  Token token{open == '"' ? TokenKind::Quoted : open == '(' ? TokenKind::Comment : TokenKind::Literal,
              open == '[' ? "[" : "", begin, begin + 1};
  int depth = 1;
  for (std::size_t& i = token.end; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && open != '[') {
      token.text += text[++i];
      continue;
    }
    if (open == '(' && c == '(') ++depth;
    if (c == close && --depth == 0) {
      ++i;
      if (open == '[') token.text += c;
      return token;
    }
    token.text += c;
  }
  token.kind = TokenKind::Unclosed;
  return token;
}

std::vector<Token> Tokens(const std::string& text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '(' || c == '[') {
      tokens.push_back(Delimited(text, i));
    } else if (IsAtomByte(c)) {
      std::size_t end = i;
      while (end < text.size() && IsAtomByte(text[end])) ++end;
      tokens.push_back({TokenKind::Atom, text.substr(i, end - i), i, end});
    } else if (c == ' ' || IsControlByte(c)) {
      // Controls stand with the blanks here; an item that holds one is
      // refused as a whole (a line break in a header adds headers).
      std::size_t end = i;
      while (end < text.size() && (text[end] == ' ' || IsControlByte(text[end]))) ++end;
      tokens.push_back({TokenKind::Blank, text.substr(i, end - i), i, end});
    } else {
      tokens.push_back({TokenKind::Special, std::string(1, c), i, i + 1});
    }
    i = tokens.back().end;
  }
  return tokens;
}

bool IsSpecial(const Token& token, char c) { return token.kind == TokenKind::Special && token.text[0] == c; }

bool IsBlankOrComment(const Token& token) {
  return token.kind == TokenKind::Blank || token.kind == TokenKind::Comment;
}

// An addr-spec at tokens[at]: a dot-atom local part, "@", and a dot-atom
// domain or a domain literal, with nothing between them. Returns the index
// after it, or at itself when none stands there.
std::size_t AddrSpecAt(const std::vector<Token>& tokens, std::size_t at, std::string& address) {
  std::size_t i = at;
  auto dotAtom = [&] {
    if (i >= tokens.size() || tokens[i].kind != TokenKind::Atom) return false;
    address += tokens[i++].text;
    while (i + 1 < tokens.size() && IsSpecial(tokens[i], '.') && tokens[i + 1].kind == TokenKind::Atom) {
      address += "." + tokens[i + 1].text;
      i += 2;
    }
    return true;
  };
  // Nothing of an address that is none is left behind.
  auto none = [&] {
    address.clear();
    return at;
  };
  address.clear();
  if (!dotAtom() || i >= tokens.size() || !IsSpecial(tokens[i], '@')) return none();
  address += '@';
  ++i;
  if (i < tokens.size() && tokens[i].kind == TokenKind::Literal) {
    address += tokens[i++].text;
  } else if (!dotAtom()) {
    return none();
  }
  // A dot left over after the domain ("a@b.", "a@b..c") is no part of an
  // address.
  if (i < tokens.size() && IsSpecial(tokens[i], '.')) return none();
  return i;
}

// One item: an address, with a comment after it as its display name in the
// old manner ("ann@example.com (Ann Smith)"), or a display name and the
// address in angle brackets; comments and blanks may stand around them.
TMailAddress ReadAddress(const std::string& list, const std::vector<Token>& tokens, const std::string& what) {
  TMailAddress result;
  result.Text = platform::Trim(list.substr(tokens.front().begin, tokens.back().end - tokens.front().begin));
  if (std::any_of(result.Text.begin(), result.Text.end(), IsControlByte))
    RefuseAddress(result.Text, what, AddressFault::NoAddress);
  auto refuse = [&] { RefuseAddress(result.Text, what, AddressFault::NoAddress); };

  std::size_t i = 0;
  while (i < tokens.size() && IsBlankOrComment(tokens[i])) ++i;
  const std::size_t afterSpec = AddrSpecAt(tokens, i, result.Address);
  if (afterSpec != i) {
    for (i = afterSpec; i < tokens.size(); ++i) {
      if (!IsBlankOrComment(tokens[i])) refuse();
      if (tokens[i].kind == TokenKind::Comment && result.Name.empty()) result.Name = platform::Trim(tokens[i].text);
    }
  } else {
    // The display name: its words as typed, with the blanks between them;
    // a comment among them is no part of it (it and the blanks around it
    // stand for one blank).
    std::string gap;
    bool commented = false;
    for (; i < tokens.size() && !IsSpecial(tokens[i], '<'); ++i) {
      const Token& t = tokens[i];
      if (t.kind == TokenKind::Blank) {
        gap += t.text;
      } else if (t.kind == TokenKind::Comment) {
        commented = true;
      } else if (t.kind == TokenKind::Atom || t.kind == TokenKind::Quoted || IsSpecial(t, '.')) {
        if (!result.Name.empty()) result.Name += commented ? " " : gap;
        result.Name += t.text;
        gap.clear();
        commented = false;
      } else {
        refuse();
      }
    }
    if (i == tokens.size()) refuse();
    ++i;   // "<"
    while (i < tokens.size() && tokens[i].kind == TokenKind::Blank) ++i;
    const std::size_t spec = i;
    i = AddrSpecAt(tokens, spec, result.Address);
    if (i == spec) refuse();
    while (i < tokens.size() && tokens[i].kind == TokenKind::Blank) ++i;
    if (i == tokens.size() || !IsSpecial(tokens[i], '>')) refuse();
    for (++i; i < tokens.size(); ++i)
      if (!IsBlankOrComment(tokens[i])) refuse();
  }
  const AddressFault fault = CheckAddrSpec(result.Address);
  if (fault != AddressFault::None) RefuseAddress(result.Text, what, fault);
  return result;
}

}  // namespace

bool IsAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

bool IsControlByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

bool IsAtomText(char c) {
  return platform::IsAsciiLetterOrDigit(c) || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c == '\t' || static_cast<unsigned char>(c) >= 32) {
      out += c;
    }
  }
  return out;
}

std::vector<TMailAddress> ParseAddressList(const std::string& list, const std::string& what) {
  std::vector<TMailAddress> out;
  std::vector<Token> item;
  // Commas and semicolons part the items, but not inside angle brackets
  // (an address cut there is refused whole, not read as two).
  int angle = 0;
  auto finish = [&] {
    if (std::any_of(item.begin(), item.end(), [](const Token& t) { return t.kind != TokenKind::Blank; }))
      out.push_back(ReadAddress(list, item, what));
    item.clear();
  };
  for (const Token& token : Tokens(list)) {
    if (IsSpecial(token, '<')) ++angle;
    if (IsSpecial(token, '>') && angle > 0) --angle;
    if (angle == 0 && (IsSpecial(token, ',') || IsSpecial(token, ';'))) {
      finish();
      continue;
    }
    item.push_back(token);
  }
  finish();
  return out;
}

std::vector<TMailAddress> ParseOptionalSender(const std::string& text, const std::string& what) {
  std::vector<TMailAddress> from = ParseAddressList(text, what);
  if (from.size() > 1)
    throw EMailError("The " + what + " \"" + OneLine(text) + "\" names more than one address, so the mail was not sent.");
  return from;
}

TMailAddress ParseSender(const std::string& text, const std::string& what) {
  const std::vector<TMailAddress> from = ParseOptionalSender(text, what);
  if (from.empty()) throw EMailError("The " + what + " is empty, so the mail was not sent.");
  return from.front();
}

bool IsValidEmailAddress(std::string_view text) {
  // Asked of the list reader itself, so that a default sender is never one
  // the mail would refuse when it is sent.
  try {
    const std::vector<TMailAddress> read = ParseAddressList(std::string(text));
    return read.size() == 1 && read.front().Name.empty() && read.front().Address == text;
  } catch (const EMailError&) {
    return false;
  }
}

}  // namespace core
