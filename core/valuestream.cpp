/*
 * Converts doubles to and from the 10-byte extended float form, and reads and writes tagged values
 * through buffers. TValueWriter packs each value as a tag byte and a little-endian payload into
 * its buffer. The buffer goes to the stream whenever it fills, and the rest goes on FlushBuffer or
 * on destruction. TValueReader holds a window of the stream in its buffer, described by
 * bufferStart_, pos_ and end_. Fill slides that window forward, and Position and SetPosition
 * translate between stream offsets and buffer offsets. Each counted read is checked against the
 * stream size captured at construction, and the destructor leaves the stream at the reader's
 * logical position.
 */
#include "core/valuestream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace core {

namespace {

// The extended form stores the integer bit of the significand explicitly at bit 63, where a double
// leaves it implicit.
constexpr uint64_t kExplicitOne = uint64_t{1} << 63;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

// significand / 2^drop rounded to the nearest integer, ties to even.
uint64_t ShiftRoundEven(uint64_t significand, int drop) {
  // A drop of zero or less leaves nothing to round away.
  if (drop <= 0) return significand;
  if (drop > 65) return 0;   // below a quarter: rounds to zero
  using u128 = unsigned __int128;
  // The value is widened to 128 bits so that shifts by 64 or 65 stay defined. Example: 11 with
  // drop 2 gives kept 2 and rest 3, which is above the half of 2, so the result is 3. The value 10
  // gives rest 2, equal to the half, with an even kept, so the result stays 2.
  const u128 value = significand;
  u128 kept = value >> drop;
  const u128 rest = value - (kept << drop);
  const u128 half = u128{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return static_cast<uint64_t>(kept);
}

// Writes the low count bytes of value, least significant first. GetLE below reassembles them in
// the same order.
void PutLE(uint8_t* out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

// True when every byte is below 0x80, which includes empty text.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

}  // namespace

// Example: 1.0 has biased exponent 1023 and fraction 0. This gives significand 0x8000000000000000
// and extended exponent 1023 - 1023 + 16383 = 16383.
std::array<uint8_t, 10> DoubleToExtended(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint64_t significand = 0;
  int extExponent = 0;
  if (exponent == 0x7FF) {
    // Infinity, or NaN with its payload and quiet bit in the same places.
    extExponent = 0x7FFF;
    // Shifting by 11 puts the double's 52 fraction bits at bits 62..12, directly under the
    // explicit integer bit.
    significand = kExplicitOne | (fraction << 11);
  } else if (exponent == 0) {
    // A zero fraction here is a signed zero, so significand and exponent both stay 0 and only the
    // sign is written.
    if (fraction != 0) {
      // A subnormal double is a normal extended value.
      const int shift = std::countl_zero(fraction);
      significand = fraction << shift;
      // After normalising, the value is significand / 2^63 · 2^(63 - shift - 1074). Example: the
      // smallest subnormal has fraction 1 and shift 63, so the exponent is 15372 - 63 = 15309,
      // which is 16383 - 1074.
      extExponent = kExtendedBias - kDoubleBias + 1 + 11 - shift;
    }
  } else {
    significand = kExplicitOne | (fraction << 11);
    extExponent = exponent - kDoubleBias + kExtendedBias;
  }
  std::array<uint8_t, 10> out{};
  PutLE(out.data(), significand, 8);
  // The sign takes the top bit of the last 16-bit word, above the 15-bit exponent.
  PutLE(out.data() + 8, static_cast<uint16_t>(sign | extExponent), 2);
  return out;
}

double ExtendedToDouble(const std::array<uint8_t, 10>& bytes) {
  uint64_t significand = GetLE(bytes.data(), 8);
  const uint16_t top = static_cast<uint16_t>(GetLE(bytes.data() + 8, 2));
  const uint64_t sign = (top & 0x8000) != 0 ? uint64_t{1} << 63 : 0;
  const int exponent = top & 0x7FFF;
  const uint64_t infBits = sign | (uint64_t{0x7FF} << 52);
  if (exponent == 0x7FFF) {
    // The fraction bits below the integer bit are shifted right by 11, so the top 52 of them
    // become the double's payload.
    const uint64_t payload = (significand & ~kExplicitOne) >> 11;
    // An all-ones exponent with a zero fraction is infinity, whatever the explicit bit holds.
    if ((significand & ~kExplicitOne) == 0) return std::bit_cast<double>(infBits);
    // Keep the payload; one whose bits all lie below the double's keeps NaN by the quiet bit.
    return std::bit_cast<double>(infBits | (payload != 0 ? payload : uint64_t{1} << 51));
  }
  // A zero significand is a signed zero at any exponent.
  if (significand == 0) return std::bit_cast<double>(sign);
  // Value = significand / 2^63 · 2^e; normalise (denormals and unnormals alike).
  int e = (exponent == 0 ? 1 : exponent) - kExtendedBias;
  // The shift puts the highest set bit at bit 63, and e drops by the same amount, so unnormals
  // come out normalised.
  const int shift = std::countl_zero(significand);
  significand <<= shift;
  e -= shift;
  // Exponents above 1023 overflow the double and become infinity of the same sign.
  if (e > kDoubleBias) return std::bit_cast<double>(infBits);
  if (e >= 1 - kDoubleBias) {
    // Dropping 11 of the 64 bits leaves the 53 bits of a double, integer bit included. When every
    // kept bit is 1 and the rounding carries, the result is 2^53, which is halved with e raised by
    // one.
    uint64_t kept = ShiftRoundEven(significand, 11);
    if (kept == (uint64_t{1} << 53)) {
      kept >>= 1;
      ++e;
      if (e > kDoubleBias) return std::bit_cast<double>(infBits);
    }
    // The biased exponent lies in 1..2046 here, and the mask drops the integer bit, which a double
    // leaves implicit.
    const uint64_t biased = static_cast<uint64_t>(e + kDoubleBias);
    return std::bit_cast<double>(sign | (biased << 52) | (kept & ((uint64_t{1} << 52) - 1)));
  }
  // Subnormal result; rounding up to 2^52 lands on the smallest normal by itself.
  const uint64_t kept = ShiftRoundEven(significand, -e - 1011);
  return std::bit_cast<double>(sign | kept);
}

// ---------------------------------------------------------------- writer

TValueWriter::TValueWriter(platform::TStream& stream, int bufferSize)
    : stream_(stream), buffer_(static_cast<size_t>(std::max(bufferSize, 16))),
      uncaughtAtStart_(std::uncaught_exceptions()) {}

// A count of uncaught exceptions higher than at construction means this destructor runs during
// unwinding, where a second throw would terminate the program.
TValueWriter::~TValueWriter() noexcept(false) {
  if (std::uncaught_exceptions() > uncaughtAtStart_) {
    // Already unwinding: the first error is the one to report.
    try {
      FlushBuffer();
    } catch (...) {
    }
    return;
  }
  FlushBuffer();
}

void TValueWriter::FlushBuffer() {
  // used_ is reset before the write, so a WriteBuffer that throws leaves nothing for the
  // destructor to flush a second time.
  if (used_ == 0) return;
  const size_t count = used_;
  used_ = 0;
  stream_.WriteBuffer(buffer_.data(), static_cast<int64_t>(count));
}

void TValueWriter::Write(const void* buffer, int64_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    // Copies as much as fits and flushes as soon as the buffer is full. Example: with size 16,
    // used 10 and count 20, six bytes are copied, the buffer is flushed, then 14 are copied.
    const size_t room = buffer_.size() - used_;
    const size_t part = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(room)));
    std::memcpy(buffer_.data() + used_, bytes, part);
    used_ += part;
    bytes += part;
    count -= static_cast<int64_t>(part);
    if (used_ == buffer_.size()) FlushBuffer();
  }
}

void TValueWriter::WriteValue(TValueType tag) {
  const uint8_t byte = tag;
  Write(&byte, 1);
}

// Example: 200 needs tag vaInt16 with bytes C8 00, and -129 also needs vaInt16.
void TValueWriter::WriteInteger(int32_t value) {
  uint8_t bytes[5];
  int size;
  if (value >= -128 && value <= 127) {
    bytes[0] = vaInt8;
    size = 1;
  } else if (value >= -32768 && value <= 32767) {
    bytes[0] = vaInt16;
    size = 2;
  } else {
    bytes[0] = vaInt32;
    size = 4;
  }
  // The cast keeps the two's complement bytes. Only the low size bytes are written, and
  // ReadInteger sign-extends them back.
  PutLE(bytes + 1, static_cast<uint32_t>(value), size);
  Write(bytes, 1 + size);
}

void TValueWriter::WriteFloat(double value) {
  WriteValue(vaExtended);
  const auto bytes = DoubleToExtended(value);
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TValueWriter::WriteString(std::string_view text) {
  // Only pure ASCII goes under tags 6 and 12: the reader decodes those as Windows-1252, which
  // agrees with ASCII.
  if (IsAscii(text)) {
    if (text.size() <= 255) {
      const uint8_t head[2] = {vaString, static_cast<uint8_t>(text.size())};
      Write(head, 2);
    } else {
      uint8_t head[5] = {vaLString};
      PutLE(head + 1, static_cast<uint32_t>(text.size()), 4);
      Write(head, 5);
    }
    Write(text.data(), static_cast<int64_t>(text.size()));
    return;
  }
  // The length written is that of the converted bytes, which can differ from text.size().
  const std::string utf8 = platform::TextOfBytes(text);
  uint8_t head[5] = {vaUTF8String};
  PutLE(head + 1, static_cast<uint32_t>(utf8.size()), 4);
  Write(head, 5);
  Write(utf8.data(), static_cast<int64_t>(utf8.size()));
}

void TValueWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

// ---------------------------------------------------------------- reader

TValueReader::TValueReader(platform::TReadStream& stream, int bufferSize)
    : stream_(stream), buffer_(static_cast<size_t>(std::max(bufferSize, 16))) {
  // The window starts empty at the stream's current position, so Position() equals that position
  // until something is read.
  bufferStart_ = stream_.Position();
  // The size is taken once. BytesLeft and every availability check use it, so the reader never
  // sees growth of the stream after construction.
  streamSize_ = stream_.Size();
}

TValueReader::~TValueReader() {
  try {
    // Seeking can throw, and a destructor must not let the exception out.
    stream_.SetPosition(Position());
  } catch (...) {
  }
}

int64_t TValueReader::Position() const { return bufferStart_ + static_cast<int64_t>(pos_); }

void TValueReader::SetPosition(int64_t position) {
  // A target inside the loaded window, or at its end, just moves pos_. Any other target empties
  // the window at the new spot and leaves the seek to the next Fill.
  if (position >= bufferStart_ && position <= bufferStart_ + static_cast<int64_t>(end_)) {
    pos_ = static_cast<size_t>(position - bufferStart_);
    return;
  }
  bufferStart_ = position;
  pos_ = end_ = 0;
}

int64_t TValueReader::BytesLeft() const { return std::max<int64_t>(0, streamSize_ - Position()); }

bool TValueReader::Fill() {
  // The window moves past the bytes it held. After a SetPosition that emptied it, end_ is 0, so it
  // starts exactly at the target.
  bufferStart_ += static_cast<int64_t>(end_);
  pos_ = end_ = 0;
  stream_.SetPosition(bufferStart_);
  const int64_t got = stream_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  end_ = got > 0 ? static_cast<size_t>(got) : 0;
  return end_ > 0;
}

void TValueReader::CheckAvailable(int64_t count) const {
  // Negative counts, such as damaged signed lengths, fail here too.
  if (count < 0 || count > BytesLeft()) throw platform::EReadError("Stream read error");
}

void TValueReader::Read(void* buffer, int64_t count) {
  CheckAvailable(count);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // Fill can still fail after CheckAvailable passed when the stream delivers fewer bytes than
    // its size promised.
    if (pos_ == end_ && !Fill()) throw platform::EReadError("Stream read error");
    const size_t part = std::min(static_cast<size_t>(count), end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, part);
    pos_ += part;
    out += part;
    count -= static_cast<int64_t>(part);
  }
}

uint8_t TValueReader::ReadByte() {
  if (pos_ == end_ && !Fill()) throw platform::EReadError("Stream read error");
  return buffer_[pos_++];
}

void TValueReader::PropValueError() { throw platform::EReadError("Invalid property value"); }

TValueType TValueReader::ReadValue() { return static_cast<TValueType>(ReadByte()); }

TValueType TValueReader::NextValue() {
  const TValueType tag = ReadValue();
  // ReadByte always leaves the tag inside the buffer with pos_ at least 1, even right after a
  // Fill, so stepping back one byte lands on the tag again.
  --pos_;
  return tag;
}

void TValueReader::ReadListBegin() {
  if (ReadValue() != vaList) PropValueError();
}

void TValueReader::ReadListEnd() {
  if (ReadValue() != vaNull) PropValueError();
}

// The casts sign-extend the payload. Example: vaInt16 with bytes 38 FF gives 0xFF38, which is
// -200.
int32_t TValueReader::ReadInteger() {
  uint8_t bytes[4];
  switch (ReadValue()) {
    case vaInt8:
      Read(bytes, 1);
      return static_cast<int8_t>(bytes[0]);
    case vaInt16:
      Read(bytes, 2);
      return static_cast<int16_t>(GetLE(bytes, 2));
    case vaInt32:
      Read(bytes, 4);
      return static_cast<int32_t>(GetLE(bytes, 4));
    default:
      PropValueError();
  }
}

double TValueReader::ReadFloat() {
  // The tag is only peeked at, so the default case can hand it to ReadInteger, which consumes it
  // itself. The other cases consume it explicitly.
  switch (NextValue()) {
    case vaExtended: {
      ReadValue();
      std::array<uint8_t, 10> bytes;
      Read(bytes.data(), 10);
      return ExtendedToDouble(bytes);
    }
    case vaDouble: {
      ReadValue();
      uint8_t bytes[8];
      Read(bytes, 8);
      return std::bit_cast<double>(GetLE(bytes, 8));
    }
    case vaInt64: {
      ReadValue();
      uint8_t bytes[8];
      Read(bytes, 8);
      // Values beyond 2^53 in magnitude round to the nearest double.
      return static_cast<double>(static_cast<int64_t>(GetLE(bytes, 8)));
    }
    default:
      return ReadInteger();
  }
}

std::string TValueReader::ReadString() {
  const TValueType tag = ReadValue();
  int64_t length = 0;
  uint8_t bytes[4];
  switch (tag) {
    case vaString:
      Read(bytes, 1);
      length = bytes[0];
      break;
    case vaLString:
    case vaUTF8String:
      Read(bytes, 4);
      // The length is read as signed 32 bits, so a damaged length with its top bit set becomes
      // negative and is refused by CheckAvailable.
      length = static_cast<int32_t>(GetLE(bytes, 4));
      break;
    case vaWString:
      Read(bytes, 4);
      // The count is of UTF-16 units of two bytes each, and the doubling happens in 64 bits, so it
      // cannot overflow.
      length = 2 * static_cast<int64_t>(static_cast<int32_t>(GetLE(bytes, 4)));
      break;
    default:
      PropValueError();
  }
  // A damaged length must fail here, before it becomes an allocation.
  CheckAvailable(length);
  std::vector<uint8_t> raw(static_cast<size_t>(length));
  Read(raw.data(), length);
  const std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
  switch (tag) {
    case vaWString: {
      std::u16string units(raw.size() / 2, u'\0');
      // Each unit is a little-endian byte pair.
      for (size_t k = 0; k < units.size(); ++k) units[k] = static_cast<char16_t>(raw[2 * k] | (raw[2 * k + 1] << 8));
      return platform::Utf16ToUtf8(units);
    }
    case vaUTF8String:
      // Files are written by other programs too: bytes that are not UTF-8 are Windows-1252.
      return platform::TextOfBytes(view);
    default:
      return platform::Cp1252ToUtf8(view);
  }
}

// Consumes exactly one tag, and any tag other than vaTrue counts as false.
bool TValueReader::ReadBoolean() { return ReadValue() == vaTrue; }

}  // namespace core
