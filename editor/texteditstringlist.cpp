/*
 * Keeps a document's lines as records that either own a UTF-16 string or point at a span of UTF-8
 * text kept in loaded_ after a file load, converting a loaded line to UTF-16 only when it is read
 * or edited. The editing methods wrap their work in an UpdateBracket, so OnChanging fires before
 * the outermost change and OnChange after it, and they report line changes through OnInserted,
 * OnDeleted, OnPut or OnCleared with a first index and a count. Edits invalidate per-line caches
 * (expanded tab length, tab flags) and list-wide ones (longest-line index, scanned-range mark).
 * LoadText splits file bytes into lines, storing each line's own break, and Encoded writes them
 * back with that break, the file's encoding and its byte order mark.
 */
#include "editor/texteditstringlist.h"

#include <algorithm>
#include <utility>

#include "platform/widgets/fonts.h"
#include "platform/os/stringlist.h"

namespace editor {

namespace {

// Returned by reference from Get and GetTransient for an out-of-range index, so callers always get
// a reference that outlives the call.
const std::u16string kEmpty;
// On 64-bit builds the record must stay at 32 bytes, since there is one record per line.
static_assert(sizeof(void*) != 8 || sizeof(TTextEditStringRec) == 32, "a line record is 32 bytes");

// Brackets a change in BeginUpdate/EndUpdate, also when the change throws.
class UpdateBracket {
 public:
  // Brackets nest: BeginUpdate counts them, so only the outermost bracket makes OnChanging and
  // OnChange fire.
  explicit UpdateBracket(TTextEditStringList& list) : list_(list) { list_.BeginUpdate(); }
  ~UpdateBracket() { list_.EndUpdate(); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TTextEditStringList& list_;
};

// Skips an empty callback, so every listener is optional; index is the first affected line and
// count the number of lines.
template <typename F>
void Fire(const F& callback, TTextEditStringList* sender, int index, int count) {
  if (callback) callback(sender, index, count);
}

}  // namespace

// The bytes written after a line on save; lbNone gives an empty view, so a line without a break
// adds nothing.
std::string_view LineBreakBytes(TLineBreak lineBreak) {
  switch (lineBreak) {
    case TLineBreak::lbCRLF: return "\r\n";
    case TLineBreak::lbLF: return "\n";
    case TLineBreak::lbCR: return "\r";
    case TLineBreak::lbNone: break;
  }
  return {};
}

// lbfCRLF, and any value not listed, falls through to CRLF.
TLineBreak LineBreakOf(TLineBreakFormat format) {
  switch (format) {
    case TLineBreakFormat::lbfLF: return TLineBreak::lbLF;
    case TLineBreakFormat::lbfCR: return TLineBreak::lbCR;
    case TLineBreakFormat::lbfCRLF: break;
  }
  return TLineBreak::lbCRLF;
}

// ---------------------------------------------------------------------------

TTextEditStringList::TTextEditStringList() { SetTabWidth(8); }

TTextEditStringList::~TTextEditStringList() {
  // The owner hears nothing of the final release.
  OnChanging = nullptr;
  OnChange = nullptr;
  OnCleared = nullptr;
  OnDeleted = nullptr;
  OnInserted = nullptr;
  OnPut = nullptr;
}

std::u16string TTextEditStringList::Utf8View(std::string_view text) { return platform::Utf8ToUtf16(text); }

// Throws unconditionally; callers rely on it never returning.
void TTextEditStringList::ListIndexOutOfBounds(int index) const {
  throw ETextEditStringList("Invalid stringlist index " + std::to_string(index));
}

// BeginUpdate and EndUpdate call this only when the nesting count moves between zero and one.
void TTextEditStringList::SetUpdateState(bool updating) {
  if (updating) {
    if (OnChanging) OnChanging(this);
  } else {
    if (OnChange) OnChange(this);
  }
}

void TTextEditStringList::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

// An unmatched EndUpdate is ignored, so the count never goes below zero and OnChange does not fire
// twice.
void TTextEditStringList::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

// capacity_ is the list's own growth bookkeeping; reserve never shrinks the vector. Example: with
// 10 lines, SetCapacity(5) throws.
void TTextEditStringList::SetCapacity(int capacity) {
  if (capacity < Count()) throw platform::EListError("Stringlist capacity cannot be smaller than count");
  capacity_ = capacity;
  list_.reserve(static_cast<size_t>(capacity));
}

void TTextEditStringList::Grow() {
  // Up to 64 the capacity grows by 16, above it by a quarter: 64 becomes 80, 80 becomes 100.
  const int delta = capacity_ > 64 ? capacity_ / 4 : 16;
  SetCapacity(capacity_ + delta);
}

const std::u16string& TTextEditStringList::Get(int index) const {
  // Reading outside the list gives an empty string rather than an error.
  if (index < 0 || index >= Count()) return kEmpty;
  return Text(index);
}

// No bounds check; callers check the index. A loaded line is converted once and stored in the
// record, so later reads return the stored string.
const std::u16string& TTextEditStringList::Text(int index) const {
  auto& rec = list_[static_cast<size_t>(index)];
  if (!rec.Own()) rec.SetOwn(platform::Utf8ToUtf16(LoadedBytes(rec)));
  return *rec.Own();
}

// Like Text, but it leaves the record unchanged and returns a copy, so a source list can be read
// without being modified.
std::u16string TTextEditStringList::TextCopy(const TTextEditStringRec& rec) const {
  return rec.Own() ? *rec.Own() : platform::Utf8ToUtf16(LoadedBytes(rec));
}

// For read-only callers: a loaded line is converted into scratch instead of being stored, so the
// result is valid only while scratch lives unchanged.
const std::u16string& TTextEditStringList::GetTransient(int index, std::u16string& scratch) const {
  if (index < 0 || index >= Count()) return kEmpty;
  const auto& rec = list_[static_cast<size_t>(index)];
  if (rec.Own()) return *rec.Own();
  scratch = platform::Utf8ToUtf16(LoadedBytes(rec));
  return scratch;
}

// A loaded line comes back as its bytes with no trip through UTF-16; only owned lines are
// converted.
std::string TTextEditStringList::GetUtf8(int index) const {
  if (index < 0 || index >= Count()) return {};
  const auto& rec = list_[static_cast<size_t>(index)];
  return rec.Own() ? platform::Utf16ToUtf8(*rec.Own()) : std::string(LoadedBytes(rec));
}

void* TTextEditStringList::GetObject(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return list_[static_cast<size_t>(index)].fObject;
}

// Unlike GetObject, an invalid index throws; only OnChanging and OnChange fire, with no per-line
// event.
void TTextEditStringList::PutObject(int index, void* object) {
  if (index < 0 || index >= Count()) ListIndexOutOfBounds(index);
  UpdateBracket bracket(*this);
  list_[static_cast<size_t>(index)].fObject = object;
}

void TTextEditStringList::Put(int index, std::u16string_view text) {
  // Writing one past the end appends through Add, which fires OnInserted instead of OnPut.
  if (index == Count()) {
    Add(text);
    return;
  }
  if (index < 0 || index > Count()) ListIndexOutOfBounds(index);
  UpdateBracket bracket(*this);
  // The replaced line may have been the longest, or the new text may be longer.
  indexOfLongestLine_ = -1;
  auto& rec = list_[static_cast<size_t>(index)];
  // Marks the expanded length unknown and clears both tab flags, so GetExpandedString and
  // GetExpandedLength recompute from the new text.
  rec.fFlags = static_cast<std::uint8_t>((rec.fFlags | sfExpandedLengthUnknown) & ~(sfHasTabs | sfHasNoTabs));
  rec.SetOwn(std::u16string(text));
  Fire(OnPut, this, index, 1);
}

// Joins with CRLF whatever each line's stored break or the list's format is, with no break after
// the last line; the reserve is only an estimate.
std::u16string TTextEditStringList::GetTextStr() const {
  std::u16string out;
  size_t total = 0;
  for (const auto& rec : list_) total += (rec.Own() ? rec.Own()->size() : rec.Length()) + 2;
  out.reserve(total);
  for (size_t i = 0; i < list_.size(); ++i) {
    if (i > 0) out += u"\r\n";
    if (list_[i].Own())
      out += *list_[i].Own();
    else
      out += platform::Utf8ToUtf16(LoadedBytes(list_[i]));
  }
  return out;
}

// Each line goes through Add, so OnInserted fires per line. A trailing break adds no empty last
// line, unlike LoadText: "a\r\n" gives one line.
void TTextEditStringList::SetTextStr(std::u16string_view text) {
  UpdateBracket bracket(*this);
  Clear();
  size_t pos = 0;
  const size_t n = text.size();
  while (pos < n) {
    size_t end = pos;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    Add(text.substr(pos, end - pos));
    pos = end;
    // CR then LF is one break, but LF then CR is two: "a\n\rb" gives "a", "" and "b".
    if (pos < n && text[pos] == u'\r') ++pos;
    if (pos < n && text[pos] == u'\n') ++pos;
  }
}

std::string TTextEditStringList::TextUtf8() const { return platform::Utf16ToUtf8(GetTextStr()); }
void TTextEditStringList::SetTextUtf8(std::string_view text) { SetTextStr(platform::Utf8ToUtf16(text)); }

// Precondition: index is in [0, Count]. There is no bounds check and no event, because callers
// fire their own; LowerScanned runs before the records shift.
void TTextEditStringList::InsertItem(int index, std::u16string_view text) {
  if (Count() >= capacity_) Grow();
  TTextEditStringRec rec;
  rec.SetOwn(std::u16string(text));
  LowerScanned(index);
  list_.insert(list_.begin() + index, std::move(rec));
}

// Always appends and returns the new line's index.
int TTextEditStringList::Add(std::u16string_view text) {
  UpdateBracket bracket(*this);
  indexOfLongestLine_ = -1;
  const int index = Count();
  InsertItem(index, text);
  Fire(OnInserted, this, index, 1);
  return index;
}

// Capacity is rounded up to a multiple of 16: 10 lines plus 7 gives (17 + 15) / 16 * 16 = 32. A
// single OnInserted covers the whole block.
void TTextEditStringList::AddStrings(const std::vector<std::u16string>& source) {
  if (source.empty()) return;
  indexOfLongestLine_ = -1;
  UpdateBracket bracket(*this);
  const int first = Count();
  const int n = static_cast<int>(source.size());
  if (capacity_ < first + n) SetCapacity((first + n + 15) / 16 * 16);
  LowerScanned(first);
  for (const auto& s : source) {
    TTextEditStringRec rec;
    rec.SetOwn(s);
    list_.push_back(std::move(rec));
  }
  Fire(OnInserted, this, first, n);
}

// Objects are copied along with the text.
void TTextEditStringList::AddStrings(const TTextEditStringList& source) {
  if (source.Count() == 0) return;
  // Copy first: the source may be this list.
  std::vector<std::u16string> lines;
  std::vector<void*> objects;
  lines.reserve(static_cast<size_t>(source.Count()));
  for (const auto& rec : source.list_) {
    lines.push_back(source.TextCopy(rec));
    objects.push_back(rec.fObject);
  }
  // Taken after the copy; when the source is this list, its lines are appended after themselves,
  // doubling the list.
  const int first = Count();
  indexOfLongestLine_ = -1;
  UpdateBracket bracket(*this);
  const int n = static_cast<int>(lines.size());
  if (capacity_ < first + n) SetCapacity((first + n + 15) / 16 * 16);
  LowerScanned(first);
  for (size_t i = 0; i < lines.size(); ++i) {
    TTextEditStringRec rec;
    rec.SetOwn(std::move(lines[i]));
    rec.fObject = objects[i];
    list_.push_back(std::move(rec));
  }
  Fire(OnInserted, this, first, n);
}

// Each UTF-8 string is converted. Objects are attached after AddStrings returns, so they are not
// yet in place when OnInserted fires.
void TTextEditStringList::AddStrings(const platform::TStringList& source) {
  std::vector<std::u16string> lines;
  lines.reserve(static_cast<size_t>(source.Count()));
  for (const auto& s : source) lines.push_back(platform::Utf8ToUtf16(s));
  const int first = Count();
  AddStrings(lines);
  // The bound on Count keeps the loop inside the list; an empty source adds nothing and the loop
  // does not run.
  for (int i = 0; i < source.Count() && first + i < Count(); ++i)
    list_[static_cast<size_t>(first + i)].fObject = source.GetObject(i);
}

void TTextEditStringList::Assign(const TTextEditStringList& source) {
  // Without this check, Clear would empty the source before it is copied.
  if (&source == this) return;
  // OnChanging and OnChange fire once around both the clear and the add.
  UpdateBracket bracket(*this);
  Clear();
  AddStrings(source);
}

void TTextEditStringList::Assign(const platform::TStringList& source) {
  UpdateBracket bracket(*this);
  Clear();
  AddStrings(source);
}

// Frees both the records and the loaded_ buffer; OnCleared fires only when there were lines, but
// the caches reset on an empty list too.
void TTextEditStringList::Clear() {
  if (!list_.empty()) {
    UpdateBracket bracket(*this);
    list_.clear();
    list_.shrink_to_fit();
    loaded_.clear();
    loaded_.shrink_to_fit();
    capacity_ = 0;
    if (OnCleared) OnCleared(this);
  }
  indexOfLongestLine_ = -1;
  scannedRanges_ = 0;
}

void TTextEditStringList::Delete(int index) {
  if (index < 0 || index >= Count()) ListIndexOutOfBounds(index);
  UpdateBracket bracket(*this);
  LowerScanned(index);
  list_.erase(list_.begin() + index);
  indexOfLongestLine_ = -1;
  Fire(OnDeleted, this, index, 1);
}

// Whole records are swapped, so objects, ranges, breaks and cached lengths move with their text,
// and the longest-line index follows the swap without a rescan.
void TTextEditStringList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count()) ListIndexOutOfBounds(index1);
  if (index2 < 0 || index2 >= Count()) ListIndexOutOfBounds(index2);
  UpdateBracket bracket(*this);
  LowerScanned(std::min(index1, index2));
  std::swap(list_[static_cast<size_t>(index1)], list_[static_cast<size_t>(index2)]);
  // Only OnChanging and OnChange fire; no per-line event reports a swap.
  if (indexOfLongestLine_ == index1) indexOfLongestLine_ = index2;
  else if (indexOfLongestLine_ == index2) indexOfLongestLine_ = index1;
}

void TTextEditStringList::Insert(int index, std::u16string_view text) {
  // Unlike Put, index == Count is handled here directly.
  if (index < 0 || index > Count()) ListIndexOutOfBounds(index);
  UpdateBracket bracket(*this);
  indexOfLongestLine_ = -1;
  InsertItem(index, text);
  Fire(OnInserted, this, index, 1);
}

// Inserts default-constructed records; SetCapacity raises capacity_ to exactly the count needed.
void TTextEditStringList::InsertLines(int index, int numLines) {
  if (index < 0 || index > Count()) ListIndexOutOfBounds(index);
  if (numLines <= 0) return;
  UpdateBracket bracket(*this);
  SetCapacity(Count() + numLines);
  LowerScanned(index);
  std::vector<TTextEditStringRec> empty(static_cast<size_t>(numLines));
  list_.insert(list_.begin() + index, std::make_move_iterator(empty.begin()), std::make_move_iterator(empty.end()));
  Fire(OnInserted, this, index, numLines);
}

void TTextEditStringList::DeleteLines(int index, int numLines) {
  if (numLines <= 0) return;
  if (index < 0 || index > Count()) ListIndexOutOfBounds(index);
  // The count is clamped to the lines that remain: with 10 lines, index 8 and numLines 5 delete 2.
  numLines = std::min(numLines, Count() - index);
  UpdateBracket bracket(*this);
  LowerScanned(index);
  list_.erase(list_.begin() + index, list_.begin() + index + numLines);
  Fire(OnDeleted, this, index, numLines);
}

// Out of range gives 0. A line at or beyond scannedRanges_ first has the scanner run up to it,
// then its stored range is read.
TRangeState TTextEditStringList::GetRange(int index) const {
  if (index < 0 || index >= Count()) return 0;
  if (index >= scannedRanges_ && rangeScanner_) rangeScanner_(index);
  return list_[static_cast<size_t>(index)].fRange;
}

// Reads without asking the scanner.
TRangeState TTextEditStringList::StoredRange(int index) const {
  if (index < 0 || index >= Count()) return 0;
  return list_[static_cast<size_t>(index)].fRange;
}

// Const and without a bracket or event; an index outside the list is ignored.
void TTextEditStringList::StoreRange(int index, TRangeState range) const {
  if (index >= 0 && index < Count()) list_[static_cast<size_t>(index)].fRange = range;
}

// A new scanner makes every stored range stale, so scanning restarts from the first line.
void TTextEditStringList::SetRangeScanner(TRangeScanner scanner) {
  rangeScanner_ = std::move(scanner);
  scannedRanges_ = 0;
}

// Unlike StoreRange, a bad index throws and the change is bracketed.
void TTextEditStringList::SetRange(int index, TRangeState range) {
  if (index < 0 || index >= Count()) ListIndexOutOfBounds(index);
  UpdateBracket bracket(*this);
  list_[static_cast<size_t>(index)].fRange = range;
}

// Only a loaded line containing a tab is converted and expanded; otherwise its expanded length is
// its UTF-16 length counted from the bytes. Assigning the flags clears sfExpandedLengthUnknown.
void TTextEditStringList::ExpandLoaded(TTextEditStringRec& rec) const {
  const std::string_view bytes = LoadedBytes(rec);
  if (bytes.find('\t') != std::string_view::npos) {
    bool hasTabs = false;
    rec.fExpandedLength = static_cast<int>(convertTabsProc_(platform::Utf8ToUtf16(bytes), tabWidth_, hasTabs).size());
    rec.fFlags = hasTabs ? sfHasTabs : sfHasNoTabs;
    return;
  }
  // Without tabs the expanded length is the UTF-16 length.
  rec.fExpandedLength = static_cast<int>(platform::Utf16Length(bytes));
  rec.fFlags = sfHasNoTabs;
}

// A loaded line is measured without converting it; an empty owned line is zero wide at once.
void TTextEditStringList::ExpandLine(int index) const {
  auto& rec = list_[static_cast<size_t>(index)];
  if (!rec.Own()) {
    ExpandLoaded(rec);
    return;
  }
  if (rec.Own()->empty()) {
    rec.fExpandedLength = 0;
    rec.fFlags = sfHasNoTabs;
    return;
  }
  bool hasTabs = false;
  const std::u16string expanded = convertTabsProc_(*rec.Own(), tabWidth_, hasTabs);
  rec.fExpandedLength = static_cast<int>(expanded.size());
  rec.fFlags = hasTabs ? sfHasTabs : sfHasNoTabs;
}

// Text may convert a loaded line in place; a line known to have no tabs is returned as is, and any
// other line is expanded while its cached length and flags are refreshed.
std::u16string TTextEditStringList::GetExpandedString(int index) const {
  if (index < 0 || index >= Count()) return {};
  auto& rec = list_[static_cast<size_t>(index)];
  const std::u16string& text = Text(index);
  if (rec.fFlags & sfHasNoTabs) return text;
  if (text.empty()) {
    ExpandLine(index);
    return {};
  }
  bool hasTabs = false;
  std::u16string expanded = convertTabsProc_(text, tabWidth_, hasTabs);
  rec.fExpandedLength = static_cast<int>(expanded.size());
  rec.fFlags = hasTabs ? sfHasTabs : sfHasNoTabs;
  return expanded;
}

// The cached length is recomputed only when it is marked unknown.
int TTextEditStringList::GetExpandedLength(int index) const {
  if (index < 0 || index >= Count()) return 0;
  if (list_[static_cast<size_t>(index)].fFlags & sfExpandedLengthUnknown) ExpandLine(index);
  return list_[static_cast<size_t>(index)].fExpandedLength;
}

// Recomputes only when the index is -1. Ties keep the first: lengths 4, 9, 9 give index 1. If
// every line is empty the index stays -1, the result is 0, and each call rescans.
int TTextEditStringList::LongestLineLength() const {
  if (indexOfLongestLine_ < 0) {
    int best = 0;
    for (int i = 0; i < Count(); ++i) {
      auto& rec = list_[static_cast<size_t>(i)];
      if (rec.fFlags & sfExpandedLengthUnknown) ExpandLine(i);
      if (rec.fExpandedLength > best) {
        best = rec.fExpandedLength;
        indexOfLongestLine_ = i;
      }
    }
  }
  if (indexOfLongestLine_ >= 0 && indexOfLongestLine_ < Count())
    return list_[static_cast<size_t>(indexOfLongestLine_)].fExpandedLength;
  return 0;
}

// A new width makes every cached expanded length stale; sfHasNoTabs is cleared so the next
// expansion recomputes.
void TTextEditStringList::SetTabWidth(int value) {
  if (value == tabWidth_) return;
  tabWidth_ = value;
  convertTabsProc_ = GetBestConvertTabsProc(value);
  indexOfLongestLine_ = -1;
  for (auto& rec : list_) {
    rec.fExpandedLength = -1;
    rec.fFlags = static_cast<std::uint8_t>((rec.fFlags & ~sfHasNoTabs) | sfExpandedLengthUnknown);
  }
}

// Each line's own break is dropped, so every break follows the new format on save.
void TTextEditStringList::SetLineBreakFormat(TLineBreakFormat format) {
  lineBreakFormat_ = format;
  for (auto& rec : list_) rec.fBreak = TLineBreak::lbNone;
}

// The last line, and any index out of range, has no break; lbNone on an earlier line means the
// list's default. A file ending in a break thus keeps it through its empty last line.
TLineBreak TTextEditStringList::LineBreakAfter(int index) const {
  if (index < 0 || index >= Count() - 1) return TLineBreak::lbNone;
  const TLineBreak b = list_[static_cast<size_t>(index)].fBreak;
  return b == TLineBreak::lbNone ? DefaultBreak() : b;
}

// Breaks are copied by position for the shorter list's length; any further lines keep their own.
void TTextEditStringList::TakeFileForm(const TTextEditStringList& source) {
  lineBreakFormat_ = source.lineBreakFormat_;
  encoding_ = source.encoding_;
  hasBom_ = source.hasBom_;
  const size_t n = std::min(list_.size(), source.list_.size());
  for (size_t i = 0; i < n; ++i) list_[i].fBreak = source.list_[i].fBreak;
}

TLineBreak TTextEditStringList::DefaultBreak() const { return LineBreakOf(lineBreakFormat_); }

// ---------------------------------------------------------------------------
// Files

void TTextEditStringList::LoadFromFile(const std::string& fileName) {
  // Read before anything is cleared, so that an unreadable file leaves the list as it was.
  LoadText(platform::ReadFileBytes(fileName));
}

// Reads from the start whatever the stream position; a size of zero or less gives empty text.
void TTextEditStringList::LoadFromStream(platform::TStream& stream) {
  const int64_t size = stream.Size();
  stream.SetPosition(0);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  LoadText(std::move(bytes));
}

void TTextEditStringList::LoadFromBytes(std::string_view bytes) { LoadText(std::string(bytes)); }

void TTextEditStringList::LoadText(std::string bytes) {
  // The lines stay in the file's bytes when they are UTF-8 (a Windows-1252
  // file is converted once): the list keeps the text and a record of where
  // each line is and the break after it. Line breaks are ASCII, so they split
  // the UTF-8 text where they split its UTF-16 form.
  platform::TextFileContent content = platform::DecodeTextTakingBytes(bytes);
  std::string().swap(bytes);   // a Windows-1252 file's bytes are done with
  std::string& text = content.text;

  bool crSeen = false;
  bool lfSeen = false;
  const size_t n = text.size();
  // Places are kept in 31 bits: a text beyond that gives every line its own string.
  const bool inPlace = n < (size_t{1} << 31);
  {
    UpdateBracket bracket(*this);
    Clear();
    // In place before the first line is announced: a listener may read it.
    if (inPlace) loaded_ = std::move(text);
    const std::string& source = inPlace ? loaded_ : text;
    // One line per LF plus one; a file with CR-only breaks holds more lines, so add falls back on
    // Grow.
    const size_t lines = static_cast<size_t>(std::count(source.begin(), source.end(), '\n')) + 1;
    list_.reserve(lines);
    // Set directly because Clear has zeroed it.
    capacity_ = static_cast<int>(lines);
    // Line by line, each announced as it comes (as Add would).
    auto add = [&](size_t begin, size_t length, TLineBreak lineBreak) {
      if (Count() >= capacity_) Grow();
      TTextEditStringRec& rec = list_.emplace_back();
      // SetLoaded keeps the offset and length in 32 bits, which is why inPlace needs the text
      // below 2^31 bytes.
      if (inPlace)
        rec.SetLoaded(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length));
      else
        rec.SetOwn(platform::Utf8ToUtf16(std::string_view(source).substr(begin, length)));
      rec.fBreak = lineBreak;
      indexOfLongestLine_ = -1;
      // Listeners see the list grow one line at a time.
      Fire(OnInserted, this, Count() - 1, 1);
    };
    size_t pos = 0;
    while (pos < n) {
      size_t end = pos;
      while (end < n && source[end] != '\r' && source[end] != '\n') ++end;
      const size_t begin = pos;
      pos = end;
      bool cr = false;
      bool lf = false;
      if (pos < n && source[pos] == '\r') { cr = true; ++pos; }
      if (pos < n && source[pos] == '\n') { lf = true; ++pos; }
      crSeen = crSeen || cr;
      lfSeen = lfSeen || lf;
      // "a\r\nb\rc" gives "a" with CRLF, "b" with CR and "c" with no break.
      add(begin, end - begin, cr && lf ? TLineBreak::lbCRLF : cr ? TLineBreak::lbCR : lf ? TLineBreak::lbLF : TLineBreak::lbNone);
    }
    // A file that ends with a line break has an empty last line.
    if (n > 0 && (source.back() == '\r' || source.back() == '\n')) add(n, 0, TLineBreak::lbNone);
    // Ranges are scanned again from the first line.
    scannedRanges_ = 0;
  }
  // Only CR seen gives CR and only LF seen gives LF; both or neither give CRLF, so mixed files
  // save with CRLF as the default.
  if (crSeen && !lfSeen) lineBreakFormat_ = TLineBreakFormat::lbfCR;
  else if (lfSeen && !crSeen) lineBreakFormat_ = TLineBreakFormat::lbfLF;
  else lineBreakFormat_ = TLineBreakFormat::lbfCRLF;
  encoding_ = content.encoding;
  hasBom_ = content.byteOrderMark;
}

void TTextEditStringList::SaveToStream(platform::TStream& stream) const {
  const std::string bytes = SaveToBytes();
  // Empty content writes nothing to the stream.
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string TTextEditStringList::SaveToBytes() const { return Encoded().bytes; }

platform::EncodedText TTextEditStringList::Encoded() const {
  // Line by line into the file's bytes, the text never joined on the way.
  // The mark is written back even when there is no line: a file that held
  // only the mark saves as it was.
  size_t size = 0;
  // A size hint only: an owned line may take up to three UTF-8 bytes per UTF-16 unit, plus two for
  // a break.
  for (const auto& rec : list_) size += (rec.Own() ? rec.Own()->size() * 3 : rec.Length()) + 2;
  const platform::TextPieces lines = [this](const platform::TextPieceSink& sink) {
    for (int i = 0; i < Count(); ++i) {
      const auto& rec = list_[static_cast<size_t>(i)];
      const bool more = rec.Own() ? sink(platform::Utf16ToUtf8(*rec.Own())) : sink(LoadedBytes(rec));
      // A false return from the sink stops the lines there, with no break sent after them.
      if (!more) return;
      // Every line is followed by its break; for the last line that break is empty.
      sink(LineBreakBytes(LineBreakAfter(i)));
    }
  };
  return platform::EncodeTextFile(lines, encoding_, hasBom_, size);
}

void TTextEditStringList::SaveToFile(const std::string& fileName) {
  // The whole file is built first and replaces the old one in one step, so
  // that a failed save never leaves a truncated source file behind.
  const platform::EncodedText file = Encoded();
  platform::WriteFileBytes(fileName, file.bytes);
  // The encoding and mark are taken from the encoded result, and only once the write has returned.
  Saved(file);
}

void TTextEditStringList::Saved(const platform::EncodedText& file) {
  encoding_ = file.encoding;
  hasBom_ = file.byteOrderMark;
}

}  // namespace editor
