/*
 * Tests for the highlighter attributes, the shared highlighter framework and the colours file,
 * with the INI highlighter as the concrete class. Attribute setters notify through OnChange only
 * on a real change, and the framework passes those notices to every hooked listener except while a
 * layout is loading. SaveToFile writes one section per attribute, in name order, each with
 * Background, Foreground and Style keys. LoadFromFile reads them back and refuses values out of
 * range. Saving edits an existing file in place and keeps what it does not own. Concurrent saves
 * from two processes and an unwritable path are checked as well.
 */
#include "editor/highlighter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/inihighlighter.h"
#include "platform/os/profile.h"
#include "platform/os/sysutils.h"
#include "testsupport/copies.h"
#include "testsupport/replacements.h"
#include "testsupport/testenv.h"

namespace editor {
namespace {

// ---------------------------------------------------------------------------
// Attributes

TEST(HighlighterAttributes, SettersNotifyOnlyOnChange) {
  // A new attribute has both colours clNone and no style, so setting those same values below must
  // stay silent.
  TEdHighlighterAttributes attr("Key");
  EXPECT_EQ(attr.Name(), "Key");
  EXPECT_EQ(attr.Background(), clNone);
  EXPECT_EQ(attr.Foreground(), clNone);
  EXPECT_EQ(attr.Style(), 0);
  int notes = 0;
  TEdObject* last = nullptr;
  attr.OnChange = [&](TEdObject* sender) {
    ++notes;
    last = sender;
  };
  attr.SetBackground(clNone);
  attr.SetStyle(0);
  EXPECT_EQ(notes, 0);
  attr.SetBackground(0x123456);
  attr.SetForeground(clWindowText);
  attr.SetStyle(fsBold);
  // Each of the three setters made a real change, so there are three notices, all with the
  // attribute itself as sender.
  EXPECT_EQ(notes, 3);
  EXPECT_EQ(last, &attr);

  notes = 0;
  // Integer style bits are 1 bold, 2 italic, 4 underline and 8 strike-out, so 6 is italic plus
  // underline.
  attr.SetStyleFromInteger(6);   // plain, then italic, then underline
  EXPECT_EQ(attr.Style(), fsItalic | fsUnderline);
  EXPECT_EQ(notes, 3);
  EXPECT_EQ(attr.StyleToInteger(), 6);
  // 15 sets all four bits and reads back unchanged.
  attr.SetStyleFromInteger(15);
  EXPECT_EQ(attr.StyleToInteger(), 15);
  attr.SetStyleFromInteger(3);
  EXPECT_EQ(attr.Style(), fsBold | fsItalic);
}

TEST(HighlighterAttributes, AssignCopiesNameAndValuesWithOneNotification) {
  TEdHighlighterAttributes a("A");
  a.SetBackground(1);
  a.SetForeground(2);
  a.SetStyle(fsUnderline);
  TEdHighlighterAttributes b("B");
  int notes = 0;
  b.OnChange = [&notes](TEdObject*) { ++notes; };
  // Assign copies the name as well as the values and fires a single notice; repeating it with
  // nothing left to change fires none.
  b.Assign(a);
  EXPECT_EQ(b.Name(), "A");
  EXPECT_EQ(b.Background(), 1u);
  EXPECT_EQ(b.Foreground(), 2u);
  EXPECT_EQ(b.Style(), fsUnderline);
  EXPECT_EQ(notes, 1);
  b.Assign(a);
  EXPECT_EQ(notes, 1);
}

TEST(HighlighterAttributes, DefaultsDecideWhatALayoutStores) {
  TEdHighlighterAttributes a("A");
  a.SetForeground(clGreen);
  // SaveDefaults records the current values as defaults. A value is stored in a layout only while
  // it differs from its default, so changing the foreground makes it stored and leaves background
  // and style unstored.
  a.SaveDefaults();
  EXPECT_FALSE(a.IsForegroundStored());
  a.SetForeground(clSilver);
  EXPECT_TRUE(a.IsForegroundStored());
  EXPECT_FALSE(a.IsBackgroundStored());
  EXPECT_FALSE(a.IsStyleStored());
}

// ---------------------------------------------------------------------------
// Highlighter framework

class Listener {
 public:
  // Records each sender; a null entry marks a notice not tied to one attribute, as SetEnabled
  // sends.
  void Changed(TEdObject* sender) { senders.push_back(sender); }
  std::vector<TEdObject*> senders;
};

TEST(CustomHighlighter, HooksHearAttributeChangesAndEnabled) {
  TIniHighlighter hl;
  Listener first, second;
  // Both listeners are hooked, so one change of the key attribute reaches each once, with that
  // attribute as sender.
  hl.HookAttrChangeEvent(NotifyMethod<&Listener::Changed>(&first));
  hl.HookAttrChangeEvent(NotifyMethod<&Listener::Changed>(&second));
  hl.KeyAttri()->SetForeground(0x0000FF);
  ASSERT_EQ(first.senders.size(), 1u);
  EXPECT_EQ(first.senders[0], hl.KeyAttri());
  EXPECT_EQ(second.senders.size(), 1u);

  // Only the first call changes Enabled, so only one notice arrives, and it carries a null sender.
  hl.SetEnabled(false);
  hl.SetEnabled(false);
  ASSERT_EQ(first.senders.size(), 2u);
  EXPECT_EQ(first.senders[1], nullptr);

  // After unhooking, the first listener stays at two notices while the second still gets the
  // string attribute's change.
  hl.UnhookAttrChangeEvent(NotifyMethod<&Listener::Changed>(&first));
  hl.StringAttri()->SetStyle(fsBold);
  EXPECT_EQ(first.senders.size(), 2u);
  EXPECT_EQ(second.senders.size(), 3u);

  // While read from a window layout nobody hears anything; loading ends with one notice.
  hl.SetLoading(true);
  // During loading the change is swallowed; Loaded ends it with one notice, so the count moves
  // from 3 to 4 only then.
  hl.StringAttri()->SetStyle(0);
  EXPECT_EQ(second.senders.size(), 3u);
  hl.Loaded();
  EXPECT_EQ(second.senders.size(), 4u);
}

TEST(CustomHighlighter, DuplicateAttributeNamesAreRefused) {
  TIniHighlighter hl;
  // "comment" clashes with "Comment" because names compare without regard to case, and the throw
  // leaves the count at eight.
  EXPECT_THROW(hl.AddAttribute(std::make_unique<TEdHighlighterAttributes>("comment")), platform::EListError);
  EXPECT_EQ(hl.GetAttributeCount(), 8);
  hl.AddAttribute(std::make_unique<TEdHighlighterAttributes>("Extra"));
  EXPECT_EQ(hl.GetAttribute(1)->Name(), "Extra");   // name order, without regard to case
}

TEST(CustomHighlighter, AssignCopiesByExactName) {
  TIniHighlighter source;
  source.KeyAttri()->SetForeground(0x111111);
  source.CommentAttri()->SetStyle(fsBold);
  source.SetDefaultFilter("Other|*.x");
  source.SetEnabled(false);
  TIniHighlighter target;
  auto* extra = target.AddAttribute(std::make_unique<TEdHighlighterAttributes>("Extra"));
  extra->SetForeground(0x222222);
  // Assign matches attributes by exact name. It copies values onto the key and comment attributes
  // and leaves "Extra" alone, since the source has none by that name. It also copies the filter
  // and the enabled flag.
  target.Assign(source);
  EXPECT_EQ(target.KeyAttri()->Foreground(), 0x111111u);
  EXPECT_EQ(target.CommentAttri()->Style(), fsBold);
  EXPECT_EQ(extra->Foreground(), 0x222222u);   // no namesake: kept
  EXPECT_EQ(target.GetDefaultFilter(), "Other|*.x");
  EXPECT_FALSE(target.Enabled());
}

// ---------------------------------------------------------------------------
// The colours file

class SyntaxIni : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, so no test sees another's file.
  std::string dir = testsupport::MakeTempDir("syntax");
  std::string path = dir + "/syntax.ini";
};

TEST_F(SyntaxIni, SavedSectionsInNameOrderAndReadBack) {
  TIniHighlighter hl;
  hl.CommentAttri()->SetStyle(fsBold | fsItalic);
  hl.KeyAttri()->SetForeground(0x0000FF);
  hl.NumberAttri()->SetBackground(clHighlight);
  hl.TextAttri()->SetStyle(fsUnderline | fsStrikeOut);
  // Four attributes are changed before saving; the other four keep the constructor's values.
  hl.SaveToFile(path);

  EXPECT_EQ(platform::GetPrivateProfileSectionNames(path),
            (std::vector<std::string>{"Comment", "Key", "Number", "Section", "Space", "String", "Symbol", "Text"}));
  for (const auto& section : platform::GetPrivateProfileSectionNames(path))
    EXPECT_EQ(platform::GetPrivateProfileKeys(section, path),
              (std::vector<std::string>{"Background", "Foreground", "Style"}));
  // Comment style 3 is bold plus italic, and 32768 is its default foreground 0x008000 (clGreen).
  // Its clNone background is written as 536870911, the highlight colour as -16777203, and Text
  // style 12 is underline plus strike-out.
  EXPECT_EQ(platform::GetPrivateProfileString("Comment", "Style", "", path), "3");
  EXPECT_EQ(platform::GetPrivateProfileString("Comment", "Foreground", "", path), "32768");
  EXPECT_EQ(platform::GetPrivateProfileString("Comment", "Background", "", path), "536870911");
  EXPECT_EQ(platform::GetPrivateProfileString("Number", "Background", "", path), "-16777203");
  EXPECT_EQ(platform::GetPrivateProfileString("Text", "Style", "", path), "12");

  TIniHighlighter other;
  int notes = 0;
  Listener listener;
  other.HookAttrChangeEvent(NotifyMethod<&Listener::Changed>(&listener));
  // True here because every section was written with all three keys; the values match attribute by
  // attribute, and the hooked listener hears the loaded changes.
  EXPECT_TRUE(other.LoadFromFile(path));
  for (int i = 0; i < hl.GetAttributeCount(); ++i) {
    SCOPED_TRACE(hl.GetAttribute(i)->Name());
    EXPECT_EQ(other.GetAttribute(i)->Background(), hl.GetAttribute(i)->Background());
    EXPECT_EQ(other.GetAttribute(i)->Foreground(), hl.GetAttribute(i)->Foreground());
    EXPECT_EQ(other.GetAttribute(i)->Style(), hl.GetAttribute(i)->Style());
  }
  EXPECT_FALSE(listener.senders.empty());
  (void)notes;

  // Saving an unchanged highlighter again leaves the file as it was.
  const std::string before = testsupport::ReadAll(path);
  // Nothing differs from the file, so saving must not rewrite it and the bytes stay equal.
  other.SaveToFile(path);
  EXPECT_EQ(testsupport::ReadAll(path), before);
}

TEST_F(SyntaxIni, HandWrittenFileWithOddSpacingCaseAndBadValues) {
  // Section and key names in any case, spaces around names and values, a comment line, bad numbers
  // and an unknown key.
  testsupport::WriteAll(path,
                        "; colours edited by hand\r\n"
                        "[COMMENT]\r\n"
                        "  foreground =  255  \r\n"
                        "\r\n"
                        "[key]\r\n"
                        "BACKGROUND=-16777211\r\n"
                        "Foreground=red\r\n"
                        "Style= 5\r\n"
                        "[Number]\r\n"
                        "Foreground=99999999999\r\n"
                        "Background=305419896\r\n"
                        "Style=99\r\n"
                        "[Section]\r\n"
                        "Style=-1\r\n"
                        "Foreground=4278190088\r\n"
                        "[String]\r\n"
                        "Background=$00FF00\r\n"
                        "[Symbol]\r\n"
                        "[Text]\r\n"
                        "Style=0\r\n"
                        "Unknown=1\r\n");
  TIniHighlighter hl;
  // [Space] is missing and [Symbol] is empty: false, but the rest is loaded.
  EXPECT_FALSE(hl.LoadFromFile(path));

  // Only the comment foreground changes.
  EXPECT_EQ(hl.CommentAttri()->Foreground(), 255u);
  // Keys absent from a section leave their attribute as constructed, here the italic style and the
  // clNone background.
  EXPECT_EQ(hl.CommentAttri()->Style(), fsItalic);
  EXPECT_EQ(hl.CommentAttri()->Background(), clNone);
  // A system colour stored as a negative number; a word keeps the colour.
  EXPECT_EQ(hl.KeyAttri()->Background(), 0xFF000005u);
  EXPECT_EQ(hl.KeyAttri()->Foreground(), clNone);
  // Style 5 is bold plus underline; the space after '=' is ignored.
  EXPECT_EQ(hl.KeyAttri()->Style(), fsBold | fsUnderline);
  // Out of range: too large for 32 bits, not a colour, style above 15.
  EXPECT_EQ(hl.NumberAttri()->Foreground(), clNone);
  EXPECT_EQ(hl.NumberAttri()->Background(), clNone);
  EXPECT_EQ(hl.NumberAttri()->Style(), 0);
  // A negative style is kept out; the unsigned form of a system colour is one.
  EXPECT_EQ(hl.SectionAttri()->Style(), fsBold);
  EXPECT_EQ(hl.SectionAttri()->Foreground(), 0xFF000008u);
  // A value written with a leading $ is read as hexadecimal.
  EXPECT_EQ(hl.StringAttri()->Background(), 0x00FF00u);
  EXPECT_EQ(hl.TextAttri()->Style(), 0);
  // [Space] is missing altogether, so its attribute keeps clNone.
  EXPECT_EQ(hl.SpaceAttri()->Foreground(), clNone);
}

TEST_F(SyntaxIni, MissingFileKeepsEverything) {
  TIniHighlighter hl;
  // A missing file returns false and changes no colour or style.
  EXPECT_FALSE(hl.LoadFromFile(dir + "/none.ini"));
  EXPECT_EQ(hl.CommentAttri()->Foreground(), clGreen);
  EXPECT_EQ(hl.SectionAttri()->Style(), fsBold);
}

// Two copies of the program closing at the same moment, round after round,
// each saving every colour of its own: the file then holds all the colours
// of one of them, never a mix of both, nor a section short of a key.
TEST_F(SyntaxIni, TwoCopiesSavingAtOnceLeaveEveryColourOfOne) {
  // Each round starts from no file, so what is read back can only come from the two copies.
  constexpr int kRounds = 30;
  const TColor kColours[2] = {0x0000FF, 0x00FF00};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    platform::DeleteFile(path);
    // RunCopiesAtOnce runs the lambda in two copies and collects their results, which must both be
    // 0.
    const std::vector<int> ends = testsupport::RunCopiesAtOnce(2, [&](int copy) {
      TIniHighlighter hl;
      for (int i = 0; i < hl.GetAttributeCount(); ++i) hl.GetAttribute(i)->SetForeground(kColours[copy]);
      hl.SaveToFile(path);
      return 0;
    });
    EXPECT_EQ(ends, (std::vector<int>{0, 0}));
    // This process may hold the profile cached; flushing makes the next read see what the other
    // processes wrote.
    platform::FlushPrivateProfile(path);   // written by other processes
    TIniHighlighter saved;
    ASSERT_TRUE(saved.LoadFromFile(path));
    // The first attribute's colour tells which copy won. Every other attribute must share that
    // colour, and each section must hold all three keys.
    const TColor first = saved.GetAttribute(0)->Foreground();
    EXPECT_TRUE(first == kColours[0] || first == kColours[1]) << first;
    for (int i = 0; i < saved.GetAttributeCount(); ++i) {
      const std::string& name = saved.GetAttribute(i)->Name();
      EXPECT_EQ(saved.GetAttribute(i)->Foreground(), first) << name;
      EXPECT_EQ(platform::GetPrivateProfileKeys(name, path),
                (std::vector<std::string>{"Background", "Foreground", "Style"}))
          << name;
    }
  }
}

TEST_F(SyntaxIni, UnwritableFileRaises) {
  TIniHighlighter hl;
  try {
    // The folders on this path do not exist, so the save raises, and the message names the full
    // path.
    hl.SaveToFile(dir + "/missing/folder/syntax.ini");
    ADD_FAILURE() << "no error";
  } catch (const platform::EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir + "/missing/folder/syntax.ini");
  }
}

}  // namespace
}  // namespace editor

namespace editor {
namespace {

// One section as the highlighter writes its three keys.
std::string Keys(const char* name, const char* background, const char* foreground, const char* style,
                 const std::string& eol) {
  // Keys always come in the order Background, Foreground, Style, each line ending in eol.
  return std::string("[") + name + "]" + eol + "Background=" + background + eol + "Foreground=" + foreground + eol +
         "Style=" + style + eol;
}

// The sections of attributes left as the highlighter makes them, added in
// name order to a file with the line end eol, each after a blank line.
std::string Defaults(std::initializer_list<const char*> names, const std::string& eol) {
  const char* none = "536870911";
  std::string out;
  for (const char* name : names)
    out += eol + Keys(name, none, none, std::string(name) == "Section" ? "1" : "0", eol);
  return out;
}

// The colours file, byte for byte as the program has always written it, in
// one replacement: a new file; one the program wrote, saved with changed
// colours and loaded and saved unchanged; a hand-edited one (LF line ends,
// names in other case, other keys and sections, no final line end); and a
// Windows-1252 one with a duplicate section and a quoted value.
TEST_F(SyntaxIni, SavedBytesOfEveryKindOfFile) {
  const std::string crlf = "\r\n", lf = "\n";
  // A fresh save gives Comment its italic style 2 and its green foreground, and leaves the other
  // seven at their defaults, with a blank line between sections.
  const std::string written = Keys("Comment", "536870911", "32768", "2", crlf) +
                              Defaults({"Key", "Number", "Section", "Space", "String", "Symbol", "Text"}, crlf);
  // The three changed attributes carry their new values; Key's foreground 0x0000FF is written as
  // 255.
  const std::string changedWritten = Keys("Comment", "536870911", "32768", "3", crlf) + crlf +
                                     Keys("Key", "536870911", "255", "0", crlf) + crlf +
                                     Keys("Number", "-16777203", "536870911", "0", crlf) +
                                     Defaults({"Section", "Space", "String", "Symbol", "Text"}, crlf);
  // Names in other case, an indented key with spaces, a foreign key and section, LF line ends and
  // no final line end.
  const std::string handWritten =
      "; colours edited by hand\n[comment]\n  FOREGROUND =  255  \n\n[Key]\nBackground=-16777211\nStyle= 5\n"
      "Extra=kept\n[Other]\na=b\n[Text]\nStyle=0";
  // What saving adds to it: the missing sections, the last without a line end.
  auto handTail = [&](const char* numberBackground) {
    // Number, Section, Space, String and Symbol are absent from the hand-written file, so saving
    // appends them. pop_back drops the last line end, so the file still ends without one.
    std::string tail = lf + Keys("Number", numberBackground, "536870911", "0", lf) +
                       Defaults({"Section", "Space", "String", "Symbol"}, lf);
    tail.pop_back();
    return tail;
  };
  // Bytes above 127 in the comment must survive untouched. Only the first [Comment] serves the
  // attribute, and the quoted "128" loads as 128, as the loaded case shows.
  const std::string windows1252 =
      "; Farbe f\xFC" "r Kommentare\r\n[Comment]\r\nForeground=\"128\"\r\n[Comment]\r\nForeground=1\r\n\r\n"
      "[String]\r\nBackground=$00FF00\r\n\r\n";
  auto windowsTail = [&](const char* keyForeground, const char* numberBackground) {
    return crlf + Keys("Key", "536870911", keyForeground, "0", crlf) + crlf +
           Keys("Number", numberBackground, "536870911", "0", crlf) +
           Defaults({"Section", "Space", "Symbol", "Text"}, crlf);
  };
  struct Case {
    const char* name;
    std::optional<std::string> before;
    bool loadFirst;   // else the colours are changed
    std::string after;
    // How often saving replaced the file; 0 means the file was left as it was.
    int replacements;
  };
  // In edited files an existing key is rewritten in place, keeping the text before its value and
  // dropping trailing spaces. Missing keys go at the end of their section, before any blank line,
  // and missing sections follow at the end with the file's own line end.
  const Case cases[] = {
      {"new file", std::nullopt, true, written, 1},
      {"written by the program, changed", written, false, changedWritten, 1},
      {"written by the program, unchanged", written, true, written, 0},
      {"hand-written, changed", handWritten, false,
       "; colours edited by hand\n[comment]\n  FOREGROUND =  32768\nBackground=536870911\nStyle=3\n\n[Key]\n"
       "Background=536870911\nStyle= 0\nExtra=kept\nForeground=255\n[Other]\na=b\n[Text]\nStyle=0\n"
       "Background=536870911\nForeground=536870911\n" + handTail("-16777203"),
       1},
      {"hand-written, loaded and saved", handWritten, true,
       "; colours edited by hand\n[comment]\n  FOREGROUND =  255\nBackground=536870911\nStyle=2\n\n[Key]\n"
       "Background=-16777211\nStyle= 5\nExtra=kept\nForeground=536870911\n[Other]\na=b\n[Text]\nStyle=0\n"
       "Background=536870911\nForeground=536870911\n" + handTail("536870911"),
       1},
      {"Windows-1252, changed", windows1252, false,
       "; Farbe f\xFC" "r Kommentare\r\n[Comment]\r\nForeground=32768\r\nBackground=536870911\r\nStyle=3\r\n"
       "[Comment]\r\nForeground=1\r\n\r\n[String]\r\nBackground=536870911\r\nForeground=536870911\r\n"
       "Style=0\r\n" + windowsTail("255", "-16777203"),
       1},
      {"Windows-1252, loaded and saved", windows1252, true,
       "; Farbe f\xFC" "r Kommentare\r\n[Comment]\r\nForeground=128\r\nBackground=536870911\r\nStyle=2\r\n"
       "[Comment]\r\nForeground=1\r\n\r\n[String]\r\nBackground=65280\r\nForeground=536870911\r\n"
       "Style=0\r\n" + windowsTail("536870911", "536870911"),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DeleteFile(path);
    if (c.before) testsupport::WriteAll(path, *c.before);
    TIniHighlighter hl;
    if (c.loadFirst) {
      hl.LoadFromFile(path);
    } else {
      hl.CommentAttri()->SetStyle(fsBold | fsItalic);
      hl.KeyAttri()->SetForeground(0x0000FF);
      hl.NumberAttri()->SetBackground(clHighlight);
    }
    // The watcher starts after loading or changing, so it counts only what SaveToFile does.
    testsupport::ReplacementCount replacements(dir, "syntax.ini");
    ASSERT_TRUE(replacements.Watching());
    hl.SaveToFile(path);
    EXPECT_EQ(replacements.Take(), c.replacements);
    // The whole file is compared byte for byte against the expected text.
    EXPECT_EQ(testsupport::ReadAll(path), c.after);
  }
}

}  // namespace
}  // namespace editor
