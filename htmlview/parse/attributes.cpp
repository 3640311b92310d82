/*
 * Keeps one tag's attributes in the order they were added; lookups by symbol return the first
 * match. The lowercased ID is cached until an Id attribute is added or the list is cleared.
 * GetClass lowercases the class names and, when there are two or more, sorts them as selector
 * parts. GetStyle parses the Style attribute into a property set the list owns, after dropping
 * older sets that no entry of the property stack points to.
 */
#include "htmlview/parse/attributes.h"

#include <algorithm>

#include "htmlview/style/cssparser.h"
#include "htmlview/style/styleprops.h"
#include "platform/os/sysutils.h"

namespace htmlview {

TAttributeList::TAttributeList() = default;
TAttributeList::~TAttributeList() = default;

void TAttributeList::Add(TAttribute attribute) {
  // A new Id attribute marks the cache stale, so the next GetID searches again.
  if (attribute.Which == HtmlSymbol::Id) idCached_ = false;
  items_.push_back(std::move(attribute));
}

void TAttributeList::Clear() {
  items_.clear();
  idCached_ = false;
  id_.clear();
}

const TAttribute* TAttributeList::Find(HtmlSymbol symbol) const {
  for (const TAttribute& a : items_)
    if (a.Which == symbol) return &a;
  return nullptr;
}

bool TAttributeList::Find(HtmlSymbol symbol, TAttribute& attribute) const {
  const TAttribute* a = Find(symbol);
  if (!a) return false;
  attribute = *a;
  return true;
}

std::vector<std::string> TAttributeList::CreateStringList() const {
  std::vector<std::string> lines;
  lines.reserve(items_.size());
  for (const TAttribute& a : items_) lines.push_back(a.WhichName + "=" + a.Name);
  return lines;
}

std::string TAttributeList::GetID() const {
  if (!idCached_) {
    const TAttribute* a = Find(HtmlSymbol::Id);
    id_ = a ? platform::LowerCase(a->Name) : std::string();
    idCached_ = true;
  }
  return id_;
}

std::string TAttributeList::GetTitle() const {
  const TAttribute* a = Find(HtmlSymbol::Title);
  return a ? a->Name : std::string();
}

std::string TAttributeList::GetClass() const {
  const TAttribute* a = Find(HtmlSymbol::Class);
  if (!a) return {};
  const std::string value = platform::LowerCase(platform::Trim(a->Name));
  std::string joined;
  int count = 0;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && static_cast<unsigned char>(value[i]) <= ' ') ++i;
    const size_t start = i;
    while (i < value.size() && static_cast<unsigned char>(value[i]) > ' ') ++i;
    if (i > start) {
      joined += "." + value.substr(start, i - start);
      ++count;
    }
  }
  // With zero or one name, sorting is skipped and the trimmed lowercase value is returned as is: "
  // Foo " gives "foo".
  if (count < 2) return value;
  std::string sorted = SortSelectorParts(joined);
  // The joined form starts every name with ".", so the leading dot is removed to match the plain
  // form.
  if (!sorted.empty() && sorted[0] == '.') sorted.erase(0, 1);
  return sorted;
}

TProperties* TAttributeList::GetStyle() {
  // Earlier sets no open element refers to any more can go.
  if (styles_.size() > 1) {
    const TPropStack& stack = PropStack();
    auto referenced = [&stack](const std::unique_ptr<TProperties>& set) {
      for (int i = 0; i < stack.Count(); ++i)
        if (stack[i]->PropStyle == set.get()) return true;
      return false;
    };
    // The newest set is set aside and put back after pruning, so it survives even when no stack
    // entry refers to it yet.
    std::unique_ptr<TProperties> newest = std::move(styles_.back());
    styles_.pop_back();
    styles_.erase(std::remove_if(styles_.begin(), styles_.end(),
                                 [&](const auto& set) { return !referenced(set); }),
                  styles_.end());
    styles_.push_back(std::move(newest));
  }
  // Pruning has already run when there is no Style attribute and nullptr is returned.
  const TAttribute* a = Find(HtmlSymbol::Style);
  if (!a) return nullptr;
  auto set = std::make_unique<TProperties>();
  ParseInlineStyle(a->Name, *set);
  styles_.push_back(std::move(set));
  return styles_.back().get();
}

}  // namespace htmlview
