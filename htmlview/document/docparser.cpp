/*
 * Turns a document's symbol stream into the section list: ParseDocument sets up the reader and a
 * root property entry, makes a body block, and runs ParseBody, which hands each symbol to a Do*
 * handler or to ParseInline. Block handlers recurse with a growing terminator set. Each one
 * appends the open section, pushes properties, saves currentCell_ and opens a block whose cell
 * becomes current, parses, then closes its properties and restores the cell. section_ is the text
 * section being filled; AppendSection moves it into the current cell. The global property stack is
 * bounded by kMaxOpenElements and block depth by kMaxBlockNesting; title and base end up in one
 * static DocumentInfo.
 */
#include "htmlview/document/docparser.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "htmlview/layout/blocks.h"
#include "htmlview/layout/listitems.h"
#include "htmlview/layout/docroot.h"
#include "htmlview/layout/formcontrols.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/layout/panelobj.h"
#include "htmlview/layout/simplesections.h"
#include "htmlview/layout/textsection.h"
#include "htmlview/parse/codepages.h"
#include "htmlview/document/parserstate.h"
#include "htmlview/parse/urlsubs.h"
#include "htmlview/style/cssparser.h"
#include "htmlview/style/styleprops.h"
#include "platform/os/sysutils.h"

namespace htmlview {

namespace {

// What the last parse collected, read by the viewer afterwards.
struct DocumentInfo {
  // Copied from the parser by Finish after each parse; DoneDocParser resets all three to empty.
  std::u16string Title;
  std::string Base, BaseTarget;
};
// One function-local instance for the process, overwritten by every parse, so the references the
// accessors at the end hand out change with the next parse.
DocumentInfo& Info() {
  static DocumentInfo info;
  return info;
}

// 16 << 20 is 16,777,216 bytes; a local file of that size or more is not read as a linked sheet,
// while a stream has its own bound of 2^28 bytes in LoadLinkedSheet.
constexpr uintmax_t kMaxLinkedSheetSize = uintmax_t(16) << 20;

}  // namespace

// The symbols ParseBody passes to ParseInline instead of skipping; the set is built once, on the
// first call.
const SymbolSet& InlineSymbols() {
  using S = HtmlSymbol;
  static const SymbolSet set{
      S::TextToken, S::B, S::I, S::Em, S::Strong, S::U, S::Cite, S::Var, S::TT, S::Code,
      S::Kbd, S::Samp, S::S, S::Strike, S::Span, S::Label, S::Sub, S::Sup, S::Big, S::Small,
      S::Font, S::EndB, S::EndI, S::EndEm, S::EndStrong, S::EndU, S::EndCite, S::EndVar,
      S::EndTT, S::EndCode, S::EndKbd, S::EndSamp, S::EndS, S::EndStrike, S::EndSpan,
      S::EndLabel, S::EndSub, S::EndSup, S::EndBig, S::EndSmall, S::EndFont, S::BaseFont,
      S::BR, S::H, S::EndH, S::HR, S::Pre, S::EndPre, S::Img, S::A, S::EndA, S::Table,
      S::Input, S::TextArea, S::EndTextArea, S::Select, S::Map, S::Page, S::Script,
      S::EndScript, S::Panel, S::NoBr, S::EndNoBr, S::Wbr, S::Object, S::EndObject};
  return set;
}

// Inside PRE, ParseBody consumes any symbol outside this set unhandled, so a TABLE or a heading
// there is dropped, while P and FORM still reach their handlers.
const SymbolSet& PreformattedSymbols() {
  using S = HtmlSymbol;
  static const SymbolSet set{
      S::TextToken, S::LineBreak, S::B, S::I, S::Em, S::Strong, S::U, S::Cite, S::Var, S::S,
      S::Strike, S::Span, S::Label, S::Sub, S::Sup, S::Big, S::Small, S::EndB, S::EndI, S::EndEm,
      S::EndStrong, S::EndU, S::EndCite, S::EndVar, S::EndS, S::EndStrike, S::EndSpan,
      S::EndLabel, S::EndSub, S::EndSup, S::EndBig, S::EndSmall, S::Font, S::EndFont,
      S::BaseFont, S::A, S::EndA, S::P, S::Form, S::BR, S::Img, S::Panel, S::Input, S::Select,
      S::TextArea, S::Map, S::Page, S::Script, S::Object};
  return set;
}

// Only the five list openers; LI, DD and DT are items and not counted here.
bool IsListSymbol(HtmlSymbol s) {
  return s == HtmlSymbol::OL || s == HtmlSymbol::UL || s == HtmlSymbol::Dir ||
         s == HtmlSymbol::Menu || s == HtmlSymbol::DL;
}

namespace {

// The font-style elements that push properties under their own name.
bool IsFontStyleSymbol(HtmlSymbol s) {
  using S = HtmlSymbol;
  // These start symbols push properties under TagName(sy) in DoFontStyle.
  switch (s) {
    case S::B: case S::I: case S::Em: case S::Strong: case S::U: case S::Cite: case S::Var:
    case S::TT: case S::Code: case S::Kbd: case S::Samp: case S::S: case S::Strike:
    case S::Span: case S::Label: case S::Sub: case S::Sup: case S::Big: case S::Small:
      return true;
    default:
      return false;
  }
}

bool IsFontStyleEndSymbol(HtmlSymbol s) {
  using S = HtmlSymbol;
  // DoFontStyleEnd closes by TagName of the end symbol, so each end here must map to the same name
  // as its start.
  switch (s) {
    case S::EndB: case S::EndI: case S::EndEm: case S::EndStrong: case S::EndU:
    case S::EndCite: case S::EndVar: case S::EndTT: case S::EndCode: case S::EndKbd:
    case S::EndSamp: case S::EndS: case S::EndStrike: case S::EndSpan: case S::EndLabel:
    case S::EndSub: case S::EndSup: case S::EndBig: case S::EndSmall:
      return true;
    default:
      return false;
  }
}

// The alignment the ALIGN of headings, paragraphs, DIV and cells gives.
std::optional<TTextAlign> AlignOf(const TAttributeList* attributes) {
  // A null list and a missing ALIGN both give no alignment; the value is case-folded and trimmed,
  // and "justify" and "middle" are accepted.
  const TAttribute* a = attributes ? attributes->Find(HtmlSymbol::Align) : nullptr;
  if (!a) return std::nullopt;
  return TextAlignOf(a->Name, {.foldCase = true, .trim = true, .justify = true, .middle = true});
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

HtmlParser::HtmlParser(TSectionList& list, const TParserEvents& events)
    : list_(&list), events_(events), urlTarget_(std::make_unique<TUrlTarget>()) {}

// After ParseDocument section_ is already appended and null; if a section is still held, it is
// unregistered from the link and ID lists rather than left pointed at.
HtmlParser::~HtmlParser() { DropSection(std::move(section_)); }

// Copies the current tag's attributes into storage the parser owns, so blocks and sections built
// with the pointer can keep it after the reader moves to the next tag, for as long as the parser
// lives.
TAttributeList* HtmlParser::KeepAttributes() {
  auto copy = std::make_unique<TAttributeList>();
  const TAttributeList& now = Attrs();
  for (int i = 0; i < now.Count(); ++i) copy->Add(now[i]);
  keptAttributes_.push_back(std::move(copy));
  return keptAttributes_.back().get();
}

// ---------------------------------------------------------------------------
// Property stack

TProperties* HtmlParser::Top() const { return PropStack().Last(); }

// Class, ID, title and inline style come from the attributes and stay empty when attributes is
// null.
TProperties* HtmlParser::Push(std::string_view tag, TAttributeList* attributes,
                              std::string_view pseudo) {
  TPropStack& stack = PropStack();
  // At the bound nothing is pushed and the current top is returned instead of a new entry.
  if (stack.Count() >= kMaxOpenElements) return stack.Last();
  std::string cls, id, title;
  TProperties* inlineStyle = nullptr;
  if (attributes) {
    cls = attributes->GetClass();
    id = attributes->GetID();
    title = attributes->GetTitle();
    inlineStyle = attributes->GetStyle();
  }
  return stack.PushNewProps(list_->Styles, tag, cls, id, pseudo, title, inlineStyle);
}

// Searches from the top down to index 1, so the root entry is never removed; a tag with no open
// entry changes nothing. Example: stack [root, b, i] closing "b" deletes index 1, and i, now at
// index 1, is updated from root.
void HtmlParser::CloseElementProps(std::string_view tag) {
  TPropStack& stack = PropStack();
  int found = -1;
  for (int i = stack.Count() - 1; i >= 1; --i)
    if (stack[i]->PropTag == tag) {
      found = i;
      break;
    }
  if (found < 0) return;
  // An inline border on the element being closed ends (false) at the current character count
  // before the entry goes.
  if (stack[found]->HasBorderStyle()) list_->AddInlineBorder(R().CharCount, *stack[found], false);
  stack.Delete(found);
  // Mis-nested end tags: what stood above the closed element is derived
  // again from what is now below it.
  for (int i = found; i < stack.Count(); ++i) stack[i]->Update(stack[i - 1], list_->Styles, i);
}

void HtmlParser::OpenInlineBorder(TProperties* prop) {
  // Neither a null entry nor the root opens a border; the border opens (true) at the current
  // character count.
  if (prop && prop != PropStack()[0] && prop->HasBorderStyle())
    list_->AddInlineBorder(R().CharCount, *prop, true);
}

// ---------------------------------------------------------------------------
// Sections and cells

std::unique_ptr<TSection> HtmlParser::NewSection(const TAttributeList* attributes) {
  // The section counts as first only when a current cell exists and is still empty.
  TProperties* prop = Top();
  const bool first = currentCell_ && currentCell_->Count() == 0;
  // The link target is passed only while an A with HREF is open, so text in a link joins it.
  auto section = std::make_unique<TSection>(list_, attributes, *prop,
                                            inLink_ ? urlTarget_.get() : nullptr, first);
  section->NoBreak = noBreak_;
  section->TextTransform = prop->GetTextTransform();
  return section;
}

std::unique_ptr<TSection> HtmlParser::NewPreSection() {
  TProperties* prop = Top();
  // A preformatted section gets no attributes and is never marked first.
  auto section = std::make_unique<TPreFormated>(list_, nullptr, *prop,
                                                inLink_ ? urlTarget_.get() : nullptr, false);
  section->TextTransform = prop->GetTextTransform();
  return section;
}

// endPos below zero means the current tag position; a null section is ignored.
void HtmlParser::AppendToCell(std::unique_ptr<TSectionBase> section, int endPos) {
  if (!section) return;
  if (currentCell_) {
    // Without a current cell, a text section is unregistered through DropSection instead of added;
    // any other section is destroyed on return.
    currentCell_->Add(std::move(section), endPos >= 0 ? endPos : R().TagPos);
  } else if (auto* text = dynamic_cast<TSection*>(section.get())) {
    // Ownership moves out of the base pointer and into one of the derived type, so DropSection
    // receives the same object.
    section.release();
    DropSection(std::unique_ptr<TSection>(text));
  }
}

// Runs before the section is destroyed on return, so the link and ID lists hold no pointer to it
// afterwards.
void HtmlParser::DropSection(std::unique_ptr<TSection> section) {
  if (!section) return;
  // Nothing of the document may point into a section that goes: its link
  // runs leave the link list, its ID the ID list.
  for (const auto& run : section->Fonts) ForgetLinkRun(list_->Links, run.get());
  list_->RemoveIDObject(section.get());
}

void HtmlParser::AppendSection() { AppendToCell(std::move(section_)); }

void HtmlParser::AppendLine() { AppendToCell(std::move(section_), ReaderPos()); }

// Example: with CharCount 41 and Ch 0 at the end of the text the position is 42; a negative count
// gives 0.
int HtmlParser::ReaderPos() const {
  // The count stays on the last character once the text is read.
  return std::max(R().Ch == 0 ? R().CharCount + 1 : R().CharCount, 0);
}

void HtmlParser::EnsureSection() {
  // Creates a section only when none is open, of the kind that matches PRE.
  if (!section_) section_ = pre_ ? NewPreSection() : NewSection(nullptr);
}

void HtmlParser::StartPreLine() {
  // Outside PRE it does nothing; in this file each call comes after the open section was appended,
  // so no section is overwritten.
  if (pre_) section_ = NewPreSection();
}

void HtmlParser::RefreshFont() {
  // Needed after every push or close that changes the top entry, since an open section keeps the
  // font it was made with.
  if (!section_) return;
  section_->ChangeFont(*Top());
  section_->TextTransform = Top()->GetTextTransform();
}

TBlock* HtmlParser::OpenBlock(TProperties& prop, const TAttributeList* attributes) {
  // The block is added to the enclosing cell first; currentCell_ then moves into the block's own
  // cell, so each caller saves and restores currentCell_ around it.
  auto block = std::make_unique<TBlock>(list_, prop, currentCell_, attributes);
  TBlock* raw = block.get();
  AppendToCell(std::move(block));
  currentCell_ = &raw->MyCell;
  return raw;
}

void HtmlParser::ApplyAlign(TProperties* prop, const TAttributeList* attributes) {
  // Absent or unrecognised ALIGN leaves prop as it is; otherwise the word is assigned as
  // text-align.
  if (const std::optional<TTextAlign> align = AlignOf(attributes))
    prop->Assign(PropValue(TextAlignWord(*align)), PropTextAlign);
}

bool HtmlParser::Flatten() {
  // At the depth bound the opening tag is consumed and the caller returns without building the
  // element, so its contents are parsed at the enclosing level.
  if (depth_ < kMaxBlockNesting) return false;
  Next();
  return true;
}

// ---------------------------------------------------------------------------
// The body loop

void HtmlParser::ParseBody(const SymbolSet& term) {
  using S = HtmlSymbol;
  // A terminator is left unconsumed for the caller; end of text ends every level.
  while (!term[Sy()] && Sy() != S::EndOfText) {
    const HtmlSymbol sy = Sy();
    // PreformattedSymbols is the whole filter inside PRE: anything else is consumed and ignored.
    if (pre_ && !PreformattedSymbols()[sy]) {
      Next();
      continue;
    }
    switch (sy) {
      case S::Title: DoTitle(); break;
      case S::Body: DoBody(); break;
      case S::P: DoParagraph(term); break;
      case S::Base: DoBase(); Next(); break;
      case S::OL: case S::UL: case S::Dir: case S::Menu: case S::DL:
        if (Flatten()) break;
        DoLists(sy, term);
        // Its own end tag, even when an enclosing list ends with the same.
        if (Sy() == EndSymbolOf(sy)) Next();
        break;
      case S::LI:
        if (Flatten()) break;
        // An LI outside any list gets UnknownTag as its list kind, number 1 and type '1'.
        DoListItem(S::UnknownTag, S::LI, 1, false, '1', term);
        break;
      case S::DD: case S::DT:
        if (Flatten()) break;
        // DD and DT outside a list are treated as items of a DL.
        DoListItem(S::DL, sy, 1, false, '1', term);
        break;
      case S::Address: case S::BlockQuote: DoAddress(term); break;
      case S::Center: DoCenter(term); break;
      case S::Form: DoForm(term); break;
      case S::Div: DoDiv(term); break;
      case S::Link: DoLink(); Next(); break;
      case S::EndForm: form_ = nullptr; Next(); break;
      case S::BgSound: DoSound(); Next(); break;
      case S::Meta: DoMeta(); Next(); break;
      case S::Style: DoStyle(); Next(); break;
      default:
        // Inside PRE every symbol that passed the filter and is not handled above goes to
        // ParseInline.
        if (pre_ || InlineSymbols()[sy]) ParseInline(term);
        else Next();
        break;
    }
  }
}

// Handles one element per call and consumes its symbols, directly or through the handler it calls.
void HtmlParser::ParseInline(const SymbolSet& term) {
  using S = HtmlSymbol;
  const HtmlSymbol sy = Sy();
  HtmlReaderState& r = R();
  if (sy == S::TextToken) {
    const std::u16string& text = r.Token->S();
    // A lone space or empty text with no open section is dropped, so whitespace between tags makes
    // no section.
    if (!section_ && (text.empty() || text == u" ")) {
      Next();
      return;
    }
    EnsureSection();
    // The text is moved out of the token together with its places, not copied.
    section_->TakeText(r.Token->TakeS(), r.Token->Places());
    Next();
    return;
  }
  if (IsFontStyleSymbol(sy)) {
    DoFontStyle(sy);
    Next();
    return;
  }
  if (IsFontStyleEndSymbol(sy)) {
    DoFontStyleEnd(sy);
    Next();
    return;
  }
  switch (sy) {
    case S::LineBreak:   // inside PRE: the line ends at its line end
      AppendLine();
      StartPreLine();
      Next();
      break;
    case S::Font: case S::BaseFont:
      DoFont();
      RefreshFont();
      // Counts FONTs opened inside PRE, so END FONT there closes only those.
      if (pre_ && sy == S::Font) ++preFonts_;
      Next();
      break;
    case S::EndFont:
      // Inside PRE it closes only a FONT opened there.
      if (!pre_ || preFonts_ > 0) {
        if (pre_) --preFonts_;
        CloseElementProps("font");
        RefreshFont();
      }
      Next();
      break;
    case S::BR: DoLineBreak(term); break;
    case S::H: DoHeading(term); break;
    case S::HR: DoHorzLine(); Next(); break;
    case S::Pre:
      // PRE with WRAP builds no preformatted section: it only pushes "pre" properties, and the
      // EndPre case below closes them.
      if (Attr(S::Wrap)) {
        AppendSection();
        Push("pre", &Attrs());
        Next();
      } else {
        DoPreformatted();
      }
      break;
    case S::EndPre:
      CloseElementProps("pre");
      RefreshFont();
      Next();
      break;
    case S::Img: case S::Panel: DoImageOrPanel(sy); Next(); break;
    case S::A: case S::EndA: DoAnchor(); Next(); break;
    case S::Table: DoTable(); break;
    case S::Input: case S::Select: case S::TextArea: DoFormControl(); break;
    case S::Map: DoMap(); break;
    case S::Page: DoPage(); Next(); break;
    case S::Script: DoScript(); break;
    case S::NoBr: case S::EndNoBr:
      // Sections made later take noBreak_ through NewSection; the open one is updated here.
      noBreak_ = sy == S::NoBr;
      if (section_) section_->NoBreak = noBreak_;
      Next();
      break;
    case S::Wbr:
      // Ignored when no section is open.
      if (section_) section_->MarkBreakAfterLast();
      Next();
      break;
    case S::Object: DoObject(); break;
    default:   // end of H, TEXTAREA, OBJECT, SCRIPT and anything unexpected
      Next();
      break;
  }
}

// ---------------------------------------------------------------------------
// Inline elements

void HtmlParser::DoFontStyle(HtmlSymbol sy) {
  using S = HtmlSymbol;
  // These four make sure a section exists before the push, so RefreshFont below has one to change;
  // the others leave that to the next text's new section.
  if (sy == S::Sub || sy == S::Sup || sy == S::Big || sy == S::Small) EnsureSection();
  TProperties* prop = Push(TagName(sy), &Attrs());
  if (prop != PropStack()[0]) {
    prop->TakeLinkBackground();
    OpenInlineBorder(prop);
  }
  RefreshFont();
}

void HtmlParser::DoFontStyleEnd(HtmlSymbol sy) {
  // The end symbols follow the tags in the same order.
  std::string name = TagName(sy);
  CloseElementProps(name);
  RefreshFont();
}

void HtmlParser::DoFont() {
  using S = HtmlSymbol;
  const bool baseFont = Sy() == S::BaseFont;
  int size = 0;
  // A value written with a sign and at least one more character is relative to baseFontSize_; a
  // lone "+" or "-" is taken as absolute.
  if (const TAttribute* a = Attr(S::Size)) {
    const std::string text = platform::Trim(a->Name);
    if (text.size() >= 2 && (text[0] == '+' || text[0] == '-'))
      size = SaturatedAdd(baseFontSize_, a->Value);
    else
      size = a->Value;
    // Example: with base 3 and a Value of 2 the size is 5; a Value of -9 gives -6, clamped to 1;
    // 12 gives 7.
    size = std::clamp(size, 1, 7);
    // BASEFONT also pushes a "font" entry below, which END FONT can close.
    if (baseFont) baseFontSize_ = size;
  }
  platform::Colour colour = 0;
  bool hasColour = false;
  if (const TAttribute* a = Attr(S::Color)) hasColour = ColorFromString(a->Name, false, colour);
  std::string family;
  // BASEFONT ignores FACE.
  if (!baseFont)
    if (const TAttribute* a = Attr(S::Face)) family = FirstInstalledFamily(a->Name);
  int charset = 0;
  bool hasCharset = false;
  // CHARSET counts only while the reader's charset is not fixed.
  if (const TAttribute* a = Attr(S::Charset); a && !R().CharsetFixed)
    hasCharset = CharsetFromString(a->Name, charset);

  TProperties* prop = Push("font", &Attrs());
  // When the push gave the root entry, nothing is applied, so the root's defaults stay untouched.
  if (prop == PropStack()[0]) return;
  prop->TakeLinkBackground();
  OpenInlineBorder(prop);
  if (hasColour) prop->Assign(PropValue::FromColour(colour | PaletteRelative()), PropColor);
  if (size > 0) {
    // size is 1 to 7 here, so the index runs 0 to 6; PRE takes its own row.
    const auto& row = pre_ ? FontSizes().pre : FontSizes().normal;
    prop->Assign(PropValue(row[size - 1]), PropFontSize);
  }
  if (!family.empty()) prop->Assign(PropValue(family), PropFontFamily);
  if (hasCharset) {
    prop->SetCharset(charset);
    // The reader's code page follows the charset just set.
    R().ViewerCodePage = prop->CodePage;
  }
}

void HtmlParser::DoLineBreak(const SymbolSet& term) {
  // A BR that terminates the caller is left unconsumed for it.
  if (term[HtmlSymbol::BR]) return;
  TAttributeList* attributes = KeepAttributes();
  // Inside PRE a BR ends the line at the tag; CLEAR does not count there.
  const bool clear = !pre_ && attributes->Find(HtmlSymbol::Clear) != nullptr;
  if (pre_) {
    AppendSection();
  } else if (clear) {
    AppendSection();
    // With CLEAR no break character is added; a new section carrying the BR's attributes starts
    // instead.
    section_ = NewSection(attributes);
  } else {
    EnsureSection();
    // A plain BR ends the line with a break character at the tag position.
    section_->AddChar(kBreakChar, R().TagPos);
    AppendSection();
  }
  const bool pageBreak = BreaksPage(*attributes);
  if (pageBreak) {
    AppendSection();
    AppendToCell(std::make_unique<TPage>(list_));
  }
  // After a plain BR, or any BR that breaks the page, a fresh section starts; with CLEAR alone the
  // section made above stays.
  if (!clear || pageBreak) section_ = pre_ ? NewPreSection() : NewSection(attributes);
  if (pre_) SkipLineEnd();
  Next();
}

// Pushes a short-lived "br" entry with the BR's class and inline style to read page-break before
// and after, then closes it; the third value is not used. At the stack bound there is no page
// break.
bool HtmlParser::BreaksPage(TAttributeList& brAttributes) {
  TPropStack& stack = PropStack();
  if (stack.Count() >= kMaxOpenElements) return false;
  TProperties* prop = stack.PushNewProps(list_->Styles, "br", brAttributes.GetClass(), {}, {}, {},
                                         brAttributes.GetStyle());
  bool before = false, after = false, intact = false;
  prop->GetPageBreaks(before, after, intact);
  CloseElementProps("br");
  return before || after;
}

// Outside any cell the properties are pushed and closed and no line is made.
void HtmlParser::DoHorzLine() {
  AppendSection();
  TAttributeList* attributes = &Attrs();
  TProperties* prop = Push("hr", attributes);
  if (currentCell_) {
    auto line = std::make_unique<THorzLine>(list_, attributes, prop);
    auto block = std::make_unique<THRBlock>(list_, *prop, currentCell_, attributes);
    // The block takes the line's alignment, and the line goes into the block's own cell at the tag
    // position.
    block->Align = line->Align;
    THRBlock* raw = block.get();
    AppendToCell(std::move(block));
    raw->MyCell.Add(std::move(line), R().TagPos);
  }
  CloseElementProps("hr");
}

// Properties are pushed only for the object to read, then closed again; AddImage and AddPanel may
// give no object, in which case none are applied.
void HtmlParser::DoImageOrPanel(HtmlSymbol sy) {
  EnsureSection();
  const bool image = sy == HtmlSymbol::Img;
  TProperties* prop = Push(image ? "img" : "panel", &Attrs());
  OpenInlineBorder(prop);
  if (image) {
    if (TImageObj* obj = section_->AddImage(Attrs(), R().TagPos)) obj->ProcessProperties(*prop);
  } else {
    if (TPanelObj* obj = section_->AddPanel(Attrs(), R().TagPos)) obj->ProcessProperties(*prop);
  }
  CloseElementProps(image ? "img" : "panel");
}

// A page break ends the current section; inside PRE a new line section follows.
void HtmlParser::DoPage() {
  AppendSection();
  AppendToCell(std::make_unique<TPage>(list_));
  StartPreLine();
}

// ---------------------------------------------------------------------------
// Links

void HtmlParser::CloseLink() {
  if (inLink_) {
    // While a link is open, the link target records its end at the current character count across
    // the link runs.
    urlTarget_->SetLast(list_->Links, R().CharCount, [](TFontObj* run) { return run->UrlTarget.get(); });
    inLink_ = false;
  }
  // The "a" entry is closed whether or not a link was open, and the section goes back to plain
  // text with the new top's font.
  CloseElementProps("a");
  if (section_) section_->SetLink(false, *Top(), nullptr);
}

void HtmlParser::DoAnchor() {
  using S = HtmlSymbol;
  if (Sy() == S::EndA) {
    CloseLink();
    return;
  }
  // An A with HREF first closes any open link, so links never nest; one without HREF leaves an
  // open link running.
  const TAttribute* href = Attr(S::Href);
  std::string pseudo;
  if (href) {
    CloseLink();
    inLink_ = true;
    const TAttribute* target = Attr(S::Target);
    urlTarget_->Assign(href->Name, target ? target->Name : std::string(), &Attrs(),
                       R().CharCount);
    // The "link" pseudo class selects link styling for this push.
    pseudo = "link";
  }
  TProperties* prop = Push("a", &Attrs(), pseudo);
  if (prop != PropStack()[0]) {
    prop->TakeLinkBackground();
    OpenInlineBorder(prop);
  }
  // Without an open section a new one is made, which takes the new top at creation.
  if (section_) RefreshFont();
  else EnsureSection();
  if (const TAttribute* name = Attr(S::Name)) {
    // Example: NAME "#top" is registered as "TOP" at the current character count; an empty name
    // registers nothing.
    std::string n = platform::UpperCase(name->Name);
    if (!n.empty() && n[0] == '#') n.erase(0, 1);
    if (!n.empty()) {
      list_->AddChPosObject(n, R().CharCount);
      section_->HoldsAnchor = true;
    }
  }
  if (href) section_->SetLink(true, *Top(), urlTarget_.get());
}

// ---------------------------------------------------------------------------
// Headings and paragraphs

void HtmlParser::DoHeading(const SymbolSet& term) {
  using S = HtmlSymbol;
  const int level = R().HeadingLevel;
  // A level outside 1 to 6, or nesting at its bound, skips the tag and parses the content at the
  // outer level.
  if (level < 1 || level > 6 || depth_ >= kMaxBlockNesting) {
    Next();
    return;
  }
  DepthGuard guard(depth_);
  AppendSection();
  const std::string tag = "h" + std::to_string(level);
  TAttributeList* attributes = KeepAttributes();
  TProperties* prop = Push(tag, attributes);
  if (prop != PropStack()[0]) ApplyAlign(prop, attributes);
  SkipWhiteSpace();
  Next();
  // <hN><center> centres the heading and consumes the CENTER.
  if (Sy() == S::Center) {
    if (prop != PropStack()[0]) prop->Assign(PropValue("center"), PropTextAlign);
    Next();
  }
  TCellBasic* saved = currentCell_;
  OpenBlock(*Top(), attributes);
  section_ = NewSection(nullptr);
  static const SymbolSet headingSet{
      S::TextToken, S::B, S::I, S::Em, S::Strong, S::U, S::Cite, S::Var, S::HR, S::TT,
      S::Code, S::Kbd, S::Samp, S::EndB, S::EndI, S::EndEm, S::EndStrong, S::EndU, S::EndCite,
      S::EndVar, S::EndTT, S::EndCode, S::EndKbd, S::EndSamp, S::BR, S::Img, S::A, S::EndA,
      S::Input, S::Select, S::TextArea, S::EndTextArea, S::Font, S::EndFont, S::BaseFont,
      S::Sub, S::Sup, S::Big, S::Small, S::EndSub, S::EndSup, S::EndBig, S::EndSmall,
      S::Script, S::EndScript, S::S, S::Strike, S::EndS, S::EndStrike, S::Panel, S::NoBr,
      S::EndNoBr, S::Wbr, S::Span, S::Label, S::EndSpan, S::EndLabel, S::Object, S::EndObject};
  // Inline symbols, P (unless a terminator), DIV and unknown tags stay in the heading; any other
  // symbol ends it unconsumed.
  for (;;) {
    const HtmlSymbol sy = Sy();
    if (sy == S::EndOfText) break;
    if (headingSet[sy]) ParseInline(term);
    else if (sy == S::P) {
      if (term[sy]) break;
      DoParagraph(term);
    } else if (sy == S::Div) DoDiv(term);
    else if (sy == S::UnknownTag) Next();
    else break;
  }
  AppendSection();
  CloseElementProps(tag);
  RefreshFont();
  currentCell_ = saved;
  // END H is consumed only when it ended the loop.
  if (Sy() == S::EndH) Next();
}

void HtmlParser::DoParagraph(const SymbolSet& term) {
  using S = HtmlSymbol;
  // A P in the terminators is left for the caller, which ends its own element there.
  if (term[S::P]) return;
  // Inside PRE a P holds no block and sits in at most one FORM: the PRE's
  // own bound covers them.
  if (!pre_ && Flatten()) return;
  DepthGuard guard(depth_);
  AppendSection();
  TAttributeList* attributes = KeepAttributes();
  if (!pre_) {
    // P and end of P in a row make one paragraph, with the last P's
    // attributes.
    SkipWhiteSpace();
    Next();
    while (Sy() == S::P || Sy() == S::EndP) {
      if (Sy() == S::P) attributes = KeepAttributes();
      SkipWhiteSpace();
      Next();
    }
  }
  TProperties* prop = Push("p", attributes);
  if (!pre_ && prop != PropStack()[0]) ApplyAlign(prop, attributes);
  TCellBasic* saved = currentCell_;
  TBlock* block = OpenBlock(*Top(), attributes);
  if (pre_) {
    // The paragraph runs to the next P, end of P, FORM or end of FORM.
    StartPreLine();
    SkipLineEnd();
    Next();
    ParseBody(term + SymbolSet{S::P, S::EndP, S::Form, S::EndForm});
  } else {
    // Outside PRE the paragraph holds inline content only.
    ParseParagraphContent(term, *block);
  }
  AppendSection();
  CloseElementProps("p");
  RefreshFont();
  currentCell_ = saved;
  StartPreLine();
  // Inside PRE a P closes the open paragraph as its end tag does.
  if (Sy() == S::EndP || (pre_ && Sy() == S::P)) Next();
}

// Runs while the symbol is inline-like and not a terminator; a block element or another P ends the
// paragraph unconsumed.
void HtmlParser::ParseParagraphContent(const SymbolSet& term, TBlock& block) {
  using S = HtmlSymbol;
  static const SymbolSet paragraphSet{
      S::TextToken, S::UnknownTag, S::B, S::I, S::Em, S::Strong, S::U, S::Cite, S::Var, S::TT,
      S::Code, S::Kbd, S::Samp, S::EndB, S::EndI, S::EndEm, S::EndStrong, S::EndU, S::EndCite,
      S::EndVar, S::EndTT, S::EndCode, S::EndKbd, S::EndSamp, S::BR, S::Img, S::A, S::EndA,
      S::Input, S::TextArea, S::EndTextArea, S::Select, S::Font, S::EndFont, S::BaseFont,
      S::Sub, S::Sup, S::Big, S::Small, S::EndSub, S::EndSup, S::EndBig, S::EndSmall, S::Map,
      S::Page, S::Script, S::EndScript, S::S, S::Strike, S::EndS, S::EndStrike, S::Panel,
      S::NoBr, S::EndNoBr, S::Wbr, S::Span, S::Label, S::EndSpan, S::EndLabel, S::Object,
      S::EndObject};
  while (!term[Sy()] && paragraphSet[Sy()]) {
    if (Sy() == S::UnknownTag) Next();
    else ParseInline(term);
  }
  // A table right after the paragraph removes the paragraph's bottom margin.
  if (Sy() == S::Table) block.SetBottomMargin(0);
}

// ---------------------------------------------------------------------------
// Lists

void HtmlParser::DoLists(HtmlSymbol sym, const SymbolSet& term) {
  using S = HtmlSymbol;
  DepthGuard guard(depth_);
  int number = 1;
  char type = '1';
  bool plain = false;
  TAttributeList* attributes = KeepAttributes();
  if (sym == S::OL) {
    // START below zero is ignored; TYPE keeps only its first character.
    if (const TAttribute* a = attributes->Find(S::Start); a && a->Value >= 0) number = a->Value;
    if (const TAttribute* a = attributes->Find(S::Type); a && !a->Name.empty()) type = a->Name[0];
  } else if (sym == S::UL) {
    if (attributes->Find(S::Plain)) plain = true;
    if (const TAttribute* a = attributes->Find(S::Type)) {
      const std::string v = platform::LowerCase(platform::Trim(a->Name));
      // UL is plain with PLAIN, or TYPE "none" or "plain", in any case and with spaces trimmed.
      if (v == "none" || v == "plain") plain = true;
    }
  }
  // DL, and the ADDRESS and BLOCKQUOTE that DoAddress routes here, do not raise listLevel_.
  const bool isList = sym == S::OL || sym == S::UL || sym == S::Dir || sym == S::Menu;
  AppendSection();
  const std::string name = TagName(sym);
  Push(name, attributes);
  TCellBasic* saved = currentCell_;
  TBlock* block = OpenBlock(*Top(), attributes);
  Next();
  // A list that ends at once, or an END BLOCKQUOTE, closes the properties and restores the cell;
  // the end symbol is left for the caller, and listLevel_ is not yet raised.
  switch (Sy()) {
    case S::EndOL: case S::EndUL: case S::EndDir: case S::EndMenu: case S::EndDL:
    case S::EndBlockQuote:
      CloseElementProps(TagName(Sy()));
      currentCell_ = saved;
      return;
    default:
      break;
  }
  if (isList) ++listLevel_;
  const HtmlSymbol endSym = EndSymbolOf(sym);
  // Nested elements also stop at this list's end symbol, so it stays for this loop.
  const SymbolSet inner = term + SymbolSet{endSym};
  static const SymbolSet blockTerms{S::EndOL, S::LI, S::EndUL, S::EndDir, S::EndMenu,
                                    S::EndDL, S::DD, S::DT, S::EndOfText};
  while (Sy() != endSym && Sy() != S::EndOfText && !term[Sy()]) {
    const HtmlSymbol sy = Sy();
    if (sy == S::P) {
      DoParagraph(inner);
      // A P that terminates the caller ends the list too, leaving the P unconsumed.
      if (Sy() == S::P && inner[S::P]) break;
    } else if (IsListSymbol(sy)) {
      if (Flatten()) continue;
      DoLists(sy, inner);
      if (Sy() == EndSymbolOf(sy)) Next();
    } else if (sy == S::LI || sy == S::DD || sy == S::DT) {
      if (Flatten()) continue;
      // A nonzero VALUE resets the counter; items after it continue from there, so VALUE=5 then a
      // plain LI gives 5 and 6.
      if (sy == S::LI)
        if (const TAttribute* v = Attr(S::Value); v && v->Value != 0) number = v->Value;
      DoListItem(sym, sy, number, plain, type, inner);
      // SaturatedAdd keeps the counter from overflowing past INT_MAX.
      number = SaturatedAdd(number, 1);
    } else if (sy == S::Address || sy == S::BlockQuote) {
      DoAddress(inner);
    } else if (sy == S::Form) {
      // FORM, DIV and CENTER inside a list also stop at item and list ends, so a missing end tag
      // ends them at the next LI.
      DoForm(inner + blockTerms);
    } else if (sy == S::Div) {
      DoDiv(inner + blockTerms);
    } else if (sy == S::Center) {
      DoCenter(inner + blockTerms);
    } else if (sy == S::Table || InlineSymbols()[sy]) {
      ParseInline(inner);
    } else {
      Next();
    }
  }
  if (isList) --listLevel_;
  AppendSection();
  // When the cell's last bottom margin check passes, the list block takes its default bottom
  // margin.
  if (currentCell_->CheckLastBottomMargin()) block->SetDefaultBottomMargin();
  CloseElementProps(name);
  RefreshFont();
  currentCell_ = saved;
}

void HtmlParser::DoListItem(HtmlSymbol listSym, HtmlSymbol itemSym, int number, bool plain,
                            char type, const SymbolSet& term) {
  using S = HtmlSymbol;
  DepthGuard guard(depth_);
  AppendSection();
  TAttributeList* attributes = KeepAttributes();
  const std::string name = TagName(itemSym);
  Push(name, attributes);
  TCellBasic* saved = currentCell_;
  // The item block records its list and item kind, marker type, number and nesting level.
  auto item = std::make_unique<TBlockLI>(list_, *Top(), currentCell_, listSym, itemSym, plain,
                                         type, number, listLevel_, attributes);
  TBlockLI* raw = item.get();
  AppendToCell(std::move(item));
  currentCell_ = &raw->MyCell;
  section_ = NewSection(nullptr);
  TSection* opened = section_.get();
  SkipWhiteSpace();
  Next();
  static const SymbolSet itemSet{
      S::TextToken, S::B, S::I, S::Em, S::Strong, S::U, S::Cite, S::Var, S::TT, S::Code,
      S::Kbd, S::Samp, S::EndB, S::EndI, S::EndEm, S::EndStrong, S::EndU, S::EndCite, S::EndVar,
      S::EndTT, S::EndCode, S::EndKbd, S::EndSamp, S::BR, S::H, S::Img, S::A, S::EndA, S::Input,
      S::TextArea, S::EndTextArea, S::Select, S::Font, S::EndFont, S::BaseFont, S::Sub, S::Sup,
      S::Big, S::Small, S::EndSub, S::EndSup, S::EndBig, S::EndSmall, S::Map, S::Page, S::Script,
      S::EndScript, S::S, S::Strike, S::EndS, S::EndStrike, S::Panel, S::NoBr, S::EndNoBr,
      S::Wbr, S::Span, S::Label, S::Object, S::EndSpan, S::EndLabel, S::EndObject};
  const bool inList = IsListSymbol(listSym);
  for (;;) {
    const HtmlSymbol sy = Sy();
    // Caller terminators end the item unconsumed.
    if (sy == S::EndOfText || term[sy]) break;
    if (itemSet[sy]) {
      ParseInline(term);
    } else if (sy == S::Table) {
      DoTable();
    } else if (sy == S::Form) {
      DoForm(term);
    } else if (sy == S::Div) {
      DoDiv(term);
    } else if (sy == S::Center) {
      DoCenter(term);
    } else if (sy == S::Address || sy == S::BlockQuote) {
      DoAddress(term);
    } else if (IsListSymbol(sy)) {
      if (Flatten()) continue;
      DoLists(sy, term);
      currentCell_->CheckLastBottomMargin();
      if (Sy() == EndSymbolOf(sy)) Next();
    } else if (sy == S::P) {
      // Only an LI outside any list (UnknownTag) ends at P; items of real lists parse it.
      if (!inList) break;
      DoParagraph(term);
      if (Sy() == S::P) break;   // P was the caller's terminator
    } else if (sy == S::EndP || sy == S::UnknownTag) {
      Next();
    } else {
      break;
    }
  }
  // An item whose first section is still open and empty gets one no-break space, so it holds text.
  if (section_ && section_.get() == opened && section_->Text.empty())
    section_->AddChar(kNoBreakSpace, R().TagPos);
  AppendSection();
  currentCell_->CheckLastBottomMargin();
  CloseElementProps(name);
  RefreshFont();
  currentCell_ = saved;
}

// ---------------------------------------------------------------------------
// Block elements

void HtmlParser::DoDiv(const SymbolSet& term) {
  using S = HtmlSymbol;
  // At the depth bound the DIV tag is consumed and its content joins the outer level.
  if (Flatten()) return;
  DepthGuard guard(depth_);
  AppendSection();
  TAttributeList* attributes = KeepAttributes();
  TProperties* prop = Push("div", attributes);
  if (prop != PropStack()[0]) ApplyAlign(prop, attributes);
  TCellBasic* saved = currentCell_;
  TBlock* block = OpenBlock(*Top(), attributes);
  section_ = NewSection(nullptr);
  Next();
  ParseBody(term + SymbolSet{S::EndDiv});
  AppendSection();
  CloseElementProps("div");
  if (currentCell_->CheckLastBottomMargin()) block->SetDefaultBottomMargin();
  currentCell_ = saved;
  // A fresh section is opened after the DIV even when no text follows.
  section_ = NewSection(nullptr);
  if (Sy() == S::EndDiv) Next();
}

void HtmlParser::DoForm(const SymbolSet& term) {
  using S = HtmlSymbol;
  // Consecutive FORMs at one level each become a sibling form: FORM ends the body of the one
  // before it.
  while (Sy() == S::Form) {
    if (!pre_ && Flatten()) return;   // inside PRE, as for P
    DepthGuard guard(depth_);
    AppendSection();
    TAttributeList* attributes = KeepAttributes();
    Push("form", attributes);
    TCellBasic* saved = currentCell_;
    TBlock* block = OpenBlock(*Top(), attributes);
    try {
      // A document list that throws EProcessError keeps no form, and controls see form_ as null.
      form_ = ThtmlForm::Create(list_, attributes);
    } catch (const EProcessError&) {
      form_ = nullptr;   // a document that keeps no forms
    }
    StartPreLine();
    Next();
    ParseBody(term + SymbolSet{S::Form, S::EndForm});
    AppendSection();
    CloseElementProps("form");
    // Inside PRE the last line keeps its margin and the form ends with its
    // block, whatever ended it.
    if (!pre_ && currentCell_->CheckLastBottomMargin()) block->SetDefaultBottomMargin();
    currentCell_ = saved;
    StartPreLine();
    // Inside PRE the form ends with its block whatever ended it.
    if (pre_) form_ = nullptr;
    if (Sy() == S::EndForm) {
      form_ = nullptr;
      Next();
    }
    // When the caller stops at FORM, the next FORM is left for it instead of opened here.
    if (term[S::Form]) break;
  }
}

// CENTER opens no block: only the "center" properties apply to what is parsed inside.
void HtmlParser::DoCenter(const SymbolSet& term) {
  using S = HtmlSymbol;
  if (Flatten()) return;
  DepthGuard guard(depth_);
  AppendSection();
  Push("center", nullptr);
  Next();
  ParseBody(term + SymbolSet{S::EndCenter});
  AppendSection();
  CloseElementProps("center");
  RefreshFont();
  if (Sy() == S::EndCenter) Next();
}

void HtmlParser::DoAddress(const SymbolSet& term) {
  using S = HtmlSymbol;
  if (Flatten()) return;
  AppendSection();
  // ADDRESS and BLOCKQUOTE are parsed as a list block under their own symbol, so their content
  // ends at their end tags as well.
  DoLists(Sy(), term + SymbolSet{S::EndAddress, S::EndBlockQuote});
  if (Sy() == S::EndAddress || Sy() == S::EndBlockQuote) Next();
}

// ---------------------------------------------------------------------------
// BODY

void HtmlParser::DoBody() {
  using S = HtmlSymbol;
  // Only a BODY before any content, outside tables and open blocks, starts
  // the body again; the rest are ignored.
  if (!body_ || body_->MyCell.Count() > 0 || tableLevel_ > 0 || depth_ > 0 || pre_ ||
      currentCell_ != &body_->MyCell) {
    Next();
    return;
  }
  // The open section is discarded and unregistered, and every form so far is cleared.
  DropSection(std::move(section_));
  form_ = implicitForm_ = nullptr;
  list_->ClearForms();
  TAttributeList* attributes = KeepAttributes();
  TProperties* prop = Push("body", attributes);
  int vertical = events_.MarginHeight, horizontal = events_.MarginWidth;
  auto margin = [&](HtmlSymbol which, int& target) {
    // Values are clamped to 0 to 200, and the later call wins: TOPMARGIN=10 MARGINHEIGHT=500 gives
    // 200.
    if (const TAttribute* a = attributes->Find(which)) target = std::clamp(a->Value, 0, 200);
  };
  margin(S::TopMargin, vertical);
  margin(S::MarginHeight, vertical);
  margin(S::LeftMargin, horizontal);
  margin(S::MarginWidth, horizontal);
  platform::Colour colour = 0;
  if (prop != PropStack()[0]) {
    if (const TAttribute* a = attributes->Find(S::BgColor); a && ColorFromString(a->Name, false, colour))
      prop->Assign(PropValue::FromColour(colour | PaletteRelative()), PropBackgroundColor);
    if (const TAttribute* a = attributes->Find(S::Text); a && ColorFromString(a->Name, false, colour))
      prop->Assign(PropValue::FromColour(colour | PaletteRelative()), PropColor);
    if (const TAttribute* a = attributes->Find(S::Background))
      prop->Assign(PropValue("url(" + a->Name + ")"), PropBackgroundImage);
    if (const TAttribute* a = attributes->Find(S::BgProperties);
        a && platform::SameText(platform::Trim(a->Name), "fixed"))
      prop->Assign(PropValue("fixed"), PropBackgroundAttachment);
  }
  // LINK, VLINK and OLINK change the link colours of the style list even when the push gave the
  // root entry; OLINK also turns hover styling on.
  if (const TAttribute* a = attributes->Find(S::Link); a && ColorFromString(a->Name, false, colour))
    list_->Styles.ModifyLinkColor("link", colour);
  if (const TAttribute* a = attributes->Find(S::VLink); a && ColorFromString(a->Name, false, colour))
    list_->Styles.ModifyLinkColor("visited", colour);
  if (const TAttribute* a = attributes->Find(S::OLink); a && ColorFromString(a->Name, false, colour)) {
    list_->Styles.ModifyLinkColor("hover", colour);
    list_->LinksActive = true;
  }
  if (prop != PropStack()[0]) {
    prop->Assign(PropValue(horizontal), PropMarginLeft);
    prop->Assign(PropValue(horizontal), PropMarginRight);
    prop->Assign(PropValue(vertical), PropMarginTop);
    prop->Assign(PropValue(vertical), PropMarginBottom);
  }
  // The old body block leaves the list before the new one is added at the tag position.
  for (int i = 0; i < list_->Count(); ++i)
    if ((*list_)[i] == body_) {
      list_->Delete(i);
      break;
    }
  auto body = std::make_unique<TBodyBlock>(list_, *Top(), list_, attributes);
  body_ = body.get();
  list_->Add(std::move(body), R().TagPos);
  currentCell_ = &body_->MyCell;
  section_ = NewSection(nullptr);
  Next();
}

// ---------------------------------------------------------------------------
// Head elements

void HtmlParser::DoTitle() {
  Next();
  // Text tokens directly after TITLE are appended; the first other symbol ends it unconsumed, and
  // a second TITLE adds to the first.
  while (Sy() == HtmlSymbol::TextToken) {
    Title += R().Token->S();
    Next();
  }
}

void HtmlParser::DoBase() {
  // A later BASE overwrites; a missing attribute keeps the earlier value.
  if (const TAttribute* a = Attr(HtmlSymbol::Href)) Base = a->Name;
  if (const TAttribute* a = Attr(HtmlSymbol::Target)) BaseTarget = a->Name;
}

void HtmlParser::DoSound() {
  const TAttribute* src = Attr(HtmlSymbol::Src);
  if (!events_.Sound || !src) return;
  const TAttribute* loop = Attr(HtmlSymbol::Loop);
  // LOOP defaults to 1.
  events_.Sound(src->Name, loop ? loop->Value : 1, false);
}

void HtmlParser::DoMeta() {
  std::string equiv, name, content;
  if (const TAttribute* a = Attr(HtmlSymbol::HttpEquiv)) equiv = a->Name;
  if (const TAttribute* a = Attr(HtmlSymbol::Name)) name = a->Name;
  if (const TAttribute* a = Attr(HtmlSymbol::Content)) content = a->Name;
  // The short form, <meta charset=...>, says what the long one says.
  if (const TAttribute* a = Attr(HtmlSymbol::Charset)) ApplyCharsetName(a->Name);
  else ApplyMetaCharset(equiv, content);
  // The handler gets all three strings, empty where the attribute is absent.
  if (events_.Meta) events_.Meta(equiv, name, content);
}

void HtmlParser::DoStyle() { ParseStyleElement(list_->Styles); }

void HtmlParser::DoLink() {
  std::string href, rel, rev;
  if (const TAttribute* a = Attr(HtmlSymbol::Href)) href = a->Name;
  if (const TAttribute* a = Attr(HtmlSymbol::Rel)) rel = a->Name;
  if (const TAttribute* a = Attr(HtmlSymbol::Rev)) rev = a->Name;
  // Any LINK whose trimmed REL is "stylesheet" in any case and which has an HREF loads a sheet;
  // the event fires for every LINK.
  if (platform::SameText(platform::Trim(rel), "stylesheet") && !href.empty()) LoadLinkedSheet(href);
  if (events_.Link) events_.Link(rel, rev, href);
}

void HtmlParser::LoadLinkedSheet(const std::string& href) {
  // A sheet that cannot be had is left out; the page goes on without it.
  std::string data, linkPath;
  bool have = false;
  try {
    bool expanded = false;
    if (events_.StreamRequest) {
      std::string url = href;
      // The expanded URL's base becomes the sheet's base path.
      expanded = list_->ExpandName(url);
      if (expanded) linkPath = UrlBase(url);
      platform::TStream* stream = nullptr;
      events_.StreamRequest(url, stream);
      if (stream) {
        const int64_t size = stream->Size();
        // Only sizes from 1 to 2^28 - 1 are read; a shorter read shrinks the data, and a negative
        // one empties it.
        if (size > 0 && size < (int64_t(1) << 28)) {
          data.resize(static_cast<size_t>(size));
          stream->SetPosition(0);
          const int64_t got = stream->Read(data.data(), size);
          data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
        }
        // Any stream counts as had, so an empty one parses nothing and skips the file fallback.
        have = true;
      }
    }
    // The file fallback runs only without a stream and without an expanded name.
    if (!have && !expanded) {
      const std::string file = list_->ExpandDocFileName(href);
      // Only a plain file of a sensible size: a device or a pipe named by a
      // page would never end.
      std::error_code error;
      const bool plainFile = std::filesystem::is_regular_file(file, error) &&
                             std::filesystem::file_size(file, error) < kMaxLinkedSheetSize &&
                             !error;
      std::ifstream in;
      if (plainFile) in.open(file, std::ios::binary);
      if (plainFile && in) {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const size_t slash = file.find_last_of("/\\");
        // The base path keeps its trailing separator, or is empty for a bare name.
        linkPath = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        have = true;
      }
    }
  } catch (const std::exception&) {
    // Any standard exception leaves the sheet out.
    return;
  }
  if (have && !data.empty()) ParseLinkedStyleSheet(list_->Styles, data, linkPath);
}

// ---------------------------------------------------------------------------
// The whole document

void HtmlParser::ParseDocument(std::string text) {
  HtmlReaderState& r = R();
  // The reader hooks are set for this parse only and cleared at its end.
  r.IncludeEvent = events_.Include;
  r.Progress = events_.Progress;
  r.IDList = &list_->IDNameList;
  TPropStack& stack = PropStack();
  stack.Clear();
  auto root = std::make_unique<TProperties>();
  // Without default properties the root entry stays as constructed.
  if (const TProperties* defaults = list_->Styles.DefProp()) root->CopyDefault(*defaults);
  stack.Add(std::move(root));
  BeginReading(std::move(text), events_.TextIsUtf8);
  try {
    // Counting links is a first pass over the text; if it throws, NoLinkTabStops keeps its earlier
    // value, and the reader is rewound for the real pass.
    list_->NoLinkTabStops = CountLinks() > kLinkTabStopLimit;
  } catch (...) {
  }
  RewindReader();

  // The first body block sits at position 0 with root properties; a BODY before any content
  // replaces it in DoBody.
  auto body = std::make_unique<TBodyBlock>(list_, *stack[0], list_, nullptr);
  body_ = body.get();
  list_->Add(std::move(body), 0);
  currentCell_ = &body_->MyCell;
  section_ = NewSection(nullptr);
  try {
    GetCharSkip();
    Next();
    // An empty terminator set: only the end of the text stops the top level.
    ParseBody(SymbolSet{});
  } catch (const std::exception&) {
    // The end of the text inside a comment, a resource that ran out: the
    // document ends here with what was built.
  }
  // The last section is appended even after an exception, so partial content stays.
  AppendSection();
  r.IncludeEvent = nullptr;
  r.Progress = nullptr;
  r.IDList = nullptr;
  stack.Clear();
  // The link target is released once the parse is done.
  urlTarget_.reset();
}

// ---------------------------------------------------------------------------
// Entry points

namespace {

void Finish(const HtmlParser& parser) {
  // Copies the parser's head data into the static info that the accessors return.
  Info().Title = parser.Title;
  Info().Base = parser.Base;
  Info().BaseTarget = parser.BaseTarget;
}

}  // namespace

void ParseHtmlDocument(const std::string& text, TSectionList& list, const TParserEvents& events) {
  // Each entry initialises, parses with a fresh parser, then publishes the title and base.
  InitDocParser();
  HtmlParser parser(list, events);
  parser.ParseDocument(text);
  Finish(parser);
}

void ParsePlainText(const std::string& text, TSectionList& list, const TParserEvents& events) {
  InitDocParser();
  HtmlParser parser(list, events);
  parser.ParsePlain(text);
  Finish(parser);
}

// References to the static info, replaced by the next parse.
const std::u16string& DocumentTitle() { return Info().Title; }
const std::string& DocumentBase() { return Info().Base; }
const std::string& DocumentBaseTarget() { return Info().BaseTarget; }

void InitDocParser() {
  InitVocabulary();
  InitStyleProps();
  InitHtmlReader();
}

// Clears the published info and the global property stack.
void DoneDocParser() {
  Info() = DocumentInfo{};
  PropStack().Clear();
}

}  // namespace htmlview
