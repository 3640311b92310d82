// The road from keys to commands and the command dispatch: key-down through
// the key map, characters, the processing events, and which step carries
// out each command.
#include <algorithm>

#include "editor/textedit.h"

namespace editor {

// ---------------------------------------------------------------- keys

bool TCustomTextEdit::WantsKey(int vk, platform::ShiftState shift) {
  // Bound keys reach the editor before the window's shortcuts, except the
  // context help's while nothing takes the help: the window's own help key
  // is then the one that works.
  const int index = keystrokes_.FindKeycode(vk, shift & (platform::ssShift | platform::ssCtrl | platform::ssAlt));
  // A key with no binding for these modifiers is left to the window.
  if (index < 0) return false;
  return keystrokes_.Items(index).Command() != ecContextHelp || static_cast<bool>(OnContextHelp);
}

void TCustomTextEdit::KeyDown(int& key, platform::ShiftState shift) {
  // Only Shift, Ctrl and Alt take part in key lookup, so any other bits in the shift state cannot
  // stop a binding from matching.
  shift &= platform::ssShift | platform::ssCtrl | platform::ssAlt;
  // A modifier pressed alone is no keystroke: it neither runs a command nor
  // ends a two-key sequence (each key of the sequence brings its Ctrl again).
  if (key == platform::VK_SHIFT || key == platform::VK_CONTROL || key == platform::VK_MENU) return;
  // Escape during a drag cancels the drag and consumes the key before translation, so no binding
  // on Escape fires then.
  if (dragging_ && key == platform::VK_ESCAPE) {
    CancelDrag();
    key = 0;
    return;
  }
  const TTextEditorCommand command = keyTranslator_.TranslateKeyCode(keystrokes_, key, shift);
  if (command != ecNone) {
    // Setting key to 0 consumes the key. ignoreNextChar_ makes KeyPress drop the character that
    // the same keystroke produces, so a command key is not also typed as text.
    key = 0;
    ignoreNextChar_ = true;
    CommandProcessor(command, 0, nullptr);
  } else {
    // The flag is cleared on every untranslated key, so a stale flag cannot swallow an ordinary
    // character.
    ignoreNextChar_ = false;
  }
}

void TCustomTextEdit::KeyPress(char16_t& ch) {
  // Each pending count swallows exactly one character event; for example, a count of 3 drops the
  // next three characters.
  if (imeCount_ > 0) {
    --imeCount_;
    ch = 0;
    return;
  }
  if (ignoreNextChar_) {
    ignoreNextChar_ = false;
    ch = 0;
    return;
  }
  CommandProcessor(ecChar, ch, nullptr);
}

// ------------------------------------------------------------- commands

void TCustomTextEdit::CommandProcessor(TTextEditorCommand command, char16_t aChar, void* data) {
  // Commands from ecUserFirst up go only to the user-command handler and are never passed to
  // ExecuteCommand; built-in commands reach OnProcessCommand before they run.
  if (command >= ecUserFirst) {
    if (OnProcessUserCommand) OnProcessUserCommand(this, command, aChar, data);
  } else if (OnProcessCommand) {
    OnProcessCommand(this, command, aChar, data);
  }
  if (command != ecNone && command < ecUserFirst) ExecuteCommand(command, aChar, data);
  // OnCommandProcessed fires for every command, including ecNone and user commands.
  if (OnCommandProcessed) OnCommandProcessed(this, command, aChar, data);
}

namespace {

bool IsCaseChange(TTextEditorCommand command) {
  switch (command) {
    case ecUpperCase:
    case ecLowerCase:
    case ecToggleCase:
    case ecTitleCase:
    case ecUpperCaseBlock:
    case ecLowerCaseBlock:
    case ecToggleCaseBlock: return true;
    default: return false;
  }
}

// The commands that change the text.
bool ChangesText(TTextEditorCommand command) {
  // The read-only guard in ExecuteCommand uses this list; the case-change commands are included
  // through the default branch.
  switch (command) {
    case ecDeleteLastChar:
    case ecDeleteChar:
    case ecDeleteWord:
    case ecDeleteLastWord:
    case ecDeleteBOL:
    case ecDeleteEOL:
    case ecDeleteLine:
    case ecLineBreak:
    case ecInsertLine:
    case ecChar:
    case ecImeStr:
    case ecClearAll:
    case ecUndo:
    case ecRedo:
    case ecCut:
    case ecPaste:
    case ecBlockIndent:
    case ecBlockUnindent:
    case ecTab:
    case ecShiftTab: return true;
    default: return IsCaseChange(command);
  }
}

}  // namespace

void TCustomTextEdit::ExecuteCommand(TTextEditorCommand command, char16_t aChar, void* data) {
  // The paint lock is held for the whole command. flushTrims is declared after it, so trimmed
  // blanks are flushed while painting is still locked, and that happens on every return path,
  // including the read-only early return.
  TPaintLockScope lock(*this);
  // The command's records are in when it returns; the blanks it trimmed
  // follow them (also when it fails half way).
  struct FlushTrims {
    TCustomTextEdit* ed;
    ~FlushTrims() { ed->FlushTrimmedBlanks(); }
  } flushTrims{this};
  // A read-only editor still moves, selects, copies, scrolls and keeps its
  // bookmarks and modes; it only changes no text.
  if (readOnly_ && ChangesText(command)) return;
  // Ids from ecSelection through ecSelection + ecGotoXY count as the selecting commands. This lets
  // each plain/selecting pair below share one case and one call, differing only in this flag.
  const bool selecting = command >= ecSelection && command <= ecSelection + ecGotoXY;
  switch (command) {
    case ecLeft:
    case ecSelLeft: MoveCaretHorz(-1, selecting); break;
    case ecRight:
    case ecSelRight: MoveCaretHorz(1, selecting); break;
    case ecPageLeft:
    // A horizontal page step is the number of characters visible in the window.
    case ecSelPageLeft: MoveCaretHorz(-charsInWindow_, selecting); break;
    case ecPageRight:
    case ecSelPageRight: MoveCaretHorz(charsInWindow_, selecting); break;
    case ecUp:
    case ecSelUp:
      MoveCaretVert(-1, selecting);
      Update();
      break;
    case ecDown:
    case ecSelDown:
      MoveCaretVert(1, selecting);
      Update();
      break;
    case ecPageUp:
    case ecSelPageUp:
    case ecPageDown:
    case ecSelPageDown: MovePage(command, selecting); break;
    case ecPageTop:
    case ecSelPageTop: MoveDisplayRow(topLine_, selecting); break;
    case ecPageBottom:
    // The bottom row is the last fully counted window row; for example, topLine_ 10 with 30 lines
    // in the window gives row 39.
    case ecSelPageBottom: MoveDisplayRow(topLine_ + linesInWindow_ - 1, selecting); break;
    case ecEditorTop:
    case ecSelEditorTop:
      MoveCaretAndSelection(CaretXY(), TBufferCoord{1, 1}, selecting);
      Update();
      break;
    case ecEditorBottom:
    case ecSelEditorBottom: {
      // With an empty buffer the target line is still 1. The column is the line length plus one,
      // so the caret lands after the last character.
      TBufferCoord p{1, std::max(1, lines_->Count())};
      p.Char = LineLength(p.Line) + 1;
      MoveCaretAndSelection(CaretXY(), p, selecting);
      Update();
      break;
    }
    case ecGotoXY:
    case ecSelGotoXY:
      // GotoXY needs a TBufferCoord in data; a null pointer makes the command do nothing.
      if (data != nullptr) {
        MoveCaretAndSelection(CaretXY(), *static_cast<const TBufferCoord*>(data), selecting);
        Update();
      }
      break;
    case ecWordLeft:
    // Word moves keep blockBegin_ as the selection anchor rather than the caret.
    case ecSelWordLeft: MoveCaretAndSelection(blockBegin_, PrevWordPos(), selecting); break;
    case ecWordRight:
    case ecSelWordRight: MoveCaretAndSelection(blockBegin_, NextWordPos(), selecting); break;
    case ecLineStart:
    case ecSelLineStart: DoHome(selecting); break;
    case ecLineEnd:
    case ecSelLineEnd: DoEnd(selecting); break;
    case ecSelWord: SelectWord(); break;
    case ecSelectAll: SelectAll(); break;
    case ecCopy: CopyToClipboard(); break;
    case ecCut:
      // With no selection, Cut does nothing at all, not even an empty clipboard write.
      if (SelAvail()) CutToClipboard();
      break;
    case ecPaste: PasteFromClipboard(); break;
    case ecScrollUp: DoScrollVert(-1); break;
    case ecScrollDown: DoScrollVert(1); break;
    case ecScrollLeft:
      SetLeftChar(leftChar_ - 1);
      Update();
      break;
    case ecScrollRight:
      SetLeftChar(leftChar_ + 1);
      Update();
      break;
    case ecInsertMode: SetInsertMode(true); break;
    case ecOverwriteMode: SetInsertMode(false); break;
    case ecToggleMode: SetInsertMode(!insertMode_); break;
    case ecNormalSelect: SetSelectionMode(TEdSelectionMode::smNormal); break;
    case ecColumnSelect: SetSelectionMode(TEdSelectionMode::smColumn); break;
    case ecLineSelect: SetSelectionMode(TEdSelectionMode::smLine); break;
    case ecMatchBracket: DoMatchBracket(); break;
    case ecContextHelp:
      // The handler receives the word at the cursor; without a handler the command does nothing.
      if (OnContextHelp) OnContextHelp(this, GetWordAtCursor());
      break;
    case ecUndo: Undo(); break;
    case ecRedo: Redo(); break;
    case ecClearAll: ClearAll(); break;
    case ecLineBreak: DoLineBreak(true); break;
    case ecInsertLine: DoLineBreak(false); break;
    case ecChar: DoTypeChar(aChar); break;
    case ecImeStr:
      // For IME strings, data carries the composed text; a null pointer is ignored.
      if (data != nullptr) DoImeStr(static_cast<const char16_t*>(data));
      break;
    case ecDeleteLastChar: DoDeleteLastChar(); break;
    case ecDeleteChar: DoDeleteChar(); break;
    case ecDeleteWord:
    // One helper serves both commands; the flag chooses a word or the rest of the line.
    case ecDeleteEOL: DoDeleteWordOrEol(command == ecDeleteWord); break;
    case ecDeleteLastWord:
    case ecDeleteBOL: DoDeleteLastWordOrBol(command == ecDeleteLastWord); break;
    case ecDeleteLine: DoDeleteLine(); break;
    case ecBlockIndent: DoBlockIndent(); break;
    case ecBlockUnindent: DoBlockUnindent(); break;
    case ecTab: DoTab(); break;
    case ecShiftTab: DoShiftTab(); break;
    default:
      if (IsCaseChange(command)) {
        DoCaseChange(command);
      } else if (command >= ecGotoMarker0 && command <= ecGotoMarker9) {
        if (bookMarkOptions_.EnableKeys()) GotoBookMark(command - ecGotoMarker0);
      } else if (command >= ecSetMarker0 && command <= ecSetMarker9) {
        // The data pointer is handed over as an optional position for the marker.
        if (bookMarkOptions_.EnableKeys())
          DoSetMarker(command - ecSetMarker0, static_cast<const TBufferCoord*>(data));
      }
      break;
  }
}

void TCustomTextEdit::ClearAll() {
  // The text, the marks and every bookmark slot are emptied, and the undo history is dropped with
  // them. As a result, ClearAll itself cannot be undone, and the editor reports itself unmodified.
  lines_->Clear();
  marks_->Clear();
  for (TTextEditMark*& m : bookmarks_) m = nullptr;
  ClearUndo();
  SetModified(false);
}

// ---------------------------------------------------------- line break

void TCustomTextEdit::DoLineBreak(bool moveCaret) {
  // The selection deletion and the break share one undo step.
  TUndoBlockScope block(*this);
  if (SelAvail()) {
    // The deletion is recorded before the primitive removes the text, and its trimmed blanks are
    // flushed at once so their records come before the line break's.
    AddSelectionDeletion(TUndoReason::urDelete);
    SetSelTextPrimitiveEx(activeSelectionMode_, u"", true);
    FlushTrimmedBlanks();
  }
  // The line is read after any selection deletion, so the cases below see the text that remains.
  const std::u16string text = LineText();
  const TBufferCoord caret = CaretXY();
  const int x = caret.Char;
  const int length = static_cast<int>(text.size());
  if (text.empty()) {
    // A buffer with no lines gets one, so the insert and the reads below have a line to work on.
    if (lines_->Count() == 0) lines_->Add(u"");
    int indent = 0;
    if (HasOption(eoAutoIndent)) {
      // The scan starts at the caret's own line, which is empty here, and walks upward to the
      // first non-empty line, taking its indent.
      for (int line = caret.Line; line >= 1; --line) {
        const std::u16string& above = lines_->Get(line - 1);
        if (!above.empty()) {
          indent = LeftSpaces(above, true);
          break;
        }
      }
    }
    // The new empty line goes in at the caret's line, pushing the current line down. The indent
    // moves only the caret column; no blanks are written into the line.
    lines_->Insert(caret.Line - 1, u"");
    UndoList().AddChange(TUndoReason::urLineBreak, caret, caret, u"", TEdSelectionMode::smNormal);
    if (moveCaret) InternalSetCaretXY(TBufferCoord{indent + 1, caret.Line + 1});
  } else if (x > length) {
    // Caret past the end, for example "  foo" with the caret at column 9: the new line gets "  "
    // and the caret goes to column 3. Without moveCaret the new line is empty.
    const int indent = LeftSpaces(text, false);
    lines_->Insert(caret.Line, moveCaret ? text.substr(0, static_cast<size_t>(indent)) : std::u16string());
    UndoList().AddChange(TUndoReason::urLineBreak, caret, caret, u"", TEdSelectionMode::smNormal);
    if (moveCaret) InternalSetCaretXY(TBufferCoord{indent + 1, caret.Line + 1});
  } else if (x == 1) {
    // At column 1 an empty line is inserted above. The record holds the whole old text, and the
    // caret keeps column 1 on the next line, which now holds that text.
    lines_->Insert(caret.Line - 1, u"");
    UndoList().AddChange(TUndoReason::urLineBreak, caret, caret, text, TEdSelectionMode::smNormal);
    if (moveCaret) InternalSetCaretXY(TBufferCoord{x, caret.Line + 1});
  } else {
    // Split example: "ab cd" with the caret at column 4 gives left "ab " and right "cd". With
    // trimming on, the line stores "ab", and the new line is the indent plus "cd".
    const std::u16string left = text.substr(0, static_cast<size_t>(x - 1));
    const std::u16string right = text.substr(static_cast<size_t>(x - 1));
    // The record's tail holds the blanks trimmed from the left part.
    std::u16string stored = left;
    if (HasOption(eoTrimTrailingSpaces))
      while (!stored.empty() && (stored.back() == u' ' || stored.back() == u'\t')) stored.pop_back();
    lines_->Put(caret.Line - 1, stored);
    const std::u16string indent = GetLeftSpacing(LeftSpaces(left, true), true);
    lines_->Insert(caret.Line, indent + right);
    // The record holds all that left the line, with blanks the trimming
    // rule took from the left part, so that undo joins it back exactly.
    const std::u16string tail = text.substr(std::min(text.size(), lines_->Get(caret.Line - 1).size()));
    UndoList().AddChange(TUndoReason::urLineBreak, caret, caret, tail, TEdSelectionMode::smNormal);
    if (moveCaret) InternalSetCaretXY(TBufferCoord{static_cast<int>(indent.size()) + 1, caret.Line + 1});
  }
  // The marks below moved with the inserted line (ListInserted).
  SetBlockBegin(CaretXY());
  EnsureCursorPosVisible();
}

}  // namespace editor
