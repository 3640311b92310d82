/*
 * Tests the GIF decoder (TGif) and the TGIFImage built on it. The first part runs a table of suite
 * files and compares each strip cell with an RGBA reference file. GIFs built in memory then probe
 * the reading rules, truncated and scrambled input, the strip size limit and the strip's 1-bit
 * mask. The last part covers TGIFImage: creation, animation timing by a substituted clock, copies
 * and drawing through the mask. BuildGif writes only literal LZW codes, so every built frame's
 * pixels are known exactly. Decode turns a byte vector into a Decoded record, with an EGifError
 * becoming its code and message.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "htmlview/images/gifdecoder.h"
#include "htmlview/images/gifimage.h"
#include "platform/widgets/canvas.h"
#include "platform/os/streams.h"
#include "platform/os/timers.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"

using namespace htmlview;

namespace {

// Suite files are named relative to this directory, so the path ends with a slash and a bare file
// name is appended to it.
const std::string kData = std::string(DRAVLEN_TEST_DATA) + "/gif/";

// Reads a whole file through testsupport::ReadAll and returns its bytes, for GIFs and RGBA
// reference files alike.
std::vector<uint8_t> ReadBytes(const std::string& name) {
  const std::string s = testsupport::ReadAll(kData + name);
  return {s.begin(), s.end()};
}

// --- A small GIF writer for cases the suite does not cover. It emits only
// literal codes and resets the table before its codes would grow, so the
// code size stays at minimum + 1.
class BitWriter {
 public:
  // Packs the low size bits of code after the bits still pending, least significant first, as
  // GIF's LZW data expects. Each completed byte is emitted at once. Example: Put(16, 5) then
  // Put(1, 5) leaves 16 | 1 << 5 = 48 with 10 bits, emits 0x30 and keeps 0 with 2 bits. Fewer than
  // 8 bits stay pending between calls, so a code of up to 24 bits fits the 32-bit buffer.
  void Put(int code, int size) {
    buffer_ |= uint32_t(code) << count_;
    count_ += size;
    while (count_ >= 8) {
      bytes.push_back(uint8_t(buffer_ & 0xFF));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  // Emits the last partial byte padded with zero bits and resets, so the writer can start a new
  // stream.
  void Flush() {
    if (count_ > 0) bytes.push_back(uint8_t(buffer_ & 0xFF));
    buffer_ = 0;
    count_ = 0;
  }
  // The packed output, in the order the bytes were completed.
  std::vector<uint8_t> bytes;

 private:
  // Pending bits not yet forming a whole byte; count_ says how many of them are valid (0..7
  // between calls).
  uint32_t buffer_ = 0;
  int count_ = 0;
};

// Codes are minSize + 1 bits wide. With minSize 4 the clear code is 16, the end code 17 and codes
// take 5 bits. After a clear, the table's next free code starts at 18 and grows by one with each
// code after the first. A clear every 14 literals therefore keeps that next code at 31 at most,
// below 32, where a sixth bit would be needed. Pixel values must be below the clear code to count
// as literals.
std::vector<uint8_t> LzwLiterals(const std::vector<uint8_t>& pixels, int minSize, bool withEnd = true) {
  const int clear = 1 << minSize, size = minSize + 1;
  const int perClear = clear - 2;
  BitWriter w;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // This test also holds for i == 0, so every stream opens with a clear code.
    if (i % perClear == 0) w.Put(clear, size);
    w.Put(pixels[i], size);
  }
  // The end-of-information code is the clear code plus one.
  if (withEnd) w.Put(clear + 1, size);
  w.Flush();
  return w.bytes;
}

// One image block of a built GIF. Pixels are colour indices in the order they are written, which
// for an interlaced frame is pass order, not row order. transparent -1 writes no transparency
// flag.
struct FrameSpec {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> pixels;  // in file order
  bool interlaced = false;
  bool graphicControl = false;
  int disposal = 0, delay = 0, transparent = -1;
  std::vector<platform::Colour> localTable;
};

// Defaults to a 1 x 1 screen with a two-entry black and white global table. An empty globalTable
// writes no global table at all.
struct GifSpec {
  int width = 1, height = 1;
  std::vector<platform::Colour> globalTable{platform::clBlack, platform::clWhite};
  int loopCount = -1;  // -1: no NETSCAPE block
  std::vector<FrameSpec> frames;
};

// Writes a 16-bit little-endian value; bits above the low 16 are dropped.
void PutWord(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

// Returns the size field N of a colour table that holds 2^(N+1) entries: the smallest N with 2 <<
// N at least count. Examples: 2 entries give 0, 3 or 4 give 1, 16 give 3, and 0 or 1 give 0.
int TableBits(size_t count) {
  int bits = 0;
  while ((2u << bits) < count) ++bits;
  return bits;
}

// Writes red, green and blue bytes per entry and pads the table up to its power-of-two size with
// colour value 0, so three colours take four entries.
void PutTable(std::vector<uint8_t>& out, const std::vector<platform::Colour>& table) {
  const size_t size = 2u << TableBits(table.size());
  for (size_t i = 0; i < size; ++i) {
    const platform::Colour c = i < table.size() ? table[i] : 0;
    out.push_back(uint8_t(platform::RedOf(c)));
    out.push_back(uint8_t(platform::GreenOf(c)));
    out.push_back(uint8_t(platform::BlueOf(c)));
  }
}

// Splits data into sub-blocks of at most 255 bytes, each led by its length, and ends with a
// zero-length block. Empty data gives the terminator alone.
void PutSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  out.push_back(0);
}

// Writes the header, the logical screen descriptor, an optional global table and an optional
// NETSCAPE loop block. Each frame then gets an optional graphic control extension, an image
// descriptor, an optional local table and its LZW data. The trailer comes last.
std::vector<uint8_t> BuildGif(const GifSpec& spec) {
  std::vector<uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
  PutWord(out, spec.width);
  PutWord(out, spec.height);
  const bool global = !spec.globalTable.empty();
  // Packed screen field: 0x80 flags a global table, 0x70 sets the colour resolution bits, and the
  // low bits carry the table's size field.
  out.push_back(uint8_t((global ? 0x80 : 0) | 0x70 | (global ? TableBits(spec.globalTable.size()) : 0)));
  // Background colour index and pixel aspect ratio, both 0.
  out.push_back(0);
  out.push_back(0);
  if (global) PutTable(out, spec.globalTable);
  // NETSCAPE2.0 application extension: a 3-byte sub-block holding 1 and the 16-bit loop count,
  // then a terminator.
  if (spec.loopCount >= 0) {
    const char app[] = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 11});
    out.insert(out.end(), app, app + 11);
    out.insert(out.end(), {3, 1, uint8_t(spec.loopCount & 0xFF), uint8_t(spec.loopCount >> 8), 0});
  }
  for (const FrameSpec& f : spec.frames) {
    if (f.graphicControl) {
      out.insert(out.end(), {0x21, 0xF9, 4});
      // Graphic control packed byte: disposal from bit 2 up, bit 0 set when a transparent index is
      // given. Disposal 6 becomes 24, which sets bits 3 and 4.
      out.push_back(uint8_t((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
      PutWord(out, f.delay);
      // The transparent index byte is 0 when the frame has no transparency, and the flag bit marks
      // it unused.
      out.push_back(uint8_t(f.transparent >= 0 ? f.transparent : 0));
      out.push_back(0);
    }
    out.push_back(',');
    PutWord(out, f.left);
    PutWord(out, f.top);
    PutWord(out, f.width);
    PutWord(out, f.height);
    const bool local = !f.localTable.empty();
    // Image descriptor flags: 0x80 with the size field for a local table, 0x40 for interlacing.
    out.push_back(uint8_t((local ? 0x80 | TableBits(f.localTable.size()) : 0) | (f.interlaced ? 0x40 : 0)));
    if (local) PutTable(out, f.localTable);
    // The minimum code size is fixed at 4, so every pixel index written must be below 16.
    const int minSize = 4;
    out.push_back(uint8_t(minSize));
    PutSubBlocks(out, LzwLiterals(f.pixels, minSize));
  }
  // The GIF trailer byte.
  out.push_back(';');
  return out;
}

// A frame at the screen's origin, filled with one index and without a graphic control extension.
FrameSpec SolidFrame(int w, int h, uint8_t index) {
  FrameSpec f;
  f.width = w;
  f.height = h;
  f.pixels.assign(size_t(w) * h, index);
  return f;
}

// error stays 0 on success and otherwise holds the EGifError code. strip and mask are filled only
// when loading and GetStripBitmap both succeed.
struct Decoded {
  int error = 0;
  std::string message;
  TGif gif;
  platform::Bitmap strip, mask;
};

// Loads from memory and builds the strip, which also fills the mask. An EGifError from either step
// is recorded; any other exception propagates to the test.
void Decode(const std::vector<uint8_t>& bytes, Decoded& d) {
  platform::TMemoryStream stream(bytes);
  try {
    d.gif.LoadFromStream(stream);
    d.strip = d.gif.GetStripBitmap(d.mask);
  } catch (const EGifError& e) {
    d.error = e.Code();
    d.message = e.what();
  }
}

// Mismatches of one strip cell against an RGBA file: an opaque pixel must
// have its colour and be shown; a clear pixel must be masked out (or, in a
// GIF without transparency, stay the strip's black ground).
int CompareCell(const Decoded& d, int cell, const std::string& rgbaFile, std::string* first) {
  const std::vector<uint8_t> rgba = ReadBytes(rgbaFile);
  const int w = d.gif.Width(), h = d.gif.Height();
  // A reference file of the wrong size returns -1, which no mismatch count can equal.
  if (rgba.size() != size_t(w) * h * 4) {
    *first = "size of " + rgbaFile;
    return -1;
  }
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // Cells lie side by side in the strip, each as wide as the screen, so cell 2 of a 3-wide GIF
      // starts at x 6.
      const int sx = cell * w + x;
      // A null mask means a GIF without transparency; otherwise a pixel counts as masked where its
      // mask alpha is 0.
      const bool masked = !d.mask.IsNull() && d.mask.Alpha(sx, y) == 0;
      bool ok;
      if (p[3] == 255)
        ok = !masked && d.strip.Pixel(sx, y) == platform::Rgb(p[0], p[1], p[2]);
      else
        ok = d.mask.IsNull() ? d.strip.Pixel(sx, y) == platform::clBlack : masked;
      // Only the first mismatch is named; bad++ == 0 holds just once.
      if (!ok && bad++ == 0) *first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  return bad;
}

}  // namespace

// --- The decoder against the GIF suite.

struct SuiteCase {
  // Base file name. The test appends ".gif", and the test name is built from it.
  const char* name;
  int error;                        // expected code; 0 success
  int frames;                       // frame count on success
  int loopCount;                    // TGif::LoopCount
  std::vector<std::string> pixels;  // expected cells (cell i against file i)
  int firstCell = 0;                // cell of pixels[0]; -1: the last cell
};

class GifSuite : public ::testing::TestWithParam<SuiteCase> {};

// On an expected failure only the code and the "TGif: " message are checked. On success the frame
// count, the loop count and a strip of screen width times frame count by screen height are
// checked, then each listed cell.
TEST_P(GifSuite, DecodesAsExpected) {
  const SuiteCase& c = GetParam();
  Decoded d;
  Decode(ReadBytes(std::string(c.name) + ".gif"), d);
  ASSERT_EQ(d.error, c.error) << d.message;
  if (c.error != 0) {
    EXPECT_EQ(d.message, "TGif: " + GifErrorMessage(c.error));
    return;
  }
  EXPECT_EQ(d.gif.ImageCount(), c.frames);
  EXPECT_EQ(d.gif.LoopCount(), c.loopCount);
  ASSERT_EQ(d.strip.Width(), d.gif.Width() * d.gif.ImageCount());
  ASSERT_EQ(d.strip.Height(), d.gif.Height());
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    // firstCell -1 starts at the last cell, so such a row lists one file only; another would point
    // past the strip.
    const int cell = (c.firstCell < 0 ? d.gif.ImageCount() - 1 : c.firstCell) + int(i);
    std::string where;
    EXPECT_EQ(CompareCell(d, cell, c.pixels[i], &where), 0) << "cell " << cell << " first at " << where;
  }
}

// Loop count -1 stands for a file without a NETSCAPE block. An empty pixel list checks only that
// decoding gives the expected result.
const SuiteCase kSuite[] = {
    // Colour depths 1..8 bits, tables, the plain cases.
    {"depth1", 0, 1, -1, {"white-dot.rgba"}},
    {"depth2", 0, 1, -1, {"white-dot.rgba"}},
    {"depth3", 0, 1, -1, {"white-dot.rgba"}},
    {"depth4", 0, 1, -1, {"white-dot.rgba"}},
    {"depth5", 0, 1, -1, {"white-dot.rgba"}},
    {"depth6", 0, 1, -1, {"white-dot.rgba"}},
    {"depth7", 0, 1, -1, {"white-dot.rgba"}},
    {"depth8", 0, 1, -1, {"white-dot.rgba"}},
    {"gif87a", 0, 1, -1, {"white-dot.rgba"}},
    {"four-colors", 0, 1, -1, {"four-colors.rgba"}},
    {"all-reds", 0, 1, -1, {"all-reds.rgba"}},
    {"interlace", 0, 1, -1, {"all-reds.rgba"}},
    {"local-color-table", 0, 1, -1, {"white-dot.rgba"}},
    {"no-global-color-table", 0, 1, -1, {"white-dot.rgba"}},
    {"high-color", 0, 4, -1, {"high-color.rgba"}, -1},
    {"image-inside-bg", 0, 1, -1, {"image-inside-bg.rgba"}},
    {"image-outside-bg", 0, 1, -1, {"image-outside-bg.rgba"}},
    {"image-overlap-bg", 0, 1, -1, {"image-overlap-bg.rgba"}},
    {"images-combine", 0, 4, -1, {"four-colors.rgba"}, -1},
    {"images-overlap", 0, 2, -1, {"white-dot.rgba"}, -1},
    {"max-width", 0, 1, -1, {"max-width.rgba"}},
    // LZW streams: clears, end codes, code sizes.
    {"missing-pixels", 0, 1, -1, {"missing-pixels.rgba"}},
    {"extra-pixels", 0, 1, -1, {"white-dot.rgba"}},
    {"extra-data", 0, 1, -1, {"white-dot.rgba"}},
    {"no-eoi", 0, 1, -1, {"white-dot.rgba"}},
    {"many-clears", 0, 1, -1, {"checkerboard.rgba"}},
    {"double-clears", 0, 1, -1, {"checkerboard.rgba"}},
    {"4095-codes-clear", 0, 1, -1, {"random-image.rgba"}},
    {"4095-codes", 0, 1, -1, {"random-image.rgba"}},
    {"255-codes", 0, 1, -1, {"random-image.rgba"}},
    {"large-codes", 0, 1, -1, {"random-image.rgba"}},
    {"max-codes", 0, 1, -1, {"random-image.rgba"}},
    // An index past a two-entry table is black.
    {"invalid-colors", 0, 1, -1, {}},
    // Transparency.
    {"transparent", 0, 1, -1, {"four-colors-transparent.rgba"}},
    {"invalid-transparent", 0, 1, -1, {"four-colors.rgba"}},
    {"disabled-transparent", 0, 1, -1, {"four-colors.rgba"}},
    {"unset-transparent", 0, 1, -1, {"white-dot.rgba"}},
    // Loop counts and extensions.
    {"loop-infinite", 0, 1, 0, {"white-dot.rgba"}},
    {"loop-once", 0, 1, 1, {"white-dot.rgba"}},
    {"loop-max", 0, 1, 65535, {"white-dot.rgba"}},
    {"loop-buffer", 0, 1, 0, {"white-dot.rgba"}},
    {"loop-animexts", 0, 1, -1, {"white-dot.rgba"}},
    {"comment", 0, 1, -1, {"white-dot.rgba"}},
    {"plain-text", 0, 1, -1, {}},
    {"unknown-application-extension", 0, 1, -1, {"white-dot.rgba"}},
    {"nul-application-extension", 0, 1, -1, {"white-dot.rgba"}},
    // Animations: every frame paints over a copy of the one before.
    {"animation", 0, 4, 0, {"animation.0.rgba", "animation.1.rgba", "animation.2.rgba", "animation.3.rgba"}},
    {"animation-zero-delays", 0, 4, 0,
     {"animation.0.rgba", "animation.1.rgba", "animation.2.rgba", "animation.3.rgba"}},
    {"animation-no-delays", 0, 4, 0,
     {"animation.0.rgba", "animation.1.rgba", "animation.2.rgba", "animation.3.rgba"}},
    {"dispose-none", 0, 4, 0,
     {"animation-fill.0.rgba", "animation-fill.1.rgba", "animation-fill.2.rgba", "animation-fill.3.rgba"}},
    {"dispose-keep", 0, 4, 0,
     {"animation-fill.0.rgba", "animation-fill.1.rgba", "animation-fill.2.rgba", "animation-fill.3.rgba"}},
    // Disposal only clears the mask of a transparent GIF; these are opaque,
    // so later cells keep what earlier frames painted.
    {"dispose-restore-background", 0, 4, 0,
     {"animation-erase.0.rgba", "animation-fill.1.rgba", "animation-fill.2.rgba", "animation-fill.3.rgba"}},
    // Its first image is an opaque black background frame.
    {"dispose-restore-previous", 0, 5, 0,
     {"animation.0.rgba", "animation-fill.1.rgba", "animation-fill.2.rgba", "animation-fill.3.rgba"}, 1},
    // Errors.
    {"no-data", gifNoImageDescription, 0, -1, {}},
    {"zero-width", gifNoImageDescription, 0, -1, {}},
    {"zero-height", gifNoImageDescription, 0, -1, {}},
    {"zero-size", gifNoImageDescription, 0, -1, {}},
    // These end right after the image descriptor: the missing data comes first.
    {"image-zero-width", gifUnexpectedEof, 0, -1, {}},
    {"image-zero-height", gifUnexpectedEof, 0, -1, {}},
    {"image-zero-size", gifUnexpectedEof, 0, -1, {}},
    {"no-clear", gifBadLzwData, 0, -1, {}},
    {"no-clear-and-eoi", gifBadLzwData, 0, -1, {}},
    {"invalid-code", gifBadLzwData, 0, -1, {}},
    {"overflow-codes", gifBadLzwCodeSize, 0, -1, {}},
    {"overflow-codes-max", gifBadLzwCodeSize, 0, -1, {}},
    {"max-size", gifNoImageDescription, 0, -1, {}},
};

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_': "4095-codes-clear" becomes "4095_codes_clear".
INSTANTIATE_TEST_SUITE_P(Suite, GifSuite, ::testing::ValuesIn(kSuite),
                         [](const ::testing::TestParamInfo<SuiteCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!platform::IsAsciiLetterOrDigit(ch)) ch = '_';
                           return n;
                         });

// The message names the extension label as four hexadecimal digits.
TEST(GifDecoder, UnknownExtensionNamesItsLabel) {
  Decoded d;
  Decode(ReadBytes("unknown-extension.gif"), d);
  EXPECT_EQ(d.error, gifSpecialMessage);
  EXPECT_EQ(d.message, "TGif: unknown extension: 002A");
}

// --- Reading rules on small built files.

TEST(GifDecoder, SignatureIsCheckedWithoutRegardToCase) {
  // The letters "GIF" are accepted in lower case, a version "90a" is rejected, and a file of three
  // bytes fails with the same signature code.
  GifSpec spec;
  spec.frames.push_back(SolidFrame(1, 1, 1));
  std::vector<uint8_t> bytes = BuildGif(spec);
  bytes[0] = 'g', bytes[1] = 'i', bytes[2] = 'f';
  Decoded lower;
  Decode(bytes, lower);
  EXPECT_EQ(lower.error, 0) << lower.message;

  // Bytes 3 and 4 turn the version into "90a".
  bytes[3] = '9', bytes[4] = '0';
  Decoded future;
  Decode(bytes, future);
  EXPECT_EQ(future.error, gifBadSignature);
  EXPECT_EQ(future.message, "TGif: Invalid GIF Signature Code");

  Decoded tiny;
  Decode({'G', 'I', 'F'}, tiny);
  EXPECT_EQ(tiny.error, gifBadSignature);
}

// One pixel per row, each holding its position in the file, over a 16-shade table so every index
// fits the 4-bit code size. Adam7-like GIF passes take rows 0 mod 8, then 4 mod 8, then 2 mod 4,
// then the odd rows.
TEST(GifDecoder, InterlacedRowsComeInFourPasses) {
  GifSpec spec;
  spec.width = 1;
  spec.height = 16;
  spec.globalTable.clear();
  for (int i = 0; i < 16; ++i) spec.globalTable.push_back(platform::Rgb(i * 10, 0, 0));
  FrameSpec f = SolidFrame(1, 16, 0);
  f.interlaced = true;
  for (int i = 0; i < 16; ++i) f.pixels[i] = uint8_t(i);  // file order
  spec.frames.push_back(f);
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  const int rowOrder[16] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  // The row rowOrder[k] must hold the k-th row written, that is, index k.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(d.gif.Frames()[0].PixelAt(0, rowOrder[k]), k) << "row " << rowOrder[k];
}

// With 3 rows, pass 1 takes row 0, pass 2 (starting at row 4) takes none, pass 3 takes row 2 and
// pass 4 takes row 1. The decoder must step past the empty pass without losing data.
TEST(GifDecoder, ShortInterlacedFrameSkipsEmptyPasses) {
  GifSpec spec;
  spec.width = 2;
  spec.height = 3;
  FrameSpec f = SolidFrame(2, 3, 0);
  f.interlaced = true;
  f.pixels = {1, 1, 0, 1, 1, 0};  // rows 0, 2, 1
  spec.frames.push_back(f);
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  const TGifFrame& fr = d.gif.Frames()[0];
  EXPECT_EQ(fr.PixelAt(0, 0), 1);
  EXPECT_EQ(fr.PixelAt(1, 0), 1);
  EXPECT_EQ(fr.PixelAt(0, 2), 0);
  EXPECT_EQ(fr.PixelAt(1, 2), 1);
  EXPECT_EQ(fr.PixelAt(0, 1), 1);
  EXPECT_EQ(fr.PixelAt(1, 1), 0);
}

// A 10-row frame on a 3-row screen reports 3 rows, and its bottom-right pixel is white, index 1 of
// the default table.
TEST(GifDecoder, FrameTallerThanTheScreenIsCut) {
  GifSpec spec;
  spec.width = 2;
  spec.height = 3;
  spec.frames.push_back(SolidFrame(2, 10, 1));
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  EXPECT_EQ(d.gif.ImageHeight(0), 3);
  EXPECT_EQ(d.gif.ImageWidth(0), 2);
  EXPECT_EQ(d.strip.Pixel(1, 2), platform::clWhite);
}

// The frame at (2, 2) is 4 by 2, but only pixel (2, 2) lies on the 3 by 3 screen; every other
// strip pixel stays black.
TEST(GifDecoder, FramePartlyOutsideTheScreenIsClipped) {
  GifSpec spec;
  spec.width = 3;
  spec.height = 3;
  FrameSpec f = SolidFrame(4, 2, 1);  // 4 wide at x 2: two columns fall outside
  f.left = 2;
  f.top = 2;
  spec.frames.push_back(f);
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(d.strip.Pixel(x, y), x == 2 && y == 2 ? platform::clWhite : platform::clBlack) << x << "," << y;
}

// A frame without graphic control reports delay 1, disposal 0 and no transparent index. A
// controlled frame with delay 0 also reports 1. Disposal 6 reads back as 2, as 6 & 3 = 2. Index -1
// and index 2 (past the two frames) both raise gifValueOutOfRange.
TEST(GifDecoder, FrameQueriesAndTheirDefaults) {
  GifSpec spec;
  spec.width = 4;
  spec.height = 4;
  FrameSpec plain = SolidFrame(2, 2, 1);  // no graphic control
  plain.left = 1;
  plain.top = 2;
  FrameSpec controlled = SolidFrame(1, 1, 0);
  controlled.graphicControl = true;
  controlled.disposal = 6;  // only the low two bits count
  controlled.delay = 0;
  controlled.transparent = 1;
  spec.frames = {plain, controlled};
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  EXPECT_EQ(d.gif.ImageLeft(0), 1);
  EXPECT_EQ(d.gif.ImageTop(0), 2);
  EXPECT_EQ(d.gif.ImageDelay(0), 1);
  EXPECT_EQ(d.gif.ImageDisposal(0), 0);
  EXPECT_EQ(d.gif.TransparentIndex(0), -1);
  EXPECT_EQ(d.gif.ImageDelay(1), 1);
  EXPECT_EQ(d.gif.ImageDisposal(1), 2);
  EXPECT_EQ(d.gif.TransparentIndex(1), 1);
  EXPECT_TRUE(d.gif.IsTransparent());
  for (int bad : {-1, 2}) {
    try {
      d.gif.ImageWidth(bad);
      ADD_FAILURE() << "index " << bad;
    } catch (const EGifError& e) {
      EXPECT_EQ(e.Code(), gifValueOutOfRange);
      EXPECT_STREQ(e.what(), "TGif: Value Out Of Range");
    }
  }
}

// Each case puts one block between the global table and the first image descriptor, and the rest
// of the file follows. A graphic control block of size 5, a non-zero terminator, a plain-text
// block of size 11 and an unknown introducer 0x07 fail. An application block of size 3 and a
// well-formed comment pass.
TEST(GifDecoder, ExtensionErrors) {
  GifSpec spec;
  spec.frames.push_back(SolidFrame(1, 1, 1));
  const std::vector<uint8_t> good = BuildGif(spec);
  // 6 header bytes, 7 screen descriptor bytes and a 2-entry table of 3 bytes each.
  const size_t at = 6 + 7 + 6;  // after header, descriptor and the 2-entry table
  struct Case {
    std::vector<uint8_t> block;
    int error;
  } cases[] = {
      {{0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}, gifBadExtensionBlockSize},
      {{0x21, 0xF9, 4, 0, 0, 0, 0, 7}, gifBadExtensionTerminator},
      {{0x21, 0x01, 11, 0}, gifBadExtensionBlockSize},
      {{0x21, 0xFE, 5, 'a', 'b'}, gifUnexpectedEof},
      {{0x21, 0xFF, 3, 1, 2, 3, 0}, 0},  // odd application block size: skipped
      {{0x21, 0xFE, 2, 'h', 'i', 0}, 0},
      {{0x07}, gifUnknownOperationCode},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + at);
    bytes.insert(bytes.end(), c.block.begin(), c.block.end());
    // The rest of the file is appended except for the case that must run out of data inside its
    // comment block.
    if (c.error == 0 || c.error != gifUnexpectedEof) bytes.insert(bytes.end(), good.begin() + at, good.end());
    Decoded d;
    Decode(bytes, d);
    EXPECT_EQ(d.error, c.error) << d.message << " block " << int(c.block[0]) << "/" << int(c.block.size());
  }
}

// Cuts a two-frame file (loop block, transparent first frame, interlaced second frame with a local
// table) at every length from 0 up. Each prefix either decodes with at least one frame or fails
// with a "TGif: " message, and CreateGifImageFromStream returns an image exactly when Decode
// succeeded.
TEST(GifDecoder, TruncatedFilesFailCleanlyOrKeepWhatWasRead) {
  GifSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.loopCount = 0;
  FrameSpec a = SolidFrame(3, 2, 1);
  a.graphicControl = true;
  a.transparent = 0;
  FrameSpec b = SolidFrame(2, 2, 0);
  b.interlaced = true;
  b.localTable = {platform::clRed, platform::clBlue};
  spec.frames = {a, b};
  const std::vector<uint8_t> full = BuildGif(spec);
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> part(full.begin(), full.begin() + n);
    Decoded d;
    Decode(part, d);
    if (d.error == 0) {
      EXPECT_GE(d.gif.ImageCount(), 1) << n;
    } else {
      EXPECT_EQ(d.message.rfind("TGif: ", 0), 0u) << n;
    }
    bool notAnimated = false;
    platform::TMemoryStream stream(part);
    std::unique_ptr<TGIFImage> image = CreateGifImageFromStream(notAnimated, stream);
    EXPECT_EQ(image != nullptr, d.error == 0) << n;
  }
}

// 3000 variants of one file, each with 1 to 4 bytes overwritten, must load or fail without
// crashing, and at least one must still load.
TEST(GifDecoder, ScrambledFilesNeverCrash) {
  GifSpec spec;
  spec.width = 5;
  spec.height = 4;
  spec.loopCount = 3;
  FrameSpec a = SolidFrame(5, 4, 1);
  for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = uint8_t(i % 2);
  FrameSpec b = SolidFrame(3, 3, 0);
  b.graphicControl = true;
  b.transparent = 1;
  b.disposal = 2;
  spec.frames = {a, b};
  const std::vector<uint8_t> seed = BuildGif(spec);
  uint32_t state = 12345;
  auto next = [&] {
    // A linear congruential generator with a fixed seed, so every run scrambles the same bytes;
    // the upper 16 bits are returned.
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = seed;
    const int flips = 1 + int(next() % 4);
    // Positions start at 6, so the signature stays intact and the decoder goes on past it.
    for (int k = 0; k < flips; ++k) bytes[6 + next() % (bytes.size() - 6)] = uint8_t(next());
    bool notAnimated = false;
    platform::TMemoryStream stream(bytes);
    if (CreateGifImageFromStream(notAnimated, stream)) ++decoded;
  }
  EXPECT_GT(decoded, 0);
}

TEST(GifDecoder, StripLimitFailsWithTooLarge) {
  // 1,000 frames of a 300 x 300 screen make a 270,000,000-byte strip; the
  // frames themselves are one pixel each, so the file stays tiny.
  GifSpec spec;
  spec.width = 300;
  spec.height = 300;
  for (int i = 0; i < 1000; ++i) spec.frames.push_back(SolidFrame(1, 1, 1));
  Decoded d;
  Decode(BuildGif(spec), d);
  EXPECT_EQ(d.error, gifTooLarge);
  EXPECT_EQ(d.message, "TGif: Animated GIF too large");

  // 24-bit rows padded to 4 bytes plus a 54-byte header: 300 x 1000 pixels give 900,000 bytes a
  // row, times 300 rows is 270,000,000, plus 54.
  EXPECT_EQ(TGif::StripFileSize(300, 300, 1000), 270000054);
  EXPECT_EQ(TGif::StripFileSize(1, 1, 1), 4 + 54);  // rows padded to 4 bytes

  // A transparent GIF is limited by its mask at half the size: 400 frames
  // (108,000,054 bytes) pass opaque and fail transparent.
  GifSpec opaque;
  opaque.width = 300;
  opaque.height = 300;
  for (int i = 0; i < 400; ++i) opaque.frames.push_back(SolidFrame(1, 1, 1));
  GifSpec clear = opaque;
  clear.frames[0].graphicControl = true;
  clear.frames[0].transparent = 0;
  Decoded o, t;
  Decode(BuildGif(opaque), o);
  Decode(BuildGif(clear), t);
  EXPECT_EQ(o.error, 0) << o.message;
  EXPECT_EQ(t.error, gifTooLarge);
}

// The frame claims 65535 by 65535 but stores only its part on the 2 by 2 screen, 4 indices. Its
// 300 pixels of data all fall in frame row 0, so screen row 1 stays black.
TEST(GifDecoder, HugeFrameInASmallScreenCostsOnlyTheScreen) {
  GifSpec spec;
  spec.width = 2;
  spec.height = 2;
  FrameSpec f;
  f.width = 65535;
  f.height = 65535;
  f.pixels.assign(300, 1);  // far fewer pixels than claimed: the data ends
  spec.frames.push_back(f);
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  EXPECT_EQ(d.gif.Frames()[0].pixels.size(), 4u);
  EXPECT_EQ(d.strip.Pixel(1, 0), platform::clWhite);
  EXPECT_EQ(d.strip.Pixel(1, 1), platform::clBlack);  // row 1 was never reached
}

// --- The strip and its mask.

TEST(GifStrip, TransparentPixelsAreWhiteInTheMaskExactly) {
  // The mask is 1 bit deep: transparent pixels (index 2) are white with alpha 0, the others black
  // with alpha 255. The strip holds black under every transparent pixel.
  GifSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.globalTable = {platform::clRed, platform::clLime, platform::clBlue, platform::clWhite};
  FrameSpec f = SolidFrame(3, 2, 0);
  f.pixels = {0, 2, 1, 2, 2, 3};
  f.graphicControl = true;
  f.transparent = 2;
  spec.frames.push_back(f);
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  ASSERT_FALSE(d.mask.IsNull());
  EXPECT_EQ(d.mask.BitDepth(), 1);
  for (int i = 0; i < 6; ++i) {
    const int x = i % 3, y = i / 3;
    const bool clear = f.pixels[i] == 2;
    EXPECT_EQ(d.mask.Alpha(x, y), clear ? 0 : 255) << x << "," << y;
    EXPECT_EQ(d.mask.Pixel(x, y), clear ? platform::clWhite : platform::clBlack);
    if (clear) {
      EXPECT_EQ(d.strip.Pixel(x, y), platform::clBlack);
    }
  }
  EXPECT_EQ(d.strip.Pixel(0, 0), platform::clRed);
  EXPECT_EQ(d.strip.Pixel(2, 1), platform::clWhite);
}

TEST(GifStrip, RestoreDisposalClearsTheNextCellWhereTheFrameWas) {
  // Frame 1 paints the left column and is disposed (2); frame 2 paints the
  // top-right pixel only. Cell 2 must be clear where frame 1 was, unless
  // frame 2 paints there, and the image bytes of frame 1 stay behind.
  GifSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.globalTable = {platform::clBlack, platform::clWhite, platform::clRed, platform::clBlue};
  // Index 3 (blue) is transparent in both frames, so each frame shows only what it paints.
  FrameSpec one = SolidFrame(1, 2, 1);
  one.graphicControl = true;
  one.disposal = 2;
  one.transparent = 3;
  FrameSpec two = SolidFrame(2, 1, 2);
  two.pixels = {3, 2};  // left transparent, right red
  two.graphicControl = true;
  two.transparent = 3;
  spec.frames = {one, two};
  Decoded d;
  Decode(BuildGif(spec), d);
  ASSERT_EQ(d.error, 0) << d.message;
  // Cell 1: left column white and shown, right column never painted: clear.
  EXPECT_EQ(d.mask.Alpha(0, 0), 255);
  EXPECT_EQ(d.mask.Alpha(0, 1), 255);
  EXPECT_EQ(d.mask.Alpha(1, 0), 0);
  // Cell 2: frame 1's column cleared; frame 2's red pixel shown.
  EXPECT_EQ(d.mask.Alpha(2, 0), 0);
  EXPECT_EQ(d.mask.Alpha(2, 1), 0);
  EXPECT_EQ(d.mask.Alpha(3, 0), 255);
  EXPECT_EQ(d.strip.Pixel(3, 0), platform::clRed);
  // The strip keeps frame 1's white under the cleared mask; disposal changes only the mask.
  EXPECT_EQ(d.strip.Pixel(2, 0), platform::clWhite);

  // Without disposal the second cell keeps frame 1 where frame 2 is clear.
  spec.frames[0].disposal = 1;
  Decoded kept;
  Decode(BuildGif(spec), kept);
  EXPECT_EQ(kept.mask.Alpha(2, 0), 255);
  EXPECT_EQ(kept.mask.Alpha(2, 1), 255);
}

// --- TGIFImage.

namespace {

// Builds the GIF and loads it as a TGIFImage; notAnimated is reported only when a pointer is
// given.
std::unique_ptr<TGIFImage> Create(const GifSpec& spec, bool* notAnimated = nullptr) {
  bool na = false;
  platform::TMemoryStream stream(BuildGif(spec));
  std::unique_ptr<TGIFImage> image = CreateGifImageFromStream(na, stream);
  if (notAnimated) *notAnimated = na;
  return image;
}

// A 2 by 1 animation painting white, red, then blue (indices 1 to 3) with delays of 10, 20 and 30
// hundredths, which become 100, 200 and 300 ms.
GifSpec ThreeFrames(int loopCount) {
  GifSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.globalTable = {platform::clBlack, platform::clWhite, platform::clRed, platform::clBlue};
  spec.loopCount = loopCount;
  for (int i = 0; i < 3; ++i) {
    FrameSpec f = SolidFrame(2, 1, uint8_t(i + 1));
    f.graphicControl = true;
    f.delay = 10 * (i + 1);
    spec.frames.push_back(f);
  }
  return spec;
}

// Puts a settable time in place of the platform clock, starting at 1000, and clears the hook when
// destroyed, so the clock must outlive every CheckTime that reads it.
class FakeClock {
 public:
  FakeClock() {
    platform::SetClock([this] { return now; });
  }
  ~FakeClock() { platform::SetClock(nullptr); }
  int64_t now = 1000;
};

}  // namespace

// Frames are numbered from 1. Delays are kept in milliseconds (20 hundredths become 200), and the
// strip is 3 frames of 2 pixels, 6 wide. A still GIF reports LastDisposal 0 where the animation
// reports 2.
TEST(GifImage, CreationFillsTheImage) {
  bool notAnimated = true;
  auto image = Create(ThreeFrames(-1), &notAnimated);
  ASSERT_TRUE(image);
  EXPECT_FALSE(notAnimated);
  EXPECT_TRUE(image->IsAnimated());
  EXPECT_EQ(image->NumFrames(), 3);
  EXPECT_EQ(image->Width(), 2);
  EXPECT_EQ(image->Height(), 1);
  EXPECT_EQ(image->CurrentFrame(), 1);
  EXPECT_EQ(image->LastDisposal(), 2);
  EXPECT_FALSE(image->IsTransparent());
  EXPECT_TRUE(image->Visible());
  ASSERT_NE(image->Strip(), nullptr);
  EXPECT_EQ(image->Strip()->Width(), 6);
  EXPECT_FALSE(image->Strip()->htTransparent);
  EXPECT_EQ(image->GetMaskImage(), nullptr);
  EXPECT_EQ(image->Frames()[1].delay, 200);
  EXPECT_FALSE(image->Strip()->palette);

  // On a palette screen the strip draws with a copy of the screen palette.
  const platform::Palette screen{{platform::clBlack, platform::clWhite}};
  platform::TMemoryStream stream(BuildGif(ThreeFrames(-1)));
  auto paletted = CreateGifImageFromStream(notAnimated, stream, &screen);
  ASSERT_TRUE(paletted);
  ASSERT_TRUE(paletted->Strip()->palette);
  EXPECT_EQ(paletted->Strip()->palette->entries, screen.entries);

  GifSpec single;
  single.frames.push_back(SolidFrame(1, 1, 1));
  auto still = Create(single, &notAnimated);
  ASSERT_TRUE(still);
  EXPECT_TRUE(notAnimated);
  EXPECT_EQ(still->NumFrames(), 1);
  EXPECT_EQ(still->LastDisposal(), 0);
}

// Iterations are the loop count plus one, except that 0 (loop forever) stays 0 and a file without
// a loop block plays once.
TEST(GifImage, IterationsFromTheLoopCount) {
  const struct {
    int loopCount, iterations;
  } cases[] = {{-1, 1}, {0, 0}, {1, 2}, {2, 3}, {65535, 65536}};
  for (const auto& c : cases) {
    auto image = Create(ThreeFrames(c.loopCount));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->NumIterations(), c.iterations) << c.loopCount;
  }
}

// Hundredths become milliseconds times ten, raised to at least 30: 3 gives 30, 4 gives 40. A frame
// without graphic control gets 30 too.
TEST(GifImage, DelaysAreAtLeastThirtyMilliseconds) {
  const struct {
    bool control;
    int hundredths, ms;
  } cases[] = {{false, 0, 30}, {true, 0, 30}, {true, 1, 30}, {true, 3, 30}, {true, 4, 40}, {true, 10, 100}};
  for (const auto& c : cases) {
    GifSpec spec;
    FrameSpec f = SolidFrame(1, 1, 1);
    f.graphicControl = c.control;
    f.delay = c.hundredths;
    spec.frames.push_back(f);
    auto image = Create(spec);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Frames()[0].delay, c.ms) << c.hundredths;
  }
}

// A "GIF90a" header, a missing file and a file with bad LZW data all give null rather than an
// exception.
TEST(GifImage, FailuresGiveNothing) {
  bool notAnimated = false;
  platform::TMemoryStream junk(std::vector<uint8_t>{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(CreateGifImageFromStream(notAnimated, junk), nullptr);
  EXPECT_EQ(CreateGifImageFromFile(notAnimated, kData + "missing.gif"), nullptr);
  EXPECT_EQ(CreateGifImageFromFile(notAnimated, kData + "invalid-code.gif"), nullptr);
  auto fromFile = CreateGifImageFromFile(notAnimated, kData + "animation.gif");
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->NumFrames(), 4);
  EXPECT_EQ(fromFile->NumIterations(), 0);
}

// Plays the animation by the clock until it stops or a limit; returns the
// frames shown, starting with the first.
std::vector<int> Play(TGIFImage& image, FakeClock& clock, int ticks) {
  std::vector<int> shown{image.CurrentFrame()};
  image.SetAnimate(true);
  for (int i = 0; i < ticks && image.Animate(); ++i) {
    // Each tick is 1000 ms, longer than any of ThreeFrames' delays.
    clock.now += 1000;
    const int before = image.CurrentFrame();
    image.CheckTime(nullptr);
    if (image.CurrentFrame() != before) shown.push_back(image.CurrentFrame());
  }
  return shown;
}

// Without a loop block the frames play once and stop on frame 3. A loop count of 2 gives three
// passes. A count of 0 plays until the 12-tick limit (13 frames with the first) and is still
// animating.
TEST(GifImage, AnimationPlaysTheLoopCountThenStopsOnTheLastFrame) {
  FakeClock clock;
  const struct {
    int loopCount;
    std::vector<int> frames;
    bool stillAnimating;
  } cases[] = {
      {-1, {1, 2, 3}, false},
      {2, {1, 2, 3, 1, 2, 3, 1, 2, 3}, false},
      {0, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, true},
  };
  for (const auto& c : cases) {
    auto image = Create(ThreeFrames(c.loopCount));
    ASSERT_TRUE(image);
    EXPECT_EQ(Play(*image, clock, 12), c.frames) << c.loopCount;
    EXPECT_EQ(image->Animate(), c.stillAnimating);
  }
}

// Frame 1 waits its full 100 ms: 99 ms leave it shown, 100 ms advance it. Frame 2 then waits 200
// ms from that point. CheckTime changes nothing before SetAnimate(true).
TEST(GifImage, FramesWaitForTheirDelay) {
  FakeClock clock;
  auto image = Create(ThreeFrames(0));  // delays 100, 200, 300 ms
  ASSERT_TRUE(image);
  image->CheckTime(nullptr);
  EXPECT_EQ(image->CurrentFrame(), 1);  // not animating
  image->SetAnimate(true);
  clock.now += 99;
  image->CheckTime(nullptr);
  EXPECT_EQ(image->CurrentFrame(), 1);
  clock.now += 1;
  image->CheckTime(nullptr);
  EXPECT_EQ(image->CurrentFrame(), 2);
  clock.now += 199;
  image->CheckTime(nullptr);
  EXPECT_EQ(image->CurrentFrame(), 2);
  clock.now += 1;
  image->CheckTime(nullptr);
  EXPECT_EQ(image->CurrentFrame(), 3);
  EXPECT_EQ(image->LastDisposal(), 0);
}

// Frame numbers outside 1..3 wrap: 4 gives 1, 0 gives 3.
TEST(GifImage, SetCurrentFrameWraps) {
  auto image = Create(ThreeFrames(0));
  ASSERT_TRUE(image);
  image->SetCurrentFrame(3);
  EXPECT_EQ(image->CurrentFrame(), 3);
  image->SetCurrentFrame(4);
  EXPECT_EQ(image->CurrentFrame(), 1);
  image->SetCurrentFrame(0);
  EXPECT_EQ(image->CurrentFrame(), 3);
  EXPECT_EQ(image->LastDisposal(), 2);
}

// A copy shares the strip pointer and keeps the frame count and iterations, but starts on frame 1
// whatever frame its source was showing. Once the source is gone, the copy still draws frame 1
// white.
TEST(GifImage, CopiesShareTheStripAndStartOver) {
  auto image = Create(ThreeFrames(1));
  ASSERT_TRUE(image);
  image->SetCurrentFrame(2);
  auto copy = std::make_unique<TGIFImage>(*image);
  EXPECT_TRUE(copy->IsCopy());
  EXPECT_FALSE(image->IsCopy());
  EXPECT_EQ(copy->Strip(), image->Strip());
  EXPECT_EQ(copy->CurrentFrame(), 1);
  EXPECT_EQ(copy->NumFrames(), 3);
  EXPECT_EQ(copy->NumIterations(), 2);
  EXPECT_EQ(copy->LastDisposal(), 2);
  EXPECT_TRUE(copy->Frames()[0].isCopy);
  // A copy that outlives its source keeps a working strip.
  image.reset();
  QImage target(2, 1, QImage::Format_ARGB32);
  target.fill(Qt::green);
  {
    platform::Canvas canvas(&target);
    copy->Draw(canvas, 0, 0, 2, 1);
  }
  EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
}

// A 2 x 1 GIF over black, white, red and blue: the first frame has the given
// pixels and transparent index, the second is blue.
GifSpec TwoCells(std::vector<uint8_t> first, int transparent, bool secondTransparent) {
  GifSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.globalTable = {platform::clBlack, platform::clWhite, platform::clRed, platform::clBlue};
  // The first frame's pixels come from the caller; the second is solid blue (index 3).
  FrameSpec a = SolidFrame(2, 1, 0);
  a.pixels = std::move(first);
  a.graphicControl = true;
  a.transparent = transparent;
  FrameSpec b = SolidFrame(2, 1, 3);
  b.graphicControl = secondTransparent;
  b.transparent = secondTransparent ? transparent : -1;
  spec.frames = {a, b};
  return spec;
}

TEST(GifImage, StillBitmapIsTheFirstFrame) {
  auto image = Create(TwoCells({2, 1}, 1, false));
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->IsTransparent());
  const platform::Bitmap& still = image->GetBitmap();
  ASSERT_EQ(still.Width(), 2);
  EXPECT_EQ(still.Pixel(0, 0), platform::clRed);
  EXPECT_EQ(still.Alpha(1, 0), 255);  // the still bitmap itself is opaque
  const platform::Bitmap* mask = image->GetMaskImage();
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->Width(), 2);
  EXPECT_EQ(mask->Alpha(0, 0), 255);
  EXPECT_EQ(mask->Alpha(1, 0), 0);
}

// Index 0 (black) is transparent, so the first frame draws red on the left and lets the green
// background through on the right. The 2 by 1 picture is stretched over 4 by 2. A hidden image
// draws nothing.
TEST(GifImage, DrawShowsTheCurrentCellThroughTheMask) {
  auto image = Create(TwoCells({2, 0}, 0, true));
  ASSERT_TRUE(image);
  auto render = [&](int frame, bool visible) {
    image->SetCurrentFrame(frame);
    image->SetVisible(visible);
    QImage target(4, 2, QImage::Format_ARGB32);
    target.fill(Qt::green);
    platform::Canvas canvas(&target);
    image->Draw(canvas, 0, 0, 4, 2);  // stretched twice each way
    return target;
  };
  QImage first = render(1, true);
  EXPECT_EQ(first.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(first.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(first.pixel(2, 0), qRgb(0, 255, 0));  // transparent: background shows
  EXPECT_EQ(first.pixel(3, 1), qRgb(0, 255, 0));
  QImage second = render(2, true);
  EXPECT_EQ(second.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(second.pixel(3, 0), qRgb(0, 0, 255));
  EXPECT_EQ(image->DrawnRect(), platform::RectOfSize(0, 0, 4, 2));
  QImage hidden = render(2, false);
  EXPECT_EQ(hidden.pixel(0, 0), qRgb(0, 255, 0));
}

// A GIF as wide as the strip limits allow for two transparent frames, drawn
// as a 16 x 16 thumbnail: the red first frame covers the left half of the
// top 32 rows, the blue second frame the left quarter over it; the rest is
// transparent.
TEST(GifImage, WideScreenDrawsIntoASmallTarget) {
  // Each of the 16 target rows covers about 16 screen rows, so target row 0 or 1 lies within the
  // 32 painted rows and row 8 far below them. Column 1 of 16 falls within the first quarter of the
  // width, column 6 (about three eighths) between the quarter and the half, and column 12 past the
  // half.
  const int width = 65281, height = 252, rows = 32;
  GifSpec spec;
  spec.width = width;
  spec.height = height;
  spec.globalTable = {platform::clBlack, platform::clWhite, platform::clRed, platform::clBlue};
  // A full-width frame of 32 rows, transparent (index 0) except for the first colourEnd columns of
  // each row.
  auto band = [&](int colourEnd, uint8_t index) {
    FrameSpec f = SolidFrame(width, rows, 0);
    for (int y = 0; y < rows; ++y)
      std::fill_n(f.pixels.begin() + size_t(y) * width, colourEnd, index);
    f.graphicControl = true;
    f.transparent = 0;
    return f;
  };
  spec.frames = {band(width / 2, 2), band(width / 4, 3)};
  auto image = Create(spec);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->NumFrames(), 2);
  auto render = [&](int frame) {
    image->SetCurrentFrame(frame);
    QImage target(16, 16, QImage::Format_ARGB32);
    target.fill(Qt::green);
    platform::Canvas canvas(&target);
    image->Draw(canvas, 0, 0, 16, 16);
    return target;
  };
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
  // Each frame twice: the second drawing must show what the first did.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const QImage first = render(1);
    EXPECT_EQ(first.pixel(1, 0), red);
    EXPECT_EQ(first.pixel(6, 1), red);
    EXPECT_EQ(first.pixel(12, 0), green);
    EXPECT_EQ(first.pixel(1, 8), green);  // below the frames
    const QImage second = render(2);
    EXPECT_EQ(second.pixel(1, 0), blue);
    EXPECT_EQ(second.pixel(6, 1), red);  // the first frame shows through
    EXPECT_EQ(second.pixel(12, 1), green);
    EXPECT_EQ(second.pixel(6, 15), green);
  }
}

// A bitmap keeps what it made for drawing through its mask; changing the
// mask or the pixels afterwards must show at the next drawing.
TEST(GifImage, MaskedDrawingFollowsChangesToTheBitmapAndMask) {
  // A mask pixel hides the bitmap where it is white, whatever its alpha, and shows it where it is
  // black. Alpha 0 on the first white pixel and 255 on the later ones give the same result.
  ThtBitmap ht;
  ht.bitmap = platform::Bitmap(2, 1, platform::clRed);
  ht.htMask = std::make_unique<platform::Bitmap>(2, 1, platform::clBlack);
  ht.htMask->SetPixel(1, 0, platform::clWhite, 0);
  ht.htTransparent = true;
  auto render = [&] {
    QImage target(2, 1, QImage::Format_ARGB32);
    target.fill(Qt::green);
    platform::Canvas canvas(&target);
    ht.Draw(canvas, platform::RectOfSize(0, 0, 2, 1));
    return target;
  };
  QImage before = render();
  EXPECT_EQ(before.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(before.pixel(1, 0), qRgb(0, 255, 0));
  ht.htMask->SetPixel(0, 0, platform::clWhite, 255);  // opaque white is clear too
  ht.htMask->SetPixel(1, 0, platform::clBlack, 255);
  QImage masked = render();
  EXPECT_EQ(masked.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(masked.pixel(1, 0), qRgb(255, 0, 0));
  ht.bitmap.SetPixel(1, 0, platform::clBlue);
  EXPECT_EQ(render().pixel(1, 0), qRgb(0, 0, 255));
  // A mask smaller than the bitmap leaves the rest clear.
  ht.htMask = std::make_unique<platform::Bitmap>(1, 1, platform::clBlack);
  QImage shortMask = render();
  EXPECT_EQ(shortMask.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(shortMask.pixel(1, 0), qRgb(0, 255, 0));
}
