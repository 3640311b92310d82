/*
 * Locates a point in a table laid out on two axis lists and interpolates in it. Locate finds the
 * cell index and fraction for te along teList (columns I, Fx) and for tc along tcList (rows J,
 * Fy). It grades fractions beyond the cell as a range warning or out of range, and refuses points
 * whose needed corners are missing or flagged in the valid matrix. Bilinear then reads any table
 * of that layout at the stored position, so Locate must run first and its Status be checked.
 * Helpers evaluate, print and parse a nine-coefficient polynomial in te and tc, and find a
 * matrix's largest or smallest value.
 */
#include "core/interpolator.h"

#include <algorithm>
#include <cmath>

#include "platform/os/stringlist.h"
#include "platform/os/sysutils.h"

namespace core {

// Codes other than the four known statuses give an empty text.
std::string InterpolatorStatusText(int32_t status) {
  switch (status) {
    case isNoError:
      return "No error";
    case isInvalidData:
      return "Invalid data";
    case isRangeWarning:
      return "Range warning";
    case isOutOfRange:
      return "Out of range";
    default:
      return "";
  }
}

// A function-local static: one interpolator, built on first call and shared by every caller, so
// its position and Status are those of the latest Locate.
TInterpolator& Interpolator() {
  static TInterpolator interpolator;
  return interpolator;
}

// Zero, -0.0 included, counts as positive; NaN gives -1.
double SignOf(double x) { return x >= 0 ? 1.0 : -1.0; }

// Returns sign(numerator)*fallback where the division yields nothing usable: a zero denominator,
// or NaN or infinity from ordinary inputs (inf/inf, 1e308/1e-10). A NaN or infinite input passes
// through.
double SafeDivide(double numerator, double denominator, double fallback) {
  if (denominator == 0) return SignOf(numerator) * fallback;
  const double result = numerator / denominator;
  const bool inputsAreNumbers = !std::isnan(numerator) && !std::isnan(denominator);
  const bool inputsFinite = std::isfinite(numerator) && std::isfinite(denominator);
  // The cases where the division itself fails: infinity by infinity, and overflow.
  if ((std::isnan(result) && inputsAreNumbers) || (std::isinf(result) && inputsFinite))
    return SignOf(numerator) * fallback;
  return result;
}

// Picks the cell [index, index+1] of an ascending or descending list that holds value; beyond
// either end the first or last cell is used, so fraction leaves 0..1. Example: {0,10,20} with 25
// gives index 1, fraction 1.5; with -5 it gives index 0, fraction -0.5. Fewer than two entries
// leave 0 and 0; equal neighbours give fraction 0.
void LocateFraction(const std::vector<double>& list, double value, int32_t& index, double& fraction) {
  index = 0;
  fraction = 0.0;
  const auto n = static_cast<int32_t>(list.size());
  if (n < 2) return;
  if (list[0] < list[1]) {
    // Stopping at n-2 keeps index+1 a valid entry.
    while (index < n - 2) {
      if (value < list[index] || (list[index] <= value && value <= list[index + 1])) break;
      ++index;
    }
  } else {
    while (index < n - 2) {
      if (value > list[index] || (list[index + 1] <= value && value <= list[index])) break;
      ++index;
    }
  }
  fraction = SafeDivide(value - list[index], list[index + 1] - list[index], 0.0);
}

void TInterpolator::Clear() {
  I = J = 0;
  Fx = Fy = 0.0;
  Status = isNoError;
}

// Example: 1.7 is a warning, 2.5 out of range and kept, 4 out of range and clamped to 3.
void TInterpolator::CheckFraction(double& fraction) {
  if (std::isnan(fraction)) {
    // No position at all (a NaN te or tc): nothing below may index with it.
    Status = isOutOfRange;
    return;
  }
  if (std::fabs(fraction) > 2)
    Status = isOutOfRange;
  else if (fraction < -0.5 || fraction > 1.5)
    Status = isRangeWarning;
  fraction = std::clamp(fraction, -3.0, 3.0);
}

// Cells outside the matrices (tables shorter than their lists) count as missing.
bool TInterpolator::CornerIsBad(const TFloatMat& qeTable, const TIntMat& valid, int32_t row, int32_t col) const {
  if (row < 0 || col < 0) return true;
  const auto r = static_cast<size_t>(row);
  const auto c = static_cast<size_t>(col);
  if (r >= qeTable.size() || c >= qeTable[r].size() || r >= valid.size() || c >= valid[r].size()) return true;
  return qeTable[r][c] == kMissingValue || valid[r][c] != 0;
}

void TInterpolator::Locate(const std::vector<double>& teList, const std::vector<double>& tcList, double te,
                           double tc, const TFloatMat& qeTable, const TIntMat& valid) {
  Clear();
  if (teList.size() < 2 || tcList.size() < 2) {
    // No cell to interpolate in.
    Status = isInvalidData;
    return;
  }
  LocateFraction(teList, te, I, Fx);
  CheckFraction(Fx);
  LocateFraction(tcList, tc, J, Fy);
  CheckFraction(Fy);
  // A range warning also ends here, so corners are judged only for points in range.
  if (Status != isNoError) return;
  // Rows follow tcList and columns teList, matching the [J][I] indexing of the matrices.
  JudgeFlaggedCorners(qeTable, valid, static_cast<int32_t>(tcList.size()), static_cast<int32_t>(teList.size()));
}

void TInterpolator::JudgeFlaggedCorners(const TFloatMat& qeTable, const TIntMat& valid, int32_t rows,
                                        int32_t cols) {
  const bool badJI = CornerIsBad(qeTable, valid, J, I);
  const bool badJI1 = CornerIsBad(qeTable, valid, J, I + 1);
  const bool badJ1I = CornerIsBad(qeTable, valid, J + 1, I);
  const bool badJ1I1 = CornerIsBad(qeTable, valid, J + 1, I + 1);
  // With all four corners usable the point stands as located.
  if (!badJI && !badJI1 && !badJ1I && !badJ1I1) return;

  const double px = I + Fx;
  const double py = J + Fy;
  // Nearest node; halves go to the even integer (the default rounding mode).
  const auto nearRow = std::clamp(static_cast<int32_t>(std::nearbyint(py)), 0, rows - 1);
  const auto nearCol = std::clamp(static_cast<int32_t>(std::nearbyint(px)), 0, cols - 1);
  const bool nearMissing = static_cast<size_t>(nearRow) >= qeTable.size() ||
                           static_cast<size_t>(nearCol) >= qeTable[nearRow].size() ||
                           qeTable[nearRow][nearCol] == kMissingValue;
  // A missing nearest node refuses the point whatever its fraction.
  if (nearMissing) {
    Status = isInvalidData;
    return;
  }

  // Which edges of the cell hold a bad corner.
  const bool bottom = badJI || badJI1;
  const bool top = badJ1I || badJ1I1;
  const bool left = badJI || badJ1I;
  const bool right = badJI1 || badJ1I1;
  // A nonzero fractional part means the point lies between grid lines on that axis.
  const bool offX = px - std::trunc(px) != 0;
  const bool offY = py - std::trunc(py) != 0;

  // Example: I=3, Fx=0.25, J=1, Fy=0 gives offX only; refused when corner [1][3] or [1][4] is bad,
  // while a bad top corner carries weight 0 and is ignored. Strictly inside the cell any bad
  // corner refuses.
  if ((offX && offY && (bottom || top)) || (offY && left && Fx == 0) || (offY && right && Fx == 1) ||
      (offX && bottom && Fy == 0) || (offX && top && Fy == 1)) {
    Status = isInvalidData;
    return;
  }
  // Exactly on a node: refused when both edges meeting there hold a bad corner.
  if (!offX && !offY) {
    if ((Fy == 0 && Fx == 0 && bottom && left) || (Fy == 0 && Fx == 1 && bottom && right) ||
        (Fy == 1 && Fx == 0 && top && left) || (Fy == 1 && Fx == 1 && top && right))
      Status = isInvalidData;
  }
}

// Computes the bilinear value along each axis order and averages them. Example: corners 0, 10, 20,
// 30 with Fx=Fy=0.5 give 15 both ways. Missing cells enter as kMissingValue.
double TInterpolator::Bilinear(const TFloatMat& table) const {
  // Cells outside the matrix (a table shorter than its lists) read as missing.
  auto at = [&](int32_t row, int32_t col) {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= table.size() ||
        static_cast<size_t>(col) >= table[row].size())
      return kMissingValue;
    return table[row][col];
  };
  const double t00 = at(J, I), t01 = at(J, I + 1), t10 = at(J + 1, I), t11 = at(J + 1, I + 1);
  const double a = t00 + Fy * (t10 - t00);
  const double b = t01 + Fy * (t11 - t01);
  const double first = a + Fx * (b - a);
  const double c = t00 + Fx * (t01 - t00);
  const double d = t10 + Fx * (t11 - t10);
  const double second = c + Fy * (d - c);
  return (first + second) / 2;
}

// Expanded: c0 + c1·te + c2·te² + c3·tc + c4·tc² + c5·te·tc + c6·te²·tc + c7·te·tc² + c8·te²·tc².
double Poly9(const TPoly9Coef& c, double te, double tc) {
  return (c[2] * te + c[1]) * te + c[0] + (c[4] * tc + c[3]) * tc +
         te * tc * (c[6] * te + c[5] + c[7] * tc + c[8] * te * tc);
}

std::string Poly9ToText(const TPoly9Coef& c) {
  return platform::Format("%0.6e, %0.6e, %0.6e, %0.6e, %0.6e, %0.6e, %0.6e, %0.6e, %0.6e",
                          {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
}

void TextToPoly9(std::string_view text, TPoly9Coef& c) {
  platform::TStringList items;
  items.SetCommaText(text);
  for (int k = 0; k < static_cast<int>(c.size()); ++k) c[k] = platform::StrToFloat(items[k]);
}

namespace {

template <typename Better>
double MatrixExtreme(const TFloatMat& matrix, Better better) {
  // An empty matrix gives 0; the first value seeds the result.
  bool any = false;
  double result = 0.0;
  for (const auto& row : matrix) {
    for (double value : row) {
      if (!any || better(value, result)) result = value;
      any = true;
    }
  }
  return result;
}

}  // namespace

double MatrixMax(const TFloatMat& matrix) {
  return MatrixExtreme(matrix, [](double v, double best) { return v > best; });
}

double MatrixMin(const TFloatMat& matrix) {
  return MatrixExtreme(matrix, [](double v, double best) { return v < best; });
}

}  // namespace core
