#include "workbench/mainsession.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/sysutils.h"
#include "workbench/plots.h"
#include "workbench/sourcefile.h"
#include "workbench/sourcefilelist.h"

namespace workbench {

platform::TStringList LogPage(const platform::TStringList& log) {
  static const char* const kBlockEnds[] = {"</h1>", "</h2>", "</h3>", "</h4>", "</h5>", "</h6>", "</p>"};
  platform::TStringList page;
  for (const std::string& line : log.Items()) {
    const bool block = std::any_of(std::begin(kBlockEnds), std::end(kBlockEnds),
                                   [&line](const char* end) { return line.ends_with(end); });
    page.Add(block ? line : line + "<br>");
  }
  return page;
}

TMainSession::TMainSession(TSourceFile& source, TSourceFileList& files, TReportPages& pages, TReportPlots& plots)
    : source_(source), files_(files), pages_(pages), plots_(plots) {}

// ---------------------------------------------------------------------------
// Loading

void TMainSession::OpenFolder(const std::string& folder) {
  source_.IsValidFile = false;
  EmptyWindow();
  files_.SetFolder(folder);
  if (FileListChanged) FileListChanged();
}

void TMainSession::FileListBoxClick() {
  const std::string path = files_.SelectedPath();
  if (path.empty()) {
    source_.CurrentFile.clear();
    return;
  }
  source_.ActionLog.Clear();
  if (ClearVerifyView) ClearVerifyView();
  source_.CurrentFile = path;
  // The text first: a file that cannot be read leaves the editor as it was.
  LoadEditor(path);
  source_.CheckFileType();
  if (!source_.IsValidFile) {
    SetStatus(1, "Invalid data file...");
    EmptyWindow();
    return;
  }
  source_.LoadModelList();
  ShowModelList(source_.ModelList.Items());
  source_.LoadHeader();
  pages_.ShowHeader();
  // Named before the model is read: the file is loaded even when its first
  // model cannot be read.
  SetStatus(1, source_.CurrentFile);
  SelectModelRow(0);
  ModelListBoxClick(modelRow_);
}

void TMainSession::LoadSelectedFile() {
  if (FileSelectionChanged) FileSelectionChanged();
  FileListBoxClick();
}

void TMainSession::ModelListBoxClick(int row) {
  modelRow_ = row;
  try {
    TIniPass pass(source_);
    source_.SelectModel(row);
  } catch (...) {
    BackToShownModel();
    throw;
  }
  modelShown_ = true;
  shownRow_ = row;
  shownModel_ = source_.CompData;
  pages_.ShowModel();
  pages_.ShowCoefficients();
  plots_.ScaleCoolingPlot();
  plots_.ScalePowerPlot();
}

void TMainSession::ReloadModel() {
  if (source_.IsValidFile && modelRow_ >= 0) ModelListBoxClick(modelRow_);
}

void TMainSession::EmptyWindow() {
  ShowModelList({});
  ClearEditor();
  if (ClearReportView) {
    for (TReportView view : {TReportView::Header, TReportView::Model, TReportView::Regression}) ClearReportView(view);
  }
  if (ClearVerifyView) ClearVerifyView();
  if (RepaintPlots) RepaintPlots();
}

void TMainSession::LoadEditor(const std::string& path) {
  if (LoadEditorLines) LoadEditorLines(path);
  source_.EditorFile = path;
  SetModified(false);
}

void TMainSession::ClearEditor() {
  if (ClearEditorLines) ClearEditorLines();
  source_.EditorFile.clear();
  SetModified(false);
}

void TMainSession::SelectCurrentFileInList() {
  files_.ItemIndex = -1;
  const std::string& file = source_.CurrentFile;
  if (!file.empty() && platform::IncludeTrailingPathDelimiter(platform::ExtractFilePath(file)) == files_.Folder())
    files_.SelectPath(file);
  if (FileSelectionChanged) FileSelectionChanged();
}

void TMainSession::SourceFileDeleted(const std::string& path) {
  if (path.empty() || path != source_.CurrentFile || platform::FileExists(path)) return;
  source_.CurrentFile.clear();
  source_.EditorFile.clear();
  ShowModelList({});
  SetStatus(1, "");
}

// ---------------------------------------------------------------------------
// Walking

void TMainSession::NextCompressor() {
  const int model = modelRow_;
  if (model < 0 || model >= static_cast<int>(modelNames_.size()) - 1) {
    if (files_.Count() == 0 || (AskSaveChanges && !AskSaveChanges())) return;
    files_.ItemIndex = files_.ItemIndex < 0 ? 0 : (files_.ItemIndex + 1) % files_.Count();
    LoadSelectedFile();
    SelectModelRow(0);
  } else {
    SelectModelRow(model + 1);
  }
  // A file without models (not a source file) has nothing to show.
  if (modelRow_ >= 0) ModelListBoxClick(modelRow_);
}

void TMainSession::PreviousCompressor() {
  const int model = modelRow_;
  if (model <= 0) {
    if (files_.Count() == 0 || (AskSaveChanges && !AskSaveChanges())) return;
    files_.ItemIndex = files_.ItemIndex <= 0 ? files_.Count() - 1 : files_.ItemIndex - 1;
    LoadSelectedFile();
    SelectModelRow(static_cast<int>(modelNames_.size()) - 1);
  } else {
    SelectModelRow(model - 1);
  }
  if (modelRow_ >= 0) ModelListBoxClick(modelRow_);
}

// ---------------------------------------------------------------------------
// The shown model

void TMainSession::ShowModelList(std::vector<std::string> names) {
  modelNames_ = std::move(names);
  modelRow_ = -1;
  // The pages show no model of the list now.
  modelShown_ = false;
  if (ModelListChanged) ModelListChanged();
}

// A row the list does not have selects nothing, as in the list box.
void TMainSession::SelectModelRow(int row) {
  modelRow_ = row >= 0 && row < static_cast<int>(modelNames_.size()) ? row : -1;
  if (ModelRowChanged) ModelRowChanged();
}

// A model that cannot be read leaves the pages as they were; the model list
// and the model object go back to the model they show, so that the next
// action works on that one. When the pages show a model of another file (the
// first model of a newly loaded file failed), no model is shown at all.
void TMainSession::BackToShownModel() {
  if (modelShown_) {
    source_.CompData = shownModel_;
    SelectModelRow(shownRow_);
    return;
  }
  source_.CompData = core::TCompData();
  SelectModelRow(-1);
  if (ClearReportView) {
    ClearReportView(TReportView::Model);
    ClearReportView(TReportView::Regression);
  }
  if (RepaintPlots) RepaintPlots();
}

// ---------------------------------------------------------------------------
// The editor's text and the status line

void TMainSession::SetModified(bool flag) {
  modified_ = flag;
  SetStatus(0, flag ? "Modified..." : "Ready...");
}

std::string TMainSession::SaveChangesQuestion() const {
  // The text typed after the editor was emptied (another folder, a file
  // without the marker) or after its file was deleted belongs to no file.
  return source_.EditorFile.empty() ? std::string("Save changes to the text in the Edit tab?")
                                    : "Save changes to \"" + platform::ExtractFileName(source_.EditorFile) + "\"?";
}

void TMainSession::SetStatus(int panel, const std::string& text) {
  status_[panel == 0 ? 0 : 1] = text;
  if (StatusChanged) StatusChanged(panel == 0 ? 0 : 1, text);
}

}  // namespace workbench
