/*
 * Reads PDFs back with pdftotext and pdftoppm. PdfPageTexts splits pdftotext's output into pages
 * at form feeds, and PdfText joins those pages. RasterisePdfPage renders one page to a PNG that it
 * loads as a QImage. Each call works in a fresh temporary folder, and a failing tool gives an
 * empty result.
 */
#include "testsupport/pdfpages.h"

#include <cstdlib>

#include "testsupport/testenv.h"

namespace testsupport {

std::vector<std::string> PdfPageTexts(const std::string& pdf) {
  const std::string out = MakeTempDir("pdftext") + "/text.txt";
  const std::string command = "pdftotext -layout " + ShellQuoted(pdf) + " " + ShellQuoted(out) + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  // pdftotext ends every page with a form feed.
  std::vector<std::string> pages;
  std::string page;
  for (char c : ReadAll(out)) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else if (c != ' ') {
      // Spaces are dropped, so layout padding does not matter: "1 of 3" reads "1of3".
      page += c;
    }
  }
  // A part after the last form feed counts as a page only if it has more than newlines.
  if (page.find_first_not_of('\n') != std::string::npos) pages.push_back(page);
  return pages;
}

std::string PdfText(const std::string& pdf) {
  std::string all;
  for (const std::string& page : PdfPageTexts(pdf)) all += page;
  return all;
}

QImage RasterisePdfPage(const std::string& pdf, int page, int dpi) {
  const std::string stem = MakeTempDir("pdfpage") + "/page";
  const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -png -singlefile -f " +
                              std::to_string(page) + " -l " + std::to_string(page) + " " + ShellQuoted(pdf) + " " +
                              ShellQuoted(stem) + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  // With -singlefile the file is stem.png, with no page number added.
  QImage image(QString::fromStdString(stem + ".png"));
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace testsupport
