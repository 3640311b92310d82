/*
 * Loads and saves PNG pictures as a list of chunks. Loading checks the signature, reads each chunk
 * and its CRC into the list, merges split IDAT data into the first IDAT, lets each chunk decode in
 * list order to fill the bitmap, palette and alpha, and then turns a tRNS key into a transparent
 * colour. Saving first adds the chunks the picture's state needs and drops a stale tRNS, then has
 * each chunk write itself. InitPngModule must run before loading, because critical chunk types are
 * looked up in its registry.
 */
#include "htmlview/images/pngcodec.h"

#include <algorithm>
#include <cctype>

#include "platform/os/filewriter.h"

namespace htmlview {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

template <class T>
std::unique_ptr<TChunk> Make(TChunkList* owner) {
  return std::make_unique<T>(owner);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

// Chunk classes are added only to an empty registry, so repeated calls add no duplicates; the file
// format is registered on every call, replacing the earlier entry.
void InitPngModule() {
  TChunkClasses& classes = TChunkClasses::Instance();
  if (classes.Count() == 0) {
    classes.Add("IEND", &Make<TChunkIEND>);
    classes.Add("IHDR", &Make<TChunkIHDR>);
    classes.Add("gAMA", &Make<TChunkGAMA>);
    classes.Add("IDAT", &Make<TChunkIDAT>);
    classes.Add("PLTE", &Make<TChunkPLTE>);
    classes.Add("tEXt", &Make<TChunkTEXT>);
    classes.Add("tRNS", &Make<TChunkTRNS>);
  }
  RegisterFileFormat("PNG", "Portable Network Graphics",
                     [] { return std::unique_ptr<TGraphic>(new TPngPicture); });
}

// After this, loading needs another InitPngModule, since critical chunk types are looked up in the
// now empty registry.
void DonePngModule() {
  UnregisterFileFormat("PNG");
  TChunkClasses::Instance().Clear();
}

TPngPicture::TPngPicture() : chunks_(this) { chunks_.Reset(); }

TPngPicture::~TPngPicture() = default;

// Only the first chunk counts as the header; an IHDR anywhere else yields null, which makes
// LoadFromStream refuse the file with kNoIhdr.
TChunkIHDR* TPngPicture::Header() const {
  return chunks_.Count() > 0 ? dynamic_cast<TChunkIHDR*>(chunks_.Item(0)) : nullptr;
}

// Only a gAMA ahead of the first IDAT counts; one that is not Usable yields null, as if there were
// none.
TChunkGAMA* TPngPicture::GammaChunk() const {
  for (int i = 0; i < chunks_.Count(); ++i) {
    TChunk* chunk = chunks_.Item(i);
    if (chunk->ChunkType() == "IDAT") return nullptr;
    if (auto* gamma = dynamic_cast<TChunkGAMA*>(chunk)) return gamma->Usable() ? gamma : nullptr;
  }
  return nullptr;
}

// A palette is written only for 1, 4 or 8-bit bitmaps that carry a non-empty palette.
bool TPngPicture::SavesWithPalette() const {
  const int depth = bitmap_.BitDepth();
  return (depth == 1 || depth == 4 || depth == 8) && hasPalette_ && palette_.Count() > 0;
}

void TPngPicture::SetPalette(platform::Palette palette) {
  palette_ = std::move(palette);
  hasPalette_ = true;
}

void TPngPicture::ClearPalette() {
  palette_.entries.clear();
  hasPalette_ = false;
}

void TPngPicture::ResetBitmap() {
  bitmap_ = platform::Bitmap();
  ClearPalette();
  transparent_ = false;
  transparentColour_ = platform::clBlack;
  alpha_.clear();
}

void TPngPicture::LoadFromStream(platform::TReadStream& stream) {
  // Reset followed by Clear leaves the list empty, so every chunk comes from the stream.
  chunks_.Reset();
  chunks_.Clear();
  ResetBitmap();

  uint8_t signature[8] = {};
  // A stream shorter than eight bytes fails the same way as a wrong signature.
  if (stream.Read(signature, 8) != 8 || !std::equal(signature, signature + 8, kSignature))
    throw EPngPictureException(pngerr::kInvalidHeader);
  ReadChunks(stream);

  const TChunkIHDR* header = Header();
  if (header == nullptr || header->Size() < 13) throw EPngPictureException(pngerr::kNoIhdr);
  if (chunks_.Find("IDAT") == nullptr) throw EPngPictureException(pngerr::kNoData);
  // In list order: a gAMA ahead of the image data prepares its tables, the
  // IDAT decodes the image.
  for (int i = 0; i < chunks_.Count(); ++i) chunks_.Item(i)->Decode();
  // An alpha plane of all 255 is dropped, so an RGBA file with no see-through pixel loads as if it
  // had no alpha.
  ApplyTransparency();
  // An alpha channel that hides nothing needs no plane.
  if (std::all_of(alpha_.begin(), alpha_.end(), [](uint8_t a) { return a == 255; })) alpha_.clear();
}

// Reading stops at the end of the stream or right after IEND, so bytes after IEND are never read.
void TPngPicture::ReadChunks(platform::TReadStream& stream) {
  const int64_t size = stream.Size();
  const TChunkClasses& classes = TChunkClasses::Instance();
  TChunk* firstData = nullptr;
  while (stream.Position() < size) {
    uint8_t head[8];
    if (stream.Read(head, 8) != 8) throw EPngPictureException(pngerr::kCorrupted);
    const uint32_t length = BigEndian32(head);
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    // A critical chunk (upper-case first letter) of an unregistered type fails the load; unknown
    // ancillary chunks are kept as plain chunks.
    if (type[0] >= 'A' && type[0] <= 'Z' && classes.Find(type) == nullptr)
      throw EPngPictureException(pngerr::kUnknownCritical);
    // A length beyond what the stream still holds is a cut-off file; it is
    // never trusted for an allocation.
    if (length > 0x7FFFFFFFu || int64_t(length) + 4 > size - stream.Position())
      throw EPngPictureException(pngerr::kCorrupted);
    // This point is reached only once the data and the four CRC bytes fit in what is left: a
    // length of 10 needs 14 bytes after the 8-byte head.
    std::vector<uint8_t> bytes(length);
    uint8_t crc[4];
    if (stream.Read(bytes.data(), length) != int64_t(length) || stream.Read(crc, 4) != 4)
      throw EPngPictureException(pngerr::kCorrupted);
    // The CRC covers the type and the data, not the length. A mismatch in any chunk, ancillary
    // ones included, fails the whole load.
    if (BigEndian32(crc) != PngCrc(type, bytes.data(), bytes.size()))
      throw EPngPictureException(pngerr::kCorrupted);

    // Later IDAT chunks are appended to the first one's bytes and get no list entry, so the list
    // holds one IDAT, at the first one's place.
    if (type == "IDAT" && firstData != nullptr) {
      // Image data split over several chunks are kept as one.
      auto& all = firstData->Data().Bytes();
      all.insert(all.end(), bytes.begin(), bytes.end());
    } else {
      TChunk* chunk = chunks_.Add(chunks_.Create(type));
      chunk->Data().Clear();
      chunk->Data().Bytes() = std::move(bytes);
      if (type == "IDAT") firstData = chunk;
    }
    if (type == "IEND") break;
  }
}

void TPngPicture::ApplyTransparency() {
  const TChunkIHDR* header = Header();
  const TChunk* trns = chunks_.Find("tRNS");
  // Only colour type 2 gets a colour key here, and its tRNS needs six bytes, two per sample.
  if (header == nullptr || header->ColorType() != 2 || trns == nullptr || trns->Size() < 6) return;
  // The key must be the colour the pixels got: the 8-bit sample (the high
  // byte of a 16-bit one), through the gamma table when the pixels went
  // through it.
  const auto& b = trns->Bytes();
  // Samples are 16-bit big-endian. At depth 16 the high byte at offset 0 is used, and at lower
  // depths the low byte at offset 1. Bytes 00 FF 00 00 00 80 at depth 8 give red 255, green 0 and
  // blue 128.
  const int at = header->BitDepth() == 16 ? 0 : 1;
  int r = b[at], g = b[2 + at], bl = b[4 + at];
  if (TChunkGAMA* gamma = GammaChunk()) {
    const auto& forward = gamma->Forward();
    r = forward[r], g = forward[g], bl = forward[bl];
  }
  transparentColour_ = platform::Rgb(r, g, bl);
  transparent_ = true;
}

// A missing chunk is added at its place relative to IHDR and IEND; a chunk that is already there
// stays where it is.
void TPngPicture::PrepareChunksForSaving() {
  if (chunks_.Count() == 0) chunks_.Reset();
  if (Header() == nullptr) chunks_.Insert(0, std::make_unique<TChunkIHDR>(&chunks_));
  if (SavesWithPalette() && chunks_.Find("PLTE") == nullptr)
    chunks_.Insert(1, std::make_unique<TChunkPLTE>(&chunks_));
  // tRNS follows the transparent flag: it is added when the flag is set, and every tRNS is removed
  // when it is not, so an old key is never saved.
  if (transparent_) {
    if (chunks_.Find("tRNS") == nullptr) chunks_.Insert(1, std::make_unique<TChunkTRNS>(&chunks_));
  } else {
    while (TChunk* trns = chunks_.Find("tRNS")) chunks_.Remove(trns);
  }
  if (chunks_.Find("IDAT") == nullptr) {
    // Ahead of the IEND (or last): image data must follow the palette.
    const TChunk* end = chunks_.Find("IEND");
    // With no IEND the data go last, and an IEND is then appended after them.
    const int at = end != nullptr ? chunks_.IndexOf(end) : chunks_.Count();
    chunks_.Insert(at, std::make_unique<TChunkIDAT>(&chunks_));
  }
  if (chunks_.Find("IEND") == nullptr) chunks_.Add(std::make_unique<TChunkIEND>(&chunks_));
}

void TPngPicture::SaveToStream(platform::TStream& stream) {
  stream.WriteBuffer(kSignature, 8);
  // Preparing can change the list, so it runs before the loop counts the chunks.
  PrepareChunksForSaving();
  for (int i = 0; i < chunks_.Count(); ++i) chunks_.Item(i)->SaveToStream(stream);
}

void TPngPicture::LoadFromFile(const std::string& path) {
  platform::TFileStream stream(path);
  LoadFromStream(stream);
}

void TPngPicture::SaveToFile(const std::string& path) {
  // Through the one file writer: a picture saved over another never leaves
  // half a file behind, and a name planted beside it is never written through.
  platform::TFileWriter file(path);
  SaveToStream(file);
  file.Commit();
}

void TPngPicture::Assign(const TPngPicture& source) {
  // Self-assignment returns at once, since clearing the list first would destroy the source's
  // chunks.
  if (&source == this) return;
  chunks_.Clear();
  for (int i = 0; i < source.chunks_.Count(); ++i) {
    const TChunk* from = source.chunks_.Item(i);
    // Each copy is made through Create, so it keeps its registered class and is owned by this list
    // rather than the source's.
    std::unique_ptr<TChunk> copy = chunks_.Create(from->ChunkType());
    copy->Assign(*from);
    chunks_.Add(std::move(copy));
  }
  filters_ = source.filters_;
  interlacing_ = source.interlacing_;
  bitmap_ = source.bitmap_;
  palette_ = source.palette_;
  hasPalette_ = source.hasPalette_;
  transparent_ = source.transparent_;
  transparentColour_ = source.transparentColour_;
  alpha_ = source.alpha_;
}

// The bitmap is taken as it is. Palette, colour key and alpha plane are dropped, so ToBitmap shows
// no transparency until they are set again.
void TPngPicture::AssignBitmap(const platform::Bitmap& bitmap) {
  bitmap_ = bitmap;
  ClearPalette();
  transparent_ = false;
  alpha_.clear();
}

platform::Bitmap TPngPicture::AlphaBitmap() const {
  platform::Bitmap result = bitmap_;
  const int w = result.Width(), h = result.Height();
  // The alpha plane is applied only when it has exactly one byte per pixel; in any other case, an
  // empty plane included, the bitmap comes back unchanged.
  if (alpha_.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return result;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.Image().scanLine(y));
    const uint8_t* a = alpha_.data() + static_cast<size_t>(y) * w;
    // Keeps the pixel's RGB and puts the alpha byte in the top eight bits: 0xFF336699 with alpha
    // 128 becomes 0x80336699.
    for (int x = 0; x < w; ++x) line[x] = (line[x] & 0x00FFFFFFu) | (uint32_t(a[x]) << 24);
  }
  return result;
}

platform::Bitmap TPngPicture::ToBitmap() const {
  platform::Bitmap result = bitmap_;
  // Only the colour key is applied here, not the alpha plane; a null bitmap is returned as it is.
  if (transparent_ && !result.IsNull()) result.MakeTransparent(transparentColour_);
  return result;
}

}  // namespace htmlview
