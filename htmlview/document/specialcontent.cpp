// The content the document parser does not read as flowing tokens: the
// tokens of preformatted text (which the body loop reads in its
// preformatted mode, one section per line), the options of SELECT and the
// text of TEXTAREA, image maps, scripts, embedded objects with their
// parameters, and plain-text documents.
#include <algorithm>
#include <string>
#include <vector>

#include "htmlview/images/imagemap.h"
#include "htmlview/layout/blocks.h"
#include "htmlview/layout/docroot.h"
#include "htmlview/layout/formcontrols.h"
#include "htmlview/layout/panelobj.h"
#include "htmlview/layout/simplesections.h"
#include "htmlview/layout/textsection.h"
#include "htmlview/parse/codepages.h"
#include "htmlview/document/parserstate.h"
#include "htmlview/style/styleprops.h"
#include "platform/os/sysutils.h"

namespace htmlview {

// ---------------------------------------------------------------------------
// Preformatted text

void HtmlParser::DoPreformatted() {
  using S = HtmlSymbol;
  if (Flatten()) return;
  DepthGuard guard(depth_);
  AppendSection();
  TAttributeList* attributes = KeepAttributes();
  Push("pre", attributes);
  TPropStack& stack = PropStack();
  const int height = stack.Count();
  TCellBasic* saved = currentCell_;
  OpenBlock(*Top(), attributes);
  pre_ = true;
  preFonts_ = 0;
  StartPreLine();
  Next();
  // The table's own tokens end the PRE and are left for the table.
  ParseBody(SymbolSet{S::EndPre, S::Table, S::EndTD, S::EndTH});
  AppendSection();
  // What the PRE left open closes with it.
  stack.CutTo(std::min(stack.Count(), std::max(height - 1, 1)));
  currentCell_ = saved;
  pre_ = false;
  if (Sy() == S::EndPre) Next();
}

void HtmlParser::NextPreformatted() {
  using S = HtmlSymbol;
  HtmlReaderState& r = R();
  if (preCharPending_) {
    preCharPending_ = false;
    GetCharSkip();
  }
  for (;;) {
    if (r.Ch == 0) {
      // Cut short by the end of the text, the open line ends there.
      AppendLine();
      NextToken();
      return;
    }
    if (r.Ch == '\r') {
      r.Token->Clear();
      r.Sy = S::LineBreak;
      preCharPending_ = true;
      return;
    }
    if (r.Ch == '<') {
      NextToken();
      return;
    }
    NextPreformattedText();
    if (r.Token->Leng() > 0) return;
    if (static_cast<unsigned char>(r.Ch) < 9 && r.Ch != 0) {
      // A control character reads as "?".
      r.Token->AddUnicodeChar(u'?', r.CharCount);
      preCharPending_ = true;
      return;
    }
  }
}

void HtmlParser::SkipLineEnd() {
  if (R().Ch == '\r') GetCharSkip();
}

// ---------------------------------------------------------------------------
// Form controls

ThtmlForm* HtmlParser::ImplicitForm() {
  if (!implicitForm_) {
    try {
      implicitForm_ = ThtmlForm::Create(list_, nullptr);
    } catch (const EProcessError&) {
      return nullptr;   // a document that keeps no forms
    }
  }
  return implicitForm_;
}

void HtmlParser::DoFormControl() {
  using S = HtmlSymbol;
  HtmlReaderState& r = R();
  const HtmlSymbol sy = Sy();
  EnsureSection();
  TAttributeList* attributes = KeepAttributes();
  TProperties* prop = Push(TagName(sy), attributes);
  TFormControlObj* control =
      section_->AddFormControl(sy, *attributes, form_ ? form_ : ImplicitForm(), r.TagPos, prop);
  if (sy == S::Select) {
    auto* options = dynamic_cast<TOptionListControlObj*>(control);
    const bool savedNoBreak = noBreak_;
    noBreak_ = false;
    static const SymbolSet selectEnds{
        S::EndSelect, S::P, S::EndOfText, S::EndTable, S::TD, S::TR, S::TH, S::EndTD, S::EndTR,
        S::EndTH, S::Caption, S::EndCaption, S::Input, S::Col, S::ColGroup};
    bool inOption = false;
    bool selected = false;
    std::u16string text;
    TAttributeList* optionAttributes = nullptr;
    auto closeOption = [&] {
      if (inOption && options) {
        std::string value = platform::Trim(EncodeUtf8(text));
        options->AddStr(value, selected, optionAttributes, CurrentCodePage());
      }
      inOption = false;
      text.clear();
    };
    NextToken();
    while (!selectEnds[Sy()]) {
      if (Sy() == S::TextToken) {
        text += r.Token->S();
      } else if (Sy() == S::Option || Sy() == S::EndOption) {
        closeOption();
        if (Sy() == S::Option) {
          inOption = true;
          optionAttributes = KeepAttributes();
          selected = optionAttributes->Find(S::Selected) != nullptr;
        }
      }
      NextToken();
    }
    closeOption();
    noBreak_ = savedNoBreak;
    if (control) control->ResetToValue();
  } else if (sy == S::TextArea) {
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(control);
    std::u16string line;
    for (;;) {
      NextTextAreaToken();
      if (Sy() == S::EndOfText || Sy() == S::TextAreaContentEnd) break;
      if (Sy() == S::LineBreak) {
        if (area) area->AddStr(EncodeUtf8(line) + "\r\n");
        line.clear();
      } else {
        line += r.Token->S();
      }
    }
    if (area && !line.empty()) area->AddStr(EncodeUtf8(line));
    if (control) control->ResetToValue();
  }
  if (control) control->ProcessProperties(*prop);
  CloseElementProps(TagName(sy));
  RefreshFont();
  // A SELECT that ended at anything but its end tag leaves that token for
  // the caller; the end of the text stays the current symbol. Inside PRE
  // the text after the last token read is read next, whatever ended it.
  if (pre_ || (Sy() != S::EndOfText && (sy != S::Select || Sy() == S::EndSelect))) Next();
}

// ---------------------------------------------------------------------------
// Image maps, scripts and objects

void HtmlParser::DoMap() {
  using S = HtmlSymbol;
  auto map = std::make_unique<TMapItem>();
  if (const TAttribute* a = Attr(S::Name)) map->MapName = platform::UpperCase(a->Name);
  int others = 0;
  NextToken();
  while (Sy() != S::EndMap && Sy() != S::EndOfText && others < 3) {
    if (Sy() == S::Area) map->AddArea(Attrs());
    else if (Sy() != S::TextToken) ++others;
    if (others < 3) NextToken();
  }
  if (Sy() == S::EndMap) list_->MapList.Add(std::move(map));
  // What ended a map that did not end properly is left for the caller;
  // inside PRE the text after it is read next.
  if (pre_ || Sy() == S::EndMap) Next();
}

void HtmlParser::DoScript() {
  using S = HtmlSymbol;
  HtmlReaderState& r = R();
  if (!events_.Script) {
    // Skipped up to its end without a handler; "<" inside stays text.
    r.NoSkip = true;
    for (;;) {
      NextScriptToken();
      if (Sy() == S::EndOfText || Sy() == S::ScriptContentEnd) break;
    }
    r.NoSkip = false;
  } else {
    std::string name, language;
    if (const TAttribute* a = Attr(S::Name)) name = a->Name;
    if (const TAttribute* a = Attr(S::Language)) language = a->Name;
    r.NoSkip = true;
    // The reader stands at the ">" of the start tag.
    if (r.Ch == '>') GetCharSkip();
    std::u16string script;
    for (;;) {
      NextScriptToken();
      if (Sy() == S::EndOfText || Sy() == S::ScriptContentEnd) break;
      if (Sy() == S::LineBreak) script += u"\r\n";
      else script += r.Token->S();
    }
    r.NoSkip = false;
    events_.Script(name, language, EncodeUtf8(script));
  }
  // The end of the text stays the current symbol (inside PRE the line open
  // there ends with it).
  if (pre_ || Sy() != S::EndOfText) Next();
}

void HtmlParser::DoObject() {
  using S = HtmlSymbol;
  if (!events_.Object) {
    if (pre_) SkipLineEnd();
    Next();
    return;
  }
  TAttributeList* attributes = KeepAttributes();
  const int tagPos = R().TagPos;
  std::vector<std::string> params;
  // Inside PRE what follows the parameters is read again as preformatted
  // text, from just before the token that ended them.
  ReaderMark beforeToken = MarkReader();
  NextToken();
  while (Sy() == S::Param || (Sy() == S::TextToken && R().Token->S() == u" ")) {
    if (Sy() == S::Param) {
      const TAttribute* name = Attr(S::Name);
      const TAttribute* value = Attr(S::Value);
      if (name) params.push_back(value ? name->Name + "=" + value->Name : name->Name);
    }
    if (pre_) beforeToken = MarkReader();
    NextToken();
  }
  EnsureSection();
  TProperties* prop = Push("object", attributes);
  auto panel = std::make_unique<TPanelObj>(list_, *attributes, section_->Len);
  bool want = false;
  events_.Object(*panel, attributes->CreateStringList(), params, want);
  if (want) {
    OpenInlineBorder(prop);
    panel->ProcessProperties(*prop);
    section_->AddObject(std::move(panel), tagPos);
    while (Sy() != S::EndObject && Sy() != S::EndOfText) NextToken();
    if (Sy() == S::EndObject && !pre_) Next();
  } else if (pre_) {
    ReturnToMark(beforeToken);
  }
  CloseElementProps("object");
  if (pre_) {
    SkipLineEnd();
    Next();
  }
}

// ---------------------------------------------------------------------------
// Plain text

void HtmlParser::ParsePlainText() {
  HtmlReaderState& r = R();
  PropStack().CutTo(1);
  Push("pre", nullptr);
  OpenBlock(*Top(), nullptr);
  section_ = NewPreSection();
  std::u16string buffer;
  std::vector<int> positions;
  auto flush = [&] {
    if (!buffer.empty()) section_->AddText(buffer, positions);
    buffer.clear();
    positions.clear();
  };
  ReadHtmlChar();
  while (r.Ch != 0) {
    if (r.Ch == '\r') {
      flush();
      AppendLine();
      section_ = NewPreSection();
    } else {
      buffer.push_back(static_cast<char16_t>(static_cast<unsigned char>(r.Ch)));
      positions.push_back(r.CharCount);
      if (buffer.size() > 200) flush();
    }
    ReadHtmlChar();
  }
  flush();
  AppendLine();
  CloseElementProps("pre");
  currentCell_ = body_ ? &body_->MyCell : currentCell_;
}

void HtmlParser::ParsePlain(std::string text) {
  HtmlReaderState& r = R();
  r.IncludeEvent = nullptr;
  r.Progress = events_.Progress;
  r.IDList = nullptr;
  TPropStack& stack = PropStack();
  stack.Clear();
  auto root = std::make_unique<TProperties>();
  if (const TProperties* defaults = list_->Styles.DefProp()) root->CopyDefault(*defaults);
  stack.Add(std::move(root));
  BeginReading(std::move(text));
  r.NoSkip = true;
  auto body = std::make_unique<TBodyBlock>(list_, *stack[0], list_, nullptr);
  body_ = body.get();
  list_->Add(std::move(body), 0);
  currentCell_ = &body_->MyCell;
  try {
    ParsePlainText();
  } catch (const std::exception&) {
  }
  AppendSection();
  r.NoSkip = false;
  r.Progress = nullptr;
  stack.Clear();
}

}  // namespace htmlview
