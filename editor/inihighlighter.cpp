/*
 * Highlights INI text. The constructor creates eight named attributes, sets their starting colours
 * and styles, sends their changes to DefHighlightChange, and fills a 256-entry table that maps a
 * character code to its scan method. SetLine keeps a pointer to the line and scans the first
 * token. Each Next marks where the token starts and calls the method for the character at run_,
 * which advances run_ past the token. Several methods behave differently at column 0: there a
 * bracket starts a section, a semicolon starts a comment, and text or digits start a key; anywhere
 * else these characters count as text.
 */
#include "editor/inihighlighter.h"

#include "platform/os/sysutils.h"

namespace editor {

namespace {
constexpr const char* kIniFilter = "INI Files (*.ini)|*.ini";
}

TIniHighlighter::TIniHighlighter() {
  // AddAttribute keeps the attributes sorted, so their index order is Comment, Key, Number,
  // Section, Space, String, Symbol, Text, not the order they are created in.
  auto make = [this](const char* name) { return AddAttribute(std::make_unique<TEdHighlighterAttributes>(name)); };
  commentAttri_ = make("Comment");
  commentAttri_->SetStyle(fsItalic);
  commentAttri_->SetForeground(clGreen);
  textAttri_ = make("Text");
  sectionAttri_ = make("Section");
  sectionAttri_->SetStyle(fsBold);
  keyAttri_ = make("Key");
  numberAttri_ = make("Number");
  spaceAttri_ = make("Space");
  stringAttri_ = make("String");
  symbolAttri_ = make("Symbol");
  // The setter calls above notified nobody; this call also records those values as the defaults.
  SetAttributesOnChange([this](TEdObject* sender) { DefHighlightChange(sender); });
  SetDefaultFilter(kIniFilter);
  MakeMethodTables();
}

void TIniHighlighter::MakeMethodTables() {
  for (int c = 0; c < 256; ++c) {
    TScanProc proc = &TIniHighlighter::TextProc;
    // Codes 10 and 13 get explicit cases before the 1..32 whitespace range in default can claim
    // them.
    switch (c) {
      case 0: proc = &TIniHighlighter::EndOfLineProc; break;
      case 10: proc = &TIniHighlighter::LFProc; break;
      case 13: proc = &TIniHighlighter::CRProc; break;
      case '"':
      case '\'': proc = &TIniHighlighter::StringProc; break;
      case ';': proc = &TIniHighlighter::CommentProc; break;
      case '=': proc = &TIniHighlighter::EqualProc; break;
      case '[': proc = &TIniHighlighter::SectionOpenProc; break;
      default:
        if (c >= 1 && c <= 32) proc = &TIniHighlighter::SpaceProc;
        else if (c >= '0' && c <= '9') proc = &TIniHighlighter::NumberProc;
        break;
    }
    procTable_[static_cast<size_t>(c)] = proc;
  }
}

TEdHighlighterAttributes* TIniHighlighter::GetDefaultAttribute(int index) const {
  // There is no identifier role, so EDHL_ATTR_IDENTIFIER and any unknown index give nullptr.
  switch (index) {
    case EDHL_ATTR_COMMENT: return commentAttri_;
    case EDHL_ATTR_KEYWORD: return keyAttri_;
    case EDHL_ATTR_STRING: return stringAttri_;
    case EDHL_ATTR_WHITESPACE: return spaceAttri_;
    case EDHL_ATTR_SYMBOL: return symbolAttri_;
    default: return nullptr;
  }
}

TEdCharSet TIniHighlighter::GetIdentChars() const {
  TEdCharSet set = CharSetOf("_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Codes 192..255 count as identifier characters, except 215 and 247.
  for (int c = 192; c <= 255; ++c)
    if (c != 215 && c != 247) set.set(static_cast<size_t>(c));
  return set;
}

std::u16string TIniHighlighter::GetSampleSource() const {
  return u"; Syntax highlighting\r\n"
         u"[Section]\r\n"
         u"Key=value\r\n"
         u"String=\"Arial\"\r\n"
         u"Number=123456";
}

bool TIniHighlighter::IsFilterStored() const { return GetDefaultFilter() != kIniFilter; }

void TIniHighlighter::SetLine(const std::u16string& text, int lineNumber) {
  // Only a pointer is kept, taken from c_str, so the terminating 0 reaches EndOfLineProc at the
  // end of the line.
  line_ = text.c_str();
  run_ = 0;
  lineNumber_ = lineNumber;
  // Scans the first token at once, so the token getters are valid right after SetLine.
  Next();
}

void TIniHighlighter::Next() {
  tokenPos_ = run_;
  const char16_t c = At(run_);
  // Codes above 255 are outside the table and always scan as text.
  if (c < 256) (this->*procTable_[c])();
  else TextProc();
}

std::u16string TIniHighlighter::GetToken() const {
  // The token is the range from tokenPos_ to run_; at the end of the line it is empty.
  return std::u16string(line_ + tokenPos_, static_cast<size_t>(run_ - tokenPos_));
}

TEdHighlighterAttributes* TIniHighlighter::GetTokenAttribute() const {
  switch (tokenId_) {
    case TIniTokenKind::iniComment: return commentAttri_;
    case TIniTokenKind::iniText: return textAttri_;
    case TIniTokenKind::iniSection: return sectionAttri_;
    case TIniTokenKind::iniKey: return keyAttri_;
    case TIniTokenKind::iniNumber: return numberAttri_;
    case TIniTokenKind::iniSpace: return spaceAttri_;
    case TIniTokenKind::iniString: return stringAttri_;
    case TIniTokenKind::iniSymbol: return symbolAttri_;
    case TIniTokenKind::iniEndOfLine: break;
  }
  return nullptr;
}

void TIniHighlighter::StepChar() {
  const char16_t c = At(run_);
  ++run_;
  // A surrogate pair is stepped over whole so that a token never splits it.
  if (platform::IsHighSurrogate(c) && platform::IsLowSurrogate(At(run_))) ++run_;
}

// run_ is not advanced, so further calls to Next stay at the end of the line.
void TIniHighlighter::EndOfLineProc() { tokenId_ = TIniTokenKind::iniEndOfLine; }

void TIniHighlighter::LFProc() {
  tokenId_ = TIniTokenKind::iniSpace;
  ++run_;
}

void TIniHighlighter::CRProc() {
  tokenId_ = TIniTokenKind::iniSpace;
  ++run_;
  // CR LF is one whitespace token.
  if (At(run_) == u'\n') ++run_;
}

void TIniHighlighter::SpaceProc() {
  tokenId_ = TIniTokenKind::iniSpace;
  ++run_;
  for (;;) {
    const char16_t c = At(run_);
    // Stops before CR and LF so they get their own token.
    if (c == 0 || c == 10 || c == 13 || c > 32) break;
    ++run_;
  }
}

void TIniHighlighter::SectionOpenProc() {
  // A bracket is a section header only at the very start of the line.
  if (run_ != 0) {
    tokenId_ = TIniTokenKind::iniText;
    StepChar();
    return;
  }
  // Runs through the closing bracket, or to the end of the line when there is none: "[Main] x"
  // gives the section "[Main]".
  tokenId_ = TIniTokenKind::iniSection;
  ++run_;
  for (;;) {
    const char16_t c = At(run_);
    if (IsLineEnd(c)) break;
    ++run_;
    if (c == u']') break;
  }
}

void TIniHighlighter::CommentProc() {
  if (run_ != 0) {
    tokenId_ = TIniTokenKind::iniText;
    StepChar();
    return;
  }
  // Only at column 0; the comment takes the rest of the line.
  tokenId_ = TIniTokenKind::iniComment;
  while (!IsLineEnd(At(run_))) ++run_;
}

void TIniHighlighter::EqualProc() {
  tokenId_ = TIniTokenKind::iniSymbol;
  StepChar();
}

void TIniHighlighter::KeyProc() {
  tokenId_ = TIniTokenKind::iniKey;
  StepChar();
  for (;;) {
    const char16_t c = At(run_);
    // A key includes inner spaces and stops at '='. In "Key = v" the key is "Key ", then come "=",
    // " " and "v".
    if (IsLineEnd(c) || c == u'=') break;
    ++run_;
  }
}

void TIniHighlighter::TextProc() {
  // Any text at column 0 starts a key.
  if (run_ == 0) {
    KeyProc();
    return;
  }
  tokenId_ = TIniTokenKind::iniText;
  StepChar();
  while (IsAsciiLetterOrDigit(At(run_))) ++run_;
}

void TIniHighlighter::NumberProc() {
  // Digits at column 0 start a key too, so "1=x" has the key "1".
  if (run_ == 0) {
    KeyProc();
    return;
  }
  tokenId_ = TIniTokenKind::iniNumber;
  ++run_;
  for (;;) {
    const char16_t c = At(run_);
    // Digits, dots and E or e all stay in the number, so "1.5e3" is one number token.
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'E' || c == u'e')) break;
    ++run_;
  }
  // Digits run into letters ("12abc", "0x1F"): the whole run is text.
  const char16_t c = At(run_);
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
    tokenId_ = TIniTokenKind::iniText;
    while (IsAsciiLetterOrDigit(At(run_))) ++run_;
  }
}

void TIniHighlighter::StringProc() {
  tokenId_ = TIniTokenKind::iniString;
  const char16_t quote = At(run_);
  // A tripled opening quote is stepped over, so in "\"\"\"x\"" the string ends after x. An empty
  // "\"\"" still ends at its second quote.
  if (At(run_ + 1) == quote && At(run_ + 2) == quote) run_ += 2;
  for (;;) {
    ++run_;
    const char16_t c = At(run_);
    if (c == 0) break;
    // The closing quote, CR or LF is part of the token; the terminating 0 is not.
    if (c == u'\n' || c == u'\r' || c == quote) {
      ++run_;
      break;
    }
  }
}

// Registers under TIniHighlighter::StaticClassName, so this does nothing before
// InitHighlighterModule.
void RegisterIniHighlighter() { RegisterHighlighterClass<TIniHighlighter>(); }

}  // namespace editor
