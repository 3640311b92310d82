/*
 * Collects helpers that the HTML parser and viewer share. TUrlTarget records a link and gives it a
 * number from a counter that every link shares. SelTextCount and SelTextBuf take the same AddText
 * and Terminate calls: the first only counts characters, the second copies them into a caller's
 * fixed buffer. TIDNameList maps names to objects it owns, such as positions whose y coordinate is
 * asked of the document. TCharCollection gathers bytes, each paired with its source index;
 * TokenObj::AddString decodes them through a code page and keeps those indices as runs that I()
 * expands on request. The remaining functions do 1-based wide-string searches and code-page
 * conversion, and turn file URLs into local paths.
 */
#include "htmlview/parse/viewutils.h"

#include <algorithm>

#include "htmlview/parse/attributes.h"
#include "htmlview/parse/codepages.h"
#include "platform/widgets/fonts.h"
#include "platform/os/sysutils.h"

namespace htmlview {

// ------------------------------------------------------------------ links

namespace {
// User-interface thread only, as every link is made there.
int linkCounter = 0;
}  // namespace

void TUrlTarget::Assign(std::string_view url, std::string_view target, const TAttributeList* attributes,
                        int start) {
  URL = std::string(url);
  Target = std::string(target);
  // Each Assign takes the next number from the shared counter, so the first link gets 1; Clear
  // sets the ID back to 0.
  ID = ++linkCounter;
  TutStart = start;
  TutLast = -1;
  Attr.clear();
  // Each attribute line is followed by CR LF. Without attributes, Attr stays empty.
  if (attributes)
    for (const std::string& line : attributes->CreateStringList()) {
      Attr += line;
      Attr += "\r\n";
    }
}

void TUrlTarget::Clear() {
  URL.clear();
  Target.clear();
  Attr.clear();
  ID = 0;
  TutStart = TutLast = -1;
}

// ---------------------------------------------------------- selected text

void SelTextCount::AddText(const char16_t* text, int length) {
  // Counts every character except codes 2 and 4.
  for (int i = 0; i < length; ++i)
    if (text[i] != 2 && text[i] != 4) ++count_;
}

// Counts the text plus two for the CR LF that follows it.
void SelTextCount::AddTextCR(const char16_t* text, int length) {
  AddText(text, length);
  static const char16_t crlf[] = {u'\r', u'\n'};
  AddText(crlf, 2);
}

// One more than the characters counted, leaving room for a terminating zero.
int SelTextCount::Terminate() { return count_ + 1; }

// Writes a terminator at once, so the buffer holds an empty string even if nothing is added.
SelTextBuf::SelTextBuf(char16_t* buffer, int bufferSize) : buffer_(buffer), size_(bufferSize) {
  if (buffer_ && size_ > 0) buffer_[0] = 0;
}

void SelTextBuf::AddText(const char16_t* text, int length) {
  // Stops at size_ - 1, so the last slot is always left for Terminate's zero; codes 2, 4 and 8 are
  // skipped. With size 4 and text "abcdef", only "abc" is copied.
  for (int i = 0; i < length && count_ < size_ - 1; ++i) {
    const char16_t c = text[i];
    if (c == 2 || c == 4 || c == 8) continue;
    buffer_[count_++] = c;
  }
}

int SelTextBuf::Terminate() {
  // Writes the zero after the copied text, clamped to the last slot. The return value is the
  // copied length plus one, as in SelTextCount.
  if (buffer_ && size_ > 0) buffer_[std::min(count_, size_ - 1)] = 0;
  return count_ + 1;
}

// ------------------------------------------------------- named positions

int TChPosObj::YPosition() const {
  // Returns 0 both when there is no document and when the document cannot place ChPos.
  int y = 0;
  if (document_ && document_->FindDocPosY(ChPos, y)) return y;
  return 0;
}

void TIDNameList::AddObject(const std::string& name, std::unique_ptr<TIDObject> object) {
  // If the name is already present, its old object is replaced and destroyed.
  items_[name] = std::move(object);
}

void TIDNameList::AddChPosObject(const std::string& name, int position) {
  // The new object records the list's document along with the position, which YPosition uses
  // later.
  AddObject(name, std::make_unique<TChPosObj>(document_, position));
}

// The returned pointer is still owned by the list; it is null when the name is absent.
TIDObject* TIDNameList::Find(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second.get();
}

// Names come out in the iteration order of items_.
std::vector<std::string> TIDNameList::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, obj] : items_) names.push_back(name);
  return names;
}

// -------------------------------------------------------- parser buffers

namespace {
// Starting capacity of every buffer, and the smallest amount Grow reserves.
constexpr size_t kBufferRoom = 300;

// Doubling keeps a long run of text linear: growing by a fixed step copied
// the whole buffer every few characters.
template <typename V>
void Grow(V& v) {
  // Called before each single push_back. reserve runs only when the vector is full, taking
  // capacity from 300 to at least 600, then at least double again.
  if (v.size() == v.capacity()) v.reserve(std::max(kBufferRoom, v.capacity() * 2));
}
}  // namespace

// chars_ and indices_ run in parallel: entry k of indices_ is the source index of character k.
TCharCollection::TCharCollection() {
  chars_.reserve(kBufferRoom);
  indices_.reserve(kBufferRoom);
}

void TCharCollection::Add(char ch, int index) {
  Grow(chars_);
  Grow(indices_);
  chars_.push_back(ch);
  indices_.push_back(index);
}

void TCharCollection::Add(std::string_view text, int firstIndex) {
  // Indices run on from firstIndex, so "ab" at 10 records 10 and 11.
  for (size_t i = 0; i < text.size(); ++i) Add(text[i], firstIndex + static_cast<int>(i));
}

// The other collection's indices are kept as they are, not shifted.
void TCharCollection::Concat(const TCharCollection& other) {
  chars_ += other.chars_;
  indices_.insert(indices_.end(), other.indices_.begin(), other.indices_.end());
}

void TCharCollection::Clear() {
  chars_.clear();
  indices_.clear();
}

// chars_ holds the decoded text. places_ holds one {Pos, Index} pair for each run of consecutive
// source indices, and the full per-character list is built only when I() asks for it.
TokenObj::TokenObj() {
  chars_.reserve(kBufferRoom);
  places_.reserve(4);
}

// Appends n characters whose source indices run from first to first + n - 1, starting a new run
// unless they continue the last one. AddStretch(10, 3) then AddStretch(13, 2) make a single run
// {0, 10} with count 5; AddStretch(20, 1) then adds {5, 20}. Any change clears spelt_, so I()
// rebuilds its list.
void TokenObj::AddStretch(int first, int n) {
  if (n <= 0) return;
  spelt_ = false;
  if (count_ == 0 || first != last_ + 1) places_.push_back({count_, first});
  count_ += n;
  last_ = first + n - 1;
}

void TokenObj::AddUnicodeChar(char16_t ch, int index) {
  Grow(chars_);
  chars_.push_back(ch);
  AddStretch(index, 1);
}

// Each entry of places starts a run: Pos is an offset into chars, and Index is the source index of
// that character. A run ends at the next run's Pos or at the end of chars; from the first run that
// starts at or past the end, runs are ignored. For "abcde" with {0, 100} and {3, 200}, stretches
// (100, 3) and (200, 2) are added.
void TokenObj::AddAscii(std::string_view chars, const std::vector<IndexObj>& places) {
  chars_.append(chars.begin(), chars.end());
  const int n = static_cast<int>(chars.size());
  for (size_t k = 0; k < places.size() && places[k].Pos < n; ++k) {
    const int end = k + 1 < places.size() ? std::min(places[k + 1].Pos, n) : n;
    AddStretch(places[k].Index, end - places[k].Pos);
  }
}

// Decodes the collected bytes through the code page. offsets[i] is the byte in the collection that
// wide character i came from, and that byte's recorded index is kept; a byte offset past the
// recorded indices gives -1.
void TokenObj::AddString(const TCharCollection& collection, int codePage) {
  std::vector<int> offsets;
  const std::u16string wide = StrToWideCP(collection.AsString(), codePage, &offsets);
  const std::vector<int>& source = collection.Indices();
  for (size_t i = 0; i < wide.size(); ++i) {
    const int byte = offsets[i];
    AddUnicodeChar(wide[i], byte < static_cast<int>(source.size()) ? source[byte] : -1);
  }
}

// Expands the runs into one index per character and caches the result until the next change. Runs
// {0, 10} and {3, 20} with count 5 give 10, 11, 12, 20, 21.
const std::vector<int>& TokenObj::I() const {
  if (spelt_) return indices_;
  indices_.clear();
  indices_.reserve(static_cast<size_t>(count_));
  for (size_t k = 0; k < places_.size(); ++k) {
    const int end = k + 1 < places_.size() ? places_[k + 1].Pos : count_;
    for (int i = places_[k].Pos; i < end; ++i) indices_.push_back(places_[k].Index + (i - places_[k].Pos));
  }
  spelt_ = true;
  return indices_;
}

void TokenObj::Clear() {
  chars_.clear();
  places_.clear();
  count_ = 0;
  last_ = 0;
  indices_.clear();
  spelt_ = false;
}

// --------------------------------------------------------- text routines

int WidePos(std::u16string_view sub, std::u16string_view s) {
  // Returns the 1-based position of the first match, or 0 when there is none or either string is
  // empty.
  if (sub.empty() || s.empty()) return 0;
  const size_t p = s.find(sub);
  return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosIndex(std::u16string_view sub, std::u16string_view s, int start) {
  // start is 1-based. Outside 1..s.size() the result is 0, so a search never begins past the end.
  if (sub.empty() || start < 1 || start > static_cast<int>(s.size())) return 0;
  const size_t p = s.find(sub, static_cast<size_t>(start - 1));
  return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Returns the 1-based position of the first ch, or 0 when absent.
int WideScanFirst(char16_t ch, std::u16string_view s) {
  const size_t p = s.find(ch);
  return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Returns the 1-based position of the last ch, or 0 when absent.
int WideScanLast(char16_t ch, std::u16string_view s) {
  const size_t p = s.rfind(ch);
  return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::u16string WideTrim(std::u16string_view s) {
  // Strips code units below 33, which are spaces and control characters, from both ends; input
  // that is all blanks gives an empty string.
  size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return std::u16string(s.substr(b, e - b));
}

// When indices is given, it receives for each wide character the byte it came from, as AddString
// reads it.
std::u16string StrToWideCP(std::string_view bytes, int codePage, std::vector<int>* indices) {
  // A page the decoders do not know falls back to the system code page.
  return DecodeCodePage(bytes, codePage, indices);
}

std::string WideToStrCP(std::u16string_view text, int codePage) {
  return EncodeCodePage(text, codePage);
}

// ------------------------------------------------------- links to paths

namespace {

int HexValue(char c) {
  // Gives the value of one hexadecimal digit in either case, or -1.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first percent sign decides: decoding stops when it starts the text,
// has fewer than two characters after it or is not followed by two
// hexadecimal digits. A decoded percent sign is looked at again.
std::string DecodePercents(std::string s) {
  // "a%2541" first decodes "%25" to "%"; the resulting "%41" is then decoded to "A", giving "aA".
  // "%41x" is left as it is because its "%" comes first.
  for (;;) {
    const size_t p = s.find('%');
    // s.size() - p - 1 is the number of characters after the "%"; it cannot go negative because p
    // is below size.
    if (p == std::string::npos || p == 0 || s.size() - p - 1 < 2) break;
    const int hi = HexValue(s[p + 1]), lo = HexValue(s[p + 2]);
    if (hi < 0 || lo < 0) break;
    s.replace(p, 3, 1, static_cast<char>(hi * 16 + lo));
  }
  return s;
}

size_t FindNoCase(const std::string& s, std::string_view what) {
  // what must already be in lower case, since only s is lowered.
  const std::string lower = platform::LowerCase(s);
  return lower.find(what);
}

bool IsDriveAt(const std::string& s, size_t i) {
  // True for a letter followed by ":" or "|", with both characters inside s.
  return i + 1 < s.size() && platform::IsAsciiLetter(s[i]) && (s[i + 1] == ':' || s[i + 1] == '|');
}

}  // namespace

std::string UrlToDosPath(std::string_view url) {
  std::string s = DecodePercents(std::string(url));
  if (s.find('/') != std::string::npos) {
    size_t p;
    if ((p = FindNoCase(s, "file:///")) != std::string::npos) {
      // "file:///C|/x" names a drive; "file:///home/x" is rooted, and its
      // root must survive.
      s.erase(p, IsDriveAt(s, p + 8) ? 8 : 7);
    } else if ((p = FindNoCase(s, "file://")) != std::string::npos) {
      s.erase(p, 7);
    } else if ((p = FindNoCase(s, "file:/")) != std::string::npos) {
      s.erase(p, IsDriveAt(s, p + 6) ? 6 : 5);
    }
    std::replace(s.begin(), s.end(), '|', ':');
    // Backslashes become forward slashes, so mixed separators end up the same.
    std::replace(s.begin(), s.end(), '\\', '/');
  }
  return s;
}

// A path with exactly one leading "/" is placed under serverRoot, whose trailing slashes and
// backslashes are cut so no separator is doubled. Root "C:\web\" with "/a.htm" gives
// "C:\web/a.htm". A path starting "//" and a path with no leading slash are returned unchanged.
std::string UrlToDosPathWithRoot(std::string_view url, std::string_view serverRoot) {
  std::string s = platform::Trim(UrlToDosPath(url));
  if (!s.empty() && s[0] == '/' && !(s.size() > 1 && s[1] == '/')) {
    std::string root(serverRoot);
    while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    s = root + s;
  }
  return s;
}

}  // namespace htmlview
