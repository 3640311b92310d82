/*
 * A PrintJob draws through one of two devices, chosen once in the constructor by whether
 * OutputFile is set: a QPrinter, or a QPdfWriter writing into an in-memory QBuffer. device_ points
 * at whichever one is used, so page size and paging need no branch. Begin opens a QPainter on that
 * device and wraps it in a Canvas, and NewPage, End and Abort act only while that painter exists.
 * End closes the painter and, for a PDF, writes the buffered bytes to the file; Abort drops them.
 * The printer list comes from Qt unless a list was injected through SetPrinterNames.
 */
#include "platform/widgets/printing.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/os/textfile.h"

namespace platform {

namespace {

// A function-local static holds the injected list; nullopt means nothing is injected, and
// PrinterNames asks Qt instead.
std::optional<std::vector<std::string>>& InjectedNames() {
  static std::optional<std::vector<std::string>> names;
  return names;
}

}  // namespace

std::vector<std::string> PrinterNames() {
  if (InjectedNames()) return *InjectedNames();
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  return names;
}

void SetPrinterNames(std::optional<std::vector<std::string>> names) { InjectedNames() = std::move(names); }

PrintJob::PrintJob(const PrintTarget& target) : target_(target) {
  // A resolution of zero or less falls back to 300 dpi. The stored target is updated too, so
  // PageSize computes with the same figure the device was given.
  const int resolution = target.Resolution > 0 ? target.Resolution : 300;
  target_.Resolution = resolution;
  if (!target.OutputFile.empty()) {
    pdfData_ = std::make_unique<QBuffer>();
    pdf_ = std::make_unique<QPdfWriter>(pdfData_.get());
    pdf_->setResolution(resolution);
    device_ = pdf_.get();
  } else {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPrinterName(QString::fromStdString(target.Printer));
    printer_->setResolution(resolution);
    printer_->setColorMode(target.Monochrome ? QPrinter::GrayScale : QPrinter::Color);
    // The caller keeps its own margins; the page is the whole sheet.
    printer_->setFullPage(true);
    device_ = printer_.get();
  }
  // Both branches end up here: A4 with zero margins, set through the interface the printer and the
  // PDF writer share.
  device_->setPageSize(QPageSize(QPageSize::A4));
  device_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

PrintJob::~PrintJob() {
  // A job still running when it is dropped is abandoned, never written.
  Close();
}

bool PrintJob::Begin(const std::string& title) {
  // A second Begin while a job runs is refused rather than restarting the document.
  if (painter_) return false;
  if (pdf_) {
    pdf_->setTitle(QString::fromStdString(title));
    if (!pdfData_->isOpen() && !pdfData_->open(QIODevice::WriteOnly)) return false;
  } else {
    printer_->setDocName(QString::fromStdString(title));
  }
  auto painter = std::make_unique<QPainter>();
  // If begin fails, painter_ stays null, so Running stays false and End, Abort and NewPage do
  // nothing.
  if (!painter->begin(device_)) return false;
  painter_ = std::move(painter);
  canvas_ = std::make_unique<Canvas>(painter_.get(), QRegion());
  return true;
}

Canvas& PrintJob::GetCanvas() {
  if (canvas_) return *canvas_;
  // Outside a job, a 1x1 white image backs a separate canvas so text can be measured before Begin
  // or after End; it is made once and kept.
  if (!measureCanvas_) {
    measure_ = QImage(1, 1, QImage::Format_ARGB32);
    measure_.fill(Qt::white);
    measureCanvas_ = std::make_unique<Canvas>(&measure_);
  }
  return *measureCanvas_;
}

void PrintJob::NewPage() {
  if (painter_) device_->newPage();
}

void PrintJob::Close() {
  if (!painter_) return;
  canvas_.reset();
  painter_->end();
  painter_.reset();
}

void PrintJob::End() {
  if (!painter_) return;
  Close();
  if (!pdf_) return;
  // Close has already run, so the PDF is complete before its bytes are copied out, and the job is
  // over even if the write below raises.
  const QByteArray bytes = pdfData_->data();
  pdfData_->close();
  pdfData_->setData(QByteArray());
  WriteFileBytes(target_.OutputFile, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void PrintJob::Abort() {
  if (!painter_) return;
  if (printer_) printer_->abort();
  Close();
  // Nothing of an aborted PDF has reached the disk.
  if (pdfData_) {
    pdfData_->close();
    pdfData_->setData(QByteArray());
  }
}

Size PrintJob::PageSize() const {
  // The page is measured at target_'s resolution: A4 (210 x 297 mm) at 300 dpi is about 2480 x
  // 3508 pixels.
  const QRect r = device_->pageLayout().fullRectPixels(target_.Resolution);
  return {r.width(), r.height()};
}

// A printer reports its own resolution, which may differ from the one asked for; a PDF reports the
// requested one.
int PrintJob::Resolution() const { return printer_ ? printer_->resolution() : target_.Resolution; }

}  // namespace platform
