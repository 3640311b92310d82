/*
 * Serves version information from an in-memory table keyed by canonical path, and the running
 * program answers from compiled-in constants. ResourceOf checks that table first and the program
 * file second. TVerInfoRes copies the resource it finds and checks it in its constructor, so a
 * constructed object holds only a resource that passed every check. The table is a function-local
 * static map shared by registration, unregistration and lookup.
 */
#include "core/verinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <vector>

namespace core {

namespace {

// What the build stamps into the program.
constexpr const char* kCompany = "Quillbarrow";
constexpr const char* kProduct = "Dravlen";
constexpr const char* kDescription = "Compressor data workbench";
// The program's version comes from the build (the project's version).
#ifndef DRAVLEN_VERSION_MAJOR
#define DRAVLEN_VERSION_MAJOR 1
#define DRAVLEN_VERSION_MINOR 0
#define DRAVLEN_VERSION_PATCH 0
#endif
// The parts come from the build macros and default to 1.0.0 when the major part is not defined.
// The fourth part is always 0.
constexpr std::array<uint16_t, 4> kVersion{DRAVLEN_VERSION_MAJOR, DRAVLEN_VERSION_MINOR,
                                           DRAVLEN_VERSION_PATCH, 0};

// Different spellings of one path meet on a single key. A file that does not exist has an empty
// canonical path, so it is keyed by its absolute path instead.
std::string Canonical(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  const QString c = info.canonicalFilePath();
  return (c.isEmpty() ? info.absoluteFilePath() : c).toStdString();
}

// A function-local static is created on first use, so registrations made during static
// initialisation still find it.
std::map<std::string, VersionResource>& Registered() {
  static std::map<std::string, VersionResource> resources;
  return resources;
}

std::string ProgramFile() {
  // Without an application object the program file is unknown, and only registered entries can
  // answer.
  if (!QCoreApplication::instance()) return {};
  return Canonical(QCoreApplication::applicationFilePath().toStdString());
}

// The version library's lookup: the resource of a file, if it has one.
std::optional<VersionResource> ResourceOf(const std::string& fileName) {
  if (fileName.empty()) return std::nullopt;
  const std::string key = Canonical(fileName);
  auto it = Registered().find(key);
  // A registered entry takes precedence, even over the program file itself.
  if (it != Registered().end()) return it->second;
  if (key == ProgramFile()) return ProgramVersionResource();
  return std::nullopt;
}

std::string VersionText(const std::array<uint16_t, 4>& v) {
  char buf[48];
  // The uint16_t parts are promoted to int, which matches %d.
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
  return buf;
}

}  // namespace

const char* const TVerInfoRes::kStringNames[10] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments",
};

VersionResource ProgramVersionResource() {
  VersionResource r;
  r.fileVersion = kVersion;
  r.productVersion = kVersion;
  // LegalTrademarks and Comments are absent, so VersionString returns empty text for them.
  r.strings = {
      {"CompanyName", kCompany},
      {"FileDescription", kDescription},
      {"FileVersion", VersionText(kVersion)},
      {"InternalName", kProduct},
      {"LegalCopyright", std::string("Copyright ") + kCompany},
      {"OriginalFilename", std::string(kProduct) + ".exe"},
      {"ProductName", kProduct},
      {"ProductVersion", VersionText(kVersion)},
  };
  return r;
}

void RegisterVersionResource(const std::string& fileName, const VersionResource& resource) {
  Registered()[Canonical(fileName)] = resource;
}

void UnregisterVersionResource(const std::string& fileName) { Registered().erase(Canonical(fileName)); }

TVerInfoRes::TVerInfoRes(const std::string& fileName) : fileName_(fileName) {
  const std::optional<VersionResource> resource = ResourceOf(fileName);
  // The checks run in order and stop at the first failure, each with its own message.
  if (!resource) throw ENoVerInfoError("No Version Info Available.");
  if (!resource->readable) throw EVerInfoError("Cannot obtain version info.");
  data_ = *resource;
  if (!data_.hasTranslation) throw EVerInfoError("No language info.");
  language_ = data_.language;
  codePage_ = data_.codePage;
  if (data_.fixedInfoSize < 52) throw EVerInfoError("No fixed file info");
  // A flag counts only when it is both set and enabled by the mask. Example: fileFlags 0x3 under
  // mask 0x3F gives Pre-release and then Debug, in the order of kFlags.
  const uint32_t set = data_.fileFlags & data_.fileFlagsMask;
  static const std::pair<uint32_t, const char*> kFlags[] = {
      {2, "Pre-release"}, {8, "Private build"}, {32, "Special build"}, {1, "Debug"}};
  for (const auto& [bit, name] : kFlags)
    if (set & bit) flags_.Add(name);
}

std::string TVerInfoRes::GetVersionString(const std::string& name) const {
  auto it = data_.strings.find(name);
  return it == data_.strings.end() ? std::string() : it->second;
}

std::string TVerInfoRes::VersionString(int index) const {
  // An index outside the ten names gives empty text rather than an error.
  if (index < 0 || index >= 10) return {};
  return GetVersionString(kStringNames[index]);
}

std::string TVerInfoRes::FileVersionText() const { return VersionText(data_.fileVersion); }

std::string GetVersionCaption(const std::string& fileName) {
  // Errors from the constructor, such as a file without a resource, pass through to the caller.
  const TVerInfoRes info(fileName);
  return info.ProductName() + " " + info.FileVersionText();
}

}  // namespace core
