#pragma once
// A main window for tests without widgets: the editor is a string with a
// modified flag (set by Edit, cleared where the window's editor sets its
// clean point), the notices are recorded, the rest shows nothing, unsaved
// text is dropped when asked about, a write over a change on disk is
// cancelled, and so is a mail of a file with unsaved changes. Tests
// override what they record.
#include <string>
#include <vector>

#include "workbench/mainsession.h"
#include "workbench/mainview.h"
#include "workbench/reports/pages.h"
#include "workbench/reports/plots.h"
#include "workbench/source/catalogbuild.h"
#include "workbench/source/sourcefile.h"
#include "workbench/source/sourcefilelist.h"

namespace viewfixture {

class TPlainView : public workbench::TMainView {
 public:
  std::string editor;
  bool modified = false;
  // The notices the user read, and the icon beside each.
  struct TNotice {
    std::string text;
    workbench::TNoticeIcon icon;
  };
  std::vector<TNotice> told;

  void LoadEditorBytes(const std::string& bytes) override { editor = bytes; }
  void ReloadEditorBytes(const std::string& bytes) override { editor = bytes; }
  void ClearEditorLines() override { editor.clear(); }
  platform::EncodedText EditorFileText() const override { return {editor}; }
  void EditorSaved(const platform::EncodedText&) override {}
  bool EditorEmpty() const override { return editor.empty(); }
  bool EditorModified() const override { return modified; }
  void SetModified(bool flag) override { modified = flag; }
  void ModelListChanged() override {}
  void ModelRowChanged() override {}
  void FileSelectionChanged() override {}
  void FileListChanged() override {}
  void ShowTab(workbench::TMainPage) override {}
  void ClearPage(workbench::TMainPage) override {}
  void SetPageBase(workbench::TMainPage, const std::string&) override {}
  void ShowPage(workbench::TMainPage, const platform::TStringList&) override {}
  void RepaintPlots() override {}
  void SetNotice(const std::string&) override {}
  void ProcessMessages() override {}
  void StatusChanged(int, const std::string&) override {}
  workbench::TSaveChangesAnswer AskSaveChanges(const std::string&, bool) override {
    return workbench::TSaveChangesAnswer::Discard;
  }
  workbench::TOverwriteAnswer AskOverwrite(const std::string&, bool) override {
    return workbench::TOverwriteAnswer::Cancel;
  }
  workbench::TSendChangesAnswer AskSendChanges(const std::string&) override {
    return workbench::TSendChangesAnswer::Cancel;
  }
  std::string ChooseSaveAsFile(const std::string&, const std::string&) override { return ""; }
  void Tell(const std::string& text, workbench::TNoticeIcon icon) override { told.push_back({text, icon}); }
};

// The window's parts on one folder, joined as the window joins them, with
// the plain view: the session and the builder without widgets.
struct TPlainWindow {
  explicit TPlainWindow(const std::string& folder) {
    files.SetFolder(folder);
    builder.SharedFolder = folder;
  }
  TPlainView view;
  workbench::TSourceFile source;
  workbench::TSourceFileList files;
  workbench::TReportPages pages{source, view};
  workbench::TReportPlots plots{source};
  workbench::TMainSession session{source, files, pages, plots, view};
  workbench::TCatalogBuilder builder{source, files, view, session};

  // A click on the file in the list.
  void Load(const std::string& path) {
    files.SelectPath(path);
    session.FileListBoxClick();
  }
};

}  // namespace viewfixture
