#pragma once
// The registry stand-in. Per-user keys ("Software\Quillbarrow\...") live in
// settings files under the XDG config folder; the machine scope is read-only
// and answers the few look-ups the system makes with Linux equivalents (see
// registry.cpp and the README for the mapping). Key paths keep the
// backslashes of the original names.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/profile.h"
#include "platform/os/sysutils.h"

namespace platform {

enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// Raised by ReadInteger/ReadString on a value of the wrong type, and by
// writes that fail: "Failed to set data for '%s'", "Invalid data type for '%s'".
// A write that fails keeps the system's reason apart ("Permission denied";
// empty where none is known), for a window that tells the user.
class ERegistryException : public Exception {
 public:
  explicit ERegistryException(const std::string& message, std::string reason = "")
      : Exception(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Values of one key that belong together (a dialog's settings), written by
// TRegistry::WriteGroup in one replacement of the key's settings file:
// another copy of the program, or a crash part way, meets all of them or
// none. Stored exactly as WriteString and WriteInteger store them.
// TRegistry::ReadGroup gives the values of a key as they stood at one
// moment, so that a dialog never reads one copy's value beside another
// copy's; the readers find names without regard to case.
class TRegistryGroup {
 public:
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);   // a DWORD value
  bool Empty() const { return values_.empty(); }
  // The name an error about the group gives.
  std::string FirstName() const { return values_.empty() ? std::string() : values_.front().first; }

  // A value's type and its text (a DWORD's number as stored, in decimal),
  // from one look; nothing when it is not there.
  struct Value {
    TRegDataType type = TRegDataType::rdUnknown;
    std::string text;
  };
  std::optional<Value> Read(const std::string& name) const;
  // rdUnknown for a value that is not there.
  TRegDataType GetDataType(const std::string& name) const;
  // A text value; nothing when it is missing or of another type.
  std::optional<std::string> ReadString(const std::string& name) const;
  // A DWORD value; nothing when it is missing or of another type.
  std::optional<int32_t> ReadInteger(const std::string& name) const;

 private:
  friend class TRegistry;
  const std::string* Stored(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> values_;   // name, stored form
};

class TRegistry {
 public:
  TRegistry();
  explicit TRegistry(TRootKey root);
  ~TRegistry();

  TRootKey RootKey() const { return root_; }
  void SetRootKey(TRootKey root) { root_ = root; CloseKey(); }

  // Open a key, creating it when asked (per-user scope only). False when the
  // key does not exist (and may not be created).
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool KeyExists(const std::string& key);
  bool DeleteKey(const std::string& key);
  const std::string& CurrentPath() const { return current_; }

  bool ValueExists(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  std::vector<std::string> GetValueNames();
  std::vector<std::string> GetKeyNames();

  std::string ReadString(const std::string& name);   // "" when missing
  void WriteString(const std::string& name, const std::string& value);
  int32_t ReadInteger(const std::string& name);      // raises when not an integer
  void WriteInteger(const std::string& name, int32_t value);   // a DWORD value
  bool DeleteValue(const std::string& name);
  // The group's values into the open key, in their order. When the file
  // cannot be written nothing is, and "Failed to set data for '%s'" names
  // the group's first value.
  void WriteGroup(const TRegistryGroup& group);
  // Every value of the open key, read from one look at its file (empty for
  // a key without values).
  TRegistryGroup ReadGroup();

 private:
  TRootKey root_ = TRootKey::HKEY_CURRENT_USER;
  std::string current_;
  bool open_ = false;
};

// The one rule for a setting read as an integer: a DWORD value, or a text
// value that reads as an integer (StrToInt's rules: decimal or "$"/"0x"
// hexadecimal); nothing for a missing value, a binary value or text that is
// no number. Text is accepted because it is the same setting: older versions
// and people editing the settings wrote numbers as text, and the form-state
// writer keeps a text value as text.
std::optional<int32_t> ReadIntegerEitherWay(const TRegistryGroup& values, const std::string& name);

// Where the per-user settings files are kept (the XDG config folder + "Quillbarrow").
std::string RegistryUserFolder();
// An INI file of the user's own below RegistryUserFolder(), written as the
// settings files are: its folders made 0700 and a missing file 0600, the
// writes made in one replacement under the file's lock file. False, nothing
// written and errno telling why, when it cannot be.
bool WriteUserProfile(const std::string& file, const std::vector<ProfileWrite>& writes);

}  // namespace platform
