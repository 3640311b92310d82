/*
 * Routes clipboard access through a replaceable backend: Clipboard() returns the one given to
 * SetClipboardBackend, or a static Qt-backed one when none is set. The Qt backend maps
 * kClipboardText to Qt's plain text and every other format to raw MIME data. The test backend
 * keeps the data in memory and can be told to fail sets or gets.
 */
#include "platform/widgets/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/os/qtext.h"
#include "platform/os/sysutils.h"

namespace platform {

namespace {

// Passing nullptr to SetClipboardBackend sends Clipboard() back to the Qt backend.
ClipboardBackend*& CurrentBackend() {
  static ClipboardBackend* backend = nullptr;
  return backend;
}

QtClipboardBackend& QtBackend() {
  static QtClipboardBackend backend;
  return backend;
}

}  // namespace

std::string RegisterClipboardFormat(const std::string& name) {
  std::string mime = "application/x-";
  // Characters IsAsciiLetterOrDigit accepts are kept through LowerAscii. Any run of other
  // characters becomes one hyphen, because a hyphen never follows "x-" or another hyphen. A
  // trailing run leaves a trailing hyphen.
  for (char c : name) {
    if (IsAsciiLetterOrDigit(c))
      mime += LowerAscii(c);
    else if (mime.back() != '-')
      mime += '-';
  }
  return mime;
}

// ---------------------------------------------------------------------- Qt

bool QtClipboardBackend::SetData(const ClipboardData& data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Without a clipboard, it reports failure before anything is allocated.
  if (clipboard == nullptr) return false;
  auto* mime = new QMimeData;
  for (const auto& [format, bytes] : data) {
    if (format == kClipboardText)
      mime->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    else
      mime->setData(Q(format), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  // The QMimeData is allocated with new for this hand-over, and all formats in data replace the
  // clipboard together.
  clipboard->setMimeData(mime);  // the clipboard owns it now
  return true;
}

bool QtClipboardBackend::HasFormat(const std::string& mime) const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (data == nullptr) return false;
  // Text goes through hasText and text() here, matching how SetData stores it.
  if (mime == kClipboardText) return data->hasText();
  return data->hasFormat(Q(mime));
}

std::optional<std::string> QtClipboardBackend::GetData(const std::string& mime) const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (data == nullptr) return std::nullopt;
  if (mime == kClipboardText) {
    if (!data->hasText()) return std::nullopt;
    return data->text().toStdString();
  }
  if (!data->hasFormat(Q(mime))) return std::nullopt;
  const QByteArray bytes = data->data(Q(mime));
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// -------------------------------------------------------------------- test

bool TestClipboardBackend::SetData(const ClipboardData& data) {
  ++setCount;
  // With failSetFormat empty every set fails; otherwise only sets carrying that format fail.
  // setCount counts failed attempts too, and data_ keeps its old contents.
  if (failSet && (failSetFormat.empty() || data.count(failSetFormat) != 0)) return false;
  data_ = data;
  return true;
}

bool TestClipboardBackend::HasFormat(const std::string& mime) const { return data_.count(mime) != 0; }

std::optional<std::string> TestClipboardBackend::GetData(const std::string& mime) const {
  // HasFormat ignores failGet, so it can still report a format that GetData refuses.
  if (failGet) return std::nullopt;
  const auto it = data_.find(mime);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

// ----------------------------------------------------------------- choice

ClipboardBackend& Clipboard() {
  ClipboardBackend* b = CurrentBackend();
  return b ? *b : QtBackend();
}

void SetClipboardBackend(ClipboardBackend* backend) { CurrentBackend() = backend; }

}  // namespace platform
