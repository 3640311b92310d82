/*
 * Implements the stream classes: a byte stream over a memory buffer, one over a file opened for
 * reading, and shared helpers built only on Read, Write and Seek. ReadBuffer, WriteBuffer and
 * CopyFrom turn short transfers into exceptions. Size works for any stream by seeking.
 * TMemoryStream keeps its bytes in a vector with its own position; TFileStream wraps a stdio
 * handle that it closes on destruction.
 */
#include "platform/os/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace platform {

// Finds the size by seeking to the end and back, so the position is unchanged afterwards;
// TMemoryStream overrides it with the vector's size.
int64_t TReadStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TReadStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A count of 0 rewinds the source and copies all of it; any other count copies from the source's
// current position. Chunks are at most 0xF001 bytes, so a count of 100000 passes as 61441 and then
// 38559. A short source raises EReadError part way, after the earlier chunks were written.
int64_t TStream::CopyFrom(TReadStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t result = count;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 0xF000)) + 1);
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

// ---- memory ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  // Writing past the end, even after a Seek beyond it, grows the vector, and bytes in any gap are
  // zero.
  if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: position_ = offset; break;
    case TSeekOrigin::soCurrent: position_ += offset; break;
    case TSeekOrigin::soEnd: position_ = Size() + offset; break;
  }
  // A seek before the start clamps to 0; a seek past the end is kept.
  if (position_ < 0) position_ = 0;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  data_.assign(bytes.begin(), bytes.end());
  position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
}

// ---- file ----

TFileStream::TFileStream(const std::string& path) : path_(path) {
  // A directory is refused before fopen, with errno set to EISDIR so that the message gives that
  // reason; the message names the path as passed, not the resolved one.
  const std::string opened = ResolveFilePath(path);
  if (DirectoryExists(opened)) errno = EISDIR;
  else file_ = std::fopen(opened.c_str(), "rb");
  if (file_ == nullptr) throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorMessage(errno));
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return -1;
  return static_cast<int64_t>(ftello(file_));
}

}  // namespace platform
