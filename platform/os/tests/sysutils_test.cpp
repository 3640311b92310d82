/*
 * Checks the platform layer's text and file routines against tables of expected results. It covers
 * Format and the float-to-text family, the string-to-number parsers, ASCII and Unicode case
 * mapping, file name splitting, and directory listing, copying, renaming and path resolution. Most
 * tests loop over an array of cases and stream the input into each EXPECT so a failure names its
 * row. Tests that touch the locale install each name from testsupport::kTestLocales with a
 * ScopedLocale, so every expectation must hold under all of them. File system tests each work in a
 * fresh folder from testsupport::MakeTempDir and lay out their fixtures with testsupport::WriteAll
 * before calling the routine under test.
 */
#include "platform/os/sysutils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "testsupport/locales.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

// One row of the Format table: the format string, its argument list and the exact text expected.
// Integer arguments are written as int64_t{...} throughout, and one row shows an int64_t given to
// %0.1f still formats as a number.
struct FormatCase {
  const char* format;
  FormatArgs args;
  const char* expected;
};

// Pins down the rounding and layout rules row by row. With %0.6e, 9.999995 rounds up to 10, so the
// coefficient becomes 1.00000 and the exponent moves to +001. With %0.4g, 9999.6 rounds to 10000,
// which has five integer digits, so the output switches to 1E+004. With %0.1f, 2.25 is exact in
// binary and rounds half away from zero to 2.3. -0.04 prints as 0.0 with no sign.
TEST(Format, TableOfCases) {
  // %u and %x treat -1 as a 32-bit pattern (4294967295, FFFFFFFF), not a 64-bit one. "%1:s %0:s"
  // picks arguments by index. "%*d" takes its width from the argument before the value.
  const FormatCase cases[] = {
      // Coefficient text: six significant digits, three exponent digits.
      {"%0.6e", {1234.567}, "1.23457E+003"},
      {"%0.6e", {-0.2103226}, "-2.10323E-001"},
      {"%0.6e", {1234.5678}, "1.23457E+003"},
      {"%0.6e", {0.0}, "0.00000E+000"},
      {"%0.6e", {1.0}, "1.00000E+000"},
      {"%0.6e", {9.999995}, "1.00000E+001"},
      {"%0.6e", {-3.5e-12}, "-3.50000E-012"},
      {"%0.6e", {6.02214076e23}, "6.02214E+023"},
      {"%0.6e, %0.6e", {1.5, -2.0}, "1.50000E+000, -2.00000E+000"},
      {"%e", {1.0}, "1.00000000000000E+000"},
      // General with four digits: fixed while the integer part has at most
      // four digits and the value is at least 0.00001, trailing zeros dropped.
      {"%0.4g", {1234.4}, "1234"},
      {"%0.4g", {1234.5}, "1235"},
      {"%0.4g", {12345.6}, "1.235E+004"},
      {"%0.4g", {0.5}, "0.5"},
      {"%0.4g", {-2.5}, "-2.5"},
      {"%0.4g", {100.0}, "100"},
      {"%0.4g", {0.000123456}, "0.0001235"},
      {"%0.4g", {0.0000123}, "0.0000123"},
      {"%0.4g", {0.00000123}, "1.23E-006"},
      {"%0.4g", {1e-10}, "1E-010"},
      {"%0.4g", {0.0}, "0"},
      {"%0.4g", {-0.01234567}, "-0.01235"},
      {"%0.4g", {9999.6}, "1E+004"},
      {"%0.5g", {998.123}, "998.12"},
      // Fixed: rounding half away from zero on the decimal expansion.
      {"%0.1f", {2.25}, "2.3"},
      {"%0.1f", {-2.25}, "-2.3"},
      {"%0.1f", {10.0}, "10.0"},
      {"%0.1f", {0.05}, "0.1"},
      {"%0.1f", {-0.04}, "0.0"},
      {"%0.1f", {7.5}, "7.5"},
      {"%0.3f", {500.0}, "500.000"},
      {"%0.3f", {1.0005}, "1.000"},
      {"%0.2f", {0.125}, "0.13"},
      {"%0.0f", {2.5}, "3"},
      {"%0.0f", {-0.4}, "0"},
      {"%0.4f", {0.98765432}, "0.9877"},
      {"%f", {1.0}, "1.00"},
      {"%8.2f", {3.14159}, "    3.14"},
      {"%-8.2f|", {3.14159}, "3.14    |"},
      {"%0.1f", {int64_t{5}}, "5.0"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%0.0n", {-1234.0}, "-1,234"},
      // Integers and hexadecimal.
      {"%d", {int64_t{42}}, "42"},
      {"%d", {int64_t{-7}}, "-7"},
      {"%5d|", {int64_t{42}}, "   42|"},
      {"%-5d|", {int64_t{42}}, "42   |"},
      {"%.3d", {int64_t{5}}, "005"},
      {"%.3d", {int64_t{-5}}, "-005"},
      {"%u", {int64_t{-1}}, "4294967295"},
      {"%x", {int64_t{255}}, "FF"},
      {"%x", {int64_t{-1}}, "FFFFFFFF"},
      {"%4x|", {int64_t{255}}, "  FF|"},
      {"%.4x", {int64_t{255}}, "00FF"},
      {"%p", {int64_t{0x1234}}, "00001234"},
      // Texts, percent, indexes and starred widths.
      {"%s", {std::string("abc")}, "abc"},
      {"[%6s]", {std::string("abc")}, "[   abc]"},
      {"[%-6s]", {std::string("abc")}, "[abc   ]"},
      {"%.2s", {std::string("abc")}, "ab"},
      {"100%%", {}, "100%"},
      {"%1:s %0:s", {std::string("a"), std::string("b")}, "b a"},
      {"%*d", {int64_t{4}, int64_t{7}}, "   7"},
      {"%s = %d (%0.1f)", {std::string("Te"), int64_t{3}, 1.25}, "Te = 3 (1.3)"},
      {"<p>R<sup>2</sup>(cooling) = %0.4f<br>", {0.99876543}, "<p>R<sup>2</sup>(cooling) = 0.9988<br>"},
      {"%D", {int64_t{1}}, "1"},
      {"%0.4g", {std::nan("")}, "NAN"},
      {"%0.1f", {-INFINITY}, "-INF"},
  };
  // The format is streamed into the failure message because several rows share the same expected
  // text.
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.format, c.args), c.expected) << "format " << c.format;
  }
}

// A conversion that doesn't fit its argument type, an unknown conversion letter, a lone % at the
// end and too few arguments all raise EConvertError rather than producing partial text.
TEST(Format, BadFormatsRaise) {
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%s", {int64_t{1}}), EConvertError);
  EXPECT_THROW(Format("%q", {int64_t{1}}), EConvertError);
  EXPECT_THROW(Format("abc %", {}), EConvertError);
  // Try and catch are used instead of EXPECT_THROW so the exact message can be compared; FAIL() is
  // reached only when nothing was thrown.
  try {
    Format("%d %d", {int64_t{1}});
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the whole format string, not just the directive that ran out of
    // arguments.
    EXPECT_STREQ(e.what(), "No argument for format '%d %d'");
  }
  try {
    Format("%d", {std::string("x")});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(FloatToStr, FifteenSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {-2.0 / 3.0, "-0.666666666666667"},
      {12345678.0, "12345678"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.5e-6, "1.5E-6"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {100.0, "100"},
      {-0.0, "0"},
      {0.0, "0"},
      {-273.15, "-273.15"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {5e-324, "4.94065645841247E-324"},
  };
  // The double is streamed on failure; the text alone would not show which value was rounded
  // wrongly.
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text) << value;
}

// The third argument is the count of significant digits and the fourth the digit count for the
// format. ffNumber adds comma grouping. ffExponent with 2 pads the exponent to two digits (E+03).
// ffGeneral with only 3 significant digits can't show 1234 in fixed form, so it falls back to the
// exponent.
TEST(FloatToStrF, Formats) {
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 15, 2), "1234.57");
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffNumber, 15, 1), "1,234.6");
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffExponent, 4, 2), "1.235E+03");
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffGeneral, 6, 0), "1234.57");
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffGeneral, 3, 2), "1.23E+03");
}

// Picture patterns: "0" forces a digit, "#" shows a digit only if needed, "," turns on grouping
// and quoted text is copied as is. E+/E- give an exponent, and ";" separates the positive,
// negative and zero sections. "#" with 0.0 gives an empty string, and an empty pattern falls back
// to general text. In "0.0;(0.0)" the negative section drops the minus sign, and -5.25 rounds away
// from zero to (5.3).
TEST(FormatFloat, Pictures) {
  const std::tuple<const char*, double, const char*> cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", -3.14159, "-3.14"},
      {"0.##", 2.5, "2.5"},
      {"0.##", 2.0, "2"},
      {"#,##0.0", 1234567.89, "1,234,567.9"},
      {"000", 7.0, "007"},
      {"#", 0.0, ""},
      {"0.0 \"K\"", 12.34, "12.3 K"},
      {"0.00E+00", 12345.0, "1.23E+04"},
      {"0.###E-0", 0.00012, "1.2E-4"},
      {"0.0;(0.0)", -5.25, "(5.3)"},
      {"0.0;-0.0;\"zero\"", 0.0, "zero"},
      {"", 1.5, "1.5"},
  };
  // The pattern is streamed on failure since several rows format similar values.
  for (const auto& [pattern, value, text] : cases) EXPECT_EQ(FormatFloat(pattern, value), text) << pattern;
}

// Whitespace on either side, tabs, CR and LF included, is trimmed. Only "." is a decimal point.
// Underflow such as 1E-400 is accepted as 0, while overflow (1e999), hex, INF, NAN, grouping
// spaces and trailing units are rejected.
TEST(Conversions, StrToFloat) {
  const std::pair<const char*, double> good[] = {
      {"1.5", 1.5}, {" 1.5 ", 1.5}, {"\t-2.5E-3\r\n", -2.5e-3}, {"1e3", 1000}, {".5", 0.5},
      {"1.", 1.0}, {"+3", 3}, {"-0", 0}, {"7", 7}, {"1E-400", 0.0}, {"12.5e+2", 1250},
  };
  for (const auto& [text, value] : good) EXPECT_DOUBLE_EQ(StrToFloat(text), value) << text;
  const char* bad[] = {"1,5", "abc", "", " ", "1e", "1 000", "0x10", "--1", "1.2.3", ".", "e5", "1e999", "INF", "NAN", "5px"};
  for (const char* text : bad) {
    try {
      StrToFloat(text);
      ADD_FAILURE() << text;
    } catch (const EConvertError& e) {
      // Every rejection carries the input quoted inside the same fixed sentence, including the
      // empty and blank inputs.
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid floating point value");
    }
  }
  // v starts at 9 so the next checks can show that a failed TryStrToFloat leaves the output
  // untouched.
  double v = 9;
  EXPECT_FALSE(TryStrToFloat("x", v));
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(TryStrToFloat("2.25", v));
  EXPECT_EQ(v, 2.25);
  // StrToFloatDef returns the given default instead of throwing.
  EXPECT_EQ(StrToFloatDef("bad", -1), -1);
}

// StrToInt reads into 32 bits. "$" and "0x"/"0X" start hex, and leading zeros stay decimal, so
// "007" is 7. Hex is read as the 32-bit pattern, so $FFFFFFFF is -1, but a ninth hex digit
// ($1FFFFFFFF) is rejected. In decimal, one past INT32_MAX or below INT32_MIN is rejected.
TEST(Conversions, StrToInt) {
  const std::pair<const char*, int32_t> good[] = {
      {"42", 42}, {" -7 ", -7}, {"$FF", 255}, {"0x1F", 31}, {"0X1f", 31}, {"+5", 5},
      {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"$FFFFFFFF", -1}, {"007", 7},
  };
  for (const auto& [text, value] : good) EXPECT_EQ(StrToInt(text), value) << text;
  const char* bad[] = {"2147483648", "-2147483649", "1.0", "", "abc", "0x", "$", "1 2", "12a", "$1FFFFFFFF"};
  for (const char* text : bad) {
    try {
      StrToInt(text);
      ADD_FAILURE() << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(StrToIntDef("x", 3), 3);
  // StrToInt64 covers the full 64-bit range, and one past INT64_MAX throws. IntToHex pads with
  // zeros to the given width in upper case.
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToStr(-12), "-12");
}

// Under every test locale (a decimal comma in de_DE, in the C library, the
// C++ global locale and Qt's default alike) numbers read and write with ".".
TEST(Conversions, DecimalPointWhateverTheLocale) {
  // Each locale is installed for one pass only; ScopedLocale restores the previous one when it
  // leaves scope.
  for (const char* name : testsupport::kTestLocales) {
    SCOPED_TRACE(name);
    testsupport::ScopedLocale locale(name);
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(Format("%0.1f", {1.5}), "1.5");
    // %n keeps comma grouping and a point even where the locale groups with "." and uses "," as
    // its decimal separator.
    EXPECT_EQ(Format("%n", {1234.5}), "1,234.50");
    EXPECT_EQ(Format("%0.6e", {1234.567}), "1.23457E+003");
    EXPECT_EQ(StrToFloat("1.5"), 1.5);
    // Under a comma locale "1,5" must still be rejected, not read as 1.5.
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  }
}

// The leading number of a text as strtod reads it in the C locale, under
// every test locale: the C library's own reading under C is the reference.
TEST(Conversions, LeadingFloatAsStrtodInC) {
  // The texts cover hex floats, infinities and NaNs, overflow and underflow, exponents cut short,
  // signs without digits, and text holding no number at all, for which strtod returns 0.
  const char* texts[] = {
      "33.5%", "12,5%", "50%", "  \t\n7.25px", "+4.5", "-0.75%", ".5", "5.", "-.5e1x", "1e3%", "1E+2",
      "1e", "1e-", "1ex", "2.5E-3em", "0x1A%", "0X1p4", "0x", "0xg", "-0x.8", "0x-5", "0x+5", "0xinf", "0xnan", "0x.",
      "-0x1p3", "0x1.8p1", "  0x-5", "-0x", "inf", "-Infinity%",
      "nan", "NaN(12)x", "infinite", "1e400", "-1e400", "1e-400", "0.0000000000000000000000000001e-300",
      "4.9e-324", "2.4e-324", "1.7976931348623157e308", "", "%", "abc", "- 5", "+-5", "..5", "1.2.3",
      "00012.50%", ("\xC2\xA0" "5"), "\xD9\xA3"};
  // Reference values in the same order as texts, computed once under the C locale before any test
  // locale is installed.
  std::vector<double> inC;
  {
    testsupport::ScopedLocale locale("C");
    // With a null end pointer strtod just returns the value of the longest leading number, or 0 if
    // there is none.
    for (const char* t : texts) inC.push_back(std::strtod(t, nullptr));
  }
  for (const char* name : testsupport::kTestLocales) {
    SCOPED_TRACE(name);
    testsupport::ScopedLocale locale(name);
    for (size_t i = 0; i < std::size(texts); ++i) {
      const double v = LeadingFloat(texts[i]);
      // NaN never compares equal, so texts such as "nan" are checked with isnan.
      if (std::isnan(inC[i])) {
        EXPECT_TRUE(std::isnan(v)) << texts[i];
      } else {
        // The sign bit is compared on its own because EXPECT_EQ treats -0.0 and 0.0 as equal. For
        // "-0x", strtod reads only "-0" and returns negative zero.
        EXPECT_EQ(std::signbit(v), std::signbit(inC[i])) << texts[i];
        EXPECT_EQ(v, inC[i]) << texts[i];
      }
    }
  }
  // Fixed values pin the reference itself. The comma ends the number in "12,5%", giving 12. "0x-5"
  // reads only the "0". 0x1.8p1 is 1.5 × 2 = 3.
  EXPECT_EQ(LeadingFloat("33.5%"), 33.5);
  EXPECT_EQ(LeadingFloat("12,5%"), 12);
  EXPECT_EQ(LeadingFloat("0x-5"), 0);
  EXPECT_EQ(LeadingFloat("0x1.8p1"), 3);
}

TEST(TextRoutines, TrimCaseAndCompare) {
  // Trim removes control bytes such as \x01 as well as blanks. UpperCase and LowerCase change only
  // ASCII letters and leave the bytes of "ä" and "Ä" as they are.
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \n"), "  a");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(UpperCase("abc\xC3\xA4z"), "ABC\xC3\xA4Z");
  EXPECT_EQ(LowerCase("ÄBC"), "Äbc");
  // CompareText ignores ASCII case. The sign of its result orders strings, and a shorter string
  // that is a prefix of a longer one sorts first.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("Header", "HEADER"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_TRUE(SameText("R22", "r22"));
  EXPECT_EQ(StringReplaceAll("a.b.c", ".", "::"), "a::b::c");
}

// One case mapping for the whole program: ASCII letters only, so that a page
// lays out and an INI name matches alike whatever locale the process runs in.
// The edges of both letter ranges are where an off-by-one hides.
TEST(TextRoutines, AsciiCaseOnly) {
  // One UTF-16 unit with its expected lower and upper forms.
  struct Case {
    char16_t unit, lower, upper;
  };
  const Case cases[] = {
      {u'A', u'a', u'A'}, {u'Z', u'z', u'Z'}, {u'a', u'a', u'A'}, {u'z', u'z', u'Z'},
      {u'@', u'@', u'@'}, {u'[', u'[', u'['}, {u'`', u'`', u'`'}, {u'{', u'{', u'{'},
      {u'5', u'5', u'5'}, {0x00C9, 0x00C9, 0x00C9} /* É */, {0x00E9, 0x00E9, 0x00E9} /* é */,
      {0x00DF, 0x00DF, 0x00DF} /* ß */, {0x0130, 0x0130, 0x0130} /* dotted I */,
      {0x0131, 0x0131, 0x0131} /* dotless i */, {0xFF21, 0xFF21, 0xFF21} /* fullwidth A */,
      {0xD800, 0xD800, 0xD800} /* a lone surrogate */};
  for (const char* name : testsupport::kTestLocales) {   // where the C library would map é or i
    SCOPED_TRACE(name);
    testsupport::ScopedLocale locale(name);
    for (const Case& c : cases) {
      EXPECT_EQ(LowerAscii(c.unit), c.lower) << int(c.unit);
      EXPECT_EQ(UpperAscii(c.unit), c.upper) << int(c.unit);
      // The char overloads are checked only for units below 0x80; casting a larger unit to char
      // would truncate it to a different byte.
      if (c.unit < 0x80) {
        const char b = static_cast<char>(c.unit);
        EXPECT_EQ(LowerAscii(b), static_cast<char>(c.lower)) << b;
        EXPECT_EQ(UpperAscii(b), static_cast<char>(c.upper)) << b;
      }
    }
    for (int b = 0x80; b <= 0xFF; ++b) {   // bytes of UTF-8 sequences and Latin-1 letters
      EXPECT_EQ(LowerAscii(static_cast<char>(b)), static_cast<char>(b)) << b;
      EXPECT_EQ(UpperAscii(static_cast<char>(b)), static_cast<char>(b)) << b;
    }
    // The whole-string forms keep ß, É and é byte for byte, so a UTF-8 sequence is never split by
    // mapping one of its bytes.
    EXPECT_EQ(LowerCase("Stra\u00DFE \u00C9T\u00C9"), "stra\u00DFe \u00C9t\u00C9");
    EXPECT_EQ(UpperCase("stra\u00DFe \u00E9t\u00E9"), "STRA\u00DFE \u00E9T\u00E9");
    // A default-constructed string_view has a null data pointer, and the result must still be an
    // empty string.
    EXPECT_EQ(UpperCase(std::string_view()), "");
  }
}

// Every byte against the ASCII ranges written out; the edges of each range
// are where an off-by-one hides, the bytes from 0x80 where a locale would add.
TEST(TextRoutines, AsciiByteClasses) {
  // Every one of the 256 byte values is compared with the ranges written out, so a locale table
  // adding bytes from 0x80 up would show.
  for (int b = 0; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    const bool digit = b >= 0x30 && b <= 0x39;
    const bool letter = (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
    EXPECT_EQ(IsAsciiDigit(c), digit) << b;
    EXPECT_EQ(IsAsciiLetter(c), letter) << b;
    EXPECT_EQ(IsAsciiLetterOrDigit(c), digit || letter) << b;
  }
}

// Unicode's simple case mapping, the same under every test locale: in C the
// C library maps no "é", in tr_TR it maps "i" to "İ" and "I" to "ı".
TEST(TextRoutines, UnicodeCaseWhateverTheLocale) {
  // A code point, its expected simple upper and lower forms, and a label used as the failure
  // message.
  struct Case {
    char32_t c, upper, lower;
    const char* what;
  };
  const Case cases[] = {
      {U'\u00E9', U'\u00C9', U'\u00E9', "e acute"},
      {U'\u00C9', U'\u00C9', U'\u00E9', "E acute"},
      {U'\u00E0', U'\u00C0', U'\u00E0', "a grave"},
      {U'\u00FC', U'\u00DC', U'\u00FC', "u diaeresis"},
      {U'\u00F1', U'\u00D1', U'\u00F1', "n tilde"},
      {U'i', U'I', U'i', "i"},
      {U'I', U'I', U'i', "I"},
      {U'\u0131', U'I', U'\u0131', "dotless i"},
      {U'\u0130', U'\u0130', U'i', "dotted I"},
      {U'\u00DF', U'\u00DF', U'\u00DF', "sharp s: no one-letter capital"},
      {U'\u1E9E', U'\u1E9E', U'\u00DF', "capital sharp s"},
      {U'\u01C5', U'\u01C4', U'\u01C6', "title-case Dz"},
      {U'\u03B1', U'\u0391', U'\u03B1', "alpha"},
      {U'\u03A3', U'\u03A3', U'\u03C3', "Sigma"},
      {U'\u03C2', U'\u03A3', U'\u03C2', "final sigma"},
      {U'\u1F80', U'\u1F88', U'\u1F80', "alpha with psili and ypogegrammeni"},
      {U'\u1FF3', U'\u1FFC', U'\u1FF3', "omega with ypogegrammeni"},
      {U'\u1FFC', U'\u1FFC', U'\u1FF3', "Omega with prosgegrammeni"},
      {U'\u0149', U'\u0149', U'\u0149', "n with apostrophe: no one-letter capital"},
      {U'\u0434', U'\u0414', U'\u0434', "de"},
      {U'\u0401', U'\u0401', U'\u0451', "Yo"},
      {U'\U00010428', U'\U00010400', U'\U00010428', "Deseret long i, beyond the basic plane"},
      {U'\U00010400', U'\U00010400', U'\U00010428', "Deseret long I"},
      {U'5', U'5', U'5', "digit"},
      {U'\u4E00', U'\u4E00', U'\u4E00', "ideograph"},
  };
  for (const char* name : testsupport::kTestLocales) {
    SCOPED_TRACE(name);
    testsupport::ScopedLocale locale(name);
    std::u16string text, upper, lower;
    for (const Case& c : cases) {
      EXPECT_EQ(UnicodeUpper(c.c), c.upper) << c.what;
      EXPECT_EQ(UnicodeLower(c.c), c.lower) << c.what;
      // Encodes a code point above U+FFFF as a surrogate pair. For U+10428, cp - 0x10000 is 0x428,
      // the high unit is 0xD800 + 1 = 0xD801 and the low unit is 0xDC00 + 0x28 = 0xDC28.
      const auto append = [](std::u16string& s, char32_t cp) {
        if (cp > 0xFFFF) {
          s.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
          s.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
          s.push_back(static_cast<char16_t>(cp));
        }
      };
      // The three strings are built in step, so the whole-string mappers are checked against the
      // single-character results, including the Deseret pair.
      append(text, c.c), append(upper, c.upper), append(lower, c.lower);
    }
    EXPECT_EQ(UnicodeUpperCase(text), upper);
    EXPECT_EQ(UnicodeLowerCase(text), lower);
    EXPECT_EQ(UnicodeUpperCase(u"title in list"), u"TITLE IN LIST");
    EXPECT_EQ(UnicodeLowerCase(u"TITLE"), u"title");
    // Lone surrogates, at either end and in the middle, stay as they are.
    const std::u16string lone{0xDC28, u'a', 0xD801, u'b', 0xD801};
    // 0xDC28 and 0xD801 are the two halves of U+10428, placed alone or in the wrong order. Neither
    // is decoded or mapped, while the ASCII letters between them still are.
    EXPECT_EQ(UnicodeUpperCase(lone), (std::u16string{0xDC28, u'A', 0xD801, u'B', 0xD801}));
    EXPECT_EQ(UnicodeLowerCase(u""), u"");
  }
}

// StartsText ignores ASCII case only. An empty prefix always matches, and a leading blank makes it
// fail. Non-ASCII bytes must match exactly.
TEST(TextRoutines, StartsText) {
  const struct {
    const char* text;
    const char* prefix;
    bool starts;
  } cases[] = {{"URL(a.png)", "url(", true}, {"Http://x", "http:", true}, {"http", "http:", false},
               {"", "", true},                {"abc", "", true},            {" http:", "http:", false},
               {"\xC3\x84x", "\xC3\xA4", false} /* Ä is not ä */};
  for (const auto& c : cases) EXPECT_EQ(StartsText(c.text, c.prefix), c.starts) << c.text;
}

// The one escaper of text put into pages: the same text must be safe between
// tags (the workbench's names and messages) and inside a quoted attribute
// value (the viewer's picture documents), so the quote is escaped as well.
TEST(TextRoutines, HtmlEscape) {
  // &, <, > and the double quote are escaped, but the apostrophe is not. An existing entity is
  // escaped again, so "&amp;" gains a second "amp;". Non-ASCII letters pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"Cannot create file \"x\".", "Cannot create file &quot;x&quot;."},
      {"x\" onload=\"y", "x&quot; onload=&quot;y"},
      {"&amp;", "&amp;amp;"},
      {"Ümlaut 'single'", "Ümlaut 'single'"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped) << text;
}

TEST(FileNames, Routines) {
  // ExtractFilePath keeps the trailing slash. The extension comes from the last component only, so
  // the dot in "b.d" is never taken as one.
  EXPECT_EQ(ExtractFilePath("/a/b/c.ini"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c.ini"), "");
  EXPECT_EQ(ExtractFileName("/a/b/c.ini"), "c.ini");
  EXPECT_EQ(ExtractFileExt("/a/b.d/c.ini"), ".ini");
  EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
  EXPECT_EQ(ChangeFileExt("/a/r22.ini", ".cmp"), "/a/r22.cmp");
  // ChangeFileExt appends when the name has no extension, again ignoring dots in the folder part.
  EXPECT_EQ(ChangeFileExt("/a.b/r22", ".cmp"), "/a.b/r22.cmp");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  // The root "/" keeps its slash; removing it would turn the root into an empty path.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  // "." and ".." are resolved as text here; the folders need not exist.
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
}

TEST(FileSystem, ListCopyRename) {
  std::string dir = testsupport::MakeTempDir("fs");
  testsupport::WriteAll(dir + "/b.CMP", "2");
  testsupport::WriteAll(dir + "/A.cmp", "1");
  testsupport::WriteAll(dir + "/c.ini", "3");
  testsupport::WriteAll(dir + "/.hidden.cmp", "4");
  ForceDirectories(dir + "/sub/deeper");
  ForceDirectories(dir + "/Alpha");
  // Masks ignore case ("*.cmp" matches b.CMP), names starting with a dot are listed, and folders
  // are left out. "*.*" counts only the four files, not "sub" or "Alpha".
  EXPECT_EQ(ListFiles(dir, "*.cmp"), (std::vector<std::string>{".hidden.cmp", "A.cmp", "b.CMP"}));
  EXPECT_EQ(ListFiles(dir, "*.*").size(), 4u);
  // "?" stands for exactly one character, so only the single-letter names match.
  EXPECT_EQ(ListFiles(dir, "?.CMP"), (std::vector<std::string>{"A.cmp", "b.CMP"}));
  EXPECT_EQ(ListFolders(dir), (std::vector<std::string>{"Alpha", "sub"}));
  EXPECT_TRUE(MatchesMask("R22.CMP", "*.cmp"));
  EXPECT_TRUE(MatchesMask("abc", "a*c"));
  // "*" may take any run of characters, but the mask must still reach the end of the name.
  EXPECT_FALSE(MatchesMask("abcd", "a*c"));
  EXPECT_TRUE(MatchesMask("a.b.c", "*.c"));

  EXPECT_TRUE(FileExists(dir + "/A.cmp"));
  // FileExists is false for a folder, and FileSize gives -1 for a missing file.
  EXPECT_FALSE(FileExists(dir + "/sub"));
  EXPECT_TRUE(DirectoryExists(dir + "/sub/deeper"));
  EXPECT_EQ(FileSize(dir + "/A.cmp"), 1);
  EXPECT_EQ(FileSize(dir + "/none"), -1);

  // A true third argument refuses an existing target and returns false; false overwrites it, as
  // the changed contents of copy.cmp show.
  EXPECT_TRUE(CopyFile(dir + "/A.cmp", dir + "/copy.cmp", true));
  EXPECT_EQ(testsupport::ReadAll(dir + "/copy.cmp"), "1");
  EXPECT_FALSE(CopyFile(dir + "/b.CMP", dir + "/copy.cmp", true));
  EXPECT_TRUE(CopyFile(dir + "/b.CMP", dir + "/copy.cmp", false));
  EXPECT_EQ(testsupport::ReadAll(dir + "/copy.cmp"), "2");
  // A copy from a missing source leaves no empty target behind.
  EXPECT_FALSE(CopyFile(dir + "/missing", dir + "/x", false));
  EXPECT_FALSE(FileExists(dir + "/x"));

  // RenameFile never replaces an existing target. DeleteFile fails on a second delete and on a
  // folder.
  EXPECT_FALSE(RenameFile(dir + "/copy.cmp", dir + "/A.cmp"));   // target exists
  EXPECT_TRUE(RenameFile(dir + "/copy.cmp", dir + "/copy.in~"));
  EXPECT_TRUE(DeleteFile(dir + "/copy.in~"));
  EXPECT_FALSE(DeleteFile(dir + "/copy.in~"));
  EXPECT_FALSE(DeleteFile(dir + "/sub"));
}

// The installed copy is replaced as every user's file is: through a link to
// the file it names, with the target's mode (a new one with the umask), the
// source's time of last change, and a read-only target refused with its
// bytes and no temporary file left.
TEST(FileSystem, CopyReplacesTheTargetAsWritesDo) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::MakeTempDir("copy");
  const std::string source = dir + "/R22.cmp", shared = dir + "/Common Files";
  ASSERT_TRUE(ForceDirectories(shared + "/real"));
  // The length is given so the embedded NUL is part of the content; a copy that stopped at the NUL
  // would not match the source.
  testsupport::WriteAll(source, std::string("catalog\0bytes", 13));
  // The source's modification time is set two days back, so a copy stamped with the current time
  // would fail the comparisons below.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(source, when);
  // Returns just the permission bits, or 0 when stat fails, so a missing file shows up as a mode
  // mismatch.
  const auto mode = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };

  // New: 0666 less the umask.
  const mode_t saved = ::umask(027);
  EXPECT_TRUE(CopyFile(source, shared + "/new.cmp", false));
  ::umask(saved);
  EXPECT_EQ(mode(shared + "/new.cmp"), 0640u);
  EXPECT_EQ(fs::last_write_time(shared + "/new.cmp"), when);

  // Over a link: the file it names gets the bytes, with its own mode.
  testsupport::WriteAll(shared + "/real/R22.cmp", "old");
  ASSERT_EQ(::chmod((shared + "/real/R22.cmp").c_str(), 0604), 0);
  // The link text is relative, so it resolves against the link's own folder.
  ASSERT_EQ(::symlink("real/R22.cmp", (shared + "/R22.cmp").c_str()), 0);
  EXPECT_TRUE(CopyFile(source, shared + "/R22.cmp", false));
  // The link stays a link; the copy doesn't replace it with a regular file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(shared + "/R22.cmp")));
  EXPECT_EQ(testsupport::ReadAll(shared + "/real/R22.cmp"), testsupport::ReadAll(source));
  // An existing target keeps its 0604 mode rather than taking the umask.
  EXPECT_EQ(mode(shared + "/real/R22.cmp"), 0604u);
  EXPECT_EQ(fs::last_write_time(shared + "/real/R22.cmp"), when);

  // Read-only: refused, for root as well, with the reason in errno.
  testsupport::WriteAll(shared + "/ro.cmp", "kept");
  ASSERT_EQ(::chmod((shared + "/ro.cmp").c_str(), 0444), 0);
  errno = 0;
  // errno is cleared first so only this CopyFile can leave EACCES behind.
  EXPECT_FALSE(CopyFile(source, shared + "/ro.cmp", false));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(testsupport::ReadAll(shared + "/ro.cmp"), "kept");
  // Both listings show no temporary file left from any of the three copies; the "real" folder is a
  // folder and is not listed.
  EXPECT_EQ(ListFiles(shared, "*"), (std::vector<std::string>{"new.cmp", "R22.cmp", "ro.cmp"}));
  EXPECT_EQ(ListFiles(shared + "/real", "*"), std::vector<std::string>{"R22.cmp"});
}

// A failure is told by the result, and errno says why, for the message the
// user reads.
TEST(FileSystem, FailuresLeaveTheirReasonInErrno) {
  const std::string dir = testsupport::MakeTempDir("fs-errors");
  testsupport::WriteAll(dir + "/a.cmp", "1");
  testsupport::WriteAll(dir + "/b.cmp", "2");
  testsupport::WriteAll(dir + "/plain", "not a folder");
  ForceDirectories(dir + "/sub");
  // One failing call, run lazily through the std::function, with the errno it must leave.
  struct Case {
    const char* what;
    std::function<bool()> call;
    int error;
  };
  const std::vector<Case> cases = {
      {"copy of a missing file", [&] { return CopyFile(dir + "/missing.cmp", dir + "/x.cmp", false); }, ENOENT},
      {"copy onto a folder", [&] { return CopyFile(dir + "/a.cmp", dir + "/sub", false); }, EISDIR},
      {"copy onto a file it must not replace", [&] { return CopyFile(dir + "/a.cmp", dir + "/b.cmp", true); },
       EEXIST},
      {"copy into a folder that is a file", [&] { return CopyFile(dir + "/a.cmp", dir + "/plain/x.cmp", false); },
       ENOTDIR},
      {"copy into a missing folder", [&] { return CopyFile(dir + "/a.cmp", dir + "/none/x.cmp", false); }, ENOENT},
      {"rename of a missing file", [&] { return RenameFile(dir + "/missing", dir + "/x"); }, ENOENT},
      {"rename onto an existing file", [&] { return RenameFile(dir + "/a.cmp", dir + "/b.cmp"); }, EEXIST},
      {"rename into a missing folder", [&] { return RenameFile(dir + "/a.cmp", dir + "/none/a.cmp"); }, ENOENT},
      {"delete of a missing file", [&] { return DeleteFile(dir + "/missing"); }, ENOENT},
      {"delete of a folder", [&] { return DeleteFile(dir + "/sub"); }, EISDIR},
      {"folders under a file", [&] { return ForceDirectories(dir + "/plain/sub"); }, ENOTDIR},
      {"folders from nothing", [&] { return ForceDirectories(""); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // errno is reset before each call so a value left by an earlier case can't pass this one.
    errno = 0;
    EXPECT_FALSE(c.call());
    // The system text for errno is printed so a wrong code reads as a reason.
    EXPECT_EQ(errno, c.error) << SystemErrorMessage(errno);
  }
  // After all the failures, the existing files keep their bytes and no file such as x.cmp has
  // appeared.
  EXPECT_EQ(testsupport::ReadAll(dir + "/a.cmp"), "1");
  EXPECT_EQ(testsupport::ReadAll(dir + "/b.cmp"), "2");
  EXPECT_EQ(ListFiles(dir, "*"), (std::vector<std::string>{"a.cmp", "b.cmp", "plain"}));
}

TEST(FileSystem, ResolvePathWithoutRegardToCase) {
  std::string dir = testsupport::MakeTempDir("resolve");
  ForceDirectories(dir + "/Help");
  testsupport::WriteAll(dir + "/Help/Index.htm", "x");
  // Each component is matched without regard to case, and backslashes count as separators. The
  // result carries the case of the names on disk.
  EXPECT_EQ(ResolveFilePath(dir + "/help/index.htm"), dir + "/Help/Index.htm");
  EXPECT_EQ(ResolveFilePath(dir + "\\HELP\\INDEX.HTM"), dir + "/Help/Index.htm");
  EXPECT_EQ(ResolveFilePath(dir + "/Help/Index.htm"), dir + "/Help/Index.htm");
  // When no file matches, the path comes back as given; "help" is not corrected to "Help".
  EXPECT_EQ(ResolveFilePath(dir + "/help/none.htm"), dir + "/help/none.htm");

  ForceDirectories(dir + "/Kältedaten/Prüfstand Ü 検査");
  testsupport::WriteAll(dir + "/Kältedaten/Prüfstand Ü 검사.ini", "x");
  // Non-ASCII letters are matched without regard to case as well. The folder and the .ini beside
  // it differ only in their last word, so every character must be compared.
  EXPECT_EQ(ResolveFilePath(dir + "/KÄLTEDATEN/prüfstand ü 検査"), dir + "/Kältedaten/Prüfstand Ü 検査");
  EXPECT_EQ(ResolveFilePath(dir + "/kältedaten/PRÜFSTAND Ü 검사.INI"), dir + "/Kältedaten/Prüfstand Ü 검사.ini");
}

// A Linux name may hold a backslash: the path as given wins whenever it
// names something, and only a path missing as given is read as a
// Windows-style text (backslashes as separators, letters without regard to
// case).
TEST(FileSystem, ThePathAsGivenWinsOverItsWindowsReading) {
  // The folder name contains a space so the paths checked also contain one.
  const std::string dir = testsupport::MakeTempDir("back slash");
  ForceDirectories(dir + "/Data/sub");
  testsupport::WriteAll(dir + "/Data/sub/R22.ini", "folder");
  // A regular file whose single name holds backslashes, placed next to the folders those
  // backslashes would name.
  testsupport::WriteAll(dir + "/Data\\sub\\R22.ini", "one name");
  testsupport::WriteAll(dir + "/plain\\name.ini", "one name");
  ForceDirectories(dir + "/odd\\folder");
  const struct {
    const char* what;
    std::string path, resolved;
  } cases[] = {
      {"a name with backslashes beside the folders they would name", dir + "/Data\\sub\\R22.ini",
       dir + "/Data\\sub\\R22.ini"},
      {"a name with a backslash alone", dir + "/plain\\name.ini", dir + "/plain\\name.ini"},
      {"a folder with a backslash in its name", dir + "/odd\\folder", dir + "/odd\\folder"},
      {"a Windows-style text whose literal name is missing", dir + "\\DATA\\Sub\\r22.INI",
       dir + "/Data/sub/R22.ini"},
      {"the same in the case the folders have", dir + "\\Data\\sub\\R22.ini", dir + "/Data/sub/R22.ini"},
      {"nothing under either reading", dir + "\\none\\x.ini", dir + "/none/x.ini"},
  };
  // Each case names its reading in SCOPED_TRACE, since several expected paths look alike.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResolveFilePath(c.path), c.resolved);
  }
}

// Names and masks as the platform compared them: every letter without
// regard to case, "?" one character however many bytes it takes, and bytes
// of another code page only equal to themselves.
TEST(FileSystem, NamesAndMasksMatchLettersOutsideAscii) {
  const struct {
    const char* name;
    const char* other;
    bool same;
  } names[] = {
      {"Kältedaten", "KÄLTEDATEN", true},
      {"Straße", "STRAßE", true},     // one-to-one mapping: no "SS"
      {"Kältedaten", "Kaltedaten", false},
      {"検査.ini", "検査.INI", true},
      {"Ölkühler", "öLKÜHLER", true},
      {"K\xE4lte", "K\xC4LTE", false},   // Windows-1252 bytes: not letters here
      {"K\xE4lte", "K\xE4lte", true},
      {"Résumé", "résumÉ", true},
      {"a", "ab", false},
  };
  // SameFileName maps letters one to one, so ß never equals "SS". Bytes that are not valid UTF-8
  // equal only themselves.
  for (const auto& c : names)
    EXPECT_EQ(SameFileName(c.name, c.other), c.same) << c.name << " / " << c.other;

  // "?" takes one whole UTF-8 character however many bytes it has: two for the two CJK characters,
  // and one for the Ä. A lone invalid byte such as \xE4 also counts as one character.
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } masks[] = {
      {"Verdichter Ü R22.cmp", "verdichter ? r22.CMP", true},
      {"Verdichter Ü R22.cmp", "VERDICHTER ü*", true},
      {"検査 R22.cmp", "?? R22.cmp", true},
      {"検査 R22.cmp", "? R22.cmp", false},
      {"Ä.ini", "?.ini", true},
      {"Ä.ini", "??.ini", false},
      {"K\xE4.ini", "K?.ini", true},
      {"R22.CMP", "*.cmp", true},
      {"abcd", "a*c", false},
  };
  for (const auto& c : masks)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

}  // namespace
