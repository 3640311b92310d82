#include "workbench/coloursfile.h"

#include <cerrno>
#include <vector>

#include "core/environment.h"
#include "editor/highlighter.h"
#include "platform/os/filewriter.h"
#include "platform/os/filelock.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/sysutils.h"

namespace workbench {

namespace {

bool RefusedForPermission(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

std::string ProgramColoursFile() { return core::ApplicationDir() + "syntax.ini"; }

// Beside the program's settings key, which is named after the program too.
std::string UserColoursFile() { return platform::RegistryUserFolder() + "/" + core::ProgramName() + "/syntax.ini"; }

std::string ColoursFileToRead() {
  const std::string own = UserColoursFile();
  return platform::FileExists(own) ? own : ProgramColoursFile();
}

void SaveColours(const editor::TEdCustomHighlighter& highlighter) {
  const std::vector<platform::ProfileWrite> writes = highlighter.ColourWrites();
  const std::string own = UserColoursFile();
  if (!platform::FileExists(own)) {
    const std::string shared = ProgramColoursFile();
    // A close cut short (the program killed) leaves its temporary file beside
    // the colours; the user's copy is looked after with the settings.
    platform::RemoveAbandonedTemporaries(platform::ExtractFilePath(shared));
    errno = 0;
    if (platform::WritePrivateProfileStringsLocked(writes, shared)) return;
    // Another copy's lock kept them out: never written to a copy of this
    // user's instead, which would part from the colours every copy reads.
    if (errno == EBUSY && !platform::LastLockRefusal().empty())
      throw platform::EIniFileException("The editor colours were not saved. " + platform::LastLockRefusal());
    if (!RefusedForPermission(errno)) platform::RaiseProfileWriteFailure(shared);
  }
  errno = 0;
  if (!platform::WriteUserProfile(own, writes)) platform::RaiseProfileWriteFailure(own);
}

}  // namespace workbench
