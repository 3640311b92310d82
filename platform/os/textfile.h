#pragma once
// Text files and code pages. A text file is UTF-8 when its bytes are valid
// UTF-8 and Windows-1252 otherwise (files written by the original program);
// a UTF-8 byte-order mark at its start is no part of its text. It is written
// so that it reads back as the same text: in the encoding it was read in,
// with its mark when it had one, so unchanged bytes stay unchanged, except
// where those bytes would read back as another text. Writes go through the
// one file writer (filewriter.h).
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/filewriter.h"

namespace platform {

enum class TextEncoding { Utf8, Windows1252 };

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsValidUtf8(std::string_view bytes);
// The length of the UTF-8 sequence that starts at bytes[at] (1 for ASCII),
// 0 when no valid one starts there; its code point into codePoint when given.
size_t Utf8SequenceAt(std::string_view bytes, size_t at, char32_t* codePoint = nullptr);
// A code point's UTF-8 bytes; a surrogate or a value past Unicode, which
// have none, as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);
// A code point's UTF-16 units (a surrogate pair beyond the first plane).
void AppendUtf16(std::u16string& out, char32_t codePoint);
// UTF-8 and UTF-16 one into the other, every character kept as it is (a
// U+FEFF at the start too: a text is no file, and has no byte-order mark). A
// byte that starts no UTF-8 sequence becomes U+FFFD; a lone surrogate, which
// UTF-8 cannot hold, the character given ("?" as the platform wrote it, or
// U+FFFD where a web page is encoded).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text, char32_t loneSurrogate = U'?');
// The length Utf8ToUtf16 gives, without converting.
size_t Utf16Length(std::string_view text);
// The text as far as its first maxChars characters go: a UTF-8 sequence is
// never split (a byte that starts none counts as one character).
std::string_view Utf8Prefix(std::string_view text, size_t maxChars);
// Bytes to show as text, such as a path: its UTF-8 sequences as they are,
// every other byte as its Windows-1252 character (a folder named in another
// code page), so that no byte shows as a replacement mark.
std::string ShownText(std::string_view bytes);
// Windows-1252 bytes to UTF-8; the five undefined bytes map to the same code point.
std::string Cp1252ToUtf8(std::string_view bytes);
// Bytes as text by the rule of text files, without a byte-order mark (a
// value inside a file, where a leading U+FEFF is a character): UTF-8 when
// valid, else Windows-1252.
std::string TextOfBytes(std::string_view bytes);
// UTF-8 to Windows-1252; a character that has no byte becomes "?".
std::string Utf8ToCp1252(std::string_view text);
// True when every character of the UTF-8 text has a Windows-1252 byte.
bool FitsCp1252(std::string_view text);

struct TextFileContent {
  std::string text;   // UTF-8, without the byte-order mark
  TextEncoding encoding = TextEncoding::Utf8;
  bool byteOrderMark = false;   // the bytes began with the UTF-8 mark
};

// The one reading of a text file's bytes: a leading UTF-8 byte-order mark is
// set apart (one: a second is the text's first character), and the rest is
// UTF-8 when valid, else Windows-1252. A mark before bytes that are not UTF-8
// is set apart all the same, so that such a file keeps its first bytes
// however its text changes. Where the text is UTF-8 it takes over the
// buffer of `bytes` instead of copying it (a large file is held once), and
// `bytes` is left empty; Windows-1252 bytes stay in `bytes` as they were.
TextFileContent DecodeTextTakingBytes(std::string& bytes);

// What a text file is written as: its bytes, the encoding they are in, and
// whether they begin with a mark.
struct EncodedText {
  std::string bytes;
  TextEncoding encoding = TextEncoding::Utf8;
  bool byteOrderMark = false;
};

// The one writing of a text file's bytes, the reverse of the reading above:
// the mark when asked for, then the text in the encoding asked for, so that
// a file written back unchanged keeps its bytes. Where those bytes would not
// read back as the text, other bytes that do are written, which the result
// tells: a Windows-1252 text is written as UTF-8 when it holds a character
// the code page lacks, when its bytes would read as UTF-8 (their letters
// beyond ASCII forming UTF-8 sequences, "\xC3\xA9" read as one letter), or
// when without a mark they would begin as one ("\xEF\xBB\xBF"); a text that
// begins with U+FEFF gets a mark before it where it has none, since its
// bytes alone would be read as the mark.
EncodedText EncodeTextFile(std::string_view text, TextEncoding encoding, bool byteOrderMark = false);
// A text in pieces: the function hands each piece, in order, to the sink it
// is given, and may stop where the sink answers false (it wants no more).
using TextPieceSink = std::function<bool(std::string_view piece)>;
using TextPieces = std::function<void(const TextPieceSink& sink)>;
// The same for a text held in pieces (an editor's lines and their breaks),
// which are not joined first: `pieces` is called once, or twice for a
// Windows-1252 text that turns out to be written as UTF-8. `size` is the
// text's UTF-8 length or more where known, so the bytes are held without
// growing. A piece should end where a character ends.
EncodedText EncodeTextFile(const TextPieces& pieces, TextEncoding encoding, bool byteOrderMark, size_t size);

// How a path names its file: Resolved also reads a path that names nothing
// as given the Windows way (ResolveFilePath: a stored setting's text);
// AsGiven only the file of that very name (a file the user chose just now,
// where a similar name in its place would be another file).
enum class TPathReading { Resolved, AsGiven };

// Whole-file bytes of a regular file; raise EFOpenError ("Cannot open file
// \"%s\". %s") when unreadable, a folder or not a regular file (a named pipe,
// a device: never waited on), errno telling why (ENODEV: not a regular file).
std::string ReadFileBytes(const std::string& path, TPathReading reading = TPathReading::Resolved);
TextFileContent ReadTextFile(const std::string& path);
void WriteTextFile(const std::string& path, std::string_view text, TextEncoding encoding, bool byteOrderMark = false);

}  // namespace platform
