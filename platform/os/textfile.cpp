// Text files and the Windows-1252 code page from our own table (no codec
// library): the five bytes the code page leaves undefined map to the code
// points of the same number, so every byte sequence survives a round trip.
#include "platform/os/textfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os/sysutils.h"

namespace platform {

namespace {

// Code points of bytes 0x80-0x9F; the rest of the page equals Latin-1.
const char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code point at i, moving i past it; a byte that starts no UTF-8
// sequence is U+FFFD on its own.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  char32_t cp = 0xFFFD;
  const size_t length = Utf8SequenceAt(s, i, &cp);
  i += length > 0 ? length : 1;
  return cp;
}

int Cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == cp) return 0x80 + k;
  return -1;
}

// Appends the text's Windows-1252 bytes, a character the code page lacks as
// "?"; or, when `exact`, stops at such a character and answers false.
bool AppendCp1252(std::string& out, std::string_view text, bool exact) {
  size_t i = 0;
  while (i < text.size()) {
    const int b = Cp1252Byte(NextCodePoint(text, i));
    if (b < 0 && exact) return false;
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return true;
}

bool IsAscii(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

// Whether Windows-1252 bytes (those after the mark, when there is one) read
// back as Windows-1252: the reader takes them for UTF-8 where they are valid
// UTF-8, which beyond ASCII is another text ("\xC3\xA9" one letter, not two),
// and sets their first three bytes apart where they are the mark's.
bool ReadsBackAsWindows1252(std::string_view bytes, bool afterMark) {
  if (!afterMark && bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) return false;
  return IsAscii(bytes) || !IsValidUtf8(bytes);
}

}  // namespace

size_t Utf8SequenceAt(std::string_view bytes, size_t at, char32_t* codePoint) {
  if (at >= bytes.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) {
    if (codePoint) *codePoint = c;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((c >> 5) == 6) len = 2, min = 0x80;
  else if ((c >> 4) == 14) len = 3, min = 0x800;
  else if ((c >> 3) == 30) len = 4, min = 0x10000;
  else return 0;
  if (at + len > bytes.size()) return 0;
  char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(bytes[at + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (codePoint) *codePoint = cp;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
    return;
  }
  out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
  out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
    } else {
      AppendUtf16(out, NextCodePoint(text, i));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text, char32_t loneSurrogate) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      cp = loneSurrogate;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = Utf8SequenceAt(text, i);
    units += length == 4 ? 2 : 1;
    i += length > 0 ? length : 1;
  }
  return units;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxChars) {
  if (text.size() <= maxChars) return text;
  size_t at = 0;
  for (size_t chars = 0; chars < maxChars; ++chars) {
    const size_t length = Utf8SequenceAt(text, at);
    at += length > 0 ? length : 1;
  }
  return text.substr(0, at);
}

bool IsValidUtf8(std::string_view bytes) {
  // Eight bytes at a time over ASCII, which text files are almost entirely:
  // an ASCII byte stands inside no sequence, so a word of them is skipped whole.
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t len = Utf8SequenceAt(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string ShownText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t len = Utf8SequenceAt(bytes, i);
    if (len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += Cp1252ToUtf8(bytes.substr(i, 1));
      ++i;
    }
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else AppendUtf8(out, c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

std::string TextOfBytes(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendCp1252(out, text, false);
  return out;
}

bool FitsCp1252(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (Cp1252Byte(NextCodePoint(text, i)) < 0) return false;
  }
  return true;
}

TextFileContent DecodeTextTakingBytes(std::string& bytes) {
  TextFileContent c;
  std::string_view body = bytes;
  if (body.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    c.byteOrderMark = true;
    body.remove_prefix(kUtf8ByteOrderMark.size());
  }
  if (!IsValidUtf8(body)) {
    c.text = Cp1252ToUtf8(body);
    c.encoding = TextEncoding::Windows1252;
    return c;
  }
  if (c.byteOrderMark) bytes.erase(0, kUtf8ByteOrderMark.size());
  c.text = std::move(bytes);
  bytes.clear();
  return c;
}

EncodedText EncodeTextFile(const TextPieces& pieces, TextEncoding encoding, bool byteOrderMark, size_t size) {
  EncodedText out{std::string(), encoding, byteOrderMark};
  // The mark stays whatever the rest turned out to be: a file that starts
  // with one but is not UTF-8 beyond it is read as Windows-1252, and must
  // not lose its first bytes when written.
  const size_t markSize = byteOrderMark ? kUtf8ByteOrderMark.size() : 0;
  out.bytes.reserve(markSize + size);
  out.bytes.append(kUtf8ByteOrderMark.substr(0, markSize));
  if (encoding == TextEncoding::Windows1252) {
    bool fits = true;
    pieces([&out, &fits](std::string_view piece) { return fits = fits && AppendCp1252(out.bytes, piece, true); });
    if (fits && ReadsBackAsWindows1252(std::string_view(out.bytes).substr(markSize), byteOrderMark)) return out;
    // Better a changed encoding than a lost or changed character.
    out.bytes.resize(markSize);
    out.encoding = TextEncoding::Utf8;
  }
  pieces([&out](std::string_view piece) {
    out.bytes.append(piece);
    return true;
  });
  // A U+FEFF that begins the text is read as a mark, and lost, unless a
  // mark stands before it.
  if (!byteOrderMark && std::string_view(out.bytes).substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    out.bytes.insert(0, kUtf8ByteOrderMark);
    out.byteOrderMark = true;
  }
  return out;
}

EncodedText EncodeTextFile(std::string_view text, TextEncoding encoding, bool byteOrderMark) {
  return EncodeTextFile([text](const TextPieceSink& sink) { sink(text); }, encoding, byteOrderMark, text.size());
}

std::string ReadFileBytes(const std::string& path, TPathReading reading) {
  // The path's bytes as they are (QFile would take them for UTF-8 and could
  // not open a name written in another code page), and the reason as the
  // system gives it, not in the process locale's language.
  // errno keeps the reason too, for callers that tell it in words of their own.
  auto fail = [&](int error) {
    EFOpenError failure("Cannot open file \"" + path + "\". " + OpenFailureReason(error));
    errno = error;
    throw failure;
  };
  // Only a regular file has bytes to read to an end.
  struct stat st;
  const int fd = OpenRegularFile(reading == TPathReading::AsGiven ? path : ResolveFilePath(path), &st);
  if (fd < 0) fail(errno);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  const bool read = ReadToEnd(fd, [&data](std::string_view bytes) { data.append(bytes); }, st.st_size);
  const int error = errno;
  ::close(fd);
  if (!read) fail(error);
  return data;
}

TextFileContent ReadTextFile(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  return DecodeTextTakingBytes(bytes);
}

void WriteTextFile(const std::string& path, std::string_view text, TextEncoding encoding, bool byteOrderMark) {
  WriteFileBytes(path, EncodeTextFile(text, encoding, byteOrderMark).bytes);
}

}  // namespace platform
