/*
 * Tests for the style sheet and for the cascade the property stack runs when an element is pushed.
 * Each test starts from the default sheet built by InitDefaultStyles. It also starts with a stack
 * holding one root set copied from the "default" entry. Push adds a set that inherits from the
 * current top and then takes every matching rule, and Pop or CutTo removes sets again. The tests
 * cover how declarations are stored, specificity and rule order, descendant and child keys built
 * by DescendantKey, inheritance, the per-state fonts of links, and Update after an ancestor has
 * been removed.
 */
#include "htmlview/style/stylesheet.h"

#include <gtest/gtest.h>

#include "platform/widgets/image.h"

namespace htmlview {
namespace {

using platform::Colour;
using platform::Rgb;

// Colours handed to InitDefaultStyles as text, link, visited and hover colour, followed by the
// values the colour words used below stand for; kLink and kBlue hold the same value.
constexpr Colour kText = Rgb(0, 0, 0);
constexpr Colour kLink = Rgb(0, 0, 255);
constexpr Colour kVisited = Rgb(128, 0, 128);
constexpr Colour kHover = Rgb(255, 0, 255);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 128, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);

// Reads the colour property of a set; p must not be null.
Colour ColourOf(const TProperties* p) { return p->Props[PropColor].Colour(); }

// A document's style sheet and the parser's property stack with its root.
class CascadeTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first SetUp, so every test measures text with the FixedMetric
  // backend and these three font names.
  static void SetUpTestSuite() {
    platform::SetFontBackend(platform::FontBackend::FixedMetric,
                             {"Times New Roman", "Courier New", "Verdana"});
  }
  // Order matters: the vocabulary and style properties exist before InitDefaultStyles builds the
  // sheet, and the root, a copy of the "default" entry, is added last. Every Push inherits from
  // the stack's top, and CutTo(1) returns to this root. Depth 24 keeps link colours free of the
  // palette-relative bit that LinkColoursCarryPaletteRelative checks.
  void SetUp() override {
    InitVocabulary();
    InitStyleProps();
    platform::SetScreenDepth(24);
    // As DefaultStyleSheet shows, 12 becomes the default font size, true makes links underlined,
    // and 5 and 6 become the default entry's margin-top and margin-left.
    styles.InitDefaultStyles("Verdana", "Courier New", 12, kText, kLink, kVisited, kHover, true,
                             1, 5, 6);
    PropStack().Clear();
    auto root = std::make_unique<TProperties>();
    root->CopyDefault(*styles.DefProp());
    PropStack().Add(std::move(root));
  }
  // Undoes InitStyleProps from SetUp after each test.
  void TearDown() override { DoneStyleProps(); }

  // The returned set is the new top and is owned by the stack. cls may hold several classes joined
  // by dots, as in "x.y", and a pseudo-class of "link" makes the element a link with link-state
  // fonts.
  TProperties* Push(std::string_view tag, std::string_view cls = {}, std::string_view id = {},
                    std::string_view pseudo = {}, TProperties* inlineStyle = nullptr) {
    return PropStack().PushNewProps(styles, tag, cls, id, pseudo, {}, inlineStyle);
  }
  // CutTo(n) keeps the first n entries, so this drops only the top.
  void Pop() { PropStack().CutTo(PropStack().Count() - 1); }
  // The stored key of a descendant rule, as the style-sheet parser builds it.
  std::string DescendantKey(std::string_view subject, std::string_view ancestorsNearestFirst,
                            int ancestorCount) {
    // The count says how many ancestor selectors follow, and each call takes a fresh sequence
    // number from the sheet: the first call in a test, DescendantKey("p", "div ", 1), gives "p
    // 110div ". A selector followed by ">", as in "div> ", must be the direct parent of the one
    // before it in the key.
    return std::string(subject) + " " + std::to_string(ancestorCount) + styles.GetSeqNo() +
           std::string(ancestorsNearestFirst);
  }

  // Declared before styles, which holds a pointer to it, so it is built first and destroyed last;
  // adding a hover rule sets it.
  bool linksActive = false;
  TStyleList styles{&linksActive};
};

// ---------------------------------------------------------------------------
// Default style sheet and storage

TEST_F(CascadeTest, DefaultStyleSheet) {
  // The default entry is stored under the key "default", and the ::link, ::visited and ::hover
  // entries carry the link colours given to InitDefaultStyles.
  TProperties* def = styles.DefProp();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def, styles.FindEntry("default"));
  EXPECT_EQ(def->PropTag, "default");
  EXPECT_EQ(def->DefFontname, "Verdana");
  EXPECT_EQ(def->Props[PropFontSize], PropValue(12.0));
  EXPECT_EQ(def->Props[PropMarginTop], PropValue(5));
  EXPECT_EQ(def->Props[PropMarginLeft], PropValue(6));
  EXPECT_EQ(def->Props[PropVisibility], PropValue(2));
  EXPECT_EQ(ColourOf(styles.FindEntry("::link")), kLink);
  EXPECT_EQ(styles.FindEntry("::link")->Props[PropTextDecoration].Text(), "underline");
  EXPECT_EQ(ColourOf(styles.FindEntry("::visited")), kVisited);
  EXPECT_EQ(ColourOf(styles.FindEntry("::hover")), kHover);
  EXPECT_NE(styles.FindEntry("null"), nullptr);
  EXPECT_EQ(styles.FindEntry("p")->Props[PropMarginTop], PropValue(DefaultMargin));
  // A descendant key of the default sheet: a p inside a pre gets no top margin.
  EXPECT_EQ(styles.FindEntry("p 11pre")->Props[PropMarginTop], PropValue(0));
  // Heading sizes follow the default size: at 12, h1 is 24 and h6 is 8.
  EXPECT_EQ(styles.FindEntry("h1")->Props[PropFontSize], PropValue(24.0));
  EXPECT_EQ(styles.FindEntry("h6")->Props[PropFontSize], PropValue(8.0));
  EXPECT_EQ(styles.FindEntry("textarea")->Props[PropFontFamily].Text(), "Courier New");
  EXPECT_EQ(styles.FindEntry("select")->Props[PropFontFamily].Text(), "Arial Unicode MS, Arial");
  EXPECT_EQ(styles.FindEntry("dir")->Props[PropPaddingLeft], PropValue(35));
  EXPECT_EQ(styles.FindEntry("sub")->Props[PropVerticalAlign].Text(), "sub");
  EXPECT_EQ(styles.FindEntry("sup")->Props[PropVerticalAlign].Text(), "super");
  // After InitDefaultStyles the sequence starts at "10", and each call moves it on by one.
  EXPECT_EQ(styles.GetSeqNo(), "10");
  EXPECT_EQ(styles.GetSeqNo(), "11");

  // Rows listed together are separate entries.
  styles.AddProperty("b", "color", "red");
  EXPECT_TRUE(styles.FindEntry("strong")->Props[PropColor].IsEmpty());

  // Scaled by the default size; rebuilding starts the sequence again.
  styles.InitDefaultStyles("Verdana", "Courier New", 15, kText, kLink, kVisited, kHover, false,
                           1, 5, 6);
  EXPECT_DOUBLE_EQ(DefaultPointSize(), 15);
  // At default size 15, pre comes out at 12.5 and h1 at 30, twice the default just as 24 was twice
  // 12.
  EXPECT_EQ(styles.FindEntry("pre")->Props[PropFontSize], PropValue(12.5));
  EXPECT_EQ(styles.FindEntry("h1")->Props[PropFontSize], PropValue(30.0));
  // Passing false for link underlining stores "none" as the link decoration.
  EXPECT_EQ(styles.FindEntry("::link")->Props[PropTextDecoration].Text(), "none");
  // The rebuild drops the colour added to "b" above.
  EXPECT_TRUE(styles.FindEntry("b")->Props[PropColor].IsEmpty());
  EXPECT_EQ(styles.GetSeqNo(), "10");
}

TEST_F(CascadeTest, LinkColoursCarryPaletteRelative) {
  platform::SetScreenDepth(8);
  styles.InitDefaultStyles("Verdana", "Courier New", 12, kText, kLink, kVisited, kHover, true, 1,
                           5, 6);
  // At 8 bits per pixel the link colour carries the palette-relative bit 0x02000000 while the text
  // colour does not.
  EXPECT_EQ(ColourOf(styles.FindEntry("::link")), kLink | 0x02000000u);
  EXPECT_EQ(ColourOf(styles.FindEntry("default")), kText);
  platform::SetScreenDepth(24);
}

TEST_F(CascadeTest, StoredDeclarations) {
  // border-style is a shorthand: one declaration sets each of the four side styles.
  styles.AddProperty(".k", "border-style", "dashed");
  const TProperties* k = styles.FindEntry(".k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->PropTag, ".k");
  for (int i = PropBorderTopStyle; i <= PropBorderLeftStyle; ++i)
    EXPECT_EQ(k->Props[i].Text(), "dashed");

  styles.AddProperty(".c", "border-color", "#00ff00");
  // A bad side colour leaves the shorthand's green in place, a bad background colour is stored as
  // NoColorValue, and a bad text colour is not stored at all.
  styles.AddProperty(".c", "border-left-color", "nonsense");
  styles.AddProperty(".c", "background-color", "nonsense");
  styles.AddProperty(".c", "color", "nonsense");
  const TProperties* c = styles.FindEntry(".c");
  for (int i = PropBorderTopColor; i <= PropBorderLeftColor; ++i)
    EXPECT_EQ(c->Props[i].Colour(), Rgb(0, 255, 0));
  EXPECT_EQ(c->Props[PropBackgroundColor].Colour(), NoColorValue);
  EXPECT_TRUE(c->Props[PropColor].IsEmpty()) << "no colour: ignored";

  // PropBorderStyle is filled only from a side style that draws a border: "none" leaves it empty,
  // "groove" sets it.
  styles.AddProperty(".s", "border-top-style", "none");
  EXPECT_TRUE(styles.FindEntry(".s")->Props[PropBorderStyle].IsEmpty());
  styles.AddProperty(".s", "border-top-style", "groove");
  EXPECT_EQ(styles.FindEntry(".s")->Props[PropBorderStyle].Text(), "groove");

  // Each row is added and checked in turn on the same entry, so a row that is ignored expects the
  // value the row before it stored: "collapse" is rejected and visibility keeps 2 from "visible".
  // An unknown word-wrap value stores "normal", and "capitalize" stores 0.
  const std::tuple<const char*, const char*, PropValue> words[] = {
      {"visibility", "hidden", PropValue(1)},
      {"visibility", "visible", PropValue(2)},
      {"visibility", "collapse", PropValue(2)},  // ignored: keeps the last
      {"text-transform", "uppercase", PropValue(1)},
      {"text-transform", "lowercase", PropValue(2)},
      {"text-transform", "capitalize", PropValue(0)},
      {"word-wrap", "break-word", PropValue("break-word")},
      {"word-wrap", "anything", PropValue("normal")},
      {"font-variant", "small-caps", PropValue("small-caps")},
      {"font-variant", "oblique", PropValue("small-caps")},  // ignored
      {"margin-top", "3em", PropValue("3em")},
  };
  for (const auto& [name, value, stored] : words) {
    styles.AddProperty(".w", name, value);
    // LookupProperty gives the index of a known property name.
    EXPECT_EQ(styles.FindEntry(".w")->Props[*LookupProperty(name)], stored) << name << value;
  }
  // An unknown property name creates no entry.
  const int before = styles.Count();
  styles.AddProperty(".w", "no-such-property", "1");
  EXPECT_EQ(styles.Count(), before);
}

TEST_F(CascadeTest, LinkKeysAndHoverFlag) {
  // A :link rule also sets the ::visited and ::hover entries, while a :visited rule sets ::hover
  // but leaves ::visited as it was.
  styles.AddProperty(":link", "color", "green");
  EXPECT_EQ(ColourOf(styles.FindEntry(":link")), kGreen);
  EXPECT_EQ(ColourOf(styles.FindEntry("::visited")), kGreen);
  EXPECT_EQ(ColourOf(styles.FindEntry("::hover")), kGreen);
  styles.AddProperty(":visited", "color", "red");
  EXPECT_EQ(ColourOf(styles.FindEntry("::hover")), kRed);
  EXPECT_EQ(ColourOf(styles.FindEntry("::visited")), kGreen) << ":visited is its own key";

  // A rule on the a tag reaches the ::link entry.
  styles.AddProperty("a", "font-weight", "bold");
  EXPECT_EQ(styles.FindEntry("::link")->Props[PropFontWeight].Text(), "bold");

  EXPECT_FALSE(styles.LinksActive());
  // A :hover rule, here with a tag and a class, switches link hovering on, both in the sheet and
  // in the flag the fixture lent it.
  styles.AddProperty("a.x:hover", "color", "red");
  EXPECT_TRUE(styles.LinksActive());
  EXPECT_TRUE(linksActive);

  // ModifyLinkColor replaces the colour of the named link state.
  styles.ModifyLinkColor("visited", kBlue);
  EXPECT_EQ(ColourOf(styles.FindEntry("::visited")), kBlue);
}

TEST_F(CascadeTest, InlineDeclarations) {
  TProperties style;
  // Inline names match without regard to case, and unlike a stored rule, a bad inline colour is
  // stored as 0, black.
  style.AddPropertyByName("COLOR", "nonsense");
  EXPECT_EQ(style.Props[PropColor], PropValue(0)) << "inline: no colour is black";
  style.AddPropertyByName("background-color", "nonsense");
  EXPECT_EQ(style.Props[PropBackgroundColor].Colour(), NoColorValue);
  // Three-digit hex doubles each digit: #123 becomes 11, 22, 33.
  style.AddPropertyByName("color", "#123");
  EXPECT_EQ(style.Props[PropColor].Colour(), Rgb(0x11, 0x22, 0x33));
  style.AddPropertyByName("bogus", "1");
  style.AddPropertyByIndex(PropertyCount, "1");  // ignored
}

// ---------------------------------------------------------------------------
// Cascade order

TEST_F(CascadeTest, RulesBeatAttributes) {
  TProperties* p = Push("p");
  // Assign sets an attribute value after the cascade: with no rule for the property it stands, but
  // a stored rule takes precedence over it.
  p->Assign("center", PropTextAlign);
  EXPECT_EQ(p->Props[PropTextAlign].Text(), "center");
  Pop();
  styles.AddProperty("p", "text-align", "right");
  p = Push("p");
  p->Assign("center", PropTextAlign);
  EXPECT_EQ(p->Props[PropTextAlign].Text(), "right");
}

TEST_F(CascadeTest, SpecificityAndOrder) {
  // Each step adds a more specific rule and expects its colour: tag, then class, then tag.class,
  // then ID, then tag.class#id.
  styles.AddProperty("p", "color", "#000001");
  styles.AddProperty(".c", "color", "#000002");
  EXPECT_EQ(ColourOf(Push("p", "c")), Rgb(0, 0, 2));
  Pop();
  styles.AddProperty("p.c", "color", "#000003");
  EXPECT_EQ(ColourOf(Push("p", "c")), Rgb(0, 0, 3));
  Pop();
  styles.AddProperty("#i", "color", "#000004");
  EXPECT_EQ(ColourOf(Push("p", "c", "i")), Rgb(0, 0, 4));
  Pop();
  styles.AddProperty("p.c#i", "color", "#000005");
  EXPECT_EQ(ColourOf(Push("p", "c", "i")), Rgb(0, 0, 5));
  Pop();
  // Duplicate keys merge in the order they were stored.
  styles.Add("p.c#i", std::make_unique<TProperties>())->Props[PropColor] = 6;
  // The raw value 6 was stored directly, so it is compared as a number rather than as an Rgb.
  EXPECT_EQ(ColourOf(Push("p", "c", "i")), 6u);
  Pop();
  // The inline style comes last of all.
  TProperties style;
  style.AddPropertyByName("color", "#000007");
  EXPECT_EQ(ColourOf(Push("p", "c", "i", {}, &style)), Rgb(0, 0, 7));
  // The pushed set keeps a pointer to the inline set, so style must outlive the entry; it is
  // popped below while still in scope.
  EXPECT_EQ(PropStack().Last()->PropStyle, &style);
  // Nothing matched: the inherited colour, not set here.
  Pop();
  TProperties* q = Push("q");
  EXPECT_EQ(ColourOf(q), kText);
  // Originals marks properties set on this element itself; an inherited colour leaves it false.
  EXPECT_FALSE(q->Originals[PropColor]);
}

TEST_F(CascadeTest, SeveralClasses) {
  styles.AddProperty(".x", "color", "red");
  // The class string "x.y" lists two classes, and a rule for either of them matches.
  EXPECT_EQ(ColourOf(Push("p", "x.y")), kRed);
  Pop();
  // A tag rule must not undo a class rule because the element has a second class.
  styles.AddProperty("p", "color", "blue");
  EXPECT_EQ(ColourOf(Push("p", "x.y")), kRed);
  Pop();
  EXPECT_EQ(ColourOf(Push("p", "y.x")), kRed);
  Pop();
  EXPECT_EQ(ColourOf(Push("p", "y")), kBlue);
  Pop();
  // ".x.y" needs both classes and, being more specific, beats ".x".
  styles.AddProperty(".x.y", "color", "green");
  EXPECT_EQ(ColourOf(Push("p", "x.y")), kGreen);
  Pop();
  EXPECT_EQ(ColourOf(Push("p", "x")), kRed) << "\".x.y\" needs both classes";
  Pop();
  // Relative sizes apply once however many classes match.
  styles.AddProperty("p", "font-size", "150%");
  // The 150% tag rule is applied to 12 once, giving 18, not 27.
  EXPECT_EQ(Push("p", "x.y")->Props[PropFontSize], PropValue(18.0));
}

TEST_F(CascadeTest, RelativeFontSizes) {
  styles.AddProperty(".big", "font-size", "150%");
  styles.AddProperty(".larger", "font-size", "larger");
  styles.AddProperty(".small", "font-size", "small");
  TProperties* outer = Push("div", "big");
  // 150% of the default 12 gives 18; the same class nested inside gives 27.
  EXPECT_EQ(outer->Props[PropFontSize], PropValue(18.0));
  EXPECT_EQ(Push("div", "big")->Props[PropFontSize], PropValue(27.0));
  Pop();
  // "larger" inside the 18-point div gives 22.5, a factor of 1.25, while "small" gives 12 whatever
  // the parent.
  EXPECT_EQ(Push("span", "larger")->Props[PropFontSize], PropValue(22.5));
  Pop();
  EXPECT_EQ(Push("span", "small")->Props[PropFontSize], PropValue(12.0));
  Pop();
  // Default entries too: "big" is 1.25em, "code" 0.833em of the parent.
  EXPECT_EQ(Push("big")->Props[PropFontSize], PropValue(22.5));
  Pop();
  EXPECT_EQ(Push("h2")->Props[PropFontSize], PropValue(18.0));
}

TEST_F(CascadeTest, PseudoClassKeysNeedALink) {
  styles.AddProperty("a:hover", "color", "red");
  styles.AddProperty("a", "font-style", "italic");
  TProperties* a = Push("a");  // no address: no pseudo-class
  EXPECT_EQ(ColourOf(a), kText);
  EXPECT_EQ(a->Props[PropFontStyle].Text(), "italic");
  EXPECT_FALSE(a->InLink);
  // With no link, no link-state fonts are built.
  EXPECT_EQ(a->TheFontInfo, nullptr);
}

// ---------------------------------------------------------------------------
// Descendant and child rules

TEST_F(CascadeTest, DescendantAndChildRules) {
  // One descendant rule and one child rule, both for a p below a div.
  styles.AddProperty(DescendantKey("p", "div ", 1), "color", "red");
  styles.AddProperty(DescendantKey("p", "div> ", 1), "font-weight", "bold");
  Push("div");
  TProperties* direct = Push("p");
  EXPECT_EQ(ColourOf(direct), kRed);
  EXPECT_EQ(direct->Props[PropFontWeight].Text(), "bold");
  Pop();
  // A td now stands between the div and the p.
  Push("td");
  TProperties* deep = Push("p");
  EXPECT_EQ(ColourOf(deep), kRed) << "descendant at any depth";
  EXPECT_EQ(deep->Props[PropFontWeight].Text(), "normal") << "child rule needs the parent";
  // Back to the root alone: with no div above, neither rule applies.
  PropStack().CutTo(1);
  TProperties* lone = Push("p");
  EXPECT_EQ(ColourOf(lone), kText);
}

TEST_F(CascadeTest, DescendantRulesWithClassesAndChains) {
  // An ancestor class, a chain whose nearest ancestor is an li that must have a ul parent, and a
  // class as subject.
  styles.AddProperty(DescendantKey("p", ".box ", 1), "color", "red");
  styles.AddProperty(DescendantKey("a", "li ul> ", 2), "font-style", "italic");
  styles.AddProperty(DescendantKey(".note", "div ", 1), "text-align", "center");
  // The div has two classes, and ".box " matches one of them.
  Push("div", "box.wide");
  TProperties* p = Push("p");
  EXPECT_EQ(ColourOf(p), kRed) << "ancestor with several classes";
  EXPECT_EQ(Push("span", "note")->Props[PropTextAlign].Text(), "center");
  PropStack().CutTo(1);

  Push("ul");
  Push("li");
  // The li need not be the a's parent: a b stands between them.
  Push("b");
  EXPECT_EQ(Push("a")->Props[PropFontStyle].Text(), "italic");
  PropStack().CutTo(1);
  Push("ol");
  Push("li");
  EXPECT_NE(Push("a")->Props[PropFontStyle].Text(), "italic") << "the li's parent must be a ul";
  PropStack().CutTo(1);
  Push("ul");
  Push("div");
  Push("li");
  EXPECT_NE(Push("a")->Props[PropFontStyle].Text(), "italic");
}

// Deep nesting: the cascade reads the stack in place instead of copying it
// for every element (quadratic: 100,000 levels took seconds), and finds a
// set on the stack without a search; what rules match must not change.
TEST_F(CascadeTest, DeepNestingSeesEveryAncestor) {
  styles.AddProperty(DescendantKey("p", "div ", 1), "color", "red");
  styles.AddProperty(DescendantKey("i", "b> ", 1), "float", "left");
  styles.AddProperty(DescendantKey("a", "div ", 1), "font-style", "italic");
  Push("div");
  const int depth = 20000;
  // Even i pushes a span and odd i a b, so the last one pushed, at i = 19999, is a b. The stack
  // then holds the root, the div and 20,000 more.
  for (int i = 0; i < depth; ++i) Push(i % 2 ? "b" : "span");
  ASSERT_EQ(PropStack().Count(), depth + 2);
  TProperties* p = Push("p");
  EXPECT_EQ(ColourOf(p), kRed) << "an ancestor 20,000 levels down";
  EXPECT_EQ(PropStack().IndexOf(p), depth + 2);
  Pop();
  // After the pop the top is that b, the i's parent.
  EXPECT_EQ(Push("i")->Props[PropFloat].Text(), "left") << "child rule, parent b";
  Pop();
  // With a span as parent, the child rule fails.
  Push("span");
  EXPECT_NE(Push("i")->Props[PropFloat].Text(), "left");
  Pop();
  // Two pops leave the b on top again.
  Pop();

  // A set cascaded before it is pushed takes the whole stack as ancestors.
  TProperties loose;
  // loose is never added to the stack, so IndexOf reports -1 for it.
  loose.Inherit("p", PropStack().Last());
  loose.Cascade(styles, "p", {}, {}, {}, {}, nullptr);
  EXPECT_EQ(ColourOf(&loose), kRed);
  EXPECT_EQ(PropStack().IndexOf(&loose), -1);

  // A link deep down builds its link-state fonts against the same ancestors.
  TProperties* link = Push("a", {}, {}, "link");
  EXPECT_EQ(link->Props[PropFontStyle].Text(), "italic");
  ASSERT_TRUE(link->TheFontInfo);
  for (const ThtFontInfo& f : *link->TheFontInfo) EXPECT_TRUE(f.Style & platform::fsItalic);
  Pop();

  // Entries removed below keep the positions of those above right.
  TProperties* top = PropStack().Last();
  // Index 1 is the div, the first entry above the root.
  PropStack().Delete(1);   // the div
  EXPECT_EQ(PropStack().IndexOf(top), PropStack().Count() - 1);
  EXPECT_EQ(PropStack().IndexOf(PropStack()[1]), 1);
  EXPECT_NE(ColourOf(Push("p")), kRed) << "no div any more";
  PropStack().CutTo(1);
  EXPECT_EQ(PropStack().IndexOf(top), -1);
}

TEST_F(CascadeTest, DefaultParagraphInsidePre) {
  // The default "p 11pre" key applies: the top margin drops to 0 while the bottom margin keeps
  // DefaultMargin.
  Push("pre");
  TProperties* p = Push("p");
  EXPECT_EQ(p->Props[PropMarginTop], PropValue(0));
  EXPECT_EQ(p->Props[PropMarginBottom], PropValue(DefaultMargin));
}

// ---------------------------------------------------------------------------
// Inheritance

TEST_F(CascadeTest, InheritanceByProperty) {
  styles.AddProperty("div", "background-color", "red");
  styles.AddProperty("div", "margin-left", "10px");
  styles.AddProperty("div", "border-style", "solid");
  styles.AddProperty("div", "display", "none");
  styles.AddProperty("div", "text-indent", "4px");
  styles.AddProperty("div", "z-index", "3");
  // Background, border style and display stay with the div, and margin-left comes through unset.
  // Text-indent, text-align, the title and the em size are passed down.
  TProperties* div = Push("div");
  div->PropTitle = "tip";
  div->EmSize = 20;
  TProperties* child = Push("b");
  EXPECT_TRUE(child->Props[PropBackgroundColor].IsEmpty());
  EXPECT_TRUE(child->Props[PropBorderStyle].IsEmpty());
  EXPECT_TRUE(child->Props[PropDisplay].IsEmpty());
  EXPECT_EQ(child->Props[PropMarginLeft], PropValue(UnsetLength));
  EXPECT_EQ(child->Props[PropTextIndent].Text(), "4px");
  EXPECT_EQ(child->Props[PropTextAlign].Text(), "left");
  EXPECT_EQ(child->PropTitle, "tip");
  EXPECT_EQ(child->EmSize, 20);
  // The ex size is half the em size: 20 gives 10.
  EXPECT_EQ(child->ExSize, 10);
  EXPECT_FALSE(child->Originals[PropTextAlign]);
}

TEST_F(CascadeTest, InheritanceFromSpanAndRowGroups) {
  // Unlike a div, a span passes its background and margin to its children, though still not its
  // border, and marks them as not set there.
  styles.AddProperty("span", "background-color", "red");
  styles.AddProperty("span", "border-style", "solid");
  styles.AddProperty("span", "margin-left", "3px");
  Push("span");
  TProperties* inSpan = Push("b");
  EXPECT_EQ(inSpan->Props[PropBackgroundColor].Colour(), kRed);
  EXPECT_EQ(inSpan->Props[PropMarginLeft].Text(), "3px");
  EXPECT_TRUE(inSpan->Props[PropBorderStyle].IsEmpty());
  EXPECT_FALSE(inSpan->Originals[PropBackgroundColor]);
  PropStack().CutTo(1);

  // A row group passes its background and also its set-here flag to the cell.
  styles.AddProperty("tbody", "background-color", "red");
  Push("tbody");
  TProperties* td = Push("td");
  EXPECT_EQ(td->Props[PropBackgroundColor].Colour(), kRed);
  EXPECT_TRUE(td->Originals[PropBackgroundColor]) << "row groups pass their set-here flags";
  PropStack().CutTo(1);

  // word-wrap reaches a p, but a table starts again at "normal".
  styles.AddProperty("div", "word-wrap", "break-word");
  Push("div");
  EXPECT_EQ(Push("table")->Props[PropWordWrap].Text(), "normal");
  Pop();
  EXPECT_EQ(Push("p")->Props[PropWordWrap].Text(), "break-word");
}

TEST_F(CascadeTest, UpdateAfterTheParentChanged) {
  // "<b>bold <i>both</b> italic</i>": after </b> the I is re-derived from the root.
  Push("b");
  Push("i");
  TProperties* i = PropStack().Last();
  EXPECT_EQ(i->Props[PropFontWeight].Text(), "bold");
  EXPECT_EQ(i->GetFont().weight, platform::FW_BOLD);
  // Deleting index 1 removes the b; Update then re-derives the i with the root as its parent.
  PropStack().Delete(1);
  ASSERT_EQ(PropStack().Last(), i);
  i->Update(PropStack()[0], styles, 1);
  EXPECT_EQ(i->Props[PropFontWeight].Text(), "normal");
  EXPECT_EQ(i->Props[PropFontStyle].Text(), "italic") << "its own rule stays";
  EXPECT_EQ(i->GetFont().weight, platform::FW_NORMAL) << "the cached font is dropped";
}

// ---------------------------------------------------------------------------
// Links

TEST_F(CascadeTest, LinkFontsOfTheDefaultSheet) {
  // A link gets one font per link state in TheFontInfo; with the default sheet, visited-hover
  // takes the hover colour.
  TProperties* a = Push("a", {}, {}, "link");
  ASSERT_TRUE(a->InLink);
  ASSERT_NE(a->TheFontInfo, nullptr);
  const TFontInfoArray& f = *a->TheFontInfo;
  EXPECT_EQ(f[LinkStateLink].Color, kLink);
  EXPECT_EQ(f[LinkStateVisited].Color, kVisited);
  EXPECT_EQ(f[LinkStateHover].Color, kHover);
  EXPECT_EQ(f[LinkStateVisitedHover].Color, kHover);
  for (const ThtFontInfo& info : f) {
    EXPECT_TRUE(info.Style & platform::fsUnderline);
    EXPECT_EQ(info.Name, "Verdana");
    EXPECT_DOUBLE_EQ(info.Size, 12);
  }
  // Everything inside the link is a link too, with copies of its fonts.
  TProperties* b = Push("b");
  EXPECT_TRUE(b->InLink);
  ASSERT_NE(b->TheFontInfo, nullptr);
  // The b's bold is added to the copied fonts.
  EXPECT_TRUE((*b->TheFontInfo)[LinkStateHover].Style & platform::fsBold);
  EXPECT_EQ((*b->TheFontInfo)[LinkStateHover].Color, kHover);
}

TEST_F(CascadeTest, LinkRuleColoursEveryStateUntilOverridden) {
  // A :link colour alone reaches all four states.
  styles.AddProperty(":link", "color", "green");
  TProperties* a = Push("a", {}, {}, "link");
  for (const ThtFontInfo& info : *a->TheFontInfo) EXPECT_EQ(info.Color, kGreen);
  Pop();
  // Once :visited and :hover are both set, visited-hover follows hover.
  styles.AddProperty(":visited", "color", "red");
  styles.AddProperty(":hover", "color", "blue");
  a = Push("a", {}, {}, "link");
  const TFontInfoArray& f = *a->TheFontInfo;
  EXPECT_EQ(f[LinkStateLink].Color, kGreen);
  EXPECT_EQ(f[LinkStateVisited].Color, kRed);
  EXPECT_EQ(f[LinkStateHover].Color, kBlue);
  EXPECT_EQ(f[LinkStateVisitedHover].Color, kBlue);
}

TEST_F(CascadeTest, HoverFontsBuildOnTheLinksOwnProperties) {
  // Bold from the a rule reaches each state, and hover and visited-hover lose the underline.
  // Italic reaches visited and visited-hover only, and the class background becomes FontBG and
  // each state's background.
  styles.AddProperty("a", "font-weight", "bold");
  styles.AddProperty(":hover", "text-decoration", "none");
  styles.AddProperty(":visited", "font-style", "italic");
  styles.AddProperty(".x", "background-color", "#010203");
  TProperties* a = Push("a", "x", {}, "link");
  EXPECT_EQ(a->FontBG, Rgb(1, 2, 3));
  const TFontInfoArray& f = *a->TheFontInfo;
  EXPECT_TRUE(f[LinkStateLink].Style & platform::fsBold);
  EXPECT_TRUE(f[LinkStateLink].Style & platform::fsUnderline);
  EXPECT_TRUE(f[LinkStateHover].Style & platform::fsBold);
  EXPECT_FALSE(f[LinkStateHover].Style & platform::fsUnderline);
  EXPECT_FALSE(f[LinkStateHover].Style & platform::fsItalic);
  EXPECT_TRUE(f[LinkStateVisited].Style & platform::fsItalic);
  EXPECT_TRUE(f[LinkStateVisited].Style & platform::fsUnderline);
  EXPECT_TRUE(f[LinkStateVisitedHover].Style & platform::fsItalic);
  EXPECT_FALSE(f[LinkStateVisitedHover].Style & platform::fsUnderline);
  for (const ThtFontInfo& info : f) EXPECT_EQ(info.BgColor, Rgb(1, 2, 3));
}

TEST_F(CascadeTest, RulesInsideALinkFollowTheLinkFonts) {
  // Rules for a b inside a link apply to each of its link fonts: the family, 2em of 12 = 24,
  // strike-out, and bold from the default b.
  styles.AddProperty("b", "font-family", "courier new");
  styles.AddProperty("b", "font-size", "2em");
  styles.AddProperty("b", "text-decoration", "line-through");
  Push("a", {}, {}, "link");
  TProperties* b = Push("b");
  for (const ThtFontInfo& info : *b->TheFontInfo) {
    EXPECT_EQ(info.Name, "courier new");
    EXPECT_DOUBLE_EQ(info.Size, 24);
    EXPECT_TRUE(info.Style & platform::fsStrikeOut);
    EXPECT_TRUE(info.Style & platform::fsBold);
  }
}

TEST_F(CascadeTest, DescendantHoverRuleSeesTheLinksAncestors) {
  // A hover rule with a div ancestor changes only the hover colour, and only while the div is on
  // the stack.
  styles.AddProperty(DescendantKey("a:hover", "div ", 1), "color", "red");
  Push("div");
  TProperties* a = Push("a", {}, {}, "link");
  EXPECT_EQ((*a->TheFontInfo)[LinkStateHover].Color, kRed);
  EXPECT_EQ((*a->TheFontInfo)[LinkStateLink].Color, kLink);
  PropStack().CutTo(1);
  a = Push("a", {}, {}, "link");
  EXPECT_EQ((*a->TheFontInfo)[LinkStateHover].Color, kHover);
}

TEST_F(CascadeTest, IdWithPseudoClassApplies) {
  // The style-sheet parser stores "#top:hover" and "a#top:hover" with the
  // pseudo-class before the ID.
  styles.AddProperty(":hover#top", "color", "red");
  styles.AddProperty("a:visited#top", "color", "green");
  // Each rule reaches only its own state; the link state keeps the sheet's link colour.
  TProperties* a = Push("a", {}, "top", "link");
  EXPECT_EQ((*a->TheFontInfo)[LinkStateHover].Color, kRed);
  EXPECT_EQ((*a->TheFontInfo)[LinkStateVisited].Color, kGreen);
  EXPECT_EQ((*a->TheFontInfo)[LinkStateLink].Color, kLink);
}

TEST_F(CascadeTest, UpdateRebuildsOrDropsLinkFonts) {
  TProperties* outer = Push("a", {}, {}, "link");
  TProperties* b = Push("b");
  ASSERT_TRUE(b->InLink);
  // The link closes before the B: the B is no link any more.
  PropStack().Delete(PropStack().IndexOf(outer));
  b->Update(PropStack()[0], styles, 1);
  EXPECT_FALSE(b->InLink);
  EXPECT_EQ(b->TheFontInfo, nullptr);
  PropStack().CutTo(1);

  // A link whose parent changes keeps (rebuilt) fonts of its own.
  Push("b");
  TProperties* a = Push("a", {}, {}, "link");
  // Removes the b that stood above the root, so the rebuilt fonts drop its bold.
  PropStack().Delete(1);
  a->Update(PropStack()[0], styles, 1);
  ASSERT_TRUE(a->InLink);
  EXPECT_FALSE((*a->TheFontInfo)[LinkStateLink].Style & platform::fsBold);
}

TEST_F(CascadeTest, ClearFreesEverything) {
  styles.AddProperty("p", "color", "red");
  styles.GetSeqNo();
  // Clear removes every entry, "default" included, and restarts the sequence at "10".
  styles.Clear();
  EXPECT_EQ(styles.Count(), 0);
  EXPECT_EQ(styles.DefProp(), nullptr);
  EXPECT_EQ(styles.GetSeqNo(), "10");
  // A cascade over an empty sheet merges nothing.
  TProperties* p = Push("p", "c", "i");
  EXPECT_EQ(ColourOf(p), kText);
}

}  // namespace
}  // namespace htmlview
