/*
 * Exercises the style property layer: colour, font-size and length parsing, font description from
 * a TProperties set, the per-property queries, box-value conversion and the shared property stack.
 * A fixture installs a fixed-metric font backend with three families once per suite. That keeps
 * font heights and em/ex sizes predictable: 12pt gives a 16-pixel cell, and ex is half of em. The
 * property module is brought up before each test with a 12-point default and taken down after it.
 * Most tests fill Props directly or through Assign or AddPropertyByName and read back one query.
 */
#include "htmlview/style/styleprops.h"

#include <gtest/gtest.h>

#include "htmlview/style/stylesheet.h"
#include "platform/widgets/image.h"

namespace htmlview {
namespace {

using platform::Colour;
using platform::Rgb;

// Fixture for every test here; BoxTest extends it with a TProperties and a conversion helper.
class StylePropsTest : public ::testing::Test {
 protected:
  // Runs once per suite. These three names are the families FirstInstalledFamily and GetFont can
  // find, so any other name counts as not installed.
  static void SetUpTestSuite() {
    platform::SetFontBackend(platform::FontBackend::FixedMetric,
                             {"Times New Roman", "Courier New", "Verdana"});
  }
  // InitStyleProps is undone by DoneStyleProps in TearDown. The default point size is reset to 12
  // for every test, so a test that changes it does not affect the next.
  void SetUp() override {
    InitVocabulary();
    InitStyleProps();
    SetDefaultPointSize(12);
  }
  void TearDown() override { DoneStyleProps(); }
};

// ---------------------------------------------------------------------------
// Colours

struct ColourCase {
  const char* name;
  const char* text;
  // Set means a bare hex word without # is refused.
  bool needHash;
  bool ok;
  // Checked only when ok is true; on failure the output must keep its earlier value.
  Colour colour;
};

TEST_F(StylePropsTest, ColorFromStringTable) {
  // rgb() percentages scale 255, so 20% gives 51. Out-of-range parts clamp to 0..255, and a part
  // that is not a number reads as 0 rather than failing the colour. #rgb doubles each digit, so
  // #abc is AA BB CC.
  const ColourCase cases[] = {
      {"colour name", "red", true, true, Rgb(255, 0, 0)},
      {"name any case, blanks trimmed", "  NaVy ", true, true, Rgb(0, 0, 128)},
      {"transparent is no colour value", "transparent", true, true, NoColorValue},
      {"#rgb doubles every digit", "#abc", true, true, Rgb(0xAA, 0xBB, 0xCC)},
      {"#rrggbb", "#102030", true, true, Rgb(0x10, 0x20, 0x30)},
      {"upper-case hex", "#FFA500", true, true, Rgb(0xFF, 0xA5, 0x00)},
      {"bare hex allowed without hash", "abc", false, true, Rgb(0xAA, 0xBB, 0xCC)},
      {"bare hex refused when hash needed", "abcdef", true, false, 0},
      {"text before the last # dropped", "x##00ff00", true, true, Rgb(0, 255, 0)},
      {"rgb integers", "rgb(1, 2, 3)", true, true, Rgb(1, 2, 3)},
      {"rgb percentages", "rgb(100%, 0, 0)", true, true, Rgb(255, 0, 0)},
      {"rgb 20% of 255", "rgb(20%,0,0)", true, true, Rgb(51, 0, 0)},
      {"rgb clamped", "rgb(300, -5, 0)", true, true, Rgb(255, 0, 0)},
      {"rgb junk value is 0", "rgb(x, 7, 9)", true, true, Rgb(0, 7, 9)},
      {"rgb with a blank before (", "rgb (0, 0, 255)", true, true, Rgb(0, 0, 255)},
      {"rgb missing )", "rgb(1, 2, 3", true, false, 0},
      {"rgb with two values", "rgb(1, 2)", true, false, 0},
      {"not hex", "#xyz", true, false, 0},
      {"hash alone", "#", true, false, 0},
      {"too long for a colour", "#123456789", true, false, 0},
      {"unknown word", "reddish", true, false, 0},
      {"empty", "", false, false, 0},
      {"blanks only", "   ", false, false, 0},
  };
  for (const ColourCase& c : cases) {
    // A sentinel no case yields, checked again below when the parse fails.
    Colour got = 0x12345678;
    const bool ok = ColorFromString(c.text, c.needHash, got);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.ok) EXPECT_EQ(got, c.colour) << c.name;
    else EXPECT_EQ(got, 0x12345678u) << c.name << ": a failure leaves the colour alone";
  }
}

TEST_F(StylePropsTest, ColourCacheRespectsHashRequirement) {
  Colour c = 0;
  // Primes the cache with the answer for a bare hex word.
  ASSERT_TRUE(ColorFromString("abc", false, c));
  // The same word right after must still be refused where "#" is required
  // (a "border" shorthand word), not answered from the cache.
  EXPECT_FALSE(ColorFromString("abc", true, c));
  EXPECT_TRUE(ColorFromString("abc", false, c));
  EXPECT_EQ(c, Rgb(0xAA, 0xBB, 0xCC));
}

TEST_F(StylePropsTest, PaletteRelativeOnlyOnHashColoursOfPalettedScreens) {
  const int depth = platform::ScreenDepth();
  // The depth is saved first and restored at the end so later tests see the original depth. At 8
  // bits only the colour written with # gains the 0x02000000 bit; names and rgb() do not.
  platform::SetScreenDepth(8);
  Colour c = 0;
  ASSERT_TRUE(ColorFromString("#abc", true, c));
  EXPECT_EQ(c, Rgb(0xAA, 0xBB, 0xCC) | 0x02000000u);
  ASSERT_TRUE(ColorFromString("red", true, c));
  EXPECT_EQ(c, Rgb(255, 0, 0));
  ASSERT_TRUE(ColorFromString("rgb(1,2,3)", true, c));
  EXPECT_EQ(c, Rgb(1, 2, 3));
  // Same word after the switch: the cached answer must depend on the depth, or the 8-bit value
  // with its extra bit would come back.
  platform::SetScreenDepth(24);
  ASSERT_TRUE(ColorFromString("#abc", true, c));
  EXPECT_EQ(c, Rgb(0xAA, 0xBB, 0xCC)) << "cached colour of the 8-bit screen must not leak";
  platform::SetScreenDepth(depth);
}

// ---------------------------------------------------------------------------
// Font sizes and lengths

struct FontSizeCase {
  const char* text;
  double oldSize;
  double points;
};

TEST_F(StylePropsTest, FontSizeConvTable) {
  SetDefaultPointSize(12);
  // oldSize is the parent size in points. em, ex and % scale it (1.5em of 12 is 18; 2ex of 12 is
  // 12, since ex is half an em), and smaller and larger multiply it by 0.75 and 1.25. px counts as
  // 0.75pt (16px is 12pt), a bare number is read as px, and a negative size is passed through.
  // Keywords ignore oldSize and follow the default of 12: small equals it and xx-large is three
  // times it. "junk" gives that default, not the old size.
  const FontSizeCase cases[] = {
      {"12pt", 10, 12},      {"1in", 10, 72},        {"2.54cm", 10, 72},   {"25.4mm", 10, 72},
      {"16px", 10, 12},      {"16", 10, 12},         {"1pc", 10, 12},      {"1.5em", 12, 18},
      {"2ex", 12, 12},       {"150%", 12, 18},       {" 150 % ", 12, 18},  {"smaller", 12, 9},
      {"larger", 12, 15},    {"xx-small", 20, 8},    {"x-small", 20, 10},  {"small", 20, 12},
      {"medium", 20, 14.4},  {"large", 20, 18},      {"x-large", 20, 24},  {"xx-large", 20, 36},
      {"12furlongs", 20, 12}, {"-2pt", 10, -2},      {"junk", 20, 12},
  };
  for (const FontSizeCase& c : cases)
    EXPECT_NEAR(FontSizeConv(c.text, c.oldSize), c.points, 1e-9) << c.text;
}

TEST_F(StylePropsTest, FontSizeKeywordsFollowDefaultSize) {
  // With a default of 15, small is 15 and x-large is 30, so keywords are scaled from the default
  // rather than fixed.
  SetDefaultPointSize(15);
  EXPECT_DOUBLE_EQ(FontSizeConv("small", 9), 15);
  EXPECT_DOUBLE_EQ(FontSizeConv("x-large", 9), 30);
  SetDefaultPointSize(-3);  // refused: keeps 15
  EXPECT_DOUBLE_EQ(DefaultPointSize(), 15);
}

struct LengthCase {
  const char* text;
  bool relative;
  int base;
  int expected;
};

TEST_F(StylePropsTest, LengthConvTable) {
  // em height 16, ex height 8, default -7.
  const LengthCase cases[] = {
      {"1in", false, 0, 96},    {"2.54cm", false, 0, 96}, {"25.4mm", false, 0, 96},
      {"12pt", false, 0, 16},   {"10px", false, 0, 10},   {"1pc", false, 0, 16},
      {"2em", false, 0, 32},    {"2ex", false, 0, 16},    {"1.5em", false, 0, 24},
      {"50%", false, 400, 200}, {"12.5%", false, 100, 12}, {"10", false, 400, 10},
      {"10", true, 3, 30},      {"10furlongs", false, 0, -7}, {"auto", false, 0, -7},
      {"2.5px", false, 0, 2},   {"3.5px", false, 0, 4},   {"-5px", false, 0, -5},
      {"+5px", false, 0, 5},    {"", false, 0, 0},        {" 7 PX ", false, 0, 7},
  };
  // Arguments are text, relative, base, em height, ex height, and the value returned for
  // unreadable text. 1in is 96 and 12pt is 16. 50% of base 400 is 200, and relative multiplies a
  // bare number by base (10 x 3 = 30). In these rows halves go to the even neighbour: 2.5px is 2,
  // 3.5px is 4 and 12.5% of 100 is 12. Unknown units and auto give the default -7, but empty text
  // gives 0.
  for (const LengthCase& c : cases)
    EXPECT_EQ(LengthConv(c.text, c.relative, c.base, 16, 8, -7), c.expected) << c.text;
}

TEST_F(StylePropsTest, ColumnAlignWordsTable) {
  const std::pair<const char*, TVAlign> cases[] = {
      {"top", TVAlign::Top},     {"middle", TVAlign::Middle}, {"AbsMiddle", TVAlign::Middle}, {"center", TVAlign::Middle},
      {"baseline", TVAlign::Baseline}, {"bottom", TVAlign::Bottom}, {"left", TVAlign::Left}, {"RIGHT", TVAlign::Right},
      {"justify", TVAlign::Justify}, {"sideways", TVAlign::None}, {"", TVAlign::None}};
  // The Column set folds case and reads center and AbsMiddle as Middle; an unknown or empty word
  // is None.
  for (const auto& [text, code] : cases) EXPECT_EQ(VAlignOf(text, TVAlignWords::Column), code) << text;
}

TEST_F(StylePropsTest, ReadUrlStripsOnePairOfQuotes) {
  // Only the text inside url(...) is returned and anything after the ) is dropped. One pair of
  // quotes is stripped when something lies between them, and a value without url( gives an empty
  // string.
  EXPECT_EQ(ReadUrl("url(a.gif)"), "a.gif");
  EXPECT_EQ(ReadUrl("url(\"img/b c.png\")"), "img/b c.png");
  EXPECT_EQ(ReadUrl("url('x.gif') no-repeat"), "x.gif");
  EXPECT_EQ(ReadUrl("url(\"\")"), "\"\"");  // two characters: kept
  EXPECT_EQ(ReadUrl("none"), "");
}

TEST_F(StylePropsTest, FirstInstalledFamilyWalksTheList) {
  // Names are tried in order with quotes stripped, and the listed spelling is returned, not the
  // installed one's case.
  EXPECT_EQ(FirstInstalledFamily("nosuchfont, 'courier new', verdana"), "courier new");
  // serif resolves to the installed Times New Roman; a list with nothing installed, or an empty
  // list, gives an empty string.
  EXPECT_EQ(FirstInstalledFamily("\"nope\", serif"), "Times New Roman");
  EXPECT_EQ(FirstInstalledFamily("nope, nothing"), "");
  EXPECT_EQ(FirstInstalledFamily(""), "");
}

// ---------------------------------------------------------------------------
// Property set basics

TEST_F(StylePropsTest, NewSetHasUnsetLengthsAndZeroZIndex) {
  TProperties p;
  // Indexes PropMarginTop through PropLeft start as UnsetLength and PropZIndex as 0; every other
  // property starts empty.
  for (int i = 0; i < PropertyCount; ++i) {
    if (i >= PropMarginTop && i <= PropLeft) EXPECT_EQ(p.Props[i], PropValue(UnsetLength)) << i;
    else if (i == PropZIndex) EXPECT_EQ(p.Props[i], PropValue(0));
    else EXPECT_TRUE(p.Props[i].IsEmpty()) << i;
  }
  EXPECT_EQ(p.FontBG, NoColorValue);
  TProperties q;
  // A set made later has a larger ID.
  EXPECT_GT(q.ID, p.ID);
}

TEST_F(StylePropsTest, AssignIgnoresWhatTheCascadeSet) {
  TProperties p;
  // Assign marks the property in Originals. Once it is marked, a later Assign leaves the value
  // alone, so the first value wins.
  p.Assign("center", PropTextAlign);
  EXPECT_EQ(p.Props[PropTextAlign].Text(), "center");
  EXPECT_TRUE(p.Originals[PropTextAlign]);
  p.Assign("right", PropTextAlign);
  EXPECT_EQ(p.Props[PropTextAlign].Text(), "center");
  p.Assign("x", -1);            // out of range: ignored
  // An index equal to PropertyCount is also past the end and must write nothing.
  p.Assign("x", PropertyCount);
}

TEST_F(StylePropsTest, AssignUpdatesLinkFonts) {
  TProperties p;
  p.InLink = true;
  p.TheFontInfo = std::make_unique<TFontInfoArray>();
  // With InLink set and a font-info array present, Assign also pushes colour, size and family into
  // every entry of that array.
  p.Assign(PropValue::FromColour(Rgb(1, 2, 3)), PropColor);
  p.Assign(20.0, PropFontSize);
  p.Assign("Verdana", PropFontFamily);
  for (const ThtFontInfo& f : *p.TheFontInfo) {
    EXPECT_EQ(f.Color, Rgb(1, 2, 3));
    EXPECT_DOUBLE_EQ(f.Size, 20);
    EXPECT_EQ(f.Name, "Verdana");
  }
}

TEST_F(StylePropsTest, CharsetAndCodePage) {
  TProperties p;
  p.InLink = true;
  p.TheFontInfo = std::make_unique<TFontInfoArray>();
  // SetCharset sets CharSet and derives CodePage: the pseudo-charset gives 238 and 28592, 204
  // gives 1251, and 1 gives 0. The entries of TheFontInfo receive the charset too.
  p.SetCharset(kLatin2PseudoCharset);
  EXPECT_EQ(p.CharSet, 238);
  EXPECT_EQ(p.CodePage, 28592);
  EXPECT_EQ((*p.TheFontInfo)[3].Charset, 238);
  p.SetCharset(204);
  EXPECT_EQ(p.CharSet, 204);
  EXPECT_EQ(p.CodePage, 1251);
  p.SetCharset(1);
  EXPECT_EQ(p.CharSet, 1);
  EXPECT_EQ(p.CodePage, 0);
  p.SetCharset(99);  // no code page of its own: unchanged
  EXPECT_EQ(p.CodePage, 0);
  // SetUTF8 sets CharSet to 0 and CodePage to 65001, and gives the font entries charset 0 as well.
  p.SetUTF8();
  EXPECT_EQ(p.CharSet, 0);
  EXPECT_EQ(p.CodePage, 65001);
  EXPECT_EQ((*p.TheFontInfo)[0].Charset, 0);
}

TEST_F(StylePropsTest, CopyDefaultMakesTheRoot) {
  TProperties def;
  def.Props[PropColor] = 5;
  def.DefFontname = "Verdana";
  def.CharSet = 204;
  TProperties root;
  // CopyDefault copies the values and the font name, tags the copy "default", and derives CodePage
  // from the copied CharSet: 204 gives 1251, as in SetCharset.
  root.CopyDefault(def);
  EXPECT_EQ(root.PropTag, "default");
  EXPECT_EQ(root.Props[PropColor], PropValue(5));
  EXPECT_EQ(root.DefFontname, "Verdana");
  EXPECT_EQ(root.CodePage, 1251);
}

// ---------------------------------------------------------------------------
// Fonts

TEST_F(StylePropsTest, GetFontDescribesAndMeasures) {
  TProperties p;
  p.DefFontname = "Verdana";
  p.Props[PropFontFamily] = "nosuch, \"courier new\"";
  p.Props[PropFontSize] = 12.0;
  p.Props[PropFontWeight] = "700";
  p.Props[PropFontStyle] = "oblique";
  p.Props[PropTextDecoration] = "underline line-through";
  p.Props[PropColor] = PropValue::FromColour(Rgb(9, 8, 7));
  p.Props[PropLetterSpacing] = "0.25em";
  p.Props[PropBackgroundColor] = PropValue::FromColour(Rgb(1, 1, 1));
  // Originals marks the background as set on this element before TakeLinkBackground reads it;
  // GetFont then reports it as BgColor.
  p.Originals[PropBackgroundColor] = true;
  p.TakeLinkBackground();
  // The first family is not installed, so the quoted second one is used. 12pt becomes a height of
  // -16, weight 700 is bold, oblique counts as italic, and both decoration words apply. GetFont
  // also stores EmSize and ExSize on p, and letter spacing of 0.25em of 16 gives CharExtra 4.
  const TMyFont f = p.GetFont();
  EXPECT_EQ(f.name, "courier new");
  EXPECT_EQ(f.height, -16);
  EXPECT_EQ(f.weight, platform::FW_BOLD);
  EXPECT_TRUE(f.italic);
  EXPECT_TRUE(f.underline);
  EXPECT_TRUE(f.strikeOut);
  EXPECT_EQ(f.color, Rgb(9, 8, 7));
  EXPECT_EQ(f.BgColor, Rgb(1, 1, 1));
  // Fixed-metric fonts: cell 16, no internal leading.
  EXPECT_EQ(f.tmHeight, 16);
  EXPECT_EQ(p.EmSize, 16);
  EXPECT_EQ(p.ExSize, 8);
  EXPECT_EQ(f.CharExtra, 4);
}

TEST_F(StylePropsTest, GetFontFallsBackAndIsCached) {
  TProperties p;
  p.DefFontname = "Verdana";
  p.Props[PropFontFamily] = "nosuch";
  p.Props[PropFontSize] = "15pt";  // text: converted against the default size
  p.Props[PropFontWeight] = "normal";
  p.Props[PropLetterSpacing] = "normal";
  // Only the family is unknown, so DefFontname is used, and 15pt is 20 pixels. letter-spacing
  // normal adds no extra spacing, and with no background set BgColor stays NoColorValue.
  TMyFont f = p.GetFont();
  EXPECT_EQ(f.name, "Verdana");
  EXPECT_EQ(f.height, -20);
  EXPECT_EQ(f.weight, platform::FW_NORMAL);
  EXPECT_EQ(f.CharExtra, 0);
  EXPECT_EQ(f.BgColor, NoColorValue);
  // Cached until something drops it.
  p.Props[PropFontSize] = 24.0;
  EXPECT_EQ(p.GetFont().height, -20);
  p.DropFont();
  EXPECT_EQ(p.GetFont().height, -32);
}

TEST_F(StylePropsTest, GetFontSurvivesAbsurdSizes) {
  // Sizes at or below zero fall back to -16, the height of the 12-point default. Both huge sizes
  // clamp to the same -2667.
  const std::pair<PropValue, int> cases[] = {
      {"-99999999999999pt", -16}, {"0", -16}, {PropValue(0.0), -16},
      {"99999999999999pt", -2667}, {"1000in", -2667}};
  for (const auto& [size, height] : cases) {
    TProperties p;
    p.DefFontname = "Verdana";
    p.Props[PropFontSize] = size;
    EXPECT_EQ(p.GetFont().height, height) << size.Text();
  }
}

TEST_F(StylePropsTest, BoldFromWeight) {
  // Numeric weights count as bold from 600 up; bolder counts as bold, and an empty value does not.
  const std::pair<PropValue, bool> cases[] = {
      {"bold", true}, {"bolder", true}, {"600", true}, {"599", false}, {"normal", false},
      {PropValue(700), true}, {PropValue(), false}};
  for (const auto& [weight, bold] : cases) {
    TProperties p;
    p.Props[PropFontWeight] = weight;
    EXPECT_EQ((p.DescribeFont().Style & platform::fsBold) != 0, bold) << weight.Text();
  }
}

// ---------------------------------------------------------------------------
// Queries

TEST_F(StylePropsTest, LineHeightAndTextIndent) {
  TProperties p;
  p.EmSize = 16;
  p.ExSize = 8;
  // -1 means no usable line height, for unset and for normal alike.
  EXPECT_EQ(p.GetLineHeight(16), -1);
  p.Props[PropLineHeight] = "1.5";
  EXPECT_EQ(p.GetLineHeight(16), 24);
  p.Props[PropLineHeight] = "20px";
  EXPECT_EQ(p.GetLineHeight(16), 20);
  p.Props[PropLineHeight] = "150%";
  // 150% gives 24 and 2em gives 32 even with an argument of 10, so both follow the em size of 16,
  // while px is taken as it stands.
  EXPECT_EQ(p.GetLineHeight(10), 24);  // of the em height
  p.Props[PropLineHeight] = "2em";
  EXPECT_EQ(p.GetLineHeight(10), 32);
  p.Props[PropLineHeight] = "normal";
  EXPECT_EQ(p.GetLineHeight(10), -1);

  // percent tells the caller the number is a percentage still to be resolved: 10% comes back as
  // 10, while 2em is already in pixels (32).
  bool percent = true;
  EXPECT_EQ(p.GetTextIndent(percent), 0);
  EXPECT_FALSE(percent);
  p.Props[PropTextIndent] = "10%";
  EXPECT_EQ(p.GetTextIndent(percent), 10);
  EXPECT_TRUE(percent);
  p.Props[PropTextIndent] = "2em";
  EXPECT_EQ(p.GetTextIndent(percent), 32);
  EXPECT_FALSE(percent);
}

TEST_F(StylePropsTest, SimpleQueries) {
  TProperties p;
  TVAlign a = TVAlign::None;
  // Each bool getter reports whether the property held a value it understood; unset gives false
  // here.
  EXPECT_FALSE(p.GetVertAlign(a));
  const std::pair<const char*, TVAlign> valigns[] = {{"top", TVAlign::Top}, {"text-top", TVAlign::Top},
      {"middle", TVAlign::Middle}, {"baseline", TVAlign::Baseline}, {"bottom", TVAlign::Bottom}, {"sub", TVAlign::Sub},
      {"super", TVAlign::Super}};
  for (const auto& [text, code] : valigns) {
    p.Props[PropVerticalAlign] = text;
    ASSERT_TRUE(p.GetVertAlign(a)) << text;
    EXPECT_EQ(a, code) << text;
  }
  // text-top is read as Top, but text-bottom is not understood at all.
  p.Props[PropVerticalAlign] = "text-bottom";
  EXPECT_FALSE(p.GetVertAlign(a));

  TFloatSide side = TFloatSide::None;
  p.Props[PropFloat] = "right";
  ASSERT_TRUE(p.GetFloat(side));
  EXPECT_EQ(side, TFloatSide::Right);
  p.Props[PropFloat] = "none";
  ASSERT_TRUE(p.GetFloat(side));
  EXPECT_EQ(side, TFloatSide::None);
  // inherit is not a float value the getter accepts.
  p.Props[PropFloat] = "inherit";
  EXPECT_FALSE(p.GetFloat(side));

  TClear clear = TClear::None;
  p.Props[PropClear] = "both";
  ASSERT_TRUE(p.GetClear(clear));
  EXPECT_EQ(clear, TClear::Both);
  EXPECT_FALSE(p.GetClear(clear)) << "a clear applies once";

  // An unset list style is Blank, not Disc. The image URL goes through the same url() stripping as
  // ReadUrl.
  EXPECT_EQ(p.GetListStyleType(), TListStyle::Blank);
  p.Props[PropListStyleType] = "disc";
  EXPECT_EQ(p.GetListStyleType(), TListStyle::Disc);
  p.Props[PropListStyleImage] = "url(\"b.gif\")";
  EXPECT_EQ(p.GetListStyleImage(), "b.gif");

  EXPECT_EQ(p.GetPosition(), TPositioning::Static);
  p.Props[PropPosition] = "absolute";
  EXPECT_EQ(p.GetPosition(), TPositioning::Absolute);
  p.Props[PropPosition] = "relative";
  EXPECT_EQ(p.GetPosition(), TPositioning::Relative);

  EXPECT_EQ(p.GetVisibility(), TVisibility::Visible);
  // Visibility and text-transform can also be stored as integer codes: 1 reads as Hidden and as
  // Upper respectively.
  p.Props[PropVisibility] = 1;
  EXPECT_EQ(p.GetVisibility(), TVisibility::Hidden);

  EXPECT_EQ(p.GetZIndex(), 0);
  // Leading blanks are skipped; a word that is not a number gives 0.
  p.Props[PropZIndex] = " 7";
  EXPECT_EQ(p.GetZIndex(), 7);
  p.Props[PropZIndex] = "top";
  EXPECT_EQ(p.GetZIndex(), 0);

  EXPECT_FALSE(p.DisplayNone());
  p.Props[PropDisplay] = "none";
  EXPECT_TRUE(p.DisplayNone());
  p.Props[PropBorderCollapse] = "collapse";
  EXPECT_TRUE(p.Collapse());
  p.Props[PropOverflow] = "hidden";
  EXPECT_TRUE(p.IsOverflowHidden());

  EXPECT_EQ(p.GetTextTransform(), TTextTransform::None);
  p.Props[PropTextTransform] = 1;
  EXPECT_EQ(p.GetTextTransform(), TTextTransform::Upper);
  EXPECT_EQ(p.GetFontVariant(), "normal");
  p.Props[PropFontVariant] = "small-caps";
  EXPECT_EQ(p.GetFontVariant(), "small-caps");

  bool before, after, intact;
  // All three flags are written on every call: always sets before, and avoid on page-break-inside
  // sets intact.
  p.GetPageBreaks(before, after, intact);
  EXPECT_FALSE(before || after || intact);
  p.Props[PropPageBreakBefore] = "always";
  p.Props[PropPageBreakInside] = "avoid";
  p.GetPageBreaks(before, after, intact);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_TRUE(intact);

  EXPECT_FALSE(p.HasBorderStyle());
  // GetBorderStyle returns the BorderStyle code as an int, 0 when unset.
  EXPECT_EQ(p.GetBorderStyle(), 0);
  p.Props[PropBorderStyle] = "dashed";
  EXPECT_TRUE(p.HasBorderStyle());
  EXPECT_EQ(p.GetBorderStyle(), static_cast<int>(BorderStyle::Dashed));
}

TEST_F(StylePropsTest, ColoursOnlyWhenSetHere) {
  TProperties p;
  p.Props[PropColor] = 5;  // inherited, not set here
  Colour c = 0;
  // GetOriginalForegroundColor answers only for a colour marked in Originals, and writes
  // NoColorValue when it refuses.
  EXPECT_FALSE(p.GetOriginalForegroundColor(c));
  EXPECT_EQ(c, NoColorValue);
  p.Originals[PropColor] = true;
  EXPECT_TRUE(p.GetOriginalForegroundColor(c));
  EXPECT_EQ(c, 5u);
  EXPECT_FALSE(p.GetBackgroundColor(c));
  // Assign marks the background as set on this element, which GetBackgroundColor requires.
  p.Assign(PropValue::FromColour(Rgb(0, 0, 9)), PropBackgroundColor);
  EXPECT_TRUE(p.GetBackgroundColor(c));
  EXPECT_EQ(c, Rgb(0, 0, 9));
}

TEST_F(StylePropsTest, BackgroundImage) {
  TProperties p;
  std::string url = "x";
  // Unset returns false, while none returns true with an empty URL, so the two cases stay apart.
  EXPECT_FALSE(p.GetBackgroundImage(url));
  p.Props[PropBackgroundImage] = "none";
  EXPECT_TRUE(p.GetBackgroundImage(url));
  EXPECT_EQ(url, "");
  p.Props[PropBackgroundImage] = "url('tile.png')";
  EXPECT_TRUE(p.GetBackgroundImage(url));
  EXPECT_EQ(url, "tile.png");
}

struct BgPosCase {
  const char* name;
  const char* position;  // nullptr: no value
  PositionRec h, v;
};

TEST_F(StylePropsTest, BackgroundPositionTable) {
  // A single keyword fixes its own axis and centres the other, and keyword pairs may come in
  // either order. A percentage met before right is moved to the vertical axis. 2em is 32 from the
  // em size passed in, and with no value both axes are Dim 0.
  const BgPosCase cases[] = {
      {"no value", nullptr, {TBgPos::Dim, 0}, {TBgPos::Dim, 0}},
      {"center", "center", {TBgPos::Center, 0}, {TBgPos::Center, 0}},
      {"left alone", "left", {TBgPos::Left, 0}, {TBgPos::Center, 0}},
      {"top alone", "top", {TBgPos::Center, 0}, {TBgPos::Top, 0}},
      {"percent alone", "25%", {TBgPos::Percent, 25}, {TBgPos::Center, 0}},
      {"pixels pair", "10px 2em", {TBgPos::Dim, 10}, {TBgPos::Dim, 32}},
      {"left top", "left top", {TBgPos::Left, 0}, {TBgPos::Top, 0}},
      {"top left", "top left", {TBgPos::Left, 0}, {TBgPos::Top, 0}},
      {"bottom right", "bottom right", {TBgPos::Right, 0}, {TBgPos::Bottom, 0}},
      {"right then percent", "right 30%", {TBgPos::Right, 0}, {TBgPos::Percent, 30}},
      {"percent then right moves it down", "30% right", {TBgPos::Right, 0}, {TBgPos::Percent, 30}},
      {"center bottom", "center bottom", {TBgPos::Center, 0}, {TBgPos::Bottom, 0}},
      {"trailing blank of the shorthand", "top left ", {TBgPos::Left, 0}, {TBgPos::Top, 0}},
  };
  for (const BgPosCase& c : cases) {
    TProperties p;
    if (c.position) p.Props[PropBackgroundPosition] = c.position;
    PositionRecArray pos;
    // 16 and 8 are the em and ex heights. With no repeat or attachment set, both axes repeat and
    // neither is fixed.
    p.GetBackgroundPos(16, 8, pos);
    EXPECT_EQ(pos[0].PosType, c.h.PosType) << c.name;
    EXPECT_EQ(pos[0].Value, c.h.Value) << c.name;
    EXPECT_EQ(pos[1].PosType, c.v.PosType) << c.name;
    EXPECT_EQ(pos[1].Value, c.v.Value) << c.name;
    EXPECT_TRUE(pos[0].RepeatD && pos[1].RepeatD) << c.name;
    EXPECT_FALSE(pos[0].Fixed || pos[1].Fixed) << c.name;
  }
}

TEST_F(StylePropsTest, BackgroundRepeatAndAttachment) {
  // Each row gives the repeat word and whether it repeats horizontally and vertically. attachment
  // fixed marks both axes Fixed.
  const std::tuple<const char*, bool, bool> cases[] = {
      {"repeat", true, true}, {"no-repeat", false, false}, {"repeat-x", true, false},
      {"repeat-y", false, true}};
  for (const auto& [repeat, h, v] : cases) {
    TProperties p;
    p.Props[PropBackgroundRepeat] = repeat;
    p.Props[PropBackgroundAttachment] = "fixed";
    PositionRecArray pos;
    p.GetBackgroundPos(16, 8, pos);
    EXPECT_EQ(pos[0].RepeatD, h) << repeat;
    EXPECT_EQ(pos[1].RepeatD, v) << repeat;
    EXPECT_TRUE(pos[0].Fixed && pos[1].Fixed);
  }
}

// ---------------------------------------------------------------------------
// Box values

class BoxTest : public StylePropsTest {
 protected:
  // Converts this set's box values for a 400x200 container with em 16 and ex 8, writing the number
  // of auto values into autoCount.
  TMarginArray Convert(int w = 400, int h = 200) {
    TMarginArray m;
    ConvMargArray(p.GetVMarginArray(), w, h, 16, 8, m, autoCount);
    return m;
  }
  TProperties p;
  int autoCount = -1;
};

TEST_F(BoxTest, UnsetBoxDefaults) {
  // Unset margins, paddings and height come out 0, but width, top and left come out LengthAuto. Of
  // those, only the width counts, so autoCount is 1.
  const TMarginArray m = Convert();
  EXPECT_EQ(m[PropBackgroundColor], static_cast<int>(NoColorValue));
  EXPECT_EQ(m[PropMarginTop], 0);
  EXPECT_EQ(m[PropMarginLeft], 0);
  EXPECT_EQ(m[PropPaddingLeft], 0);
  EXPECT_EQ(m[PropBorderTopWidth], 0) << "no border style, no border";
  EXPECT_EQ(m[PropWidth], LengthAuto);
  EXPECT_EQ(m[PropHeight], 0);
  EXPECT_EQ(m[PropTop], LengthAuto);
  EXPECT_EQ(m[PropLeft], LengthAuto);
  EXPECT_EQ(autoCount, 1);
}

TEST_F(BoxTest, WidthsMarginsAndAutoCount) {
  p.AddPropertyByName("width", "50%");
  p.AddPropertyByName("margin-left", "auto");
  p.AddPropertyByName("margin-right", "2em");
  p.AddPropertyByName("padding-top", "10%");
  p.AddPropertyByName("left", "25%");
  p.AddPropertyByName("top", "25%");
  // width, left and padding percentages resolve against the width 400 (padding-top 10% is 40),
  // while top 25% resolves against the height 200 to 50.
  TMarginArray m = Convert(400, 200);
  EXPECT_EQ(m[PropWidth], 200);
  EXPECT_EQ(m[PropMarginLeft], LengthAuto);
  EXPECT_EQ(m[PropMarginRight], 32);
  EXPECT_EQ(m[PropPaddingTop], 40);
  EXPECT_EQ(m[PropLeft], 100);
  EXPECT_EQ(m[PropTop], 50);
  EXPECT_EQ(autoCount, 1);
  p.AddPropertyByName("width", "auto");
  m = Convert();
  EXPECT_EQ(m[PropWidth], LengthAuto);
  EXPECT_EQ(autoCount, 2);
}

TEST_F(BoxTest, PercentHeightLosesPaddingsAndBorders) {
  p.AddPropertyByName("height", "50%");
  p.AddPropertyByName("padding-top", "5px");
  p.AddPropertyByName("padding-bottom", "5");
  p.AddPropertyByName("border-style", "solid");
  p.AddPropertyByName("border-top-width", "1px");
  p.AddPropertyByName("border-bottom-width", "1px");
  // 50% of 200 is 100; less padding 5+5 and borders 1+1, that gives 88. The bare 5 is read as
  // pixels.
  EXPECT_EQ(Convert(400, 200)[PropHeight], 88);
  p.AddPropertyByName("height", "100px");
  EXPECT_EQ(Convert(400, 200)[PropHeight], 100) << "a fixed height keeps its value";
}

TEST_F(BoxTest, BorderWidthsNeedAStyle) {
  // Widths count only once a border style is set: thick is 6, medium 4, thin 2, and an unknown
  // word falls back to medium. A side whose own style is none gets 0.
  p.AddPropertyByName("border-top-width", "thick");
  EXPECT_EQ(Convert()[PropBorderTopWidth], 0);
  p.AddPropertyByName("border-style", "solid");
  TMarginArray m = Convert();
  EXPECT_EQ(m[PropBorderTopWidth], 6);
  EXPECT_EQ(m[PropBorderRightWidth], 4) << "unset width is medium";
  EXPECT_EQ(m[PropBorderTopStyle], static_cast<int>(BorderStyle::Solid));
  const std::pair<const char*, int> widths[] = {
      {"thin", 2}, {"medium", 4}, {"3px", 3}, {"0.5em", 8}, {"wide", 4}};
  for (const auto& [text, px] : widths) {
    p.AddPropertyByName("border-left-width", text);
    EXPECT_EQ(Convert()[PropBorderLeftWidth], px) << text;
  }
  p.AddPropertyByName("border-left-style", "none");
  EXPECT_EQ(Convert()[PropBorderLeftWidth], 0);
}

TEST_F(BoxTest, VerticalMarginsReportDefaults) {
  p.Props[PropMarginTop] = DefaultMargin;
  p.Props[PropMarginBottom] = "1em";
  int top, bottom;
  bool topDef, bottomDef;
  // ConvVertMargins turns DefaultMargin into kDefaultMarginPixels and flags it as a default.
  // ConvMargArray, at the last check, turns the same value into 14.
  ConvVertMargins(p.GetVMarginArray(), 400, 16, 8, top, topDef, bottom, bottomDef);
  EXPECT_EQ(top, kDefaultMarginPixels);
  EXPECT_TRUE(topDef);
  EXPECT_EQ(bottom, 16);
  EXPECT_FALSE(bottomDef);
  EXPECT_EQ(Convert()[PropMarginTop], 14);
}

TEST_F(BoxTest, CellPaddingsAndInlineBoxes) {
  p.AddPropertyByName("padding-top", "10%");
  p.AddPropertyByName("padding-left", "3px");
  TMarginArray m;
  // Cell paddings keep a percentage as a negative number (10% becomes -10), and an unset side
  // comes out as -1.
  ConvCellPaddings(p.GetVMarginArray(), 16, 8, m);
  EXPECT_EQ(m[PropPaddingTop], -10);
  EXPECT_EQ(m[PropPaddingLeft], 3);
  EXPECT_EQ(m[PropPaddingRight], -1);

  TProperties q;
  q.AddPropertyByName("margin-left", "5px");
  q.AddPropertyByName("height", "2em");
  q.AddPropertyByName("border-style", "dotted");
  // Inline conversion leaves an unset margin or width as UnsetLength rather than 0 or auto. A
  // border style with no width gives medium, 4.
  ConvInlineMargArray(q.GetVMarginArray(), 400, 200, 16, 8, m);
  EXPECT_EQ(m[PropMarginLeft], 5);
  EXPECT_EQ(m[PropMarginTop], UnsetLength);
  EXPECT_EQ(m[PropHeight], 32);
  EXPECT_EQ(m[PropWidth], UnsetLength);
  EXPECT_EQ(m[PropBorderTopWidth], 4);
  EXPECT_EQ(m[PropBorderTopStyle], static_cast<int>(BorderStyle::Dotted));
}

// ---------------------------------------------------------------------------
// Property stack

TEST_F(StylePropsTest, PropStackBasics) {
  // PropStack returns one shared stack, so it is cleared before use. The root made from the
  // default styles goes in first, then PushNewProps adds a set per tag; "b" gets bold from those
  // styles.
  TPropStack& stack = PropStack();
  stack.Clear();
  TStyleList styles;
  styles.InitDefaultStyles("Verdana", "Courier New", 12, 0, 1, 2, 3, true, 1, 5, 6);
  auto root = std::make_unique<TProperties>();
  root->CopyDefault(*styles.DefProp());
  stack.Add(std::move(root));
  TProperties* body = stack.PushNewProps(styles, "body");
  TProperties* b = stack.PushNewProps(styles, "b");
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Last(), b);
  EXPECT_EQ(stack.IndexOf(body), 1);
  EXPECT_EQ(b->Props[PropFontWeight].Text(), "bold");
  // CutTo(1) keeps only the root. Delete with an index past the end changes nothing, and Last on
  // an empty stack is nullptr.
  stack.CutTo(1);
  EXPECT_EQ(stack.Count(), 1);
  stack.Delete(5);  // out of range: nothing
  stack.Clear();
  EXPECT_EQ(stack.Last(), nullptr);
}

}  // namespace
}  // namespace htmlview
