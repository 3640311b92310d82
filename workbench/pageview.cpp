#include "workbench/pageview.h"

#include <QString>
#include <QVBoxLayout>

#include "htmlview/view/htmlview.h"
#include "platform/widgets/colors.h"

namespace workbench {

TPageView::TPageView(QWidget* parent) : QWidget(parent) {
  viewer_ = new htmlview::THtmlView(this);
  viewer_->SetDefBackground(platform::clWhite);
  viewer_->SetBorderStyle(htmlview::THTMLBorderStyle::htFocused);
  viewer_->SetHistoryMaxCount(0);
  viewer_->DefFontName = "Courier New";
  viewer_->SetDefPreFontName("Courier New");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(viewer_);
}

TPageView::~TPageView() = default;

void TPageView::Clear() {
  lines_.clear();
  viewer_->ClearDocument();
}

void TPageView::SetBase(const std::string& folder) { viewer_->SetBase(folder); }

std::string TPageView::Base() const { return viewer_->Base(); }

// Every page the workbench shows comes here, made of its own UTF-8 strings:
// the texts of source files (read from UTF-8 or windows-1252 into UTF-8),
// paths, messages. The viewer is told so for the whole page, as a page from
// a file would tell it by a UTF-8 mark; without that it would read the bytes
// as windows-1252, the reading of a page that names no charset. No mark is
// put into the text, so the viewer's offsets (selection, IDs, links) stay
// those of the lines; a META charset written in a page cannot make its bytes
// anything but UTF-8 and is not followed.
void TPageView::LoadLines(const platform::TStringList& lines) {
  lines_ = lines.Items();
  viewer_->LoadFromStrings(lines, "", htmlview::TTextEncoding::Utf8);
}

void TPageView::Repaint() { viewer_->Repaint(); }

std::string TPageView::Source() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) text += (i ? "\n" : "") + lines_[i];
  return text;
}

std::string TPageView::VisibleText() const {
  viewer_->SelectAll();
  const std::u16string text = viewer_->SelText();
  viewer_->SetSelection(0, 0);
  return QString::fromStdU16String(text).toStdString();
}

}  // namespace workbench
