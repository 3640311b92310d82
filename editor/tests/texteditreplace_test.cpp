// The whole text replaced by a file's bytes as one undoable step (the file
// changed on disk and the editor follows it): the lines and the bytes a
// save writes are the file's exactly, the caret, the first shown line and
// column stay where the new text still has them, one Undo gives back the
// text as it was and one Redo the file's again, and the clean point set
// after the replacement makes the undone text a change. The same text again
// is no step, and the file's form (mark, encoding, line breaks) is no part
// of any step: it is the file's as it is on disk.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/textedit.h"

namespace editor {
namespace {

// Lines "line 1" .. "line n", each ending with a break.
std::string Numbered(int n, const std::string& lineBreak = "\r\n") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + lineBreak;
  return text;
}

class ReplaceTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ed = std::make_unique<TTextEdit>();
    ed->resize(400, 200);
    ed->show();
  }
  void Load(const std::string& bytes) {
    ed->Lines().LoadFromBytes(bytes);
    ed->SetModified(false);
  }
  std::unique_ptr<TTextEdit> ed;
};

// Tabs, trailing blanks, mixed breaks, a byte-order mark and a last line
// without a break all reach the lines untouched, whatever the options that
// change typed text (trimming, tabs to spaces, auto indent) say; a save at
// once writes the very bytes.
TEST_F(ReplaceTextTest, TheLinesAndTheSavedBytesAreTheFilesExactly) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"blanks and tabs", "a\r\nb\r\n", "[H]\r\n\tkey = 1  \r\n  \r\nx\t\r\n"},
      {"mixed breaks, no break at the end", "a\nb\n", "one\r\ntwo\nthree\rfour"},
      {"a mark and LF breaks", "a\r\n", "\xEF\xBB\xBF[H]\nk=\xC3\xA4\n"},
      {"from empty", "", "x\r\ny\r\n"},
      {"to empty", "x\r\ny\r\n", ""},
      {"Windows-1252", "a\r\n", "k=\xE4\r\n"},
  };
  for (const TTextEditorOptions on :
       {TTextEditorOptions{0}, OptionBit(eoTrimTrailingSpaces) | OptionBit(eoTabsToSpaces) | OptionBit(eoAutoIndent)}) {
    ed->SetOptions(kDefaultTextEditorOptions | on);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Load(c.before);
      ed->ReplaceTextWithBytes(c.after);
      TTextEditStringList loaded;
      loaded.LoadFromBytes(c.after);
      EXPECT_EQ(ed->Lines().GetTextStr(), loaded.GetTextStr());
      // (An editor emptied keeps one empty line, which a load of no bytes
      // does not make: the same text, the same bytes.)
      if (loaded.Count() > 0) {
        EXPECT_EQ(ed->Lines().Count(), loaded.Count());
      }
      EXPECT_EQ(ed->Lines().Encoded().bytes, c.after);
    }
  }
}

// The user's place: the caret's line and column and the first shown line
// stay when the file still has them (a line added near the top or at the
// end), and go to the nearest the file has when it got shorter.
TEST_F(ReplaceTextTest, TheCaretAndTheFirstShownLineStayWhereTheTextStillHasThem) {
  struct Case {
    const char* name;
    std::string after;
    TBufferCoord caret;
    int topLine;
  };
  std::string addedNearTop = Numbered(400);
  addedNearTop.insert(0, "added\r\n");
  const Case cases[] = {
      {"a line added near the top", addedNearTop, {4, 300}, 280},
      {"a line added at the end", Numbered(400) + "added\r\n", {4, 300}, 280},
      {"the same text", Numbered(400), {4, 300}, 280},
      // 101 lines with the empty one after the last break.
      {"cut to 100 lines", Numbered(100), {4, 101}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Numbered(400));
    ed->SetCaretXY(TBufferCoord{4, 300});
    ed->SetTopLine(280);
    ASSERT_EQ(ed->TopLine(), 280);
    ed->ReplaceTextWithBytes(c.after);
    EXPECT_EQ(ed->CaretXY(), c.caret);
    if (c.topLine > 0)
      EXPECT_EQ(ed->TopLine(), c.topLine);
    else
      EXPECT_LE(ed->TopLine(), ed->Lines().Count());
    EXPECT_FALSE(ed->SelAvail());
  }
}

// One Undo takes the whole replacement back, one Redo makes it again; the
// clean point set after it (the file as loaded) makes the old text a change
// and the file's text none.
TEST_F(ReplaceTextTest, OneUndoGivesBackTheTextAsItWasAndTheCleanPointIsTheFile) {
  const std::string before = Numbered(40);
  std::string after = Numbered(40);
  after.replace(after.find("line 7\r\n"), 8, "line seven\r\nline 7a\r\n");
  Load(before);
  // An edit of the user's before the file changed, then undone: the undo
  // history goes on past the replacement.
  ed->SetCaretXY(TBufferCoord{1, 2});
  ed->SetSelText(u"x");
  ed->Undo();
  ASSERT_EQ(ed->Lines().Encoded().bytes, before);
  ed->SetCaretXY(TBufferCoord{3, 20});

  ed->ReplaceTextWithBytes(after);
  ed->SetModified(false);
  ASSERT_EQ(ed->Lines().Encoded().bytes, after);
  EXPECT_TRUE(ed->CanUndo());
  ed->Undo();
  EXPECT_EQ(ed->Lines().Encoded().bytes, before);
  EXPECT_TRUE(ed->Modified());
  ed->Redo();
  EXPECT_EQ(ed->Lines().Encoded().bytes, after);
  EXPECT_FALSE(ed->Modified());
}

// The file written again with the same text, in the same form or another:
// no step is added (one Undo still takes back the user's last edit), the
// caret stays, and the lines take the file's form.
TEST_F(ReplaceTextTest, TheSameTextAgainIsNoStep) {
  const std::string before = Numbered(40);
  struct Case {
    const char* name;
    std::string after;
  };
  const Case cases[] = {
      {"the same bytes", before},
      {"LF breaks and a mark", "\xEF\xBB\xBF" + Numbered(40, "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(before);
    ed->SetCaretXY(TBufferCoord{1, 2});
    ed->SetSelText(u"x");
    // The user's edit reached the file (a save by another program).
    std::string after = c.after;
    after.insert(after.find("line 2"), "x");
    ed->SetCaretXY(TBufferCoord{3, 20});
    ed->ReplaceTextWithBytes(after);
    EXPECT_EQ(ed->Lines().Encoded().bytes, after);
    EXPECT_EQ(ed->CaretXY(), (TBufferCoord{3, 20}));
    ed->Undo();
    EXPECT_EQ(ed->Lines().Encoded().bytes, c.after);   // the text before the edit, in the file's form
    EXPECT_FALSE(ed->CanUndo());
  }
}

// Undo after a replacement gives back the earlier text, not the earlier
// form: the form is the file's as it is now (here a mark and LF breaks
// where the text was loaded without a mark and with CR LF), and a save
// after the Undo writes the earlier text in it.
TEST_F(ReplaceTextTest, UndoGivesBackTheTextInTheFilesPresentForm) {
  Load("[S]\r\nk=1\r\n");
  ed->ReplaceTextWithBytes("\xEF\xBB\xBF[S]\nk=2\nm=3\n");
  ed->Undo();
  EXPECT_EQ(ed->Lines().GetTextStr(), u"[S]\r\nk=1\r\n");
  EXPECT_EQ(ed->Lines().Encoded().bytes, "\xEF\xBB\xBF[S]\nk=1\n");
  ed->Redo();
  EXPECT_EQ(ed->Lines().Encoded().bytes, "\xEF\xBB\xBF[S]\nk=2\nm=3\n");
}

}  // namespace
}  // namespace editor
