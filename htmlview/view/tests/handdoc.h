/*
 * Supplies fake documents for the viewer tests: LinesSection lays out a list of fixed-pitch text
 * lines, draws them character by character, maps points to character positions and back, copies
 * the selected text and reports links, and BuildHandDoc reads the line language above and appends
 * such sections, page markers and ids to a section list. Each line takes its length plus one
 * position for the break after it, so a section's length is the sum of those. The builder keeps
 * its own running position to place link targets, and layout advances its curs by the same
 * lengths, so the two agree as long as sections are added in order.
 */
#pragma once
// Documents assembled by hand for the viewer's tests: a section of text
// lines (8 pixels a character, 20 a line, text from x 10) that draws,
// selects, copies and answers hit tests and links, and a builder that turns
// a tiny line language into such sections:
//   text            a line of the current paragraph
//   (empty line)    ends the paragraph (the next line starts a section)
//   @link URL TEXT  a line whose text is a link to URL
//   @tall N         a blank section N pixels tall
//   @id NAME        NAME leads to the next section
//   @title TEXT     the document's title
//   @page           a page-break marker
//   @throw          a section whose drawing raises
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "htmlview/layout/docroot.h"
#include "htmlview/layout/simplesections.h"
#include "htmlview/view/docbuilder.h"
#include "platform/widgets/canvas.h"
#include "platform/os/sysutils.h"

namespace handdoc {

using namespace htmlview;

// Every method and every test computes pixels from these three constants; for example, column c of
// a line starts at x = 10 + 8c.
constexpr int kCharW = 8;
constexpr int kLineH = 20;
constexpr int kLeft = 10;

// A section of plain text lines, with no wrapping, that also counts its layouts and draws for the
// tests to inspect.
class LinesSection : public TSectionBase {
 public:
  // Line is the index of the line that acts as a link, and HitLink hands back a copy of Target.
  struct Link {
    int Line = 0;
    TUrlTarget Target;
  };
  // A nonzero fixedHeight replaces the 20 pixels a line height, which is how a section with no
  // lines still takes room.
  LinesSection(TSectionListBase* root, int fixedHeight = 0) : TSectionBase(root), fixedHeight_(fixedHeight) {}

  std::vector<std::u16string> Lines;
  std::vector<Link> Links;
  // Counted before the throw and before the clip test, so it records every call, including ones
  // that raise or draw nothing.
  int Draws = 0;
  std::vector<int> Widths;   // the width of every layout
  bool Throws = false;       // drawing raises
  // One static value shared by every section, set on the canvas before each glyph.
  static inline std::string FontName = "Times New Roman";

  // Walks the earlier lines, adding each length plus one for its break. For "Hello", "World":
  // LineStart(1) = 6 and LineStart(2) = 12, which is also Len. line must not exceed Lines.size().
  int LineStart(int line) const {
    int p = 0;
    for (int i = 0; i < line; ++i) p += static_cast<int>(Lines[i].size()) + 1;
    return p;
  }
  // Height is fixedHeight_ when set, otherwise 20 per line. Len covers every line with its break,
  // and curs moves on by Len so the next section starts after it. maxWidth is set to, not maxed
  // with, the margin plus the widest line, so "alpha", "beta" gives 10 + 5·8 = 50.
  int Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
             IndentManager& iMgr, int& maxWidth, int& curs) override {
    Widths.push_back(aWidth);
    SectionHeight = fixedHeight_ ? fixedHeight_ : static_cast<int>(Lines.size()) * kLineH;
    const int h = TSectionBase::Layout(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
    Len = LineStart(static_cast<int>(Lines.size()));
    curs += Len;
    int widest = 0;
    for (const auto& l : Lines) widest = std::max(widest, static_cast<int>(l.size()));
    maxWidth = kLeft + widest * kCharW;
    return h;
  }
  // Returns the section's bottom in document coordinates whether or not anything was painted.
  int Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
           int x, int xRef, int yRef) override {
    ++Draws;
    if (Throws) throw platform::Exception("section cannot draw");
    if (!MeetsClip(aRect)) return DrawTop + SectionHeight;
    for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
      // A printed page never cuts a line: one that would cross the page's
      // end ends the page above it.
      const int docTop = DrawTop + i * kLineH;
      if (context.Printing && docTop > Root->YOff && docTop < context.PageBottom &&
          docTop + kLineH > context.PageBottom)
        context.PageBottom = docTop;
      // Converts to panel coordinates by subtracting the scroll offset, and skips lines wholly
      // outside aRect.
      const int top = DrawTop - Root->YOff + i * kLineH;
      if (top >= aRect.bottom || top + kLineH <= aRect.top) continue;
      const int start = StartCurs + LineStart(i);
      // Any Link entry for this line makes its unselected glyphs blue.
      const bool link = std::any_of(Links.begin(), Links.end(), [&](const Link& l) { return l.Line == i; });
      for (int c = 0; c < static_cast<int>(Lines[i].size()); ++c) {
        const int pos = start + c;
        // The selection is half-open: SelB is inside it and SelE is not.
        const bool selected = pos >= Root->SelB && pos < Root->SelE;
        const int cx = x + kLeft + c * kCharW;
        // The highlight goes down first, and the clear brush keeps the glyph's background from
        // painting over it.
        if (selected) canvas.FillRect({cx, top, cx + kCharW, top + kLineH}, platform::clHighlight);
        canvas.brush.style = platform::BrushStyle::Clear;
        canvas.font.name = FontName;
        canvas.font.height = 16;
        canvas.SetTextColor(selected ? platform::clHighlightText : link ? platform::clBlue : platform::clBlack);
        canvas.TextOut(cx, top + 2, std::u16string(1, Lines[i][c]));
      }
    }
    return DrawTop + SectionHeight;
  }
  // Returns -1 above, below, or in an empty section. A point below the last line falls onto that
  // line. The column rounds to the nearest character edge: At(0, 6) gives x = 60, and (60 − 10 +
  // 4) / 8 = 6. Past the line's end the column clamps to its length, and inText is true only over
  // the glyphs.
  int CursorAt(platform::Canvas&, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) override {
    if (Lines.empty() || y < SectionTop || y >= SectionTop + SectionHeight) return -1;
    const int line = std::min((y - SectionTop) / kLineH, static_cast<int>(Lines.size()) - 1);
    const int len = static_cast<int>(Lines[line].size());
    const int col = std::clamp((x - kLeft + kCharW / 2) / kCharW, 0, len);
    inText = x >= kLeft && x < kLeft + len * kCharW;
    xr = kLeft + col * kCharW;
    yr = SectionTop + line * kLineH;
    caretHt = kLineH;
    return StartCurs + LineStart(line) + col;
  }
  // Positions outside [StartCurs, StartCurs + Len) return false. The break after each line reads
  // as a space, so a word never runs from one line into the next.
  bool CharAt(int pos, char16_t& ch, TSectionBase*& obj) override {
    if (pos < StartCurs || pos >= StartCurs + Len) return false;
    int p = pos - StartCurs;
    for (const auto& l : Lines) {
      if (p < static_cast<int>(l.size())) {
        ch = l[p];
        obj = this;
        return true;
      }
      if (p == static_cast<int>(l.size())) {
        ch = u' ';
        obj = this;
        return true;
      }
      p -= static_cast<int>(l.size()) + 1;
    }
    return false;
  }
  // Clips the selection to each line plus its break, from start to start + len + 1. If the
  // selection reaches the break, the line's rest goes out with a line end. Selecting 6 to 14 in
  // "first line", "second line" copies "line" with a line end, then "sec".
  void CopyText(SelTextCount& holder) override {
    for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
      const int start = StartCurs + LineStart(i);
      const int len = static_cast<int>(Lines[i].size());
      const int from = std::max(Root->SelB, start) - start;
      const int to = std::min(Root->SelE, start + len + 1) - start;
      if (to <= from) continue;
      if (to > len) {
        holder.AddTextCR(Lines[i].data() + from, len - from);
      } else {
        holder.AddText(Lines[i].data() + from, to - from);
      }
    }
  }
  // The break position maps to the x just after the line's last character.
  bool CursorToXY(platform::Canvas*, int cursor, int& x, int& y) override {
    if (cursor < StartCurs || cursor >= StartCurs + Len) return false;
    int p = cursor - StartCurs;
    for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
      const int len = static_cast<int>(Lines[i].size());
      if (p <= len) {
        x = kLeft + p * kCharW;
        y = SectionTop + i * kLineH;
        return true;
      }
      p -= len + 1;
    }
    return false;
  }
  // Document positions equal source positions here. One past the end is accepted, unlike CharAt
  // and CursorToXY.
  int DocPosOf(int sourcePos, bool) override {
    if (sourcePos < StartCurs || sourcePos > StartCurs + Len) return -1;
    return sourcePos;
  }
  // A hit needs the point on a link line and inside that line's glyphs. It then copies the target
  // and returns guUrl, otherwise 0.
  unsigned HitLink(platform::Canvas&, int x, int y, std::unique_ptr<TUrlTarget>& url, TFormControlObj*&,
                   std::string&) override {
    if (y < SectionTop || y >= SectionTop + SectionHeight) return 0;
    const int line = (y - SectionTop) / kLineH;
    for (const Link& l : Links) {
      if (l.Line != line) continue;
      const int len = static_cast<int>(Lines[line].size());
      if (x < kLeft || x >= kLeft + len * kCharW) continue;
      url = std::make_unique<TUrlTarget>(l.Target);
      return guUrl;
    }
    return 0;
  }

 private:
  int fixedHeight_;
};

// UTF-8 to UTF-16 through Qt.
inline std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

// The builder of the line language above.
inline void BuildHandDoc(TSectionList& doc, const TDocumentSource& source, TParsedDocument& parsed) {
  // current is the paragraph being filled and is owned here until flush moves it into doc.
  const std::vector<std::string> lines = SplitLines(*source.Text);
  std::unique_ptr<LinesSection> current;
  // Ids wait here until the next section is flushed, so that section is the one they name.
  std::vector<std::string> pendingIds;
  // Mirrors the position layout will give the next section, so link targets read document
  // positions.
  int curs = 0;
  // With no current section it does nothing, so repeated blank lines are harmless and pending ids
  // stay for the next section.
  auto flush = [&] {
    if (!current) return;
    for (const std::string& id : pendingIds) doc.AddIDObject(id, current.get());
    pendingIds.clear();
    curs += current->LineStart(static_cast<int>(current->Lines.size()));
    doc.Add(std::move(current), 0);
  };
  for (const std::string& line : lines) {
    if (line.empty()) {
      flush();
      continue;
    }
    // Does not end the paragraph, and a later @title replaces an earlier one.
    if (line.rfind("@title ", 0) == 0) {
      parsed.Title = line.substr(7);
      continue;
    }
    // Flushes first so the id attaches to the section that follows, not to the one in progress.
    if (line.rfind("@id ", 0) == 0) {
      flush();
      pendingIds.push_back(line.substr(4));
      continue;
    }
    // A section of its own, one line long, flushed at once.
    if (line == "@throw") {
      flush();
      current = std::make_unique<LinesSection>(&doc);
      current->Lines.push_back(u"boom");
      current->Throws = true;
      flush();
      continue;
    }
    // The page marker takes no character positions, so curs is left as it is.
    if (line == "@page") {
      flush();
      doc.Add(std::make_unique<TPage>(&doc), 0);
      continue;
    }
    // A section with no lines and Len 0. std::stoi throws if N is not a number.
    if (line.rfind("@tall ", 0) == 0) {
      flush();
      current = std::make_unique<LinesSection>(&doc, std::stoi(line.substr(6)));
      flush();
      continue;
    }
    // A paragraph's section is created only by its first text or link line.
    if (!current) current = std::make_unique<LinesSection>(&doc);
    // Text after the first space is the link text; with no space the URL is shown as its own text.
    // The target covers start to start + the byte count of text. For "@link other.htm Other page"
    // after "plain text", that is 11 to 21.
    if (line.rfind("@link ", 0) == 0) {
      const std::string rest = line.substr(6);
      const size_t sp = rest.find(' ');
      const std::string url = rest.substr(0, sp);
      const std::string text = sp == std::string::npos ? url : rest.substr(sp + 1);
      LinesSection::Link link;
      link.Line = static_cast<int>(current->Lines.size());
      const int start = curs + current->LineStart(link.Line);
      link.Target.Assign(url, "", nullptr, start);
      link.Target.TutLast = start + static_cast<int>(text.size());
      current->Links.push_back(link);
      current->Lines.push_back(U16(text));
      continue;
    }
    current->Lines.push_back(U16(line));
  }
  // Adds the last paragraph when the source doesn't end with a blank line.
  flush();
}

}  // namespace handdoc
