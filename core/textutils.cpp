/*
 * Text helpers for reading lists and pairs of numbers typed as text, and for choosing printf-style
 * float formats. SplitPieces trims the text, cuts it at a delimiter and feeds the pieces to
 * SplitToStrings, SplitToFloats and SplitToInts; the comma-text readers go through
 * TStringList::SetCommaText instead. FloatFormatFor builds a "%0.Nf" format whose N
 * DecimalsInFormat reads back, and NormaliseNumberText cleans a typed number or slash pair with
 * RemoveSpaces and KeepFirst.
 */
#include "core/textutils.h"

#include <cstdlib>

#include "platform/os/sysutils.h"

namespace core {

using platform::Trim;

std::string RemoveSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

std::string StripTrailingComma(std::string_view text) {
  if (!text.empty() && text.back() == ',') text.remove_suffix(1);
  return std::string(text);
}

namespace {

// The pieces of the split and whether each stood before a delimiter; the
// last piece (after the last delimiter) is converted without protection.
template <typename OnPiece>
void SplitPieces(std::string_view text, char delimiter, OnPiece onPiece) {
  // Only the whole text and each remainder are trimmed, so a piece keeps the spaces before its
  // delimiter: " a , b ," gives "a " and "b ". A trailing delimiter adds no empty last piece,
  // while "a,,b" passes an empty middle one.
  std::string rest = Trim(text);
  size_t p;
  while ((p = rest.find(delimiter)) != std::string::npos) {
    onPiece(rest.substr(0, p), true);
    rest = Trim(std::string_view(rest).substr(p + 1));
  }
  if (!rest.empty()) onPiece(rest, false);
}

}  // namespace

void SplitToStrings(std::string_view text, char delimiter, platform::TStringList& list) {
  list.Clear();
  SplitPieces(text, delimiter, [&](const std::string& piece, bool) { list.Add(piece); });
}

std::vector<double> SplitToFloats(std::string_view text, char delimiter) {
  std::vector<double> values;
  SplitPieces(text, delimiter, [&](const std::string& piece, bool beforeDelimiter) {
    values.push_back(beforeDelimiter ? platform::StrToFloatDef(piece, 0.0) : platform::StrToFloat(piece));
  });
  return values;
}

std::vector<int32_t> SplitToInts(std::string_view text, char delimiter) {
  std::vector<int32_t> values;
  SplitPieces(text, delimiter, [&](const std::string& piece, bool beforeDelimiter) {
    values.push_back(beforeDelimiter ? platform::StrToIntDef(piece, 0) : platform::StrToInt(piece));
  });
  return values;
}

// Empty text leaves values as it was; otherwise items are appended to what values already holds.
void CommaTextToInts(std::string_view text, std::vector<int32_t>& values) {
  if (text.empty()) return;
  platform::TStringList items;
  items.SetCommaText(text);
  for (const auto& item : items) values.push_back(platform::StrToInt(item));
}

void CommaTextToFloats(std::string_view text, std::vector<double>& values) {
  platform::TStringList items;
  items.SetCommaText(StripTrailingComma(RemoveSpaces(text)));
  std::vector<double> converted;
  converted.reserve(items.Count());
  for (const auto& item : items) converted.push_back(platform::StrToFloat(item));
  values = std::move(converted);
}

bool SplitPair(std::string_view text, double& first, double& second) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    first = platform::StrToFloat(text);
    return false;
  }
  // Neither output is written until both halves have converted; without a slash only first is set
  // and second keeps its old value.
  double a = platform::StrToFloat(text.substr(0, slash));
  double b = platform::StrToFloat(text.substr(slash + 1));
  first = a;
  second = b;
  return true;
}

bool StrInList(std::string_view text, const platform::TStringList& list) {
  for (const auto& item : list)
    if (platform::SameText(item, text)) return true;
  return false;
}

std::string FloatFormatFor(int significantDigits, int maxDecimals, double value) {
  std::string text = platform::Format("%0." + std::to_string(maxDecimals) + "f", {value});
  size_t point = text.find('.');
  // before counts a minus sign, so -0.5 takes the significant-digits branch. Example: 4 digits, 6
  // decimals and 123.456 give "123.456000" with before 3, so "%0.1f"; 0.00123 gives fraction
  // "001230" with its first non-zero at 2, so "%0.5f".
  int before = static_cast<int>(point == std::string::npos ? text.size() : point);
  int decimals;
  if (before == 1) {
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    size_t firstNonZero = fraction.find_first_not_of('0');
    decimals = firstNonZero == std::string::npos ? 3 : static_cast<int>(firstNonZero) + 3;
  } else {
    decimals = significantDigits > before ? significantDigits - before : 0;
  }
  if (decimals > maxDecimals) decimals = maxDecimals;
  return "%0." + std::to_string(decimals) + "f";
}

int DecimalsInFormat(std::string_view format) {
  size_t point = format.find('.');
  // Only the single character after the first '.' is read, so the result is 0 to 9.
  if (point == std::string_view::npos || point + 1 >= format.size()) return 0;
  char c = format[point + 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

std::string KeepFirst(char c, std::string_view text) {
  std::string out;
  bool seen = false;
  for (char ch : text) {
    if (ch == c) {
      if (seen) continue;
      seen = true;
    }
    out += ch;
  }
  return out;
}

std::string NormaliseNumberText(std::string_view text) {
  std::string t = RemoveSpaces(text);
  size_t slash = t.find('/');
  if (slash != std::string::npos) {
    // The slash index stays valid after KeepFirst, which removes only later slashes.
    t = KeepFirst('/', t);
    return NormaliseNumberText(std::string_view(t).substr(0, slash)) + "/" +
           NormaliseNumberText(std::string_view(t).substr(slash + 1));
  }
  if (t.empty()) return "0";
  for (char& c : t)
    if (c == 'e') c = 'E';
  t = KeepFirst('E', t);
  if (t.size() > 1) {
    std::string kept(1, t[0]);
    // A '-' survives only as the first character or right after 'E': "5-3" becomes "53", while
    // "1E-2" is kept.
    for (size_t i = 1; i < t.size(); ++i)
      if (t[i] != '-' || t[i - 1] == 'E') kept += t[i];
    t = kept;
  }
  if (t == "-") return "0";
  t = KeepFirst('.', t);
  // t cannot be empty here: it was not empty at the check above, and none of the removals drops
  // the first character.
  if (t[0] == 'E') t = "1" + t;
  size_t e = t.find('E');
  if (e != std::string::npos && e + 1 < t.size()) {
    std::string exponent;
    for (char c : t.substr(e + 1))
      if (c != '.') exponent += c;
    // Too many digits for an integer is still a number, and far beyond 300.
    bool digitsOnly = exponent.find_first_not_of("+-0123456789") == std::string::npos &&
                      exponent.find_first_of("0123456789") != std::string::npos;
    int32_t value;
    bool tooLong = digitsOnly && !platform::TryStrToInt(exponent, value);
    // The int64 cast keeps abs defined for the smallest int32. Example: "1e500" has exponent
    // "500", which is over 300 and cut to "50", giving "1E50".
    if (tooLong || std::abs(static_cast<int64_t>(platform::StrToInt(exponent))) > 300)
      exponent = exponent.substr(0, 2);
    t = t.substr(0, e + 1) + exponent;
  }
  return t;
}

}  // namespace core
