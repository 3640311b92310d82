/*
 * Stands in for a document root by making the section list its own object services. Each link,
 * tab-order, missing-image, animation and ID call is recorded in public fields that tests read
 * back. Other answers come from settings the test fills in first, such as the prefixes, DelayAll,
 * ThrowOnFetch, Maps and ActiveControl. FetchImage looks in Cache before decoding a file and
 * stores each newly decoded picture there, so the image and mask it returns belong to a cache
 * entry. UseCount reads that entry back.
 */
#pragma once
// A document root for the font-run and image-object tests: the section
// list base with the object services kept in plain lists, and an image
// fetch over the real cache and loaders that reads files by name.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "htmlview/layout/cells.h"
#include "htmlview/layout/fontruns.h"
#include "htmlview/images/gdipimage.h"
#include "htmlview/images/gifimage.h"
#include "htmlview/images/imagecache.h"
#include "htmlview/images/imageload.h"
#include "htmlview/images/imagemap.h"
#include "htmlview/layout/imageobj.h"
#include "platform/os/sysutils.h"

namespace objfake {

using namespace htmlview;

class FakeDocument : public TSectionListBase, public TSectionListObjects {
 public:
  // Returning this means section code that asks for the object services reaches this same fake and
  // its recorded lists.
  TSectionListObjects* Objects() override { return this; }
  // --- links
  std::vector<TFontObj*> Links;
  QWidget* Panel = nullptr;
  int Invalidations = 0;
  std::vector<TFontObj*> Entered;
  std::vector<int> Keys;
  std::vector<std::pair<std::string, ThtTabcontrol*>> TabOrder;

  // --- images
  bool RequestsAssigned = false;
  std::string ExpandPrefix;          // what ExpandDocFileName puts in front
  std::string NameExpandPrefix;      // the name-expansion callback's (when RequestsAssigned)
  bool DelayAll = false;             // every fetch answers "later"
  bool ThrowOnFetch = false;         // the picture engine fails as GDI+ does
  int Fetches = 0;
  std::vector<std::string> FetchedNames;
  std::vector<std::pair<std::string, TImageObj*>> Missing;
  std::vector<TGIFImage*> Animated;
  // Keyed by name, so AddIDObject with a repeated name replaces the earlier object.
  std::map<std::string, TIDObject*> IDs;
  std::vector<std::unique_ptr<TMapItem>> Maps;
  const TFormControlObj* ActiveControl = nullptr;
  TStringBitmapList Cache;

  std::vector<TFontObj*>* LinkList() override { return &Links; }
  QWidget* PaintPanel() override { return Panel; }
  void InvalidatePaintPanel() override { ++Invalidations; }
  void LinkEntered(TFontObj& run) override { Entered.push_back(&run); }
  void LinkKeyDown(TFontObj&, int& key, platform::ShiftState) override { Keys.push_back(key); }
  int TabOrderCount() const override { return static_cast<int>(TabOrder.size()); }
  void AddTabOrder(const std::string& key, ThtTabcontrol* control) override {
    TabOrder.emplace_back(key, control);
  }
  void RemoveTabOrder(ThtTabcontrol* control) override {
    // Drops every entry for the control, whatever its key.
    std::erase_if(TabOrder, [&](const auto& e) { return e.second == control; });
  }

  bool ImageRequestsAssigned() const override { return RequestsAssigned; }
  std::string ExpandDocFileName(const std::string& name) override { return ExpandPrefix + name; }
  // With no prefix, the name is left unchanged and false reports that nothing was expanded.
  bool ExpandName(std::string& name) override {
    if (NameExpandPrefix.empty()) return false;
    name = NameExpandPrefix + name;
    return true;
  }
  bool IsMissingImage(const std::string& source) const override {
    // Returns true on the first recorded source that matches; the waiting objects are not
    // consulted.
    for (const auto& m : Missing)
      if (platform::SameText(m.first, source)) return true;
    return false;
  }
  void AddMissingImage(const std::string& source, TImageObj* waiting) override {
    Missing.emplace_back(source, waiting);
  }
  void AddAnimated(TGIFImage* image) override { Animated.push_back(image); }
  void RemoveAnimated(TGIFImage* image) override { std::erase(Animated, image); }
  void AddIDObject(const std::string& name, TIDObject* object) override { IDs[name] = object; }
  const TMapItem* FindMap(const std::string& name) const override {
    for (const auto& m : Maps)
      if (platform::SameText(m->MapName, name)) return m.get();
    return nullptr;
  }
  // A null control is never active, even while ActiveControl is itself null.
  bool FormControlActive(const TFormControlObj* control) const override {
    return control && control == ActiveControl;
  }
  TStringBitmapList* BitmapList() override { return &Cache; }

  // The document root's fetch, reduced to files: a cached entry is taken,
  // else the file is decoded (a one-frame GIF becomes a bitmap with mask).
  TViewImage* FetchImage(const std::string& url, TImageTransparency& transparency, bool& delayed,
                         bool& fromCache, const platform::Bitmap*& mask) override {
    // The fetch is counted and recorded before the throw, so a failing fetch still shows in
    // Fetches and FetchedNames, and its outputs stay as the caller passed them.
    ++Fetches;
    FetchedNames.push_back(url);
    if (ThrowOnFetch) throw EGDIPlus("Can't load image file " + url + ".");
    mask = nullptr;
    delayed = fromCache = false;
    // An empty URL returns null with delayed and fromCache false, and nothing is cached.
    if (url.empty()) return nullptr;
    const std::string key = ImageCacheKey(url);
    int index = Cache.IndexOf(key);
    if (index >= 0) {
      TViewImage* image = Cache.TakeImage(index);
      TBitmapItem* item = Cache.Objects(index);
      fromCache = true;
      if (image->Bitmap()) {
        // A GIF-mask or PNG-colour transparency stored with the entry overrides the caller's.
        // Otherwise a lower-left request builds the mask once and records it on the entry for
        // later fetches.
        if (item->Transparency == ttGifMask || item->Transparency == ttPngColor) {
          transparency = item->Transparency;
        } else if (transparency == ttLowerLeft) {
          if (!item->Mask)
            item->Mask = MakeImageMask(*image->Bitmap(), false, 0);
          item->Transparency = ttLowerLeft;
        }
      }
      mask = item->Mask.get();
      return image;
    }
    // Only uncached images are delayed. An entry already in Cache is returned above even when
    // DelayAll is set.
    if (DelayAll) {
      delayed = true;
      return nullptr;
    }
    std::unique_ptr<TViewImage> image;
    std::unique_ptr<platform::Bitmap> ownMask;
    const TImageKind kind = ImageKindOfFile(url);
    if (kind == ikGif87 || kind == ikGif89) {
      bool notAnimated = false;
      std::unique_ptr<TGIFImage> gif = CreateGifImageFromFile(notAnimated, url);
      if (!gif) return nullptr;
      // A one-frame GIF is copied into a plain bitmap, with its mask copied and ttGifMask
      // reported. An animated GIF keeps the GIF object and gets no mask.
      if (notAnimated) {
        image = std::make_unique<TViewImage>(platform::Bitmap(gif->GetBitmap()));
        if (const platform::Bitmap* m = gif->GetMaskImage()) {
          ownMask = std::make_unique<platform::Bitmap>(*m);
          transparency = ttGifMask;
        }
      } else {
        image = std::make_unique<TViewImage>(std::move(gif));
      }
    } else {
      image = LoadImageFromFile(url, transparency, ownMask);
      if (!image) return nullptr;
      // A lower-left request that the loader left without a mask gets one computed from the
      // bitmap.
      if (transparency == ttLowerLeft && !ownMask && image->Bitmap())
        ownMask = MakeImageMask(*image->Bitmap(), false, 0);
    }
    // Without a mask the entry records ttNone. A later lower-left fetch of the same file then
    // takes the cached branch and builds the mask there.
    const TImageTransparency stored = ownMask ? transparency : ttNone;
    index = Cache.AddObject(key, std::make_unique<TBitmapItem>(std::move(image), std::move(ownMask), stored));
    // Both returned pointers belong to the cache entry, not to the caller.
    mask = Cache.Objects(index)->Mask.get();
    return Cache.Objects(index)->Image.get();
  }

  // Uses the same key as FetchImage, and returns -1 when the URL has no cache entry.
  int UseCount(const std::string& url) const {
    const int index = Cache.IndexOf(ImageCacheKey(url));
    return index < 0 ? -1 : Cache.Objects(index)->UseCount;
  }
};

}  // namespace objfake
