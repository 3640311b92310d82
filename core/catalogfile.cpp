/*
 * Converts the compressor catalog's header record between TCompFileHeader and its bytes, in either
 * of two layouts. Writing always produces the 808-byte layout through CompFileHeaderBytes: texts
 * are checked by CheckCatalogText and stored as length-prefixed Windows-1252 slots, and numbers
 * are stored as little-endian bytes. Reading first looks at the identification slot to choose the
 * layout size, then decodes texts and numbers at that layout's offsets. The path overload does the
 * same with a single raw read instead of a stream.
 */
#include "core/catalogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/os/streams.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace core {

namespace {

// Each text slot is one length byte followed by up to 255 bytes. The slots start at 0, 256 and
// 512.
constexpr int kTextSlotSize = 256;

void PutText(uint8_t* slot, const std::string& text) {
  std::string bytes = platform::Utf8ToCp1252(text);
  // The length must fit in the single length byte, so converted bytes past 255 are dropped. The
  // rest of the slot keeps the zeros the caller's array was initialised with.
  if (bytes.size() > 255) bytes.resize(255);
  slot[0] = static_cast<uint8_t>(bytes.size());
  std::memcpy(slot + 1, bytes.data(), bytes.size());
}

std::string GetText(const uint8_t* slot) {
  // Only as many bytes as the length byte gives are read, so anything after the text in the slot
  // is ignored.
  return platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(slot + 1), slot[0]));
}

void PutInt32(uint8_t* out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  // Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
  // 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

void PutDouble(uint8_t* out, double value) {
  // The double's bit pattern, stored least significant byte first like PutInt32.
  const auto u = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

double GetDouble(const uint8_t* in) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(u);
}

// The four temperatures follow the refrigerant number and 4 unused bytes.
void GetNumbers(const uint8_t* at, TCompFileHeader& header) {
  // The block spans 40 bytes: the int at 0 and the doubles at 8, 16, 24 and 32. So 512 + 40 gives
  // the old size of 552 and 768 + 40 gives 808.
  header.RefrigNumber = GetInt32(at);
  header.TeLo = GetDouble(at + 8);
  header.TeHi = GetDouble(at + 16);
  header.TcLo = GetDouble(at + 24);
  header.TcHi = GetDouble(at + 32);
}

}  // namespace

void CheckCatalogText(std::string_view owner, std::string_view field, std::string_view text) {
  if (platform::FitsCp1252(text)) return;
  throw platform::EWriteError(std::string(owner) + ": the " + std::string(field) + " \"" + std::string(text) +
                              "\" has characters that a compressor file cannot hold (Windows-1252 letters only)");
}

int CompFileHeaderSizeFor(std::string_view fileId) {
  // Only the two oldest identifications select the short layout; an unknown or empty
  // identification gets 808.
  return fileId == kCompFileIdV100 || fileId == kCompFileIdV101 ? kOldCompFileHeaderSize
                                                                : kCompFileHeaderSize;
}

std::array<uint8_t, kCompFileHeaderSize> CompFileHeaderBytes(const TCompFileHeader& header) {
  // All three texts are checked before any byte is written, so a bad text raises without leaving a
  // partial record.
  CheckCatalogText("Header", "FileID", header.FileID);
  CheckCatalogText("Header", "Manufacturer", header.Manufacturer);
  CheckCatalogText("Header", "Make", header.Make);
  std::array<uint8_t, kCompFileHeaderSize> bytes{};
  PutText(bytes.data(), header.FileID);
  PutText(bytes.data() + kTextSlotSize, header.Manufacturer);
  PutText(bytes.data() + 2 * kTextSlotSize, header.Make);
  // Bytes 772 to 775 stay zero from the array's initialisation.
  PutInt32(bytes.data() + 768, header.RefrigNumber);
  PutDouble(bytes.data() + 776, header.TeLo);
  PutDouble(bytes.data() + 784, header.TeHi);
  PutDouble(bytes.data() + 792, header.TcLo);
  PutDouble(bytes.data() + 800, header.TcHi);
  return bytes;
}

void WriteFileHeader(TValueWriter& writer, const TCompFileHeader& header) {
  const auto bytes = CompFileHeaderBytes(header);
  writer.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

namespace {

// The layout's size, from the first 1 + 256 bytes: the identification is
// taken up to its first zero byte, not by its length byte.
int HeaderSizeOf(const uint8_t* probe) {
  const uint8_t* text = probe + 1;
  // At most 256 bytes are searched, and if none is zero all 256 count as the identification. The
  // zero tail that CompFileHeaderBytes leaves ends the search right after the text.
  const auto length = static_cast<size_t>(std::find(text, text + kTextSlotSize, 0) - text);
  return CompFileHeaderSizeFor(std::string_view(reinterpret_cast<const char*>(text), length));
}

// The record from its bytes (size of them, as HeaderSizeOf gave).
void DecodeHeader(const uint8_t* bytes, int size, TCompFileHeader& header, bool texts = true) {
  if (!texts) {
    // Numbers only: the texts are not decoded, and header's text fields keep whatever they held.
    GetNumbers(bytes + (size == kOldCompFileHeaderSize ? 512 : 768), header);
    return;
  }
  header.FileID = GetText(bytes);
  header.Manufacturer = GetText(bytes + kTextSlotSize);
  if (size == kOldCompFileHeaderSize) {
    // The old layout has no Make slot, so Make repeats the manufacturer.
    header.Make = header.Manufacturer;
    GetNumbers(bytes + 512, header);
  } else {
    header.Make = GetText(bytes + 2 * kTextSlotSize);
    GetNumbers(bytes + 768, header);
  }
}

}  // namespace

void ReadFileHeader(TValueReader& reader, TCompFileHeader& header) {
  const int64_t start = reader.Position();
  uint8_t probe[1 + kTextSlotSize];
  reader.Read(probe, sizeof probe);
  const int size = HeaderSizeOf(probe);
  // Rewinding lets the second read take the whole record from its first byte. Afterwards the
  // reader sits at start + size, just past the header.
  reader.SetPosition(start);
  std::array<uint8_t, kCompFileHeaderSize> bytes{};
  // size is 552 or 808, and both fit the 808-byte buffer.
  reader.Read(bytes.data(), size);
  DecodeHeader(bytes.data(), size, header);
}

void ReadFileHeader(const std::string& path, TCompFileHeader& header, bool texts) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A name that is not there as spelt goes the stream's way, which matches
    // it without regard to case and raises the stream's errors.
    platform::TFileStream stream(path);
    TValueReader reader(stream);
    ReadFileHeader(reader, header);
    return;
  }
  std::array<uint8_t, kCompFileHeaderSize> bytes{};
  size_t got = 0;
  bool failed = false;
  // Asks for up to 808 bytes. A file in the 552-byte layout may end earlier or go on with model
  // data; any extra bytes are never decoded.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is retried. End of file (0) or an error stops the loop with
    // what has been read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // As a stream read: a folder, a read error or too few bytes for the layout.
  if (failed || got < 1 + kTextSlotSize) throw platform::EReadError("Stream read error");
  const int size = HeaderSizeOf(bytes.data());
  // A file shorter than 808 bytes passes only when its identification selects the 552-byte layout
  // and it holds at least that many bytes.
  if (got < static_cast<size_t>(size)) throw platform::EReadError("Stream read error");
  DecodeHeader(bytes.data(), size, header, texts);
}

}  // namespace core
