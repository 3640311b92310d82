/*
 * Builds list item blocks and draws their markers. ListMarkerText turns a style and a number into
 * marker text. The constructor picks the list type and marker style from the enclosing list's tag,
 * then lets a given list-style-type and list-style-image override them. Layout runs the block's
 * layout with the document's layout context marked as waiting for a list item baseline, and keeps
 * the baseline it gets in FirstLineHt. Draw and Dump read that value, so Layout must run first: a
 * FirstLineHt of 0 draws no marker.
 */
#include "htmlview/layout/listitems.h"

#include "htmlview/images/imageload.h"
#include "htmlview/layout/docroot.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/layout/layoutdump.h"
#include "htmlview/parse/attributes.h"
#include "platform/os/sysutils.h"

namespace htmlview {

// -------------------------------------------------------------------- TBlockLI

std::u16string ListMarkerText(TListStyle style, int number) {
  // Marker text is plain ASCII, so each byte widens to one UTF-16 unit.
  auto ascii = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  // Zero and negative numbers have no letters or numerals, so any style shows them in decimal,
  // e.g. -2 gives "-2.".
  if (number < 1) return ascii(std::to_string(number) + ".");
  switch (style) {
    case TListStyle::Decimal:
      return ascii(std::to_string(number) + ".");
    case TListStyle::LowerAlpha:
    case TListStyle::UpperAlpha: {
      // a ... z, aa ... az, ba ...: letters as spreadsheet columns count.
      std::string s;
      // This is bijective base 26: each step takes the last letter from (n - 1) % 26 and carries
      // (n - 1) / 26. For 28, the first step gives 'b' and leaves 1, which gives 'a', so the
      // result is "ab.".
      for (int n = number; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(),
                 static_cast<char>((style == TListStyle::LowerAlpha ? 'a' : 'A') + (n - 1) % 26));
      return ascii(s + ".");
    }
    case TListStyle::LowerRoman:
    case TListStyle::UpperRoman: {
      // Roman numerals end at 3999; larger numbers are shown in digits.
      if (number > 3999) return ascii(std::to_string(number) + ".");
      static const struct {
        int value;
        const char* text;
      } kTable[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                    {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                    {5, "v"},    {4, "iv"},   {1, "i"}};
      std::string s;
      int n = number;
      // Greedy over the table from the largest value down, the subtractive pairs included: 1994
      // takes m, cm, xc and iv, giving "mcmxciv".
      for (const auto& row : kTable)
        while (n >= row.value) {
          s += row.text;
          n -= row.value;
        }
      if (style == TListStyle::UpperRoman) s = platform::UpperCase(s);
      return ascii(s + ".");
    }
    // The shapes, None and Blank have no text; Draw then draws the shape and Dump writes the
    // style's name.
    default:
      return {};
  }
}

TBlockLI::TBlockLI(TSectionListBase* master, TProperties& prop, TCellBasic* ownerCell,
                   HtmlSymbol listSym, HtmlSymbol itemSym, bool plain, char indexType,
                   int listNumber, int listLevel, const TAttributeList* attributes)
    : TBlock(master, prop, ownerCell, attributes), ListNumber(listNumber) {
  switch (listSym) {
    case HtmlSymbol::OL:
      ListType = TListType::Ordered;
      // Any TYPE character other than A, I, a or i numbers the items in decimal.
      ListStyleType = indexType == 'A'   ? TListStyle::UpperAlpha
                      : indexType == 'I' ? TListStyle::UpperRoman
                      : indexType == 'a' ? TListStyle::LowerAlpha
                      : indexType == 'i' ? TListStyle::LowerRoman
                                         : TListStyle::Decimal;
      break;
    case HtmlSymbol::UL:
    case HtmlSymbol::Dir:
    case HtmlSymbol::Menu:
      ListType = TListType::Unordered;
      if (plain) {
        ListStyleType = TListStyle::None;
      } else {
        // This brings the nesting depth into 0..2 even for a negative listLevel: 1 gives disc, 2
        // circle, 3 square, 4 disc again and -1 circle.
        const int level = ((listLevel % 3) + 3) % 3;
        ListStyleType = level == 1   ? TListStyle::Disc
                        : level == 2 ? TListStyle::Circle
                                     : TListStyle::Square;
      }
      break;
    case HtmlSymbol::DL:
      ListType = TListType::Definition;
      break;
    default: {
      ListType = TListType::Outside;
      ListStyleType = TListStyle::Disc;
      // An item outside any list gets a disc. With no left margin given, or a margin of zero, it
      // gets 16 pixels so the marker drawn left of the content has room.
      const PropValue& ml = MargArrayO[PropMarginLeft];
      if (!LengthGiven(ml) || (ml.IsInt() && ml.Int() == 0) || (ml.IsText() && platform::LowerCase(platform::Trim(ml.Text())) == "0"))
        SetBoxValue(PropMarginLeft, PropValue(16));
      break;
    }
  }
  (void)itemSym;
  // "blank" is what the style gives when no list-style-type applies (the
  // default sheet sets it on the lists themselves).
  const TListStyle styleType = prop.GetListStyleType();
  if (styleType != TListStyle::Blank) ListStyleType = styleType;
  const std::string image = prop.GetListStyleImage();
  if (!image.empty()) MakeRare().ListImage = std::make_unique<TImageObj>(master, image);
  listFont_ = BoxValuesOf(master).ListFonts.Shared(prop.GetFont());
}

TBlockLI::~TBlockLI() = default;

int TBlockLI::Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth,
                     int aHeight, int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
  // A picture not yet loaded is laid out once in a 100 by 100 room. One that failed is dropped, so
  // Draw and Dump fall back to the style's marker.
  if (TImageObj* image = Image(); image && Root && Root->ShowImages) {
    if (image->Kind() == TImageObj::PictureKind::None)
      image->Layout(Root, canvas, nullptr, 100, 100);
    if (image->Kind() == TImageObj::PictureKind::Error) rare_->ListImage.reset();
  }
  FirstLineHt = 0;
  // An item inside this one waits for its own baseline; this one's waiting
  // resumes after it.
  TLayoutContext detached;
  TLayoutContext& context = Root ? Root->LayoutContext() : detached;
  TContextSetting waiting(context.ListItemWaiting, true);
  TContextSetting baseline(context.ListItemBaseline, 0);
  // Both settings hold while the block lays out. Whatever that layout writes to ListItemBaseline
  // becomes FirstLineHt; if nothing writes it, the value stays 0 and Draw draws no marker.
  const int h = TBlock::Layout(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
  FirstLineHt = context.ListItemBaseline;
  return h;
}

int TBlockLI::Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
                   int x, int xRef, int yRef) {
  const int result = TBlock::Draw(canvas, context, aRect, x, xRef, yRef);
  // The marker is drawn over the block's own drawing. Hidden items, display-none items and items
  // with no known baseline get none.
  if (DisplayNone || Visibility == TVisibility::Hidden || FirstLineHt <= 0) return result;
  // FirstLineHt is a document y; less the scroll offset it becomes a window y. A marker more than
  // 50 pixels outside the clip is skipped.
  const int baseline = FirstLineHt - YOffOf(Root);
  if (baseline < aRect.top - 50 || baseline > aRect.bottom + 50) return result;
  // The marker's x follows the item's placement: a relative item shifts by its offsets, and an
  // absolute item measures from xRef.
  int cx = x + Indent;
  if (Positioning == TPositioning::Relative) cx += LeftP;
  if (Positioning == TPositioning::Absolute) cx = xRef + Indent;
  const int y = Positioning == TPositioning::Relative ? baseline + TopP : baseline;
  if (TImageObj* image = Image(); image && image->ShowsPicture()) {
    if (const platform::Bitmap* picture = image->Bitmap())
      canvas.Draw(cx - 16, y - picture->Height(), *picture);
    return result;
  }
  const platform::Colour colour = ListFont().color;
  if (ListType != TListType::Definition &&
      (ListStyleType == TListStyle::Decimal || ListStyleType == TListStyle::LowerAlpha ||
       ListStyleType == TListStyle::UpperAlpha || ListStyleType == TListStyle::LowerRoman ||
       ListStyleType == TListStyle::UpperRoman)) {
    const std::u16string text = ListMarkerText(ListStyleType, ListNumber);
    const int level = canvas.Save();
    canvas.font = ListFont();
    canvas.textAlign = platform::TA_RIGHT | platform::TA_BASELINE;
    canvas.bkMode = platform::BkMode::Transparent;
    // The text is right-aligned on the baseline and ends 10 pixels left of the content, e.g. with
    // cx 40, "12." ends at x 30.
    canvas.ExtTextOut(cx - 10, y, 0, nullptr, text);
    canvas.Restore(level);
    return result;
  }
  // None, Blank and any other style without a shape draw nothing here.
  if (ListStyleType != TListStyle::Circle && ListStyleType != TListStyle::Disc &&
      ListStyleType != TListStyle::Square)
    return result;
  const int level = canvas.Save();
  canvas.pen = {colour, 1, platform::PenStyle::Solid};
  canvas.brush = {colour, platform::BrushStyle::Solid};
  switch (ListStyleType) {
    case TListStyle::Circle:
      canvas.brush.style = platform::BrushStyle::Clear;
      // A hollow 7 by 7 circle whose bottom is the baseline; the disc and the square fill a 5 by 5
      // box one pixel above it.
      canvas.Ellipse({cx - 16, y - 7, cx - 9, y});
      break;
    case TListStyle::Disc:
      canvas.Ellipse({cx - 15, y - 6, cx - 10, y - 1});
      break;
    default:
      canvas.FillRect({cx - 15, y - 6, cx - 10, y - 1});
      break;
  }
  canvas.Restore(level);
  return result;
}

void TBlockLI::Dump(LayoutDumpWriter& writer) const {
  std::string line = DumpLine("li");
  if (!DisplayNone) {
    const std::u16string text = ListType == TListType::Definition
                                    ? std::u16string()
                                    : ListMarkerText(ListStyleType, ListNumber);
    line += " marker ";
    // A picture shows as "image", numbered styles as their quoted text and definition items as
    // "none"; shapes show the style's name from ListStyleTypes.
    line += Image() ? "image" : !text.empty() ? LayoutDumpWriter::Quoted(text)
            : ListType == TListType::Definition
                ? "none"
                : std::string(ListStyleTypes[static_cast<size_t>(ListStyleType)]);
    line += " base=" + std::to_string(FirstLineHt);
  }
  writer.Line(line);
  // A display-none item writes only its own line, with no marker, baseline or content.
  if (DisplayNone) return;
  LayoutDumpWriter::Nested nested(writer);
  DumpCell(writer, MyCell);
}

// The item leaves this choice to its cell's last section.
bool TBlockLI::DropDefaultBottomMargin() { return MyCell.CheckLastBottomMargin(); }

}  // namespace htmlview
