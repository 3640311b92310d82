// The system's place on the machine. Folders are computed once by the
// module start-up (InitEnvironment) and live to the end of the process;
// reading one before the start-up computes them quietly.
//
// On Linux the maker root keeps the case of the program's own path: the
// markers "QUILLBARROW" and "7QB" are found without regard to case, but the
// root is the path's own text up to and including the marker as spelt there
// ("/d/Apps/quillbarrow/Tool/" gives "/d/Apps/quillbarrow/"). Upper-casing
// the folder, as the platform could afford, would name a folder that does
// not exist on a case-sensitive file system.
//
// FindFiles lists names sorted without regard to case (then by bytes): the
// file system's own order is not stable on Linux.
#include "core/environment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QWidget>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>

#include "core/mailaddress.h"
#include "core/windowplacement.h"
#include "platform/widgets/attached.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"

namespace core {

using platform::TRegistry;
using platform::TRegDataType;
using platform::TRootKey;

const char* const CommonRegistryKey = "Software\\Quillbarrow\\Common\\";
const char* const CompanyRegistryKey = "Software\\Quillbarrow";

namespace {

struct Folders {
  bool ready = false;
  std::string desktop, windows, system, programFiles, commonFiles, programName, application, myDocuments,
      data, makerRoot, shared;
};

Folders& State() {
  static Folders folders;
  return folders;
}

CompanyInfo& CompanyState() {
  static CompanyInfo info;
  return info;
}

bool& CompanyReady() {
  static bool ready = false;
  return ready;
}

unsigned& PoolMessage() {
  static unsigned id = 0;
  return id;
}

std::string MachineFolder(const char* name, const std::string& fallback) {
  TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
  try {
    if (reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion")) {
      std::string value = reg.ReadString(name);
      if (!value.empty()) return AddBackslash(value);
    }
  } catch (const platform::Exception&) {
  }
  return fallback;
}

void ComputeFolders(Folders& f) {
  f.desktop = AddBackslash(platform::SpecialFolderPath(platform::TSpecialFolder::Desktop));
  f.windows = platform::SpecialFolderPath(platform::TSpecialFolder::Windows);
  f.system = platform::SpecialFolderPath(platform::TSpecialFolder::System);
  f.programFiles = MachineFolder("ProgramFilesDir", "/opt/");
  f.commonFiles = MachineFolder("CommonFilesDir", "/opt/Common Files/");
  std::string program = platform::ProgramFilePath();
  f.programName = ExtractFileNameNoExt(program);
  f.application = platform::ExtractFilePath(program);
  std::string documents = platform::SpecialFolderPath(platform::TSpecialFolder::Personal);
  f.myDocuments = documents.empty() ? "" : AddBackslash(documents);
  f.data = f.myDocuments.empty() ? f.application : f.myDocuments + "Quillbarrow/" + f.programName + "/";
  f.makerRoot = MakerRootFor(f.application, f.programFiles);
  f.shared = f.makerRoot + "Common Files/";
  f.ready = true;
}

const Folders& Ready() {
  Folders& f = State();
  if (!f.ready) ComputeFolders(f);
  return f;
}

void ReadCompany() {
  CompanyInfo info;
  info.company = "Quillbarrow";
  info.description = "Refrigeration compressor data";
  info.logo = Ready().commonFiles + "Quillbarrow/ReportLogo.gif";
  info.addr1 = "Unit 7, Quillbarrow Works";
  info.addr2 = "Mill Lane";
  info.code = "QB1 7AA";
  info.country = "United Kingdom";
  info.email = "data@quillbarrow.example";
  info.web = "www.quillbarrow.example";
  info.tel = "+44 1632 960000";
  info.fax = "+44 1632 960001";
  info.user = "";
  const platform::TRegistryGroup stored = ReadSettingsGroup(CompanyRegistryKey);
  std::pair<const char*, std::string*> fields[] = {
      {"company", &info.company}, {"description", &info.description}, {"logo", &info.logo},
      {"addr1", &info.addr1},     {"addr2", &info.addr2},             {"code", &info.code},
      {"country", &info.country}, {"email", &info.email},             {"web", &info.web},
      {"tel", &info.tel},         {"fax", &info.fax},                 {"user", &info.user},
  };
  // A value of another type keeps the default.
  for (auto& [name, field] : fields)
    if (std::optional<std::string> value = stored.ReadString(name)) *field = std::move(*value);
  CompanyState() = info;
  CompanyReady() = true;
}

std::string FormKey(const QWidget& window) { return ProgramRegistryKey() + "\\" + FormStateName(window); }

}  // namespace

void InitEnvironment() {
  // Number text is "." and "," whatever the user's regional settings: our
  // own conversions are fixed, and Qt's widgets and the C library follow.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());

  Folders& f = State();
  ComputeFolders(f);
  if (f.myDocuments.empty()) throw platform::Exception("Could not find My Documents folder location.");
  if (!platform::DirectoryExists(f.data) && !platform::ForceDirectories(f.data)) f.data = f.application;
  ReadCompany();
  if (PoolMessage() == 0) PoolMessage() = static_cast<unsigned>(QEvent::registerEventType());
}

void DoneEnvironment() {
  State() = Folders();
  CompanyState() = CompanyInfo();
  CompanyReady() = false;
}

std::string ProgramRegistryKey(const std::string& filePath) {
  std::string path = filePath.empty() ? platform::ProgramFilePath() : filePath;
  return std::string(CompanyRegistryKey) + "\\" + ExtractFileNameNoExt(path);
}

std::string ProgramSettingsKey() { return ProgramRegistryKey() + "\\Settings"; }

platform::TRegistryGroup ReadSettingsGroup(const std::string& key) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(key)) return {};
  return reg.ReadGroup();
}

void WriteSettingsGroup(const std::string& key, const platform::TRegistryGroup& values) {
  TRegistry reg;
  errno = 0;
  if (!reg.OpenKey(key, true)) {
    const int error = errno;
    throw platform::ERegistryException("Failed to set data for '" + values.FirstName() + "'",
                                       error != 0 ? platform::SystemErrorMessage(error) : "");
  }
  reg.WriteGroup(values);
}

bool TSettingsWriteNotice::Write(const std::string& notSaved, const std::function<void()>& write) {
  std::string failure;
  try {
    write();
    return true;
  } catch (const platform::ERegistryException& e) {
    failure = e.Reason().empty() ? e.what() : std::string(e.what()) + ". " + e.Reason();
  } catch (const platform::Exception& e) {
    failure = e.what();
  }
  if (!told_) {
    told_ = true;
    platform::MessageBox(notSaved + "\r\n\r\n" + failure, "", platform::MB_OK | platform::MB_ICONWARNING);
  }
  return false;
}

std::string CommonSectionKey(const std::string& section) { return std::string(CommonRegistryKey) + section; }

platform::TRegistryGroup ReadCommonValues(const std::string& section) {
  return ReadSettingsGroup(CommonSectionKey(section));
}

std::string ReadCommonString(const std::string& section, const std::string& key, const std::string& fallback) {
  const std::optional<platform::TRegistryGroup::Value> value = ReadCommonValues(section).Read(key);
  if (!value) return fallback;
  int32_t number = 0;
  if (value->type == TRegDataType::rdInteger && platform::TryStrToInt(value->text, number))
    return platform::IntToStr(number);
  if (value->type == TRegDataType::rdString) return value->text;
  throw platform::ERegistryException("Invalid data type for '" + key + "'");
}

int ReadCommonInteger(const std::string& section, const std::string& key, int fallback) {
  return platform::ReadIntegerEitherWay(ReadCommonValues(section), key).value_or(fallback);
}

void WriteCommonString(const std::string& section, const std::string& key, const std::string& value) {
  platform::TRegistryGroup values;
  values.WriteString(key, value);
  WriteCommonValues(section, values);
}

void WriteCommonValues(const std::string& section, const platform::TRegistryGroup& values) {
  WriteSettingsGroup(CommonSectionKey(section), values);
}

std::string FormStateName(const QWidget& window) {
  QString name = window.objectName();
  if (name.isEmpty()) name = window.metaObject()->className();
  return name.toStdString();
}

namespace {

// The frame round the window's client area: its own once it has been shown,
// else what a window manager's frame is taken to be.
FrameMargins MarginsOf(const QWidget& window) {
  const QRect frame = window.frameGeometry(), client = window.geometry();
  if (window.testAttribute(Qt::WA_WState_Created) && frame != client)
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
  return kAssumedFrameMargins;
}

// Where a window is in its normal state: its frame's position and its
// client size, kept while it is maximised or minimised. The toolkit's own
// normal geometry cannot serve for a window restored maximised: until it is
// shown in its normal state that geometry is the frame's position taken for
// the client area's, one title bar too low.
class NormalPlacement : public QObject {
 public:
  explicit NormalPlacement(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }
  static NormalPlacement* Of(QWidget& window) { return platform::AttachedHelper<NormalPlacement>(window); }
  void Set(const QPoint& frame, const QSize& client) {
    frame_ = frame;
    client_ = client;
  }
  QPoint Frame() const { return frame_; }
  QSize Client() const { return client_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == &window_ && (type == QEvent::Move || type == QEvent::Resize) && window_.isVisible() &&
        !(window_.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
      Set(window_.frameGeometry().topLeft(), window_.size());
    return false;
  }

 private:
  QWidget& window_;
  QPoint frame_;
  QSize client_;
};

// Whether the window system tells where a window is on the desktop. A
// Wayland compositor keeps its windows' places to itself: every window reads
// as at 0, 0 there.
bool WindowPositionsKnown() { return !QGuiApplication::platformName().startsWith("wayland"); }

platform::Rect ToRect(const QRect& r) { return platform::RectOfSize(r.x(), r.y(), r.width(), r.height()); }

// The frame placed on the screen it opens on (see windowplacement.h).
platform::Rect PlaceOnScreen(const QWidget& window, const platform::Rect& frame, const FrameMargins& margins) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<platform::Rect> areas;
  for (const QScreen* screen : screens) areas.push_back(ToRect(screen->availableGeometry()));
  const int own = screens.indexOf(window.screen() ? window.screen() : QGuiApplication::primaryScreen());
  const int chosen = ScreenForFrame(frame, areas, own);
  if (chosen < 0) return frame;
  const QSize minimum = window.minimumSize();
  const platform::Size minimumFrame{minimum.width() + margins.left + margins.right,
                                    minimum.height() + margins.top + margins.bottom};
  return FitFrame(frame, areas[static_cast<size_t>(chosen)], minimumFrame);
}

}  // namespace

void RestoreFormState(QWidget& window, bool restoreVisibility, bool restoreSize) {
  const std::string key = FormKey(window);
  if (!TRegistry().KeyExists(key)) return;
  // All from one look at the values: never one copy's Left beside another's Width.
  const platform::TRegistryGroup stored = ReadSettingsGroup(key);
  using platform::ReadIntegerEitherWay;
  int left = ReadIntegerEitherWay(stored, "Left").value_or(window.x());
  int top = ReadIntegerEitherWay(stored, "Top").value_or(window.y());
  int width = window.width(), height = window.height();
  if (restoreSize) {
    width = ReadIntegerEitherWay(stored, "Width").value_or(width);
    height = ReadIntegerEitherWay(stored, "Height").value_or(height);
    if (width <= 0 || height <= 0) width = window.width(), height = window.height();
  }
  bool visible = false;
  if (restoreVisibility) {
    if (std::optional<int32_t> flag = stored.ReadInteger("Visible")) visible = *flag != 0;
    else visible = stored.ReadString("Visible") == "1";
  }
  // The whole frame, title bar and buttons included, on the screen the
  // window opens on, and no larger than that screen's free area: a window
  // saved on a larger or an unplugged monitor must still be reachable.
  const FrameMargins margins = MarginsOf(window);
  const platform::Rect placed = PlaceOnScreen(window, FrameOf(left, top, width, height, margins), margins);
  const int placedWidth = placed.Width() - margins.left - margins.right;
  const int placedHeight = placed.Height() - margins.top - margins.bottom;

  int currentState = (window.windowState() & Qt::WindowMaximized) ? 2 : (window.windowState() & Qt::WindowMinimized) ? 1 : 0;
  int state = ReadIntegerEitherWay(stored, "WinState").value_or(currentState);

  // The normal geometry first: a maximised window keeps it to return to.
  Qt::WindowStates states = window.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
  window.setWindowState(states);
  window.move(placed.left, placed.top);
  if (placedWidth != window.width() || placedHeight != window.height()) window.resize(placedWidth, placedHeight);
  NormalPlacement* normal = NormalPlacement::Of(window);
  if (!normal) normal = new NormalPlacement(window);
  normal->Set(QPoint(placed.left, placed.top), QSize(placedWidth, placedHeight));
  if (state == 1) states |= Qt::WindowMinimized;
  else if (state == 2) states |= Qt::WindowMaximized;
  window.setWindowState(states);
  if (restoreVisibility) window.setVisible(visible);
}

void SaveFormState(QWidget& window) {
  const std::string key = FormKey(window);
  // A maximised (or minimised) window is saved at the geometry it returns
  // to, beside its state: the screen's size is not the user's own.
  QRect frame = window.frameGeometry();
  QSize client = window.size();
  const bool normal = !(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  if (!normal) {
    if (const NormalPlacement* placement = NormalPlacement::Of(window)) {
      frame = QRect(placement->Frame(), QSize());
      client = placement->Client();
    } else if (window.normalGeometry().isValid()) {
      const FrameMargins margins = MarginsOf(window);
      const QRect restored = window.normalGeometry();
      frame = QRect(restored.x() - margins.left, restored.y() - margins.top, 0, 0);
      client = restored.size();
    }
  }
  const int state = window.isMaximized() ? 2 : window.isMinimized() ? 1 : 0;
  // One replacement of the window's values: two copies of the program
  // closing at once never leave one's Left beside the other's Width.
  const platform::TRegistryGroup stored = ReadSettingsGroup(key);
  platform::TRegistryGroup values;
  auto integer = [&](const char* name, int value) {
    // An existing text value stays text.
    if (stored.GetDataType(name) == TRegDataType::rdString) values.WriteString(name, std::to_string(value));
    else values.WriteInteger(name, value);
  };
  // Where the platform gives no position, the one saved before (by a
  // session that had them) stays for the next session that has them.
  if (WindowPositionsKnown()) {
    integer("Left", frame.x());
    integer("Top", frame.y());
  }
  integer("Width", client.width());
  integer("Height", client.height());
  values.WriteString("Visible", window.isVisible() ? "1" : "0");
  integer("WinState", state);
  try {
    WriteSettingsGroup(key, values);
  } catch (const platform::Exception&) {
    // Settings that cannot be saved are not worth stopping the close for.
  }
}

RegisteredOwnerInfo GetRegisteredOwner() {
  RegisteredOwnerInfo info;
  auto readFrom = [&](const char* key) {
    TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key)) return;
    try {
      if (info.owner.empty()) info.owner = reg.ReadString("RegisteredOwner");
      if (info.organisation.empty()) info.organisation = reg.ReadString("RegisteredOrganization");
    } catch (const platform::Exception&) {
    }
  };
  readFrom("Software\\Microsoft\\Windows NT\\CurrentVersion");
  if (info.owner.empty() || info.organisation.empty()) readFrom("Software\\Microsoft\\Windows\\CurrentVersion");
  return info;
}

std::string DefaultMailAddress() {
  const std::string manager = "Software\\Microsoft\\Internet Account Manager";
  // A value of another type ends the search: the account is not one to
  // take a sender from.
  auto text = [](const platform::TRegistryGroup& values, const char* name) -> std::optional<std::string> {
    const std::optional<platform::TRegistryGroup::Value> value = values.Read(name);
    if (!value) return std::string();
    if (value->type != TRegDataType::rdString) return std::nullopt;
    return value->text;
  };
  try {
    const std::optional<std::string> account = text(ReadSettingsGroup(manager), "default mail account");
    if (!account || account->empty()) return "";
    const platform::TRegistryGroup values = ReadSettingsGroup(manager + "\\accounts\\" + *account);
    for (const char* name : {"SMTP Email Address", "SMTP Reply To Email Address", "POP3 Email Address",
                             "POP3 Reply To Email Address", "POP3 User Name"}) {
      const std::optional<std::string> value = text(values, name);
      if (!value) return "";
      if (!value->empty() && IsValidEmailAddress(*value)) return *value;
    }
  } catch (const platform::Exception&) {
  }
  return "";
}

std::string CommonFilesDir() { return Ready().commonFiles; }
std::string ProgramFilesDir() { return Ready().programFiles; }
std::string DesktopDir() { return Ready().desktop; }
std::string WindowsDir() { return Ready().windows; }
std::string SystemDir() { return Ready().system; }
std::string MyDocumentsDir() { return Ready().myDocuments; }
std::string MakerRootDir() { return Ready().makerRoot; }
std::string SharedDir() { return Ready().shared; }
std::string ApplicationDir() { return Ready().application; }
std::string ProgramName() { return Ready().programName; }
std::string DataDir() { return Ready().data; }

std::string MakerRootFor(const std::string& applicationDir, const std::string& programFilesDir) {
  std::string root = AddBackslash(programFilesDir) + "Quillbarrow/";
  std::string upper = platform::UpperCase(applicationDir);
  for (const char* marker : {"QUILLBARROW", "7QB"}) {
    size_t at = upper.find(marker);
    if (at != std::string::npos) {
      size_t length = std::string_view(marker).size();
      return applicationDir.substr(0, at + length) + "/";
    }
  }
  return root;
}

const CompanyInfo& Company() {
  if (!CompanyReady()) ReadCompany();
  return CompanyState();
}

std::string ExtractFileNameNoExt(std::string_view path) {
  std::string name = platform::ExtractFileName(path);
  std::string ext = platform::ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size());
}

std::string AddBackslash(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  return out + std::string(name);
}

namespace {

// As ListFiles and ListFolders order names: without regard to ASCII case,
// then byte by byte. Compared through lowered copies made once per name.
void SortByName(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  std::vector<std::pair<std::string, size_t>> keys(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    keys[i].first = platform::LowerCase(names[i]);
    keys[i].second = i;
  }
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const int c = a.first.compare(b.first);
    return c != 0 ? c < 0 : names[a.second] < names[b.second];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const auto& key : keys) sorted.push_back(std::move(names[key.second]));
  names.swap(sorted);
}

void FindFilesIn(const std::string& folder, const std::string& mask, platform::TStringList& list,
                 const FolderCallback& callback, bool recurse, std::vector<std::string>& visited) {
  std::string resolved = platform::ResolveFilePath(folder);
  // A folder reached again through a link would make the search endless.
  std::error_code ec;
  std::string canonical = std::filesystem::canonical(resolved, ec).string();
  if (!ec) {
    for (const auto& v : visited)
      if (v == canonical) return;
    visited.push_back(canonical);
  }
  // One pass over the folder gives its files and its sub-folders, each in the
  // order ListFiles and ListFolders give them (a catalog folder holds
  // thousands of files, read again at every refresh). An entry counts as a
  // folder when it is one or links to one.
  std::vector<std::string> files, folders;
  const std::string here = resolved.empty() ? "." : resolved;
  if (DIR* dir = ::opendir(here.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat st;
        isFolder = ::stat((here + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (isFolder) {
        if (recurse) folders.emplace_back(name);
      } else if (platform::MatchesMask(name, mask)) {
        files.emplace_back(name);
      }
    }
    ::closedir(dir);
  }
  SortByName(files);
  SortByName(folders);
  if (callback) callback(folder);
  for (const auto& name : files) list.Add(JoinPath(folder, name));
  for (const auto& sub : folders) FindFilesIn(JoinPath(folder, sub), mask, list, callback, recurse, visited);
}

}  // namespace

void FindFiles(const std::string& folder, const std::string& mask, platform::TStringList& list,
               const FolderCallback& callback, bool recurse) {
  if (folder.empty()) return;
  std::vector<std::string> visited;
  FindFilesIn(folder, mask, list, callback, recurse, visited);
}

}  // namespace core
