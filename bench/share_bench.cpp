// The window's work on a data folder on a share, against the same work on a
// local disk: Build All of 20 source files shaped as the sample files, Save
// of a 2 MB source file, loading a 20 MB one (a click in the file list),
// and the window activated again with it loaded and nothing changed. The
// share is modelled by delayfs (beside this program): a FUSE pass-through
// that makes every call wait a round trip and carries the bytes at a given
// rate, with no cache of names or attributes. Each time is given as a ratio
// to the local disk and to the physical cost of the work: the round trips
// and the bytes it cannot do without (reading each file once, writing each
// once). Without root, /dev/fuse or delayfs the share's part is skipped
// and says why.
#include <QApplication>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/delayfs_counters.h"
#include "core/refriglib.h"
#include "numerics/numerics.h"
#include "testsupport/fusemounts.h"
#include "workbench/tests/view_helpers.h"

#ifndef DRAVLEN_SOURCE_DIR
#define DRAVLEN_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;

// The link: a round trip of 2 ms for every call, and 50 MB/s.
constexpr double kDelayMs = 2.0;
constexpr double kNsPerByte = 20.0;
// What one FUSE read or write carries at most.
constexpr double kChunk = 128.0 * 1024;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The sample files' models, each a section of its own.
std::vector<std::string> SampleModels(std::string& header) {
  std::vector<std::string> models;
  for (const char* name : {"Northfield NHR R22.ini", "Northfield NLR R22.ini"}) {
    const std::string text = ReadAll(fs::path(DRAVLEN_SOURCE_DIR) / "resources/program/Data Files" / name);
    size_t at = text.find("\n[", 1);
    if (header.empty()) header = text.substr(0, at + 1);
    while (at != std::string::npos) {
      const size_t next = text.find("\n[", at + 1);
      models.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
  }
  return models;
}

// A source file of the sample header and the sample models, renamed, until
// it holds at least `bytes` (at least `count` models).
std::string SourceText(size_t bytes, size_t count, int file) {
  std::string header;
  const std::vector<std::string> models = SampleModels(header);
  std::string text = header;
  for (size_t i = 0; text.size() < bytes || i < count; ++i) {
    std::string model = models[i % models.size()];
    const size_t close = model.find(']');
    model.insert(close, "-" + std::to_string(file) + "-" + std::to_string(i));
    text += "\n" + model;
    if (text.back() != '\n') text += "\n";
  }
  return text;
}

struct Cost {
  double calls = 0, bytes = 0;
  double Ms() const { return calls * kDelayMs + bytes * kNsPerByte / 1e6; }
};
Cost Receive(double size) { return {4 + std::ceil(size / kChunk), size}; }
Cost Send(double size) { return {6 + std::ceil(size / kChunk), size}; }
Cost operator+(Cost a, Cost b) { return {a.calls + b.calls, a.bytes + b.bytes}; }

struct Counted {
  double ms = 0;
  DelayCounters carried{};
};

class Counters {
 public:
  explicit Counters(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* shared = ::mmap(nullptr, sizeof(DelayCounters), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (shared != MAP_FAILED) shared_ = static_cast<const DelayCounters*>(shared);
  }
  DelayCounters Now() const {
    DelayCounters c{};
    if (!shared_) return c;
    c.calls = __atomic_load_n(&shared_->calls, __ATOMIC_RELAXED);
    c.bytesRead = __atomic_load_n(&shared_->bytesRead, __ATOMIC_RELAXED);
    c.bytesWritten = __atomic_load_n(&shared_->bytesWritten, __ATOMIC_RELAXED);
    return c;
  }

 private:
  const DelayCounters* shared_ = nullptr;
};

Counted Measure(const Counters* counters, const std::function<void()>& work) {
  const DelayCounters before = counters ? counters->Now() : DelayCounters{};
  const auto start = std::chrono::steady_clock::now();
  work();
  Counted c;
  c.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (counters) {
    const DelayCounters after = counters->Now();
    c.carried = {after.calls - before.calls, after.bytesRead - before.bytesRead,
                 after.bytesWritten - before.bytesWritten};
  }
  return c;
}

using Window = viewfixture::TPlainWindow;

struct Results {
  Counted build, save, load, activation;
};

constexpr int kBuildFiles = 20;
constexpr size_t kSaveBytes = 2u << 20;
constexpr size_t kLoadBytes = 20u << 20;

// The folders under root: "build" with the 20 files, "one" and "big" with
// the file saved and the file loaded.
void MakeData(const fs::path& root, std::vector<size_t>& buildSizes) {
  fs::create_directories(root / "build");
  fs::create_directories(root / "one");
  fs::create_directories(root / "big");
  buildSizes.clear();
  for (int f = 0; f < kBuildFiles; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "Range %02d R22.ini", f);
    const std::string text = SourceText(0, 3, f);
    buildSizes.push_back(text.size());
    WriteAll(root / "build" / name, text);
  }
  WriteAll(root / "one/Two megabytes.ini", SourceText(kSaveBytes, 0, 100));
  WriteAll(root / "big/Twenty megabytes.ini", SourceText(kLoadBytes, 0, 200));
}

Results Run(const fs::path& root, const Counters* counters) {
  Results r;
  {
    Window w((root / "build").string());
    r.build = Measure(counters, [&] { w.builder.ActionBuildAllExecute(); });
  }
  {
    Window w((root / "one").string());
    w.Load((root / "one/Two megabytes.ini").string());
    // One edit, as a user makes it, then Save.
    w.view.editor.insert(w.view.editor.find('\n') + 1, ";" + std::to_string(std::rand()) + "\n");
    w.view.modified = true;
    r.save = Measure(counters, [&] { w.session.Save(); });
  }
  {
    Window w((root / "big").string());
    r.load = Measure(counters, [&] { w.Load((root / "big/Twenty megabytes.ini").string()); });
    // The window activated again, nothing changed: the median of five.
    std::vector<Counted> times;
    for (int i = 0; i < 5; ++i)
      times.push_back(Measure(counters, [&] {
        w.session.FollowFolder();
        w.session.FollowFile(workbench::TFollowReason::Activation);
      }));
    std::sort(times.begin(), times.end(), [](const Counted& a, const Counted& b) { return a.ms < b.ms; });
    r.activation = times[2];
  }
  return r;
}

void Row(const char* work, const Counted& local, const Counted* shared, const Cost* physical) {
  std::printf("%-34s %10.1f", work, local.ms);
  if (!shared) {
    std::printf("\n");
    return;
  }
  std::printf(" %11.1f %8.1fx", shared->ms, shared->ms / std::max(local.ms, 0.01));
  if (physical)
    std::printf(" %9.1f %7.2fx", physical->Ms(), shared->ms / physical->Ms());
  else
    std::printf(" %9s %8s", "-", "-");
  std::printf(" %8llu %9.1f\n", static_cast<unsigned long long>(shared->carried.calls),
              static_cast<double>(shared->carried.bytesRead + shared->carried.bytesWritten) / 1e6);
}

// A mount of source through delayfs, unmounted at the end.
class DelayMount {
 public:
  DelayMount(const fs::path& source, const fs::path& dir) : path_(dir / "share"), counters_(dir / "counters") {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "delayfs";
    if (::geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "no /dev/fuse on this machine";
      return;
    }
    if (!fs::exists(program)) {
      why_ = "delayfs was not built (libfuse3-dev missing)";
      return;
    }
    fs::create_directories(path_);
    char delay[32], rate[32];
    std::snprintf(delay, sizeof delay, "%d", static_cast<int>(kDelayMs * 1000));
    std::snprintf(rate, sizeof rate, "%g", kNsPerByte);
    const std::string command = testsupport::ShellQuoted(program.string()) + " " +
                                testsupport::ShellQuoted(source.string()) + " " +
                                testsupport::ShellQuoted(counters_.string()) + " " + delay + " " + rate + " " +
                                testsupport::ShellQuoted(path_.string());
    mounted_ = testsupport::RunTool(command);
    if (!mounted_) why_ = "the mount failed: " + command;
  }
  ~DelayMount() {
    for (int attempt = 0; mounted_ && attempt < 50; ++attempt) {
      if (testsupport::RunTool("fusermount3 -u " + testsupport::ShellQuoted(path_.string()))) break;
      ::usleep(100000);
    }
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const fs::path& Path() const { return path_; }
  std::string CountersPath() const { return counters_.string(); }

 private:
  fs::path path_, counters_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  numerics::InitNumerics();
  core::InitRefrigLib(std::string(DRAVLEN_SOURCE_DIR) + "/resources/shared/RefLib8.rdf");

  const fs::path temp = fs::temp_directory_path() / ("dravlen-share-bench-" + std::to_string(::getpid()));
  fs::create_directories(temp / "local");
  fs::create_directories(temp / "server");
  std::vector<size_t> buildSizes;
  MakeData(temp / "local", buildSizes);
  MakeData(temp / "server", buildSizes);

  const Results local = Run(temp / "local", nullptr);
  std::printf("Work on a share: local disk against a FUSE mount where every call waits %.0f ms and bytes "
              "travel at %.0f MB/s\n",
              kDelayMs, 1000.0 / kNsPerByte);
  std::printf("%-34s %10s %11s %9s %9s %8s %8s %9s\n", "work", "local ms", "share ms", "/local", "phys ms",
              "/phys", "calls", "MB moved");
  {
    DelayMount mount(temp / "server", temp);
    if (!mount.Mounted()) {
      std::printf("(the share's part is skipped: %s)\n", mount.Why().c_str());
      Row("Build All, 20 sample-shaped files", local.build, nullptr, nullptr);
      Row("Save of a 2 MB source file", local.save, nullptr, nullptr);
      Row("load of a 20 MB source file", local.load, nullptr, nullptr);
      Row("activation, nothing changed", local.activation, nullptr, nullptr);
    } else {
      const Counters counters(mount.CountersPath());
      const Results shared = Run(mount.Path(), &counters);
      Cost build{2, 0};
      const double catalogBytes = static_cast<double>(fs::file_size(temp / "local/build/Range 00 R22.cmp"));
      for (size_t size : buildSizes) build = build + Receive(static_cast<double>(size)) + Send(catalogBytes);
      const Cost save = Send(static_cast<double>(kSaveBytes));
      const Cost load = Receive(static_cast<double>(kLoadBytes));
      Row("Build All, 20 sample-shaped files", local.build, &shared.build, &build);
      Row("Save of a 2 MB file (/phys: send)", local.save, &shared.save, &save);
      Row("load of a 20 MB file (/phys: recv)", local.load, &shared.load, &load);
      Row("activation, nothing changed", local.activation, &shared.activation, nullptr);
    }
  }
  std::error_code ec;
  fs::remove_all(temp, ec);
  return 0;
}
