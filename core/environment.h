#pragma once
// The system's place on the machine: number format, folders computed once at
// start-up, registry keys, saved window positions, company information, the
// registered owner, the default mail address and file routines. Folders end
// with "/" where the originals ended with a backslash.
#include <functional>
#include <string>

#include "platform/os/stringlist.h"

class QWidget;

namespace platform {
class TRegistryGroup;
}

namespace core {

// Module start-up and clean-up (explicit, called from the program's entry).
// Raises platform::Exception "Could not find My Documents folder location."
void InitEnvironment();
void DoneEnvironment();

std::string ProgramRegistryKey(const std::string& filePath = "");
// The running program's key + "\\Settings": the section the main window and
// the compressor and installed-catalog dialogs keep their values in.
std::string ProgramSettingsKey();
extern const char* const CommonRegistryKey;    // "Software\\Quillbarrow\\Common\\"
extern const char* const CompanyRegistryKey;   // "Software\\Quillbarrow"

// The one path of a window's settings: the values of a per-user key as they
// stood at one moment (none for a missing key), and values that belong
// together written in one replacement of the key's file (see
// platform::TRegistryGroup); "Failed to set data for '%s'" naming the first
// value when the key cannot be written.
platform::TRegistryGroup ReadSettingsGroup(const std::string& key);
void WriteSettingsGroup(const std::string& key, const platform::TRegistryGroup& values);

// A window's settings writes, which come at every deactivation or close: a
// write that fails is told in a warning box, what was not saved and the
// reason, once a run for the window, since the same failure would come back
// at each deactivation.
class TSettingsWriteNotice {
 public:
  // Runs write; a platform::Exception it raises is told (the first one
  // only) under notSaved, a sentence naming what was lost ("The settings of
  // Select Compressor were not saved."). False when the write failed.
  bool Write(const std::string& notSaved, const std::function<void()>& write);

 private:
  bool told_ = false;
};

// The shared settings of the maker's programs: values of a section under the
// Common key (CommonRegistryKey + section), through the same path. A value
// that is missing reads as the fallback; an integer read follows
// platform::ReadIntegerEitherWay, and a DWORD read as a string gives its
// decimal text.
std::string CommonSectionKey(const std::string& section);
platform::TRegistryGroup ReadCommonValues(const std::string& section);
std::string ReadCommonString(const std::string& section, const std::string& key, const std::string& fallback);
int ReadCommonInteger(const std::string& section, const std::string& key, int fallback);
void WriteCommonString(const std::string& section, const std::string& key, const std::string& value);
void WriteCommonValues(const std::string& section, const platform::TRegistryGroup& values);

// A window's position values: Left and Top of its frame, Width and Height
// of its client area, Visible and WinState. Restoring places the whole
// frame on the screen it opens on, within that screen's free area (see
// windowplacement.h); saving writes the values as one group, and a
// maximised window's values are those of the geometry it returns to.
void RestoreFormState(QWidget& window, bool restoreVisibility, bool restoreSize);
void SaveFormState(QWidget& window);
// The name of a window's subkey (its object name).
std::string FormStateName(const QWidget& window);

struct RegisteredOwnerInfo { std::string owner; std::string organisation; };
RegisteredOwnerInfo GetRegisteredOwner();
// The first address of the default mail account that the mail's address
// reader takes as a sender (core/mailaddress.h: IsValidEmailAddress).
std::string DefaultMailAddress();

std::string CommonFilesDir();
std::string ProgramFilesDir();
std::string DesktopDir();
std::string WindowsDir();
std::string SystemDir();
std::string MyDocumentsDir();
std::string MakerRootDir();
std::string SharedDir();            // maker root + "Common Files/"
std::string ApplicationDir();       // with trailing "/"
std::string ProgramName();
std::string DataDir();              // My Documents + "Quillbarrow/" + program name + "/"
// Maker root from an application folder (exposed for tests).
std::string MakerRootFor(const std::string& applicationDir, const std::string& programFilesDir);

// Company information read at start-up.
struct CompanyInfo {
  std::string company, description, logo, addr1, addr2, code, country, email, web, tel, fax, user;
};
const CompanyInfo& Company();

std::string ExtractFileNameNoExt(std::string_view path);
std::string AddBackslash(std::string_view folder);      // adds the platform separator "/"
std::string JoinPath(std::string_view folder, std::string_view name);
using FolderCallback = std::function<void(const std::string& folder)>;
void FindFiles(const std::string& folder, const std::string& mask, platform::TStringList& list,
               const FolderCallback& callback, bool recurse);

}  // namespace core
