/*
 * Shared highlighter code: colour attributes, the base highlighter that owns them, and a
 * process-wide list of highlighter classes. An attribute setter that changes a value calls
 * OnChange. SetAttributesOnChange points OnChange at a handler, usually DefHighlightChange, which
 * fires every hooked handler unless loading_ is set. Each attribute is saved as its own section of
 * a profile file, and saving gathers every attribute's keys into one list written in a single
 * call. The class list exists only between InitHighlighterModule and FinalizeHighlighterModule;
 * registering outside that window returns -1.
 */
#include "editor/highlighter.h"

#include <algorithm>
#include <cerrno>

#include "platform/os/profile.h"
#include "platform/os/stringlist.h"

namespace editor {

// ---------------------------------------------------------------------------
// Colours file

namespace {

// The value of key among a section's "name=value" lines (the name without
// regard to case), into value; false when it is not there.
bool ValueOf(const platform::TStringList& lines, const std::string& key, std::string& value) {
  const int index = lines.IndexOfName(key);
  if (index < 0) return false;
  value = lines.ValueFromIndex(index);
  return true;
}

// A colour as the file holds it: a signed decimal (system colours are
// negative); the unsigned form of the same 32 bits is taken too. Anything
// that is not a colour keeps the current value.
TColor ColorOf(const std::string& stored, TColor current) {
  // A negative number is accepted so that system colours read back: "-16777211" and "4278190085"
  // both give the bits 0xFF000005.
  const std::string text = platform::Trim(stored);
  std::int64_t value = 0;
  try {
    value = platform::StrToInt64(text);
  } catch (const platform::EConvertError&) {
    return current;
  }
  // Only values that fit in 32 bits, signed or unsigned, are kept; anything wider keeps the
  // current colour.
  if (value < INT32_MIN || value > static_cast<std::int64_t>(UINT32_MAX)) return current;
  // A negative value turns into its two's-complement bits here, e.g. -16777211 becomes 0xFF000005.
  const auto colour = static_cast<TColor>(static_cast<std::uint32_t>(value));
  return IsValidColor(colour) ? colour : current;
}

}  // namespace

// ---------------------------------------------------------------------------
// Attributes

TEdHighlighterAttributes::TEdHighlighterAttributes(std::string name) : name_(std::move(name)) {}

// Without a handler a change is stored silently, which is how constructors set initial values
// before SetAttributesOnChange runs.
void TEdHighlighterAttributes::Changed() {
  if (OnChange) OnChange(this);
}

void TEdHighlighterAttributes::SetBackground(TColor value) {
  if (StoreIfChanged(background_, value)) Changed();
}

void TEdHighlighterAttributes::SetForeground(TColor value) {
  if (StoreIfChanged(foreground_, value)) Changed();
}

void TEdHighlighterAttributes::SetStyle(TFontStyles value) {
  if (StoreIfChanged(style_, value)) Changed();
}

// Fields are written directly rather than through the setters, so any number of differences
// produce one notification. A change of name alone notifies nobody.
void TEdHighlighterAttributes::Assign(const TEdHighlighterAttributes& source) {
  if (&source == this) return;
  name_ = source.name_;
  bool changed = false;
  if (background_ != source.background_) { background_ = source.background_; changed = true; }
  if (foreground_ != source.foreground_) { foreground_ = source.foreground_; changed = true; }
  if (style_ != source.style_) { style_ = source.style_; changed = true; }
  if (changed) Changed();
}

// After this, each IsXStored is false until a setter changes that value.
void TEdHighlighterAttributes::SaveDefaults() {
  backgroundDefault_ = background_;
  foregroundDefault_ = foreground_;
  styleDefault_ = style_;
}

int TEdHighlighterAttributes::StyleToInteger() const {
  return style_ & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
}

// The first call replaces the whole style, clearing the old bits, and each later call can notify
// on its own. For 6: style becomes 0, then italic, then italic plus underline.
void TEdHighlighterAttributes::SetStyleFromInteger(int value) {
  SetStyle((value & 1) ? fsBold : 0);
  if (value & 2) SetStyle(style_ | fsItalic);
  if (value & 4) SetStyle(style_ | fsUnderline);
  if (value & 8) SetStyle(style_ | fsStrikeOut);
}

bool TEdHighlighterAttributes::LoadFromIni(const std::string& fileName) {
  platform::TStringList lines;
  for (std::string& line : platform::GetPrivateProfileSection(name_, fileName)) lines.Add(std::move(line));
  // An empty or missing section returns here with every value untouched.
  if (lines.Count() == 0) return false;
  std::string value;
  if (ValueOf(lines, "Background", value)) SetBackground(ColorOf(value, background_));
  if (ValueOf(lines, "Foreground", value)) SetForeground(ColorOf(value, foreground_));
  if (ValueOf(lines, "Style", value)) {
    // A style outside 0..15 is not one the editor wrote: keep the current one.
    const int style = platform::StrToIntDef(value, StyleToInteger());
    if (style >= 0 && style <= 15) SetStyleFromInteger(style);
  }
  return true;
}

void TEdHighlighterAttributes::SaveToIni(std::vector<platform::ProfileWrite>& writes) const {
  // Written as signed 32-bit decimal, so system colours come out negative, the form ColorOf reads
  // back.
  writes.push_back({name_, "Background", std::to_string(static_cast<std::int32_t>(background_))});
  writes.push_back({name_, "Foreground", std::to_string(static_cast<std::int32_t>(foreground_))});
  writes.push_back({name_, "Style", std::to_string(StyleToInteger())});
}

// ---------------------------------------------------------------------------
// Highlighter

TEdCustomHighlighter::TEdCustomHighlighter() : attrChangeHooks_(this), freeNotifies_(this) {
  wordBreakChars_ = CharSetOf("!\"'()*+,-./:;=?[\\]^{|}");
}

// Free notifications fire while the attributes still exist, so handlers can still query the
// highlighter.
TEdCustomHighlighter::~TEdCustomHighlighter() {
  freeNotifies_.Fire();
  while (!attributes_.empty()) attributes_.pop_back();
}

// Attributes match by exact, case-sensitive name; one with no match in source keeps its values.
// Each match can notify through its own OnChange.
void TEdCustomHighlighter::Assign(const TEdCustomHighlighter& source) {
  if (&source == this) return;
  for (const auto& attr : attributes_) {
    for (int j = 0; j < source.GetAttributeCount(); ++j) {
      const TEdHighlighterAttributes* other = source.GetAttribute(j);
      if (other != nullptr && other->Name() == attr->Name()) {
        attr->Assign(*other);
        break;
      }
    }
  }
  // Sample text is copied only between highlighters of the same class.
  if (ClassName() == source.ClassName()) SetSampleSource(source.GetSampleSource());
  wordBreakChars_ = source.wordBreakChars_;
  SetDefaultFilter(source.GetDefaultFilter());
  SetEnabled(source.Enabled());
}

// Changes made while loading notified nobody, so the hooked handlers are fired once here with a
// null sender.
void TEdCustomHighlighter::Loaded() {
  loading_ = false;
  DefHighlightChange(nullptr);
}

int TEdCustomHighlighter::GetAttributeCount() const { return static_cast<int>(attributes_.size()); }

TEdHighlighterAttributes* TEdCustomHighlighter::GetAttribute(int index) const {
  if (index < 0 || index >= GetAttributeCount()) return nullptr;
  return attributes_[static_cast<size_t>(index)].get();
}

TEdCharSet TEdCustomHighlighter::GetIdentChars() const {
  TEdCharSet set;
  // The default set is every code from 33 to 255: anything but space and control codes.
  for (int c = 33; c <= 255; ++c) set.set(static_cast<size_t>(c));
  return set;
}

void TEdCustomHighlighter::ScanToEndOfLine() {
  while (!GetEol()) Next();
}

bool TEdCustomHighlighter::LoadFromFile(const std::string& fileName) {
  bool result = true;
  // The load comes before && so later attributes still load after one fails.
  for (int i = 0; i < GetAttributeCount(); ++i) result = GetAttribute(i)->LoadFromIni(fileName) && result;
  return result;
}

std::vector<platform::ProfileWrite> TEdCustomHighlighter::ColourWrites() const {
  std::vector<platform::ProfileWrite> writes;
  for (int i = 0; i < GetAttributeCount(); ++i) GetAttribute(i)->SaveToIni(writes);
  return writes;
}

void TEdCustomHighlighter::SaveToFile(const std::string& fileName) {
  const std::vector<platform::ProfileWrite> writes = ColourWrites();
  // errno is cleared first so that a value left by earlier calls is not taken for the write's.
  errno = 0;
  if (!platform::WritePrivateProfileStringsLocked(writes, fileName)) platform::RaiseProfileWriteFailure(fileName);
}

// Binary search by case-insensitive name keeps the list sorted. With "Comment" and "Key" present,
// "key" lands on "Key" and raises; "Number" goes at the end. When it raises, the by-value
// attribute is freed as the parameter goes out of scope.
TEdHighlighterAttributes* TEdCustomHighlighter::AddAttribute(std::unique_ptr<TEdHighlighterAttributes> attribute) {
  const auto it = std::lower_bound(attributes_.begin(), attributes_.end(), attribute->Name(),
                                   [](const std::unique_ptr<TEdHighlighterAttributes>& a, const std::string& name) {
                                     return platform::CompareText(a->Name(), name) < 0;
                                   });
  if (it != attributes_.end() && platform::SameText((*it)->Name(), attribute->Name()))
    throw platform::EListError("String list does not allow duplicates");
  return attributes_.insert(it, std::move(attribute))->get();
}

// Takes the current values as defaults, so call it after the initial colours and styles are set.
void TEdCustomHighlighter::SetAttributesOnChange(const TEdNotify& handler) {
  for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it) {
    (*it)->OnChange = handler;
    (*it)->SaveDefaults();
  }
}

void TEdCustomHighlighter::HookAttrChangeEvent(const TEdNotifyEvent& handler) { attrChangeHooks_.Add(handler); }
void TEdCustomHighlighter::UnhookAttrChangeEvent(const TEdNotifyEvent& handler) { attrChangeHooks_.Remove(handler); }

// Hooked handlers fire only on a real change, with a null sender.
void TEdCustomHighlighter::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  DefHighlightChange(nullptr);
}

void TEdCustomHighlighter::DefHighlightChange(TEdObject* sender) {
  if (loading_) return;
  // The sender goes into the chain before firing, so the handlers see who changed.
  attrChangeHooks_.Sender = sender;
  attrChangeHooks_.Fire();
}

// ---------------------------------------------------------------------------
// Class list

namespace {
std::unique_ptr<TEdHighlighterList> gHighlighterList;
}

// Linear scan with exact, case-sensitive comparison.
int TEdHighlighterList::FindByName(const std::string& className) const {
  for (int i = 0; i < Count(); ++i)
    if (classes_[static_cast<size_t>(i)].first == className) return i;
  return -1;
}

int TEdHighlighterList::Add(const std::string& className, TEdCustomHighlighterClass factory) {
  // Does not check for duplicates; RegisterHighlighterClass does that first.
  classes_.emplace_back(className, std::move(factory));
  return Count() - 1;
}

TEdHighlighterList* GetPlaceableHighlighters() { return gHighlighterList.get(); }

int RegisterHighlighterClass(const std::string& className, TEdCustomHighlighterClass factory) {
  if (!gHighlighterList) return -1;
  const int index = gHighlighterList->FindByName(className);
  // A second registration under the same name returns the first index and drops the new factory.
  if (index >= 0) return index;
  return gHighlighterList->Add(className, std::move(factory));
}

void InitHighlighterModule() {
  // A second call keeps the existing list and its classes.
  if (!gHighlighterList) gHighlighterList = std::make_unique<TEdHighlighterList>();
}

// Afterwards GetPlaceableHighlighters returns null and registration returns -1 until the module is
// started again.
void FinalizeHighlighterModule() { gHighlighterList.reset(); }

}  // namespace editor
