/*
 * Derives each element's property set and keeps the sorted list of style rules it is derived from.
 * A pushed set first copies values from its parent (Inherit). Cascade then matches rules through
 * MatchSelector: plain keys in a fixed order, then descendant rules checked against the parser's
 * stack through TAncestorView and its Bloom filter, then the inline style. A set whose
 * pseudo-class is "link" also builds four link-state font descriptions from temporary visited and
 * hover sets. TStyleList keeps its entries in case-insensitive key order with duplicates in
 * insertion order, so a lookup merges every equal key in sequence.
 */
#include "htmlview/style/stylesheet.h"

#include <algorithm>
#include <optional>

#include "htmlview/style/ruleindex.h"
#include "platform/os/sysutils.h"

namespace htmlview {

using platform::Colour;
using platform::CompareText;
using platform::LowerCase;
using platform::SameText;
using platform::Trim;

namespace {

// Lengths are the indices from margin-top to left. Inherit resets them to UnsetLength, and
// MergeEntry skips a rule value equal to UnsetLength, so such a value never clears a length.
bool IsLengthIndex(int i) { return i >= PropMarginTop && i <= PropLeft; }

// Every non-empty part of the simple selector must agree with the ancestor, compared without case;
// an empty selector matches any ancestor. The class part passes on the whole class text or,
// through ClassesAmong, on the ancestor's split class names.
bool MatchesAncestor(const SimpleSelector& sel, const TProperties& anc) {
  if (!sel.tag.empty() && !SameText(sel.tag, anc.PropTag)) return false;
  if (!sel.cls.empty() && !SameText(sel.cls, anc.PropClass) &&
      !ClassesAmong(sel.cls, SplitClasses(anc.PropClass)))
    return false;
  if (!sel.id.empty() && !SameText(sel.id, anc.PropID)) return false;
  if (!sel.pseudo.empty() && !SameText(sel.pseudo, anc.PropPseudo)) return false;
  return true;
}

// These are the properties that change a link font description. While InLink, MergeEntry reapplies
// them to all four link states.
bool IsLinkFontProperty(int i) {
  switch (i) {
    case PropFontFamily: case PropFontSize: case PropFontStyle: case PropFontWeight:
    case PropTextDecoration: case PropLetterSpacing: case PropColor: case PropBackgroundColor:
      return true;
    default:
      return false;
  }
}

// For a parent other than span or a table section, Inherit leaves these indices as they already
// stand in the child, and copies every other non-length index from the parent.
bool IsInheritedIndex(int i) {
  switch (i) {
    case PropBorderStyle: case PropBackgroundColor: case PropBorderColor:
    case PropBackgroundImage: case PropBackgroundPosition: case PropBackgroundRepeat:
    case PropBackgroundAttachment: case PropPosition: case PropFloat: case PropClear:
    case PropPageBreakBefore: case PropPageBreakAfter: case PropPageBreakInside:
    case PropBorderCollapse: case PropOverflow: case PropDisplay:
      return false;
    default:
      return true;
  }
}

// text is the trimmed, lower-cased value, or empty for a number. This means keyword tests never
// match a numeric value, and a declaration that fits no case leaves the description as it was.
void UpdateLinkFont(ThtFontInfo& f, int index, const PropValue& v, const std::string& defFont) {
  const std::string text = v.IsText() ? LowerCase(Trim(v.Text())) : std::string();
  switch (index) {
    // FirstInstalledFamily gives "" when no listed family can be drawn, and then the element's
    // default font is used.
    case PropFontFamily: {
      std::string family = FirstInstalledFamily(v.Text());
      f.Name = family.empty() ? defFont : family;
      break;
    }
    // A number is taken as points. Text is converted relative to the size this state already has.
    case PropFontSize:
      if (v.IsNumeric()) f.Size = v.Number();
      else if (v.IsText()) f.Size = FontSizeConv(v.Text(), f.Size);
      break;
    case PropFontStyle:
      if (text == "italic" || text == "oblique") f.Style |= platform::fsItalic;
      else if (text == "normal") f.Style &= ~platform::fsItalic;
      break;
    // A number of 600 or more, text containing "bold" ("bolder" too), or an integer text of 600 or
    // more sets bold. Only text containing "normal" clears it, so "400" leaves the bold bit as it
    // was.
    case PropFontWeight: {
      int32_t n = 0;
      const bool bold = v.IsNumeric() ? v.Number() >= 600
                        : text.find("bold") != std::string::npos ||
                              (platform::TryStrToInt(text, n) && n >= 600);
      if (bold) f.Style |= platform::fsBold;
      else if (text.find("normal") != std::string::npos) f.Style &= ~platform::fsBold;
      break;
    }
    // Underline and line-through are added independently, so "underline line-through" sets both.
    // Only the exact word "none" clears them.
    case PropTextDecoration:
      if (text.find("underline") != std::string::npos) f.Style |= platform::fsUnderline;
      if (text.find("line-through") != std::string::npos) f.Style |= platform::fsStrikeOut;
      if (text == "none") f.Style &= ~(platform::fsUnderline | platform::fsStrikeOut);
      break;
    case PropLetterSpacing:
      f.CharExtra = v;
      break;
    // Colours apply only when stored as integers. StoreDeclaration and AddProperty store parsed
    // colours that way.
    case PropColor:
      if (v.IsInt()) f.Color = v.Colour();
      break;
    case PropBackgroundColor:
      if (v.IsInt()) f.BgColor = v.Colour();
      break;
    default:
      break;
  }
}

// The result of StoreDeclaration: Stored when "color" parsed, NoColour when its text was no
// colour, NotColourProperty for every other index.
enum class ColourCheck { Stored, NoColour, NotColourProperty };

// Stores one long-hand declaration by the rules every property follows; the
// link-key spreading of "color" is the style sheet's own business.
ColourCheck StoreDeclaration(TProperties& p, int index, std::string_view rawValue,
                             bool inlineStyle) {
  // value is stored untrimmed. word is the trimmed text used for keyword tests, compared as
  // written, with case.
  const std::string value(rawValue);
  const std::string word = Trim(value);
  Colour c = 0;
  switch (index) {
    // The shorthand writes the same text to all four side styles as well as to its own index.
    case PropBorderStyle:
      p.Props[PropBorderStyle] = value;
      for (int i = PropBorderTopStyle; i <= PropBorderLeftStyle; ++i) p.Props[i] = value;
      return ColourCheck::NotColourProperty;
    case PropColor:
      if (ColorFromString(value, false, c)) {
        p.Props[PropColor] = PropValue::FromColour(c);
        return ColourCheck::Stored;
      }
      // An inline colour that is no colour still overrides: black.
      if (inlineStyle) p.Props[PropColor] = 0;
      return ColourCheck::NoColour;
    // This is always written: text that is no colour stores NoColorValue, so even an unreadable
    // declaration replaces an earlier background.
    case PropBackgroundColor:
      p.Props[PropBackgroundColor] =
          PropValue::FromColour(ColorFromString(value, false, c) ? c : NoColorValue);
      return ColourCheck::NotColourProperty;
    // Nothing is written unless the text parses. A parsed colour goes to the shorthand and all
    // four sides.
    case PropBorderColor:
      if (ColorFromString(value, false, c)) {
        p.Props[PropBorderColor] = PropValue::FromColour(c);
        for (int i = PropBorderTopColor; i <= PropBorderLeftColor; ++i)
          p.Props[i] = PropValue::FromColour(c);
      }
      return ColourCheck::NotColourProperty;
    case PropBorderTopColor: case PropBorderRightColor: case PropBorderBottomColor:
    case PropBorderLeftColor:
      if (ColorFromString(value, false, c)) p.Props[index] = PropValue::FromColour(c);
      return ColourCheck::NotColourProperty;
    // A side style also sets the overall border-style unless it is "none". The last non-"none"
    // side declared therefore decides what GetBorderStyle-style queries of PropBorderStyle see.
    case PropBorderTopStyle: case PropBorderRightStyle: case PropBorderBottomStyle:
    case PropBorderLeftStyle:
      p.Props[index] = value;
      if (word != "none") p.Props[PropBorderStyle] = value;
      return ColourCheck::NotColourProperty;
    // The codes are 2 for visible and 1 for hidden. Any other word, such as "collapse", leaves the
    // value unchanged.
    case PropVisibility:
      if (word == "visible") p.Props[index] = 2;
      else if (word == "hidden") p.Props[index] = 1;
      return ColourCheck::NotColourProperty;
    // This is always written: 1 for uppercase, 2 for lowercase, and 0 for any other word,
    // "capitalize" included.
    case PropTextTransform:
      p.Props[index] = word == "uppercase" ? 1 : word == "lowercase" ? 2 : 0;
      return ColourCheck::NotColourProperty;
    case PropWordWrap:
      p.Props[index] = word == "break-word" ? "break-word" : "normal";
      return ColourCheck::NotColourProperty;
    // Only the two keywords are kept, trimmed; other words leave the earlier value.
    case PropFontVariant:
      if (word == "small-caps" || word == "normal") p.Props[index] = word;
      return ColourCheck::NotColourProperty;
    // All remaining properties are stored as raw text and converted when the layout queries them.
    default:
      p.Props[index] = value;
      return ColourCheck::NotColourProperty;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Inheritance and re-derivation

void TProperties::Inherit(std::string_view tag, const TProperties* parent) {
  // With no parent the set keeps the values it was constructed with.
  if (!parent) return;
  const std::string& ptag = parent->PropTag;
  // A span passes on every value except border-style, including lengths and the non-inherited
  // properties.
  if (ptag == "span") {
    for (int i = 0; i < PropertyCount; ++i)
      if (i != PropBorderStyle) Props[i] = parent->Props[i];
  } else if (ptag == "thead" || ptag == "tbody" || ptag == "tfoot") {
    Props = parent->Props;
    Originals = parent->Originals;
  } else {
    for (int i = 0; i < PropertyCount; ++i) {
      if (IsLengthIndex(i)) Props[i] = UnsetLength;
      else if (!IsInheritedIndex(i)) continue;
      else if (i == PropWordWrap && tag == "table") Props[i] = "normal";
      else Props[i] = parent->Props[i];
    }
  }
  DefFontname = parent->DefFontname;
  FontBG = parent->FontBG;
  CharSet = parent->CharSet;
  CodePage = parent->CodePage;
  PropTitle = parent->PropTitle;
  InLink = parent->InLink;
  // Each child inside a link gets its own copy of the link-state fonts, since TheFontInfo is owned
  // per set.
  if (InLink && parent->TheFontInfo)
    TheFontInfo = std::make_unique<TFontInfoArray>(*parent->TheFontInfo);
  EmSize = parent->EmSize;
  // The ex height is taken as half the em height, e.g. an EmSize of 16 gives 8.
  ExSize = EmSize / 2;
  cachedFont_.reset();
}

// Only values not set here (Originals false) follow the new parent; cascaded, shorthand and
// attribute values stay.
void TProperties::Update(const TProperties* parent, const TStyleList& styles, int index) {
  if (!parent) return;
  for (int i = 0; i < PropertyCount; ++i)
    if (!Originals[i]) Props[i] = parent->Props[i];
  cachedFont_.reset();
  if (parent->InLink && parent->TheFontInfo) {
    TheFontInfo = std::make_unique<TFontInfoArray>(*parent->TheFontInfo);
    InLink = true;
  } else if (PropPseudo == "link") {
    const TPropStack& stack = PropStack();
    // The given index is trusted only when that stack entry is this set. Otherwise it is looked
    // up, and a set not on the stack takes the whole stack as ancestors, e.g. Count 7 gives top 6.
    if (index < 0 || index >= stack.Count() || stack[index] != this) index = stack.IndexOf(this);
    if (!TheFontInfo) TheFontInfo = std::make_unique<TFontInfoArray>();
    BuildLinkFonts(styles, TAncestorView(&stack, (index >= 0 ? index : stack.Count()) - 1));
    InLink = true;
  } else {
    TheFontInfo.reset();
    InLink = false;
  }
}

// ---------------------------------------------------------------------------
// Cascade

struct TProperties::MatchContext {
  std::string tag, id, pseudo;
  // The class texts keys are built from: each class name in order, then the
  // whole class text; a single "" when the element has no class.
  std::vector<std::string> classes;
  std::vector<std::string> classNames;   // the element's names, for descendant rules
  TProperties* inlineStyle = nullptr;
  const TAncestorView* ancestors = nullptr;
  // The element as the rule index sees it, made at its first scan.
  mutable std::optional<TRuleIndex::Query> query;
};

// Only the short above_ vector is copied, with p put first; the stack stretch is still read in
// place through the same pointer and top.
TAncestorView TAncestorView::Above(const TProperties* p) const {
  TAncestorView view = *this;
  view.above_.insert(view.above_.begin(), p);
  return view;
}

// Indices past above_ count down the stack from top_. With two sets above and top_ 5, size is 7, i
// = 2 gives entry 5 and i = 6 gives entry 1.
const TProperties* TAncestorView::operator[](size_t i) const {
  if (i < above_.size()) return above_[i];
  return (*stack_)[top_ - static_cast<int>(i - above_.size())];
}

// This is a 64-bit FNV-1a hash seeded with the kind, so a tag and a class with the same text hash
// differently. Add sets two of the filter's 256 bits per name: word from bits 0-1 and bit from
// bits 2-7, then word from bits 8-9 and bit from bits 10-15.
uint64_t TAncestorFilter::Hash(char kind, std::string_view lowerText) {
  uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<unsigned char>(kind);
  for (char c : lowerText) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  // The filter takes its bits from the low bytes: spread the high ones down.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Each non-empty name adds its bit pair. Classes enter only as split names, never as the joined
// class text.
void TAncestorFilter::Add(const TSelectorNames& names) {
  if (!names.tag.empty()) Add(Hash('t', names.tag));
  for (const std::string& name : names.classNames) Add(Hash('.', name));
  if (!names.id.empty()) Add(Hash('#', names.id));
  if (!names.pseudo.empty()) Add(Hash(':', names.pseudo));
}

// The identity is built lazily into the mutable identity_. CascadeWith discards it when the names
// change, which also clears the cached chain, so the next call rebuilds both from the current
// PropTag, PropClass, PropID and PropPseudo.
TSelectorIdentity& TProperties::SelectorIdentity() const {
  if (!identity_) {
    auto identity = std::make_unique<TSelectorIdentity>();
    identity->names = SelectorNames(PropTag, PropClass, PropID, PropPseudo);
    identity->own.Add(identity->names);
    identity_ = std::move(identity);
  }
  return *identity_;
}

// The sets above the stack add only their own names. For the stack part, the walk goes down to the
// nearest entry with a cached chain, then extends and caches the chain upward. With top_ 6 and
// entry 4 known, only entries 5 and 6 are added, so later siblings reuse entry 6's chain; when
// none is known, entries 1 to top_ are all filled in.
TAncestorFilter TAncestorView::Filter() const {
  TAncestorFilter filter;
  for (const TProperties* p : above_) filter.Add(p->SelectorIdentity().own);
  if (!stack_ || top_ < 1) return filter;
  // The nearest entry that knows its chain, then each one above it in turn.
  const TPropStack& stack = *stack_;
  int known = top_;
  while (known >= 1 && !stack[known]->SelectorIdentity().chainKnown) --known;
  TAncestorFilter chain;
  if (known >= 1) chain = stack[known]->SelectorIdentity().chain;
  for (int i = known + 1; i <= top_; ++i) {
    TSelectorIdentity& id = stack[i]->SelectorIdentity();
    chain.Add(id.own);
    id.chain = chain;
    id.chainKnown = true;
  }
  filter.Add(chain);
  return filter;
}

void TProperties::Cascade(const TStyleList& styles, std::string_view tag, std::string_view cls,
                          std::string_view id, std::string_view pseudo, std::string_view title,
                          TProperties* inlineStyle) {
  // The element's ancestors are the stack entries below it; a set not yet
  // pushed is about to become the top, so its ancestors start at the top.
  const TPropStack& stack = PropStack();
  // IndexOf is -1 for a set not yet pushed, and then the current top and everything below it are
  // the ancestors.
  const int index = stack.IndexOf(this);
  CascadeWith(styles, tag, cls, id, pseudo, title, inlineStyle,
              TAncestorView(&stack, (index >= 0 ? index : stack.Count()) - 1));
}

void TProperties::CascadeWith(const TStyleList& styles, std::string_view tag,
                              std::string_view cls, std::string_view id, std::string_view pseudo,
                              std::string_view title, TProperties* inlineStyle,
                              const TAncestorView& ancestors) {
  cachedFont_.reset();
  // For the class text "a.b", classes becomes {"a", "b", "a.b"}; a single class "x" gives {"x"};
  // no class gives {""}, which forClasses skips.
  const std::string classText = Trim(cls);
  MatchContext ctx;
  ctx.tag = std::string(tag);
  ctx.id = std::string(id);
  ctx.pseudo = std::string(pseudo);
  ctx.classNames = SplitClasses(classText);
  // Several classes are matched in one pass, class by class and then as the
  // whole text inside each step of the key order. Matching a pass per class
  // (as the old code did) let a later pass's tag rule undo an earlier class
  // rule and compounded relative font sizes.
  if (classText.find('.') != std::string::npos) {
    ctx.classes = ctx.classNames;
    ctx.classes.push_back(classText);
  } else {
    ctx.classes.push_back(classText);
  }
  ctx.inlineStyle = inlineStyle;
  ctx.ancestors = &ancestors;
  // Rules are matched before the identity fields below are overwritten. BuildLinkFonts then reads
  // those new fields, so it must come last.
  MatchSelector(styles, ctx);

  PropTag = std::string(tag);
  PropClass = classText;
  PropID = std::string(id);
  PropPseudo = std::string(pseudo);
  // The cached selector identity describes the old names; dropping it makes SelectorIdentity
  // rebuild from the ones just set.
  identity_.reset();
  PropStyle = inlineStyle;
  // An empty title keeps the title inherited from the parent.
  if (!title.empty()) PropTitle = std::string(title);
  if (PropPseudo == "link") {
    if (!TheFontInfo) TheFontInfo = std::make_unique<TFontInfoArray>();
    BuildLinkFonts(styles, ancestors);
    InLink = true;
  }
}

// Later merges overwrite earlier ones. The order is: link-state defaults, tag, pseudo-class,
// classes, tag with class, tag with pseudo-class, class with pseudo-class, the ID keys, descendant
// rules, and the inline style last. notedSize is the size before any rule: a font size left as
// text is converted once at the end against it, so two relative rules never compound.
void TProperties::MatchSelector(const TStyleList& styles, const MatchContext& ctx) {
  const PropValue& size = Props[PropFontSize];
  const double notedSize = size.IsNumeric() && size.Number() > 0 ? size.Number()
                                                                  : DefaultPointSize();
  const std::string& t = ctx.tag;
  const std::string& p = ctx.pseudo;
  const std::string& i = ctx.id;
  // Only the "hover" and "visited" cascades, the temporary link-state sets, skip the bare tag and
  // class keys; every other pseudo-class, and none, keeps them.
  const bool plain = p.empty() || (p != "hover" && p != "visited");
  // Find gives the first key equal without case, and Add puts duplicates after equal keys. The
  // loop therefore merges all rules of one key in the order they were added, the last winning.
  auto merge = [&](const std::string& key) {
    for (int k = styles.Find(key); k >= 0 && k < styles.Count() && SameText(styles.Key(k), key);
         ++k)
      MergeEntry(*styles.Entry(k));
  };
  auto forClasses = [&](auto&& fn) {
    for (const std::string& c : ctx.classes)
      if (!c.empty()) fn(c);
  };

  // "::" keys hold the link-state colours and decoration from InitDefaultStyles and AddProperty.
  // Anchors merge them first so every rule after can override them.
  if (t == "a" && !p.empty()) merge("::" + p);
  if (plain) merge(t);
  if (!p.empty()) merge(":" + p);
  if (plain) forClasses([&](const std::string& c) { merge("." + c); });
  if (plain) forClasses([&](const std::string& c) { merge(t + "." + c); });
  if (!p.empty()) merge(t + ":" + p);
  if (!p.empty()) forClasses([&](const std::string& c) {
    merge("." + c + ":" + p);
    merge(t + "." + c + ":" + p);
  });
  if (!i.empty()) {
    // Keys with an ID are built in the stored order (element, classes,
    // pseudo-class, ID), so "#x:hover", stored as ":hover#x", applies.
    merge("#" + i);
    merge(t + "#" + i);
    forClasses([&](const std::string& c) { merge("." + c + "#" + i); });
    if (!p.empty()) {
      merge(":" + p + "#" + i);
      merge(t + ":" + p + "#" + i);
    }
    forClasses([&](const std::string& c) { merge(t + "." + c + "#" + i); });
    if (!p.empty()) forClasses([&](const std::string& c) {
      merge("." + c + ":" + p + "#" + i);
      merge(t + "." + c + ":" + p + "#" + i);
    });
  }

  // Each prefix scan covers descendant keys whose subject starts with the element's tag, one of
  // its class texts, or its pseudo-class; with no pseudo-class the last prefix is ":" alone.
  MergeDescendants(styles, ctx, t);
  for (const std::string& c : ctx.classes) MergeDescendants(styles, ctx, "." + c);
  MergeDescendants(styles, ctx, ":" + p);

  if (ctx.inlineStyle) MergeEntry(*ctx.inlineStyle);

  const PropValue& after = Props[PropFontSize];
  if (after.IsText()) Props[PropFontSize] = FontSizeConv(after.Text(), notedSize);
}

void TProperties::MergeDescendants(const TStyleList& styles, const MatchContext& ctx,
                                   std::string_view prefix) {
  if (styles.PlainMatching()) {
    MergeDescendantsPlain(styles, ctx, prefix);
    return;
  }
  // One query serves all prefix scans of this cascade.
  if (!ctx.query)
    ctx.query.emplace(ctx.tag, ctx.id, ctx.pseudo, ctx.classes, ctx.classNames, *ctx.ancestors);
  std::vector<int> matched;
  styles.Index().Matches(styles, prefix, *ctx.query, matched);
  for (int k : matched) MergeEntry(*styles.Entry(k));
}

// Every stored key of the scan's range read and matched in turn: the
// reference the index is checked against.
void TProperties::MergeDescendantsPlain(const TStyleList& styles, const MatchContext& ctx,
                                        std::string_view prefix) {
  // counts records how many keys were parsed and how many ancestor walks began.
  TStyleList::MatchCounts& counts = styles.Counts();
  auto classMatches = [&](const std::string& cls) {
    for (const std::string& c : ctx.classes)
      if (SameText(cls, c)) return true;
    return ClassesAmong(cls, ctx.classNames);
  };
  // Keys are scanned in sorted order from the first one not below prefix, and the scan stops at
  // the first key that does not start with it.
  for (int k = styles.LowerBound(prefix);
       k < styles.Count() && platform::StartsText(styles.Key(k), prefix); ++k) {
    ++counts.keysExamined;
    const std::vector<SimpleSelector> sels = ParseDescendantKey(styles.Key(k));
    // An unparsable key, or one whose subject shares no tag, class or pseudo-class with the
    // element, ends the scan rather than skipping that one key.
    if (sels.empty()) break;
    const SimpleSelector& subject = sels[0];
    const bool interest = SameText(subject.tag, ctx.tag) || classMatches(subject.cls) ||
                          SameText(subject.pseudo, ctx.pseudo);
    if (!interest) break;
    // A key with one simple selector has no ancestor part, so it is skipped here.
    if (sels.size() < 2) continue;
    const bool subjectMatches =
        (subject.tag.empty() || SameText(subject.tag, ctx.tag)) &&
        (subject.cls.empty() || classMatches(subject.cls)) &&
        (subject.id.empty() || SameText(subject.id, ctx.id)) &&
        (SameText(subject.pseudo, ctx.pseudo) || (subject.pseudo.empty() && ctx.pseudo == "link"));
    if (!subjectMatches) continue;
    ++counts.ancestorWalks;
    const TAncestorView& ancestors = *ctx.ancestors;
    size_t sel = 1;
    // Ancestors are walked innermost first, advancing to the next selector on each match. A
    // selector marked directParent that fails at the current ancestor ends the walk, and the rule
    // merges once its last selector has matched.
    for (size_t a = 0; a < ancestors.size(); ++a) {
      if (MatchesAncestor(sels[sel], *ancestors[a])) {
        if (++sel == sels.size()) {
          MergeEntry(*styles.Entry(k));
          break;
        }
      } else if (sels[sel].directParent) {
        break;
      }
    }
  }
}

// Each value taken marks Originals, so Update keeps it over the parent's. While in a link, a font
// property also reaches all four link states.
void TProperties::MergeEntry(const TProperties& entry) {
  for (int i = 0; i < PropertyCount; ++i) {
    const PropValue& v = entry.Props[i];
    if (v.IsEmptyOrNull()) continue;
    if (IsLengthIndex(i) && v.IsInt() && v.Int() == UnsetLength) continue;
    Props[i] = v;
    Originals[i] = true;
    if (InLink && TheFontInfo && IsLinkFontProperty(i))
      for (ThtFontInfo& f : *TheFontInfo) UpdateLinkFont(f, i, v, DefFontname);
  }
}

// TheFontInfo must exist before the call; both callers create it. The link state is this set's own
// font.
void TProperties::BuildLinkFonts(const TStyleList& styles, const TAncestorView& ancestors) {
  TakeLinkBackground();
  TFontInfoArray& fonts = *TheFontInfo;
  fonts[LinkStateLink] = DescribeFont();

  // Temporary sets stand above the link, as the parser's stack would hold
  // them, so descendant rules see the link as their parent.
  const TAncestorView aboveLink = ancestors.Above(this);
  // They live on the stack: a page of links builds three for every link.
  auto derive = [&](TProperties& set, const TProperties* parent, const char* pseudo,
                    const TAncestorView& chain) {
    set.Inherit(PropTag, parent);
    set.CascadeWith(styles, PropTag, PropClass, PropID, pseudo, PropTitle, PropStyle, chain);
    set.TakeLinkBackground();
    return set.DescribeFont();
  };
  // visitedHover inherits from visited with visited above the link in its ancestors, so visited
  // must be derived first. The three sets are destroyed on return once their descriptions are
  // copied.
  TProperties visited, visitedHover, hover;
  fonts[LinkStateVisited] = derive(visited, this, "visited", aboveLink);
  fonts[LinkStateVisitedHover] = derive(visitedHover, &visited, "hover", aboveLink.Above(&visited));
  fonts[LinkStateHover] = derive(hover, this, "hover", aboveLink);
}

// ---------------------------------------------------------------------------
// Inline declarations

void TProperties::AddPropertyByName(std::string_view name, std::string_view value) {
  // Unknown property names are ignored.
  if (auto index = LookupProperty(LowerCase(Trim(name)))) AddPropertyByIndex(*index, value);
}

void TProperties::AddPropertyByIndex(int index, std::string_view value) {
  if (index < 0 || index >= PropertyCount) return;
  // Passing true as the inline-style flag makes a "color" that is no colour store black here.
  StoreDeclaration(*this, index, value, true);
  cachedFont_.reset();
}

// ---------------------------------------------------------------------------
// TStyleList

TStyleList::TStyleList(bool* documentLinksActive)
    : documentLinksActive_(documentLinksActive), index_(std::make_unique<TRuleIndex>()) {}

TStyleList::~TStyleList() = default;

// The sequence counter restarts at 10, so the first GetSeqNo afterwards returns "10".
void TStyleList::Clear() {
  entries_.clear();
  index_->Clear();
  defProp_ = nullptr;
  seqNo_ = 10;
}

// Keys are ordered by CompareText, without case, which Find, merge and the plain descendant scan
// all rely on.
int TStyleList::LowerBound(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const auto& e, std::string_view k) {
                               return CompareText(e.key, k) < 0;
                             });
  return static_cast<int>(it - entries_.begin());
}

int TStyleList::Find(std::string_view key) const {
  const int i = LowerBound(key);
  // This returns -1 when no key is equal without case.
  return i < Count() && CompareText(entries_[i].key, key) == 0 ? i : -1;
}

TProperties* TStyleList::FindEntry(std::string_view key) const {
  const int i = Find(key);
  return i >= 0 ? entries_[i].props.get() : nullptr;
}

// Inserting after all equal keys keeps duplicates in the order added. The set's PropTag becomes
// the key, the compiled key is stored with the entry, and the rule index is marked stale; the list
// keeps ownership of the set.
TProperties* TStyleList::Add(std::string_view key, std::unique_ptr<TProperties> props) {
  auto it = std::upper_bound(entries_.begin(), entries_.end(), key,
                             [](std::string_view k, const auto& e) {
                               return CompareText(k, e.key) < 0;
                             });
  props->PropTag = std::string(key);
  TProperties* raw = props.get();
  entries_.insert(it, StoredEntry{std::string(key), std::move(props), index_->Compile(key)});
  index_->Invalidate();
  return raw;
}

TProperties* TStyleList::FindOrAdd(std::string_view key) {
  if (TProperties* p = FindEntry(key)) return p;
  return Add(key, std::make_unique<TProperties>());
}

TProperties* TStyleList::AddDuplicate(std::string_view key, const TProperties& props) {
  auto copy = std::make_unique<TProperties>();
  // Only the 60 values are copied; the set-here flags start clear.
  copy->CopyValuesFrom(props);
  return Add(key, std::move(copy));
}

std::string TStyleList::GetSeqNo() { return std::to_string(seqNo_++); }

void TStyleList::SetLinksActive() {
  linksActive_ = true;
  // The document flag is optional and is written only when given.
  if (documentLinksActive_) *documentLinksActive_ = true;
}

// A colour that does not parse is dropped here, unlike in an inline style. A ":link" colour is
// also copied to "::hover" and "::visited", and a ":visited" colour to "::hover".
void TStyleList::AddProperty(std::string_view key, std::string_view name, std::string_view value) {
  const auto index = LookupProperty(LowerCase(Trim(name)));
  if (!index) return;
  TProperties* entry = FindOrAdd(key);
  if (*index == PropColor) {
    Colour c = 0;
    if (ColorFromString(value, false, c)) {
      // A link colour also colours the other link states until their own
      // rules come.
      if (SameText(key, ":link")) {
        FindOrAdd("::hover")->Props[PropColor] = PropValue::FromColour(c);
        FindOrAdd("::visited")->Props[PropColor] = PropValue::FromColour(c);
      } else if (SameText(key, ":visited")) {
        FindOrAdd("::hover")->Props[PropColor] = PropValue::FromColour(c);
      }
      entry->Props[PropColor] = PropValue::FromColour(c);
    }
  } else {
    StoreDeclaration(*entry, *index, value, false);
  }
  // Any key containing ":hover", in any case, marks links as active.
  if (LowerCase(key).find(":hover") != std::string::npos) SetLinksActive();
  // A rule for "a" repeats itself under "::link". That key is not "a", so the recursion stops
  // after one step.
  if (SameText(key, "a")) AddProperty("::link", name, value);
}

void TStyleList::ModifyLinkColor(std::string_view pseudo, Colour color) {
  FindOrAdd("::" + LowerCase(pseudo))->Props[PropColor] = PropValue::FromColour(color);
}

// Clearing first means only these defaults remain. f scales the fixed point sizes: a fontSize of
// 15 gives f 1.25, "pre" 12.5 points and h1 30 points.
void TStyleList::InitDefaultStyles(std::string_view fontName, std::string_view preFontName,
                                   double fontSize, Colour fontColor, Colour linkColor,
                                   Colour visitedColor, Colour hoverColor, bool linkUnderline,
                                   int charset, int marginHeight, int marginWidth) {
  Clear();
  SetDefaultPointSize(fontSize);
  const double f = fontSize / 12.0;
  const std::string font(fontName), preFont(preFontName);

  // The "default" entry becomes defProp_.
  TProperties* def = Add("default", std::make_unique<TProperties>());
  def->Props[PropFontFamily] = font;
  def->DefFontname = font;
  def->Props[PropFontSize] = fontSize;
  def->Props[PropFontStyle] = "none";
  def->Props[PropFontWeight] = "normal";
  def->Props[PropTextAlign] = "left";
  def->Props[PropTextDecoration] = "none";
  def->Props[PropTextTransform] = 0;
  def->Props[PropWordWrap] = "normal";
  def->Props[PropFontVariant] = "normal";
  def->Props[PropColor] = PropValue::FromColour(fontColor);
  def->Props[PropMarginTop] = marginHeight;
  def->Props[PropMarginBottom] = marginHeight;
  def->Props[PropMarginLeft] = marginWidth;
  def->Props[PropMarginRight] = marginWidth;
  def->Props[PropVisibility] = 2;
  def->Props[PropLetterSpacing] = 0;
  def->SetCharset(charset);
  defProp_ = def;

  // Link colours carry PaletteRelative, as "#" colours do.
  const Colour rel = PaletteRelative();
  TProperties* link = Add("::link", std::make_unique<TProperties>());
  link->Props[PropColor] = PropValue::FromColour(linkColor | rel);
  link->Props[PropTextDecoration] = linkUnderline ? "underline" : "none";
  Add("::visited", std::make_unique<TProperties>())->Props[PropColor] =
      PropValue::FromColour(visitedColor | rel);
  Add("::hover", std::make_unique<TProperties>())->Props[PropColor] =
      PropValue::FromColour(hoverColor | rel);
  Add("null", std::make_unique<TProperties>());

  auto entry = [&](std::string_view key) { return Add(key, std::make_unique<TProperties>()); };

  TProperties* pre = entry("pre");
  pre->Props[PropFontFamily] = preFont;
  pre->Props[PropFontSize] = 10 * f;
  pre->Props[PropFontStyle] = "none";
  pre->Props[PropFontWeight] = "normal";
  pre->Props[PropTextDecoration] = "none";

  TProperties* p = entry("p");
  p->Props[PropMarginTop] = DefaultMargin;
  p->Props[PropMarginBottom] = DefaultMargin;
  entry("p 11pre")->Props[PropMarginTop] = 0;

  for (std::string_view key : {"ul", "ol", "menu", "dir"}) {
    TProperties* e = entry(key);
    e->Props[PropPaddingLeft] = 35;
    e->Props[PropListStyleType] = "blank";
    e->Props[PropMarginTop] = DefaultMargin;
    e->Props[PropMarginBottom] = DefaultMargin;
  }
  TProperties* dl = entry("dl");
  dl->Props[PropPaddingLeft] = 0;
  dl->Props[PropMarginLeft] = 0;
  dl->Props[PropMarginTop] = 0;
  dl->Props[PropMarginBottom] = 0;
  dl->Props[PropListStyleType] = "none";
  TProperties* dd = entry("dd");
  dd->Props[PropPaddingLeft] = 35;
  dd->Props[PropMarginTop] = 0;
  dd->Props[PropMarginBottom] = 0;
  TProperties* bq = entry("blockquote");
  bq->Props[PropPaddingLeft] = 35;
  bq->Props[PropMarginTop] = DefaultMargin;
  bq->Props[PropMarginBottom] = 14;

  for (std::string_view key : {"code", "tt", "kbd", "samp"}) {
    TProperties* e = entry(key);
    e->Props[PropFontFamily] = preFont;
    e->Props[PropFontSize] = "0.833em";
  }
  for (std::string_view key : {"b", "strong", "th"}) entry(key)->Props[PropFontWeight] = "bold";
  for (std::string_view key : {"sup", "sub"}) {
    TProperties* e = entry(key);
    e->Props[PropFontSize] = "75%";
    e->Props[PropVerticalAlign] = key == "sup" ? "super" : "sub";
  }
  entry("big")->Props[PropFontSize] = "1.25em";
  entry("small")->Props[PropFontSize] = "0.75em";
  entry("table")->Props[PropTextAlign] = "none";
  for (std::string_view key : {"i", "em", "cite", "var", "address"})
    entry(key)->Props[PropFontStyle] = "italic";
  entry("u")->Props[PropTextDecoration] = "underline";
  for (std::string_view key : {"s", "strike"})
    entry(key)->Props[PropTextDecoration] = "line-through";
  for (std::string_view key : {"center", "caption"}) entry(key)->Props[PropTextAlign] = "center";
  for (std::string_view key : {"input", "select", "textarea"}) {
    TProperties* e = entry(key);
    e->Props[PropFontFamily] = key == "textarea" ? preFont : std::string("Arial Unicode MS, Arial");
    e->Props[PropFontSize] = "10pt";
    e->Props[PropFontStyle] = "none";
    e->Props[PropFontWeight] = "normal";
    e->Props[PropTextAlign] = "left";
    e->Props[PropTextDecoration] = "none";
    e->Props[PropColor] = PropValue::FromColour(fontColor);
  }
  TProperties* hr = entry("hr");
  hr->Props[PropMarginLeft] = 0;
  hr->Props[PropMarginRight] = 0;
  hr->Props[PropMarginTop] = 10;
  hr->Props[PropMarginBottom] = 10;
  // Heading sizes in points for h1 to h6, each multiplied by f.
  constexpr double kHeadingPoints[6] = {24, 18, 14, 12, 10, 8};
  for (int level = 1; level <= 6; ++level) {
    TProperties* h = entry("h" + std::to_string(level));
    h->Props[PropFontSize] = kHeadingPoints[level - 1] * f;
    h->Props[PropMarginTop] = 19;
    h->Props[PropMarginBottom] = 19;
    h->Props[PropFontWeight] = "bold";
  }
}

}  // namespace htmlview
