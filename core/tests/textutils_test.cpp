/*
 * Checks the text-to-number helpers against fixed inputs and exact expected outputs, with the
 * focus on empty, malformed, repeated and NUL-containing text. The splitting helpers differ in how
 * strict they are: some turn a bad piece into 0 and throw only for the last piece, while the
 * comma-text converters throw for any bad item. Some tests reuse one output container across
 * several calls. Their expectations therefore also pin down whether a helper replaces the
 * container's contents or appends to them.
 */
#include "core/textutils.h"

#include <gtest/gtest.h>

#include "platform/os/sysutils.h"

using namespace core;
using platform::EConvertError;
using platform::TStringList;

namespace {

// RemoveSpaces drops only plain spaces, so the tab survives. StripTrailingComma takes off a single
// comma, not a run of them. KeepFirst keeps the first occurrence of the character and drops every
// later one, so "1.2.3." becomes "1.23".
TEST(TextUtils, RemoveSpacesStripCommaKeepFirst) {
  EXPECT_EQ(RemoveSpaces(" 1, 2 ,3 "), "1,2,3");
  EXPECT_EQ(RemoveSpaces("a\tb"), "a\tb");
  EXPECT_EQ(StripTrailingComma("1,2,,"), "1,2,");
  EXPECT_EQ(StripTrailingComma(""), "");
  EXPECT_EQ(KeepFirst('.', "1.2.3."), "1.23");
  EXPECT_EQ(KeepFirst('x', "abc"), "abc");
}

// The list starts as {"old"} and comes back without it, so the call replaces the contents. Leading
// spaces of a piece go and trailing ones stay ("  a " gives "a "). An empty middle piece is kept,
// the empty piece after the final comma is not, and empty input gives zero items.
TEST(TextUtils, SplitToStrings) {
  TStringList list{"old"};
  SplitToStrings("  a ,b,, c ,", ',', list);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a ", "b", "", "c "}));
  SplitToStrings("", ',', list);
  EXPECT_EQ(list.Count(), 0);
  SplitToStrings("one", ';', list);
  EXPECT_EQ(list.Items(), std::vector<std::string>{"one"});
}

// A piece that does not convert becomes 0 unless it is the last piece, which throws an error
// naming it. An empty piece after a final comma is dropped rather than read as 0. SplitToInts
// treats "2.5" as not an integer in the same way: 0 in the middle, a throw at the end.
TEST(TextUtils, SplitToFloatsProtectsAllButTheLastPiece) {
  EXPECT_EQ(SplitToFloats("1, x, 3", ','), (std::vector<double>{1, 0, 3}));
  EXPECT_EQ(SplitToFloats("1,2,", ','), (std::vector<double>{1, 2}));
  EXPECT_EQ(SplitToFloats("1,,2", ','), (std::vector<double>{1, 0, 2}));
  EXPECT_EQ(SplitToFloats("", ','), std::vector<double>{});
  EXPECT_EQ(SplitToFloats("-1.5E1;2", ';'), (std::vector<double>{-15, 2}));
  try {
    SplitToFloats("1, 2, x", ',');
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid floating point value");
  }
  EXPECT_EQ(SplitToInts("1, x, 3", ','), (std::vector<int32_t>{1, 0, 3}));
  EXPECT_EQ(SplitToInts("1, 2.5, 3", ','), (std::vector<int32_t>{1, 0, 3}));
  EXPECT_THROW(SplitToInts("1,2,3.5", ','), EConvertError);
}

// CommaTextToFloats replaces the old {9, 9, 9}, strips quotes and accepts one trailing comma. An
// empty middle item or a letter throws, and empty text empties the vector. CommaTextToInts appends
// to {7} instead, also splits on a space, and leaves the vector alone on empty text. It rejects a
// trailing comma that the float version accepts.
TEST(TextUtils, CommaTextConversions) {
  std::vector<double> floats{9, 9, 9};
  CommaTextToFloats("1.5, 2.5,", floats);
  EXPECT_EQ(floats, (std::vector<double>{1.5, 2.5}));
  CommaTextToFloats("\"1\",2 ,3", floats);
  EXPECT_EQ(floats, (std::vector<double>{1, 2, 3}));
  EXPECT_THROW(CommaTextToFloats("1,,2", floats), EConvertError);
  EXPECT_THROW(CommaTextToFloats("1,a", floats), EConvertError);
  CommaTextToFloats("", floats);
  EXPECT_TRUE(floats.empty());

  std::vector<int32_t> ints{7};
  CommaTextToInts("", ints);
  EXPECT_EQ(ints, std::vector<int32_t>{7});
  CommaTextToInts("1 2,3", ints);
  EXPECT_EQ(ints, (std::vector<int32_t>{7, 1, 2, 3}));
  std::vector<int32_t> fresh;
  EXPECT_THROW(CommaTextToInts("1,2,", fresh), EConvertError);   // the empty last item
  EXPECT_THROW(CommaTextToInts("1,2.0", fresh), EConvertError);
  // A NUL in a row is a value that does not convert (it once looped forever).
  EXPECT_THROW(CommaTextToFloats(std::string("2734.0,\0", 8), floats), EConvertError);
  // The explicit length keeps the NUL and the characters after it inside the string, where a plain
  // literal would end at the NUL.
  EXPECT_THROW(CommaTextToInts(std::string("1, \0 2", 6), fresh), EConvertError);
}

// A '/' splits the text into two values and the result is true. Without one, only the first output
// is set, b keeps its earlier 4, and the result is false. A bad value on either side throws.
// Spaces around both values are tolerated.
TEST(TextUtils, SplitPair) {
  double a = -1, b = -1;
  EXPECT_TRUE(SplitPair("3/4", a, b));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_FALSE(SplitPair("7", a, b));
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 4);
  EXPECT_THROW(SplitPair("3/x", a, b), EConvertError);
  EXPECT_THROW(SplitPair("x", a, b), EConvertError);
  EXPECT_TRUE(SplitPair(" 1.5 / -2 ", a, b));
  EXPECT_EQ(b, -2);
}

// The match ignores case but must cover the whole item, so the prefix "R40" is not found.
TEST(TextUtils, StrInList) {
  TStringList list{"R22", "R404A"};
  EXPECT_TRUE(StrInList("r404a", list));
  EXPECT_FALSE(StrInList("R40", list));
}

// The table is the oracle. {4, 6, 123.4} expects one decimal, and {4, 6, 12345.6} expects none.
// {4, 6, 0.00123} expects five decimals while {4, 2, 0.00123} expects two, so the second argument
// caps the count.
TEST(TextUtils, FloatFormatFor) {
  const std::tuple<int, int, double, const char*> cases[] = {
      {4, 6, 0.00123, "%0.5f"}, {4, 6, 5.123, "%0.3f"},  {4, 6, 123.4, "%0.1f"}, {4, 6, 12345.6, "%0.0f"},
      {4, 2, 0.00123, "%0.2f"}, {4, 6, 0.0, "%0.3f"},    {4, 6, -0.5, "%0.2f"},  {4, 6, 0.1, "%0.3f"},
      {4, 0, 5.0, "%0.0f"},     {5, 6, 99.99, "%0.3f"},
  };
  // The streamed inputs name the failing case in the failure message.
  for (const auto& [d, m, v, fmt] : cases) EXPECT_EQ(FloatFormatFor(d, m, v), fmt) << d << " " << m << " " << v;
}

// The digits after the point are read for 'f' and 'g' alike. No point, or a point with no digits
// after it, counts as 0.
TEST(TextUtils, DecimalsInFormat) {
  EXPECT_EQ(DecimalsInFormat("%0.3f"), 3);
  EXPECT_EQ(DecimalsInFormat("%0.4g"), 4);
  EXPECT_EQ(DecimalsInFormat("%d"), 0);
  EXPECT_EQ(DecimalsInFormat("%0.f"), 0);
  EXPECT_EQ(DecimalsInFormat("%0."), 0);
}

// Spaces and stray characters are dropped, and 'e' becomes 'E' with a 1 supplied before a bare
// exponent ("e3" gives "1E3"). Only the first '.', '/', 'E' and leading '-' are kept. Empty text
// or a lone sign gives "0", and a missing side of '/' becomes 0 ("/" gives "0/0"). Large exponents
// are cut ("1E999" gives "1E99") while "2E300" passes.
TEST(TextUtils, NormaliseNumberText) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 2-3", "123"},   {"-1e-5", "-1E-5"}, {"e3", "1E3"},       {"1.2.3", "1.23"}, {"", "0"},
      {"1/2/3", "1/23"},  {"-", "0"},         {" - ", "0"},        {"1e2e3", "1E23"}, {"1E2.5", "1E25"},
      {"1E-500", "1E-5"}, {"1E999", "1E99"},  {"2E300", "2E300"},  {"1E", "1E"},      {"--5", "-5"},
      {"3/", "3/0"},      {"/", "0/0"},       {"1E99999999999", "1E99"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormaliseNumberText(in), out) << "'" << in << "'";
  // An exponent that has a sign but no digits, or that is followed by a letter, throws, whereas a
  // bare "1E" is returned unchanged.
  EXPECT_THROW(NormaliseNumberText("1E-"), EConvertError);
  EXPECT_THROW(NormaliseNumberText("1Ex"), EConvertError);
}

}  // namespace
