#pragma once
// INI file access over the private-profile functions: names compared without
// regard to case, a blank section or key name reads as the default without
// touching the file, typed readers fall back to the default when a value does
// not convert, every write of a TIniFile reaches the file at once (those of a
// TBufferedIniFile together, in one replacement), a failed one raises.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/profile.h"
#include "platform/os/stringlist.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"

namespace core {

using platform::EIniFileException;   // "Unable to write to %s"

// Date-times as the class library's: days since 1899-12-30, fraction = time of day.
using TDateTime = double;

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;
  const std::string& FileName() const { return fileName_; }

  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) = 0;
  virtual void WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
  virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback);
  virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  virtual bool ReadBool(const std::string& section, const std::string& key, bool fallback);
  virtual void WriteBool(const std::string& section, const std::string& key, bool value);
  virtual int ReadBinaryStream(const std::string& section, const std::string& key,
                               platform::TStream& stream);
  virtual TDateTime ReadDate(const std::string& section, const std::string& key, TDateTime fallback);
  virtual TDateTime ReadDateTime(const std::string& section, const std::string& key, TDateTime fallback);
  virtual double ReadFloat(const std::string& section, const std::string& key, double fallback);
  virtual TDateTime ReadTime(const std::string& section, const std::string& key, TDateTime fallback);
  virtual void WriteBinaryStream(const std::string& section, const std::string& key,
                                 platform::TStream& stream);
  virtual void WriteDate(const std::string& section, const std::string& key, TDateTime value);
  virtual void WriteDateTime(const std::string& section, const std::string& key, TDateTime value);
  virtual void WriteFloat(const std::string& section, const std::string& key, double value);
  virtual void WriteTime(const std::string& section, const std::string& key, TDateTime value);
  virtual void ReadSection(const std::string& section, platform::TStringList& list) = 0;
  virtual void ReadSections(platform::TStringList& list) = 0;
  virtual void ReadSectionValues(const std::string& section, platform::TStringList& list) = 0;
  virtual void EraseSection(const std::string& section) = 0;
  virtual void DeleteKey(const std::string& section, const std::string& key) = 0;
  virtual void UpdateFile() = 0;

  bool SectionExists(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& key);

 private:
  std::string fileName_;
};

class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(const std::string& fileName);   // touches no file
  ~TIniFile() override;                              // runs UpdateFile

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  void ReadSection(const std::string& section, platform::TStringList& list) override;
  void ReadSections(platform::TStringList& list) override;
  void ReadSectionValues(const std::string& section, platform::TStringList& list) override;
  void EraseSection(const std::string& section) override;
  // Raises EIniFileException, as WriteString does, when the platform reports
  // that the file cannot be written.
  void DeleteKey(const std::string& section, const std::string& key) override;
  void UpdateFile() override;
};

// A TIniFile for a pass of several changes that must reach the file
// together: WriteString and DeleteKey (and the typed writes over them) are
// held in order, and UpdateFile makes them all in one replacement of the
// file, each as a TIniFile would have made it on its own, so that the file
// ends byte for byte as after those calls on a TIniFile. A reader, another
// program or a crash meets the file with all of them or none. Reads go to
// the file and do not see the changes held. EraseSection makes the held
// changes first and reaches the file at once.
//
// UpdateFile raises EIniFileException "Unable to write to %s" with the
// system's reason when the file cannot be written; the file stays as it was
// and the changes held are dropped. Destruction drops changes not made by
// UpdateFile: a failure there could be told to no one.
class TBufferedIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;
  ~TBufferedIniFile() override = default;

  void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void EraseSection(const std::string& section) override;
  void UpdateFile() override;

  // Changes held, not yet made.
  size_t Pending() const { return pending_.size(); }

 private:
  std::vector<platform::ProfileWrite> pending_;
};

}  // namespace core
