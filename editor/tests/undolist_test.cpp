/*
 * Tests for the undo list and for the undo history built on two such lists. The list tests check
 * how each reason is recorded, how change numbers are shared inside blocks, locks, group breaks,
 * the entry cap, the saved-state marker and Assign. The history tests use a fixture whose UndoItem
 * and RedoItem callbacks log each record and add a copy of it to the opposite list. The order of
 * the log lines then shows which records one Undo or Redo call takes back, and in what order.
 */
#include "editor/undolist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor {
namespace {

using R = TUndoReason;

// Every reason the loop in the first test tries; urNothing is left out because it is what an empty
// list reports (see MaxEntriesDropsTheOldest).
const std::vector<R> kAllReasons = {R::urInsert, R::urPaste, R::urDropInsert, R::urDeleteAfterCaret, R::urDelete,
                                    R::urLineBreak, R::urIndent, R::urUnindent, R::urQuietDelete,
                                    R::urQuietDeleteAfterCaret, R::urPasteBegin, R::urPasteEnd, R::urCaret,
                                    R::urSelection, R::urGroupBreak, R::urFillSpaces};

// Records a change at the fixed span (1,1)-(2,1) in normal mode, so only the reason and the text
// differ between calls.
void Add(TTextEditUndoList& list, R reason, const char16_t* text = u"") {
  list.AddChange(reason, BufferCoord(1, 1), BufferCoord(2, 1), text, TEdSelectionMode::smNormal);
}

// ---------------------------------------------------------------------------
// The list

TEST(UndoList, EveryReasonIsRecordedAndAnnouncedExceptTheGroupBreak) {
  // A fresh list for each reason, so its single record always gets change number 1 and the
  // callback count starts at zero.
  for (R reason : kAllReasons) {
    SCOPED_TRACE(static_cast<int>(reason));
    TTextEditUndoList list;
    int added = 0;
    list.OnAddedUndo = [&added](TTextEditUndoList*) { ++added; };
    list.AddChange(reason, BufferCoord(3, 4), BufferCoord(5, 6), u"text", TEdSelectionMode::smColumn);
    ASSERT_EQ(list.ItemCount(), 1);
    const TTextEditUndoItem& item = *list.PeekItem();
    EXPECT_EQ(item.ChangeReason, reason);
    EXPECT_EQ(item.ChangeStartPos, BufferCoord(3, 4));
    EXPECT_EQ(item.ChangeEndPos, BufferCoord(5, 6));
    EXPECT_EQ(item.ChangeStr, u"text");
    EXPECT_EQ(item.ChangeSelMode, TEdSelectionMode::smColumn);
    EXPECT_EQ(item.ChangeNumber, 1);
    EXPECT_EQ(list.LastChangeReason(), reason);
    // A group break is stored and becomes the last reason, but OnAddedUndo is not called for it.
    EXPECT_EQ(added, reason == R::urGroupBreak ? 0 : 1);
  }
}

TEST(UndoList, ChangeNumbersBlocksAndLocks) {
  TTextEditUndoList list;
  int added = 0;
  list.OnAddedUndo = [&added](TTextEditUndoList*) { ++added; };
  Add(list, R::urInsert);
  Add(list, R::urInsert);
  EXPECT_EQ(list.Item(0).ChangeNumber, 1);
  EXPECT_EQ(list.Item(1).ChangeNumber, 2);

  // The outer BeginBlock takes number 3, and every record added before the matching EndBlock gets
  // it, so the next free number is 4.
  list.BeginBlock();
  list.BeginBlock();   // nested blocks share the outer number
  Add(list, R::urDelete);
  list.EndBlock();
  Add(list, R::urInsert);
  list.EndBlock();
  EXPECT_EQ(list.Item(2).ChangeNumber, 3);
  EXPECT_EQ(list.Item(3).ChangeNumber, 3);
  EXPECT_EQ(added, 5);   // two records, two in the block, one at its end
  EXPECT_EQ(list.NextChangeNumber(), 4);

  // An empty block uses up a number but tells nobody.
  added = 0;
  // The empty block takes number 4 without calling OnAddedUndo, so the record added after it gets
  // 5.
  list.BeginBlock();
  list.EndBlock();
  EXPECT_EQ(added, 0);
  list.EndBlock();   // no block open: nothing
  Add(list, R::urInsert);
  EXPECT_EQ(list.PeekItem()->ChangeNumber, 5);

  // Locks nest: both records added while the count is above zero are dropped, and the count stays
  // at the 5 made so far.
  list.Lock();
  list.Lock();
  Add(list, R::urInsert);
  list.Unlock();
  Add(list, R::urInsert);
  EXPECT_EQ(list.ItemCount(), 5);
  list.Unlock();
  // The extra Unlock leaves the lock count at 0, so the next record is stored and the count
  // becomes 6.
  list.Unlock();   // not below 0
  Add(list, R::urInsert);
  EXPECT_EQ(list.ItemCount(), 6);
}

TEST(UndoList, GroupBreaksAreNotDoubled) {
  TTextEditUndoList list;
  // A break on an empty list is stored, and a second break in a row is not: break, insert, break
  // gives 3 items.
  list.AddGroupBreak();
  list.AddGroupBreak();
  Add(list, R::urInsert);
  list.AddGroupBreak();
  list.AddGroupBreak();
  EXPECT_EQ(list.ItemCount(), 3);
  EXPECT_EQ(list.LastChangeReason(), R::urGroupBreak);
}

TEST(UndoList, MaxEntriesDropsTheOldest) {
  TTextEditUndoList list;
  // The default cap is 1024, so 1030 adds drop the oldest 6 records and the first one kept is
  // number 7.
  for (int i = 0; i < 1030; ++i) Add(list, R::urInsert);
  EXPECT_EQ(list.ItemCount(), 1024);
  EXPECT_TRUE(list.FullUndoImpossible());
  EXPECT_EQ(list.Item(0).ChangeNumber, 7);
  // Shrinking the cap keeps the newest records: the 10 newest are numbers 1021 to 1030.
  list.SetMaxUndoActions(10);
  EXPECT_EQ(list.ItemCount(), 10);
  EXPECT_EQ(list.Item(0).ChangeNumber, 1021);
  // A negative cap is stored as 0, which empties the list; Clear then also resets
  // FullUndoImpossible.
  list.SetMaxUndoActions(-5);
  EXPECT_EQ(list.MaxUndoActions(), 0);
  EXPECT_EQ(list.ItemCount(), 0);
  list.Clear();
  EXPECT_FALSE(list.FullUndoImpossible());
  EXPECT_EQ(list.PopItem(), nullptr);
  EXPECT_EQ(list.PeekItem(), nullptr);
  EXPECT_EQ(list.LastChangeReason(), R::urNothing);
}

TEST(UndoList, InitialState) {
  TTextEditUndoList list;
  EXPECT_TRUE(list.InitialState());   // empty list, number 0
  // On an empty list, false sets the marker to -1, so no state counts as the saved one.
  list.SetInitialState(false);
  EXPECT_EQ(list.InitialChangeNumber(), -1);
  EXPECT_FALSE(list.InitialState());
  list.SetInitialState(true);
  EXPECT_TRUE(list.InitialState());

  Add(list, R::urInsert);
  EXPECT_FALSE(list.InitialState());
  // True marks the newest record, here number 1. PopItem returns to it later, and then
  // InitialState is true again.
  list.SetInitialState(true);
  EXPECT_EQ(list.InitialChangeNumber(), 1);
  EXPECT_TRUE(list.InitialState());
  Add(list, R::urInsert);
  EXPECT_FALSE(list.InitialState());
  list.SetInitialState(false);   // the newest is not the marked one: unchanged
  EXPECT_EQ(list.InitialChangeNumber(), 1);
  list.PopItem();
  EXPECT_TRUE(list.InitialState());
  list.SetInitialState(false);
  EXPECT_EQ(list.InitialChangeNumber(), -1);
}

TEST(UndoList, AssignCopiesRecordsAndCounters) {
  TTextEditUndoList a;
  Add(a, R::urInsert, u"x");
  // The block is left open on purpose, so that BlockCount 1 and the block's number have something
  // to copy.
  a.BeginBlock();
  Add(a, R::urDelete, u"y");
  a.SetMaxUndoActions(50);
  a.SetInitialState(true);
  TTextEditUndoList b;
  b.Assign(a);
  ASSERT_EQ(b.ItemCount(), 2);
  EXPECT_EQ(b.Item(1).ChangeStr, u"y");
  EXPECT_EQ(b.BlockCount(), 1);
  EXPECT_EQ(b.BlockChangeNumber(), a.BlockChangeNumber());
  EXPECT_EQ(b.MaxUndoActions(), 50);
  EXPECT_EQ(b.InitialChangeNumber(), a.InitialChangeNumber());
  EXPECT_EQ(b.NextChangeNumber(), a.NextChangeNumber());
}

// ---------------------------------------------------------------------------
// Undo and redo of whole actions

// An editor stand-in: undoing a record adds its inverse to the other list and
// logs what was taken back, so the grouping rules can be read off the log.
class UndoHistoryTest : public ::testing::Test {
 protected:
  // The records passed to UndoItem and RedoItem are copied unchanged to the other list; this test
  // editor has no text to invert.
  UndoHistoryTest() {
    history.UndoItem = [this](const TTextEditUndoItem& item) {
      log.push_back("undo " + Text(item));
      history.RedoList().AddChange(item.ChangeReason, item.ChangeStartPos, item.ChangeEndPos, item.ChangeStr,
                                   item.ChangeSelMode);
    };
    history.RedoItem = [this](const TTextEditUndoItem& item) {
      log.push_back("redo " + Text(item));
      history.UndoList().AddChange(item.ChangeReason, item.ChangeStartPos, item.ChangeEndPos, item.ChangeStr,
                                   item.ChangeSelMode);
    };
    history.OnChange = [this] { ++changes; };
  }
  // Narrows each char16_t to one char, which works because the tests only record ASCII text.
  static std::string Text(const TTextEditUndoItem& item) {
    std::string s;
    for (char16_t c : item.ChangeStr) s.push_back(static_cast<char>(c));
    return s;
  }
  void Record(R reason, const char16_t* text) {
    history.UndoList().AddChange(reason, BufferCoord(1, 1), BufferCoord(2, 1), text, TEdSelectionMode::smNormal);
  }
  // Returns the log and clears it, so each check sees only the last Undo or Redo.
  std::vector<std::string> TakeLog() {
    auto out = log;
    log.clear();
    return out;
  }

  TEdUndoHistory history;
  std::vector<std::string> log;
  int changes = 0;
};

TEST_F(UndoHistoryTest, GroupUndoTakesBackARunOfTypedCharacters) {
  Record(R::urInsert, u"a");
  Record(R::urInsert, u"b");
  Record(R::urInsert, u"c");
  // With group undo on, which is the default here, a run of records with the same reason is taken
  // back by one call, newest first.
  history.Undo();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"undo c", "undo b", "undo a"}));
  EXPECT_FALSE(history.CanUndo());
  history.Redo();
  // Redo replays the run oldest first and puts all three records back on the undo list.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"redo a", "redo b", "redo c"}));
  EXPECT_EQ(history.UndoList().ItemCount(), 3);
}

TEST_F(UndoHistoryTest, AGroupBreakEndsTheRunAndTravelsWithUndoAndRedo) {
  Record(R::urInsert, u"a");
  Record(R::urInsert, u"b");
  history.UndoList().AddGroupBreak();   // the caret moved
  Record(R::urInsert, u"c");
  history.Undo();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"undo c"});
  history.Undo();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"undo b", "undo a"}));
  // The break goes to the redo list with the run it ended, after c and before b and a.
  EXPECT_EQ(history.RedoList().Item(1).ChangeReason, R::urGroupBreak);
  history.Redo();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"redo a", "redo b"}));
  // Redoing the run puts the break back last, so the next Redo takes only c.
  EXPECT_EQ(history.UndoList().LastChangeReason(), R::urGroupBreak);
  history.Redo();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"redo c"});
}

TEST_F(UndoHistoryTest, WithoutGroupUndoEachRecordButAllOfOneAction) {
  history.GroupUndo = false;
  Record(R::urInsert, u"a");
  Record(R::urInsert, u"b");
  history.BeginUndoBlock();   // one command: a line break with auto-indent
  Record(R::urLineBreak, u"");
  Record(R::urInsert, u"  ");
  history.EndUndoBlock();
  // With grouping off, each record is one step, except that the block's two records share a change
  // number and go together.
  history.Undo();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"undo   ", "undo "}));
  history.Undo();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"undo b"});
  history.Undo();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"undo a"});
  // The block's inverse records share one number, so they are redone together.
  history.Redo();
  history.Redo();
  history.Redo();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"redo a", "redo b", "redo ", "redo   "}));
}

TEST_F(UndoHistoryTest, LikeReasonsGroupButIndentsAndOtherReasonsDoNot) {
  struct Case {
    R first;
    R second;
    bool together;
  };
  const std::vector<Case> cases = {
      {R::urInsert, R::urInsert, true},       {R::urDelete, R::urDelete, true},
      {R::urQuietDelete, R::urQuietDelete, true}, {R::urLineBreak, R::urLineBreak, true},
      {R::urIndent, R::urIndent, false},      {R::urUnindent, R::urUnindent, false},
      {R::urInsert, R::urDelete, false},      {R::urDeleteAfterCaret, R::urQuietDeleteAfterCaret, false},
      {R::urFillSpaces, R::urInsert, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.first) << " then " << static_cast<int>(c.second));
    // Each case starts from empty lists, so the log shows only the two records of that case.
    history.ClearUndo();
    Record(c.first, u"1");
    Record(c.second, u"2");
    history.Undo();
    // Two log lines mean both records went in one step; one line means the second record was
    // undone alone.
    EXPECT_EQ(TakeLog().size(), c.together ? 2u : 1u);
  }
}

TEST_F(UndoHistoryTest, APasteIsUndoneFromItsEndToItsBegin) {
  history.GroupUndo = false;
  Record(R::urInsert, u"x");
  Record(R::urPasteBegin, u"");
  Record(R::urDelete, u"sel");
  Record(R::urPaste, u"p1");
  Record(R::urLineBreak, u"");
  Record(R::urPaste, u"p2");
  Record(R::urPasteEnd, u"");
  // Even with grouping off, one Undo takes back everything from PasteEnd down to PasteBegin, while
  // the earlier x stays (ItemCount 1).
  history.Undo();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"undo ", "undo p2", "undo ", "undo p1", "undo sel", "undo "}));
  EXPECT_EQ(history.UndoList().ItemCount(), 1);
  history.Redo();
  // Redo replays the paste in the order it was recorded, so PasteEnd is again the newest reason.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"redo ", "redo sel", "redo p1", "redo ", "redo p2", "redo "}));
  EXPECT_EQ(history.UndoList().LastChangeReason(), R::urPasteEnd);
}

TEST_F(UndoHistoryTest, ModifiedFollowsTheSavedPoint) {
  int reports = 0;
  history.OnModifiedChanged = [&reports] { ++reports; };
  EXPECT_FALSE(history.Modified());
  Record(R::urInsert, u"a");
  EXPECT_TRUE(history.Modified());
  history.UndoList().AddGroupBreak();
  Record(R::urDelete, u"b");
  // Marks the state after the delete as saved. Moving away from it by Undo makes the text
  // modified, and coming back to it by Redo does not.
  history.SetModified(false);   // saved
  EXPECT_FALSE(history.Modified());
  history.Undo();
  EXPECT_TRUE(history.Modified());
  history.Redo();
  EXPECT_FALSE(history.Modified());
  history.Undo();
  history.Undo();
  EXPECT_TRUE(history.Modified());
  EXPECT_FALSE(history.CanUndo());
  // At least four reports: the first record, the save, the undo and the redo each flip the
  // modified state.
  EXPECT_GE(reports, 4);
}

TEST_F(UndoHistoryTest, UndoingEverythingOfAFreshTextIsNotModified) {
  Record(R::urInsert, u"a");
  EXPECT_TRUE(history.Modified());
  history.Undo();
  EXPECT_FALSE(history.Modified());
}

// A text loaded after a save: the history is cleared with the text not
// modified, and undoing what is typed then comes back to "not modified".
TEST_F(UndoHistoryTest, AClearedHistoryOfUnmodifiedTextIsItsCleanPoint) {
  Record(R::urInsert, u"a");
  // Clearing while not modified makes the empty history the clean point, so undoing the new record
  // gives "not modified".
  history.SetModified(false);   // saved
  history.ClearUndo();          // another text loaded
  Record(R::urInsert, u"b");
  EXPECT_TRUE(history.Modified());
  history.Undo();
  EXPECT_FALSE(history.Modified());
  // Cleared with the text modified, no state of the history is the clean one.
  history.ClearUndo();
  Record(R::urInsert, u"c");
  history.SetModified(true);
  // Cleared while modified, the marker points at no state, so undoing back to an empty list still
  // reports modified.
  history.ClearUndo();
  Record(R::urInsert, u"d");
  history.Undo();
  EXPECT_TRUE(history.Modified());
}

TEST_F(UndoHistoryTest, ANewChangeEmptiesTheRedoListAGroupBreakDoesNot) {
  Record(R::urInsert, u"a");
  history.UndoList().AddGroupBreak();
  Record(R::urDelete, u"b");
  history.Undo();
  EXPECT_TRUE(history.CanRedo());
  // A group break added after an Undo leaves the redo list alone; only the real change at the next
  // line empties it.
  history.UndoList().AddGroupBreak();
  EXPECT_TRUE(history.CanRedo());
  Record(R::urInsert, u"c");
  EXPECT_FALSE(history.CanRedo());
}

TEST_F(UndoHistoryTest, OnChangeFiresPerRecordOutsideBlocksAndOncePerBlock) {
  Record(R::urInsert, u"a");
  EXPECT_EQ(changes, 1);
  // Records inside the block do not call OnChange; EndUndoBlock calls it once for the whole block.
  history.BeginUndoBlock();
  Record(R::urInsert, u"b");
  Record(R::urInsert, u"c");
  EXPECT_EQ(changes, 1);
  history.EndUndoBlock();
  EXPECT_EQ(changes, 2);
  history.Undo();   // redo records are added: each is a change
  EXPECT_GT(changes, 2);
}

TEST_F(UndoHistoryTest, ReadOnlyDoesNothing) {
  Record(R::urInsert, u"a");
  // With ReadOnly set, CanUndo reports false and Undo and Redo call neither callback; the record
  // stays on the list.
  history.ReadOnly = true;
  EXPECT_FALSE(history.CanUndo());
  history.Undo();
  history.Redo();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(history.UndoList().ItemCount(), 1);
}

TEST_F(UndoHistoryTest, MaxUndoAndLocks) {
  history.SetMaxUndo(3);
  // A negative value is ignored. The cap of 3 also applies to the redo list, and the record made
  // while locked is not kept.
  history.SetMaxUndo(-1);   // ignored
  EXPECT_EQ(history.MaxUndo(), 3);
  EXPECT_EQ(history.RedoList().MaxUndoActions(), 3);
  history.LockUndo();
  Record(R::urInsert, u"a");
  history.UnlockUndo();
  EXPECT_FALSE(history.CanUndo());
  for (int i = 0; i < 5; ++i) Record(R::urDelete, u"d");
  EXPECT_EQ(history.UndoList().ItemCount(), 3);
}

}  // namespace
}  // namespace editor
