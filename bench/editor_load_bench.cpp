// Opening a 100,000-line INI file in the editor: load, highlight and the first
// paint of an 800 x 600 window, against QScintilla with its properties lexer
// doing the same. Time in interleaved rounds in this process; memory (peak
// growth and what stays after the paint, both as resident memory) each in a
// fresh process of its own, so that neither sees the other's heap.
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/peer_compare.h"
#include "editor/inihighlighter.h"
#include "editor/textedit.h"
#include "platform/widgets/render.h"
#include "testsupport/testenv.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 2000;
// Each section has its header, 49 keys and a blank line, and the file adds one comment line: 2000
// * 51 + 1 = 102001 lines.
constexpr int kKeys = 49;   // with the header and a blank line: 51 lines a section

// Lines end in CRLF, and values come from the section, key and position, so no two lines are
// alike: section 0, key 0 gives "Qe1=1000.5, 1001.5, 1002.5".
std::string FileText() {
  std::string text = "; Dravlen source file\r\n";
  for (int s = 0; s < kSections; ++s) {
    text += "[Model-" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < kKeys; ++k) {
      text += "Qe" + std::to_string(k + 1) + "=";
      for (int i = 0; i < 3; ++i) text += (i ? ", " : "") + std::to_string(1000 + s * 31 + k * 7 + i) + ".5";
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

// Field includes its colon here. It returns the last matching line's number, as atol skips the
// spaces and stops at " kB", and 0 when the file cannot be read or the field is absent.
long StatusKb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long value = 0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) value = std::atol(line + n);
  std::fclose(f);
  return value;
}

void ResetPeak() {
  // Writing 5 sets VmHWM back to the current resident size. If the file cannot be opened, the peak
  // counts from the start of the process.
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

struct Ours {
  // Declared before ed, so it is destroyed after the editor that points at it.
  editor::TIniHighlighter highlighter;
  std::unique_ptr<editor::TTextEdit> ed;
  // The previous editor goes when the new one takes its place. A null image aborts, so a failed
  // paint is not timed as a fast one.
  void Open(const std::string& path) {
    ed = std::make_unique<editor::TTextEdit>();
    ed->resize(800, 600);
    ed->SetHighlighter(&highlighter);
    ed->Lines().LoadFromFile(path);
    QImage image = platform::RenderToImage(ed.get());
    if (image.isNull()) std::abort();
  }
};

struct Peer {
  std::unique_ptr<QsciScintilla> ed;
  std::unique_ptr<QsciLexerProperties> lexer;
  void Open(const std::string& path) {
    ed = std::make_unique<QsciScintilla>();
    lexer = std::make_unique<QsciLexerProperties>();
    ed->resize(800, 600);
    ed->setLexer(lexer.get());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || !ed->read(&file)) std::abort();
    QImage image(ed->size(), QImage::Format_ARGB32);
    ed->render(&image);
  }
};

// One opening in this process, after one of a small file (fonts and caches
// in place): resident memory's peak growth and what stays, in kB.
template <typename Editor>
int MeasureMemory(const std::string& path, const std::string& small) {
  // The warm opening loads fonts and caches first, then its editor is dropped, so before holds
  // those caches and not a second copy of text.
  Editor warm;
  warm.Open(small);
  warm.ed.reset();
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  Editor e;
  e.Open(path);
  const long peak = StatusKb("VmHWM:");
  const long after = StatusKb("VmRSS:");
  // The one line MeasureInChild reads back.
  std::printf("%ld %ld\n", peak - before, after - before);
  return 0;
}

// Runs this same executable again through /proc/<pid>/exe with --memory, so the measurement starts
// with a fresh heap. It returns false if the child could not start or did not print two numbers.
bool MeasureInChild(const std::string& which, const std::string& path, const std::string& small, long& peak,
                    long& kept) {
  const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --memory " + which + " '" + path +
                              "' '" + small + "'";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return false;
  const bool ok = std::fscanf(p, "%ld %ld", &peak, &kept) == 2;
  ::pclose(p);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Child mode takes "--memory ours|peer PATH SMALL". Any word other than "ours" measures
  // QScintilla.
  if (argc == 5 && std::string(argv[1]) == "--memory")
    return std::string(argv[2]) == "ours" ? MeasureMemory<Ours>(argv[3], argv[4])
                                          : MeasureMemory<Peer>(argv[3], argv[4]);

  // The process id keeps runs going at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("dravlen-editor-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "source.ini").string(), small = (dir / "small.ini").string();
  const std::string text = FileText();
  std::ofstream(path, std::ios::binary) << text;
  // The first 2000 bytes, cut anywhere, serve only to warm fonts and caches.
  std::ofstream(small, std::ios::binary) << text.substr(0, 2000);
  const long fileKb = static_cast<long>(text.size() / 1024);

  std::printf("Editor: open a %d-line INI file (%ld kB): load, highlight, first paint of 800 x 600\n",
              kSections * (kKeys + 2) + 1, fileKb);
  Ours ours;
  Peer peer;
  bench::Compare("load + highlight + first paint", "QScintilla", 9, [&] { ours.Open(path); },
                 [&] { peer.Open(path); });
  // These hold the large file's text, and freeing them keeps this process small while the children
  // run.
  ours.ed.reset();
  peer.ed.reset();
  long ourPeak = 0, ourKept = 0, peerPeak = 0, peerKept = 0;
  if (MeasureInChild("ours", path, small, ourPeak, ourKept) &&
      MeasureInChild("peer", path, small, peerPeak, peerKept)) {
    std::printf("  peak memory growth: ours %ld kB, QScintilla %ld kB, ratio %.2f\n", ourPeak, peerPeak,
                peerPeak > 0 ? static_cast<double>(ourPeak) / peerPeak : 0.0);
    std::printf("  memory kept after the paint: ours %ld kB (%.1fx the file), QScintilla %ld kB (%.1fx)\n",
                ourKept, static_cast<double>(ourKept) / fileKb, peerKept, static_cast<double>(peerKept) / fileKb);
  }
  // With an error code, failing to remove the folder leaves it behind and does not throw.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
