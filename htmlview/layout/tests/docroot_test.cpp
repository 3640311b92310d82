// The document root: clearing, layout and drawing of its sections, image
// fetching through the cache, the animation timer, links and hovers, IDs,
// positions, selection text and inline border records.
#include "htmlview/layout/docroot.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "htmlview/parse/attributes.h"
#include "htmlview/layout/formcontrols.h"
#include "htmlview/images/gdipimage.h"
#include "htmlview/images/imageload.h"
#include "htmlview/images/imagemodule.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/images/pngcodec.h"
#include "htmlview/parse/vocabulary.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/image.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"
#include "platform/os/timers.h"
#include "testsupport/testenv.h"

namespace {

using namespace htmlview;

// Root of the test data tree; SetUp copies each fixture image from here into a fresh temporary
// directory under a new name, so every test fetches from its own copies.
const std::string kData = DRAVLEN_TEST_DATA;

// A band of text: positions follow the text, source positions start at
// SourceStart, characters are 8 pixels wide. It may draw an animation, queue
// an image for the draw list, and answer hit tests with a link run or an
// image.
class TestSection : public TSectionBase {
 public:
  // Text and Height stay fixed for the band's life; sourceStart defaults to 0, and only the ID and
  // position tests give it a value (100 and 200).
  TestSection(TSectionListBase* root, std::u16string text, int height, int sourceStart = 0)
      : TSectionBase(root), Text(std::move(text)), Height(height), SourceStart(sourceStart) {}

  std::u16string Text;
  int Height;
  int SourceStart;
  // When set, the GIF is marked visible and drawn on each Draw, which is how the animation tests
  // tell the root which animations the last paint reached.
  TGIFImage* Gif = nullptr;
  // When set, Draw queues this picture on the context's draw list and HitLink makes it the root's
  // active image.
  TImageObj* Image = nullptr;
  // When set, HitLink reports this run's URL and makes it the root's hovered link.
  TFontObj* LinkRun = nullptr;
  int Draws = 0;
  int Layouts = 0;
  // The palette selected on the canvas during the most recent Draw; null when none was selected.
  const platform::Palette* SeenPalette = nullptr;

  // The cast holds because AddSection always builds a section with the fixture's TSectionList as
  // its root.
  TSectionList* List() const { return static_cast<TSectionList*>(Root); }

  // SectionHeight must be set before the base Layout runs; the stacking test relies on it: bands
  // of 20, 30 and 10 get tops 0, 20 and 50 and a total height of 60.
  int Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
             int blHt, IndentManager& iMgr, int& maxWidth, int& curs) override {
    ++Layouts;
    SectionHeight = Height;
    const int h = TSectionBase::Layout(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr,
                                       maxWidth, curs);
    // Len is the character count, and curs moves on by it so the next band starts where this one
    // ends: "Hello " (6) puts the next band's StartCurs at 6, and three bands of 6, 4 and 5 leave
    // curs at 15.
    Len = static_cast<int>(Text.size());
    curs += Len;
    // Eight pixels per character; the widest of "Hello ", "big " and "world" is 6 * 8 = 48, the
    // maxWidth the layout test expects.
    maxWidth = Len * 8;
    return h;
  }
  // Draws the GIF at DrawTop - Root->YOff, which is DrawTop moved by the root's scroll offset. The
  // image is queued with DrawTop + Height as its bottom instead of being drawn at once, so the
  // root paints it after the sections.
  int Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
           int x, int xRef, int yRef) override {
    ++Draws;
    SeenPalette = canvas.SelectedPalette();
    if (Gif) {
      Gif->SetVisible(true);
      Gif->Draw(canvas, x, DrawTop - Root->YOff, Gif->Width(), Gif->Height());
    }
    if (Image) context.DrawList.AddImage(Image, &canvas, x, DrawTop, DrawTop + Height, nullptr);
    return TSectionBase::Draw(canvas, context, aRect, x, xRef, yRef);
  }
  void CopyText(SelTextCount& holder) override {
    // Clamps the selection [SelB, SelE) to this band's range [StartCurs, StartCurs + Len) and
    // turns it into offsets in Text. With SelB 3 and SelE 12, "Hello " gives 3..6 ("lo "), "big "
    // all four characters, and "world" 0..2 ("wo").
    const int from = std::max(Root->SelB, StartCurs) - StartCurs;
    const int to = std::min(Root->SelE, StartCurs + Len) - StartCurs;
    if (to > from) holder.AddText(Text.data() + from, to - from);
  }
  bool CursorToXY(platform::Canvas*, int cursor, int& x, int& y) override {
    // A cursor outside the band answers false so the caller goes on to other sections; inside,
    // cursor 12 in a band starting at 10 gives x = 2 * 8 = 16 and y = that band's top.
    if (cursor < StartCurs || cursor >= StartCurs + Len) return false;
    x = (cursor - StartCurs) * 8;
    y = SectionTop;
    return true;
  }
  int DocPosOf(int sourcePos, bool) override {
    // Source positions map one to one onto document positions: with SourceStart 200 and StartCurs
    // 10, source 203 becomes 13, and anything outside the band gives -1.
    if (sourcePos < SourceStart || sourcePos >= SourceStart + Len) return -1;
    return StartCurs + sourcePos - SourceStart;
  }
  // Ignores the coordinates and writes the root's LinkHover and ActiveImage directly, the same
  // fields the root's hover handling reads. The URL is copied into a new target, and guUrl is
  // returned only when a link run is set.
  unsigned HitLink(platform::Canvas&, int, int, std::unique_ptr<TUrlTarget>& url,
                   TFormControlObj*&, std::string&) override {
    unsigned flags = 0;
    if (LinkRun) {
      List()->LinkHover = LinkRun;
      url = std::make_unique<TUrlTarget>(*LinkRun->UrlTarget);
      flags |= guUrl;
    }
    if (Image) List()->ActiveImage = Image;
    return flags;
  }
};

class TestPanel : public TDocPanel {
 public:
  // The child widget is parented to the given widget, so Qt deletes it with that parent.
  explicit TestPanel(QWidget* parent) : widget(new QWidget(parent)) {}
  QWidget* WindowedControl() const override { return widget; }
  QWidget* widget;
};

class DocRootTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The FixedMetric backend is set once for the whole suite, with the two family names the
    // tests' fonts use.
    platform::SetFontBackend(platform::FontBackend::FixedMetric, {"Times New Roman", "Arial"});
  }
  void SetUp() override {
    // Depth 24 is the case with no screen palette; the palette test switches to 8 and back.
    platform::SetScreenDepth(24);
    InitVocabulary();
    InitStyleProps();
    InitPngModule();
    InitImageModule();
    now_ = 1000;
    // The clock reads now_ through this lambda, so the animation tests move time forward just by
    // adding to now_.
    platform::SetClock([this] { return now_; });
    dir_ = testsupport::MakeTempDir("docroot");
    png_ = testsupport::CopyInto(kData + "/images/basn2c08.png", dir_, "photo.png");
    still_ = testsupport::CopyInto(kData + "/gif/transparent.gif", dir_, "still.gif");
    opaqueGif_ = testsupport::CopyInto(kData + "/gif/four-colors.gif", dir_, "opaque.gif");
    // The same animation is copied under two names so the cache files two entries and the fetches
    // return two separate GIFs.
    anim1_ = testsupport::CopyInto(kData + "/gif/animation.gif", dir_, "anim1.gif");
    anim2_ = testsupport::CopyInto(kData + "/gif/animation.gif", dir_, "anim2.gif");
    owner_ = std::make_unique<QWidget>();
    panel_ = new platform::Control(owner_.get());
    panel_->SetBounds(0, 0, 300, 300);
    cache_ = std::make_unique<TStringBitmapList>();
    // The root is built with the owner widget and the panel control; it uses the cache only
    // through SetBitmapList, so the cache must outlive it.
    root_ = std::make_unique<TSectionList>(owner_.get(), panel_);
    root_->SetBitmapList(cache_.get());
    image_ = QImage(300, 300, QImage::Format_ARGB32);
    image_.fill(Qt::white);
    canvas_ = std::make_unique<platform::Canvas>(&image_);
  }
  // The root is released before the cache because clearing the root gives back its uses of cache
  // entries. The clock hook is dropped before the modules are shut down.
  void TearDown() override {
    canvas_.reset();
    root_.reset();
    cache_.reset();
    owner_.reset();
    platform::SetClock(nullptr);
    DoneImageModule();
    DoneStyleProps();
  }

  TestSection* AddSection(std::u16string text, int height, int sourceStart = 0) {
    auto s = std::make_unique<TestSection>(root_.get(), std::move(text), height, sourceStart);
    TestSection* raw = s.get();
    // The root takes ownership; the raw pointer stays usable until the root is cleared or
    // destroyed.
    root_->Add(std::move(s), 0);
    return raw;
  }
  int DoLayout(int width = 300) {
    int maxWidth = 0, curs = 0;
    // Discards the width and cursor totals and returns the document height.
    return root_->Layout(*canvas_, 0, width, 300, 0, maxWidth, curs);
  }
  int DoDraw() {
    // Draws the whole 300 by 300 canvas into the fixture's shared context_. The draw test expects
    // the result to be the document height: 45 for bands of 20 and 25.
    return root_->Draw(*canvas_, context_, platform::Rect{0, 0, 300, 300}, 6000, 0, 0, 0, 0);
  }

  TViewImage* Fetch(const std::string& url, TImageTransparency& tr, bool& delayed, bool& fromCache,
                    const platform::Bitmap*& mask) {
    return root_->FetchImage(url, tr, delayed, fromCache, mask);
  }
  // For callers that need only the image; the delayed, cache and mask outputs are thrown away.
  TViewImage* Fetch(const std::string& url, TImageTransparency tr = ttNone) {
    bool delayed = false, fromCache = false;
    const platform::Bitmap* mask = nullptr;
    return Fetch(url, tr, delayed, fromCache, mask);
  }
  static TMyFont RunFont() {
    TMyFont font;
    font.name = "Times New Roman";
    font.height = 16;
    return font;
  }
  // The root's hit test at a point; the link found, or "".
  std::string Hit(int x, int y, unsigned* flags = nullptr) {
    std::unique_ptr<TUrlTarget> url;
    TFormControlObj* control = nullptr;
    std::string title;
    const unsigned f = root_->HitTest(*canvas_, x, y, url, control, title);
    if (flags) *flags = f;
    // A hit with no link leaves url null, shown as an empty string.
    return url ? url->URL : "";
  }
  // Looks the URL up under the cache's own key. A missing entry gives -1, which is kept apart from
  // 0, meaning an entry that is still filed but no longer used.
  int UseCount(const std::string& url) const {
    const int index = cache_->IndexOf(ImageCacheKey(url));
    return index < 0 ? -1 : cache_->Objects(index)->UseCount;
  }

  // Read by the clock hook installed in SetUp.
  int64_t now_ = 0;
  std::string dir_, png_, still_, opaqueGif_, anim1_, anim2_;
  std::unique_ptr<TStringBitmapList> cache_;
  std::unique_ptr<QWidget> owner_;
  platform::Control* panel_ = nullptr;
  std::unique_ptr<TSectionList> root_;
  QImage image_;
  std::unique_ptr<platform::Canvas> canvas_;
  TDrawContext context_;
};

// ------------------------------------------------------------ layout, draw

TEST_F(DocRootTest, LayoutStacksSectionsCountsPositionsAndFillsThePositionList) {
  TestSection* a = AddSection(u"Hello ", 20);
  TestSection* b = AddSection(u"big ", 30);
  TestSection* c = AddSection(u"world", 10);
  int maxWidth = 0, curs = 0;
  // Heights 20 + 30 + 10 give 60, characters 6 + 4 + 5 give 15, and the widest band is 6 * 8 = 48
  // pixels.
  EXPECT_EQ(root_->Layout(*canvas_, 0, 300, 300, 0, maxWidth, curs), 60);
  EXPECT_EQ(curs, 15);
  EXPECT_EQ(root_->Len, 15);
  EXPECT_EQ(maxWidth, 48);
  EXPECT_EQ(a->SectionTop, 0);
  EXPECT_EQ(b->SectionTop, 20);
  EXPECT_EQ(c->SectionTop, 50);
  EXPECT_EQ(b->StartCurs, 6);
  // The first layout of a document counts as cycle 1.
  EXPECT_EQ(root_->CycleNumber, 1);
  ASSERT_EQ(root_->PositionList.size(), 3u);
  EXPECT_EQ(root_->PositionList[0], a);
  EXPECT_EQ(root_->PositionList[2], c);

  // The position list is filled once per document, the cycle counts on.
  DoLayout();
  EXPECT_EQ(root_->PositionList.size(), 3u);
  EXPECT_EQ(root_->CycleNumber, 2);
  // The layout context's table depth is back to 0 after the layout, with no table in this
  // document.
  EXPECT_EQ(root_->LayoutContext().TableDepth, 0);
}

TEST_F(DocRootTest, DrawReachesEverySectionAndSetsThePageBottom) {
  TestSection* a = AddSection(u"one", 20);
  TestSection* b = AddSection(u"two", 25);
  DoLayout();
  // Scrolled by 7 pixels, the page bottom becomes 300 + 7 = 307.
  root_->YOff = 7;
  EXPECT_EQ(DoDraw(), 45);
  EXPECT_EQ(context_.PageBottom, 307);
  EXPECT_EQ(a->Draws, 1);
  EXPECT_EQ(b->Draws, 1);
  // FirstLineDrawn is still set after the draw because no section drew a text line.
  EXPECT_TRUE(context_.FirstLineDrawn);   // no text line cleared it
}

TEST_F(DocRootTest, OnPaletteScreensTheSectionsDrawWithTheScreenPalette) {
  TestSection* s = AddSection(u"x", 10);
  DoLayout();
  DoDraw();
  EXPECT_EQ(s->SeenPalette, nullptr);
  // Depth 8 produces a screen palette, which the root selects for the section draws and deselects
  // again afterwards.
  platform::SetScreenDepth(8);
  ASSERT_NE(ScreenPalette(), nullptr);
  DoDraw();
  EXPECT_EQ(s->SeenPalette, ScreenPalette());
  EXPECT_EQ(canvas_->SelectedPalette(), nullptr);   // restored afterwards
  // Back to depth 24 so the remaining steps run without a palette.
  platform::SetScreenDepth(24);
}

TEST_F(DocRootTest, TheTimerGoesWithTheViewerIfTheViewerGoesFirst) {
  AddSection(u"x", 10);
  DoLayout();
  ASSERT_NE(root_->AnimationTimer(), nullptr);
  // The animation timer is a Qt child of the owner widget, so it dies with the owner.
  EXPECT_EQ(root_->AnimationTimer()->parentWidget(), owner_.get());
  owner_.reset();
  // The root notices the timer's destruction and stops handing it out; the Clear that follows must
  // not delete it again.
  EXPECT_EQ(root_->AnimationTimer(), nullptr);
  root_->Clear();   // nothing freed twice
  // A new owner is made for the remaining fixture steps.
  owner_ = std::make_unique<QWidget>();
}

TEST_F(DocRootTest, TheRootKeepsTheFormsAndParksUndrawnControlsOffScreen) {
  owner_->show();
  // FormsOf returns the root itself, seen through its forms interface.
  ASSERT_EQ(FormsOf(root_.get()), static_cast<TSectionListForms*>(root_.get()));
  ThtmlForm* form = ThtmlForm::Create(root_.get(), nullptr);
  ASSERT_NE(form, nullptr);
  TAttributeList attributes;
  attributes.Add(TAttribute(HtmlSymbol::Name, "NAME", 0, "q"));
  attributes.Add(TAttribute(HtmlSymbol::Value, "VALUE", 0, "x"));
  auto* hidden = form->InsertControl(
      std::make_unique<THiddenFormControlObj>(root_.get(), 0, attributes, form));
  auto* edit = form->InsertControl(
      std::make_unique<TEditFormControlObj>(root_.get(), 1, attributes, "text", form));
  EXPECT_EQ(root_->FormList.Count(), 1);
  EXPECT_EQ(root_->FormControlList.size(), 2u);
  ASSERT_NE(edit->TheControl(), nullptr);
  // A hidden field has no widget; only the edit field makes one.
  EXPECT_EQ(hidden->TheControl(), nullptr);
  const auto data = root_->FormSubmissionData();
  ASSERT_EQ(data.size(), 1u);
  // With one form holding two fields, the submission data has one entry, and it is not empty.
  EXPECT_FALSE(data[0].empty());

  DoLayout();
  edit->Place(10, 10);
  edit->ShowIt = true;
  // Scrolling sets YOffChange and clears ShowIt on every control; a section that draws a control
  // sets ShowIt again.
  root_->SetYOffset(40);
  EXPECT_TRUE(root_->YOffChange);
  EXPECT_FALSE(edit->ShowIt);
  DoDraw();   // no section placed the control this time
  EXPECT_FALSE(root_->YOffChange);
  EXPECT_TRUE(edit->TheControl()->isVisible());
  // The control left unplaced is moved off screen to x -4000 instead of hidden, so isVisible stays
  // true.
  EXPECT_EQ(edit->TheControl()->x(), -4000);

  root_->Clear();
  EXPECT_EQ(root_->FormList.Count(), 0);
  EXPECT_TRUE(root_->FormControlList.empty());
}

// Panels follow the same rule as controls: SetYOffset clears ShowIt on each panel, and the next
// draw hides the widget of any panel whose ShowIt is still false.
TEST_F(DocRootTest, ScrollingHidesPanelsTheNextDrawDoesNotShow) {
  TestPanel shown(panel_), gone(panel_);
  root_->PanelList = {&shown, &gone};
  owner_->show();
  shown.ShowIt = gone.ShowIt = true;
  root_->SetYOffset(10);
  EXPECT_FALSE(shown.ShowIt);
  EXPECT_FALSE(gone.ShowIt);
  shown.ShowIt = true;   // what a section's draw does for a panel on the page
  DoDraw();
  EXPECT_TRUE(shown.widget->isVisible());
  EXPECT_FALSE(gone.widget->isVisible());
}

// Parking the controls and hiding the panels no section placed after a
// scroll is the screen's: a printed page and the run that finds where one
// ends leave the windows alone, and the screen's next draw still does it.
TEST_F(DocRootTest, OnlyAScreenDrawParksControlsAndHidesPanelsAfterAScroll) {
  owner_->show();
  ThtmlForm* form = ThtmlForm::Create(root_.get(), nullptr);
  TAttributeList attributes;
  auto* edit = form->InsertControl(
      std::make_unique<TEditFormControlObj>(root_.get(), 0, attributes, "text", form));
  TestPanel panel(panel_);
  root_->PanelList = {&panel};
  DoLayout();
  edit->Place(10, 10);
  panel.widget->show();
  root_->SetYOffset(40);
  struct Case {
    const char* name;
    bool measuring;
  };
  // A measuring run and a printed page both set Printing; neither may move controls, hide panels
  // or clear YOffChange.
  for (const Case c : {Case{"measuring", true}, Case{"printed page", false}}) {
    SCOPED_TRACE(c.name);
    TDrawContext printing;
    printing.Printing = true;
    printing.Measuring = c.measuring;
    root_->Draw(*canvas_, printing, platform::Rect{0, 0, 300, 300}, 6000, 0, 0, 0, 0);
    EXPECT_EQ(edit->TheControl()->pos(), QPoint(10, 10));
    EXPECT_TRUE(panel.widget->isVisible());
    EXPECT_TRUE(root_->YOffChange) << "the screen's next draw still owes it";
  }
  // The screen draw then does the deferred work: it parks the control at x -4000, hides the panel
  // and clears the flag.
  DoDraw();
  EXPECT_EQ(edit->TheControl()->x(), -4000);
  EXPECT_FALSE(panel.widget->isVisible());
  EXPECT_FALSE(root_->YOffChange);
  root_->PanelList.clear();
}

TEST_F(DocRootTest, ControlsStayWhereTheyAreWhileTheViewerIsHidden) {
  ThtmlForm* form = ThtmlForm::Create(root_.get(), nullptr);
  TAttributeList attributes;
  auto* edit = form->InsertControl(
      std::make_unique<TEditFormControlObj>(root_.get(), 0, attributes, "text", form));
  edit->Place(10, 10);
  // The owner widget was never shown here, so the viewer counts as hidden and the layout leaves
  // the control at 10.
  EXPECT_FALSE(root_->ViewerVisible());
  DoLayout();
  EXPECT_EQ(edit->TheControl()->x(), 10);
}

TEST_F(DocRootTest, ClearEmptiesTheDocumentForTheNextLoad) {
  int changes = 0;
  root_->OnBackgroundChange = [&](TSectionList&) { ++changes; };
  // The preformatted font name is 40 characters long; the root keeps only 32 of them.
  root_->SetDefaults("Times New Roman", std::string(40, 'C'), 12, platform::clBlack,
                     platform::clBlue, platform::clPurple, platform::clRed, platform::clYellow,
                     true, true, 1, 5, 10);
  // SetDefaults calls the background-change handler once and makes the fifth colour, yellow, the
  // background.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(root_->Background, platform::clYellow);
  EXPECT_EQ(root_->PreFontName.size(), 32u);
  EXPECT_TRUE(root_->LinksActive);
  EXPECT_GT(root_->Styles.Count(), 0);

  // One item of each kind of per-document state, so the Clear below can be checked against each of
  // them.
  AddSection(u"abc", 10);
  root_->AddChPosObject("top", 0);
  root_->MapList.Add(std::make_unique<TMapItem>());
  root_->AddMissingImage("later.png", nullptr);
  ThtmlForm::Create(root_.get(), nullptr);
  TProperties prop;
  root_->AddInlineBorder(3, prop, true);
  root_->SetBackgroundImage(png_, PositionRecArray{});
  root_->LoadBackground();
  // Loading the background takes one use of the PNG's cache entry.
  EXPECT_EQ(UseCount(png_), 1);
  DoLayout();
  root_->SelB = 1;
  root_->SelE = 2;
  ASSERT_NE(root_->AnimationTimer(), nullptr);

  // Clear must empty lists, reset the selection and background fields, delete the timer and mark
  // the inline list for conversion again.
  root_->Clear();
  EXPECT_EQ(root_->Count(), 0);
  EXPECT_EQ(root_->Len, 0);
  EXPECT_EQ(root_->FindID("top"), nullptr);
  EXPECT_TRUE(root_->PositionList.empty());
  EXPECT_EQ(root_->MapList.Count(), 0);
  EXPECT_TRUE(root_->MissingImages.empty());
  EXPECT_EQ(root_->FormList.Count(), 0);
  EXPECT_EQ(root_->InlineList.Count(), 0);
  EXPECT_TRUE(root_->InlineList.NeedsConverting);
  EXPECT_EQ(root_->Styles.Count(), 0);
  EXPECT_EQ(root_->AnimationTimer(), nullptr);
  EXPECT_EQ(root_->SelB, 0);
  EXPECT_EQ(root_->SelE, 0);
  EXPECT_TRUE(root_->BackgroundName.empty());
  EXPECT_EQ(root_->BackgroundBitmap, nullptr);
  EXPECT_FALSE(root_->BackgroundLoaded);
  // The background's use of its cache entry is given back (under the key
  // the cache filed it by, not the name as written).
  EXPECT_EQ(UseCount(png_), 0);

  // Usable again: a second document lays out from scratch.
  AddSection(u"xy", 10);
  DoLayout();
  // Len and the position list are rebuilt from nothing: 2 characters and 1 section.
  EXPECT_EQ(root_->Len, 2);
  EXPECT_EQ(root_->PositionList.size(), 1u);
}

// --------------------------------------------------------------- fetching

TEST_F(DocRootTest, FetchLoadsFilesIntoTheCacheUnderANormalisedKey) {
  // An empty URL returns null without creating a cache entry.
  EXPECT_EQ(Fetch(""), nullptr);
  EXPECT_EQ(cache_->Count(), 0);   // an empty URL touches no entry

  TImageTransparency tr = ttNone;
  // The outputs start out true so the test proves a fresh load writes false into each of them.
  bool delayed = true, fromCache = true;
  const platform::Bitmap* mask = nullptr;
  TViewImage* first = Fetch(png_, tr, delayed, fromCache, mask);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Bitmap(), nullptr);
  // The fixture PNG is 32 pixels wide; the first load is not delayed, not from the cache, has no
  // mask and takes one use.
  EXPECT_EQ(first->Bitmap()->Width(), 32);
  EXPECT_FALSE(delayed);
  EXPECT_FALSE(fromCache);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(UseCount(png_), 1);

  // The same URL in another case with blanks around it is the same entry.
  const std::string shouted = platform::UpperCase(png_);
  // The key ignores case and surrounding blanks, so this finds the same entry, returns it from the
  // cache and raises its use count to 2.
  TViewImage* second = Fetch("  " + shouted + " ", tr, delayed, fromCache, mask);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(cache_->Count(), 1);
  EXPECT_EQ(UseCount(png_), 2);
}

TEST_F(DocRootTest, ALowerLeftMaskIsMadeOnceForACachedBitmap) {
  ASSERT_NE(Fetch(png_), nullptr);
  TImageTransparency tr = ttLowerLeft;
  bool delayed = false, fromCache = false;
  const platform::Bitmap* mask = nullptr;
  // Asking again with ttLowerLeft builds a mask for the cached bitmap and records that
  // transparency on the entry.
  ASSERT_NE(Fetch(png_, tr, delayed, fromCache, mask), nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(cache_->Objects(cache_->IndexOf(ImageCacheKey(png_)))->Transparency, ttLowerLeft);
  const platform::Bitmap* again = nullptr;
  Fetch(png_, tr, delayed, fromCache, again);
  // A third request gets back the very same mask object instead of a new one.
  EXPECT_EQ(again, mask);
}

TEST_F(DocRootTest, GifsOfOneFrameBecomeBitmapsAnimationsStayGifs) {
  TImageTransparency tr = ttNone;
  bool delayed = false, fromCache = false;
  const platform::Bitmap* mask = nullptr;
  // A transparent single-frame GIF is stored as a bitmap, not a GIF. It comes with the decoder's
  // mask, and the caller's transparency is changed to ttGifMask.
  TViewImage* still = Fetch(still_, tr, delayed, fromCache, mask);
  ASSERT_NE(still, nullptr);
  ASSERT_NE(still->Bitmap(), nullptr);
  EXPECT_EQ(still->Gif(), nullptr);
  EXPECT_EQ(tr, ttGifMask);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(cache_->Objects(cache_->IndexOf(ImageCacheKey(still_)))->Transparency, ttGifMask);

  // A later request of the transparent still is told its transparency.
  tr = ttNone;
  // A cache hit overwrites the caller's ttNone with the transparency stored on the entry.
  Fetch(still_, tr, delayed, fromCache, mask);
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(tr, ttGifMask);

  // An opaque still gets a lower-left mask only when asked for one.
  tr = ttNone;
  // An opaque still asked for with ttNone gets no mask, and its transparency stays ttNone.
  TViewImage* opaque = Fetch(opaqueGif_, tr, delayed, fromCache, mask);
  ASSERT_NE(opaque, nullptr);
  ASSERT_NE(opaque->Bitmap(), nullptr);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(tr, ttNone);

  // An animation is kept as a GIF object that reports itself as animated.
  TViewImage* anim = Fetch(anim1_);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->Gif(), nullptr);
  EXPECT_TRUE(anim->Gif()->IsAnimated());
}

TEST_F(DocRootTest, FailedFetchesGiveNoneAndLeaveTheCacheAlone) {
  // Each case fails differently: a file that does not exist, PNG and GIF signatures followed by
  // junk, and plain text.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"missing.png", ""},
      {"garbage.png", "\x89PNG\r\n\x1a\n this is no image data at all, not even close"},
      {"broken.gif", "GIF89a\x10\x00\x10\x00 truncated"},
      {"text.txt", "plain words, no picture here at all"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    // The missing case has no bytes, so its file is never written.
    if (!c.bytes.empty()) testsupport::WriteAll(path, c.bytes);
    TImageTransparency tr = ttNone;
    bool delayed = true, fromCache = true;
    // The outputs are preset to true and to a real mask, so the test shows a failed fetch resets
    // every one of them.
    const platform::Bitmap* mask = &ErrorImageMask();
    EXPECT_EQ(Fetch(path, tr, delayed, fromCache, mask), nullptr) << c.name;
    EXPECT_FALSE(delayed) << c.name;
    EXPECT_FALSE(fromCache) << c.name;
    EXPECT_EQ(mask, nullptr) << c.name;
  }
  EXPECT_EQ(cache_->Count(), 0);
}

TEST_F(DocRootTest, AGraphicsLibraryFailureIsAFailedFetch) {
  // The engine is only switched on while nobody holds it.
  root_.reset();
  cache_.reset();
  ASSERT_EQ(GdiPlusUsers(), 0);
  SetGdiPlusAvailable(true);
  // Once the engine is available, creating a new cache leaves it active.
  cache_ = std::make_unique<TStringBitmapList>();
  ASSERT_TRUE(GDIPlusActive());
  root_ = std::make_unique<TSectionList>(owner_.get(), panel_);
  root_->SetBitmapList(cache_.get());

  const std::string bad = dir_ + "/bad.png";
  // A valid PNG signature followed by 64 junk bytes makes the engine fail to decode. That failure
  // counts as a failed fetch and adds no cache entry.
  testsupport::WriteAll(bad, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'));
  EXPECT_EQ(Fetch(bad), nullptr);
  EXPECT_EQ(cache_->Count(), 0);
  TViewImage* good = Fetch(png_);
  ASSERT_NE(good, nullptr);
  EXPECT_NE(good->GpImage(), nullptr);

  // Holders are released before the engine is switched off, so TearDown's resets run on null
  // pointers.
  root_.reset();
  cache_.reset();
  SetGdiPlusAvailable(false);
}

TEST_F(DocRootTest, TheBitmapCallbackSuppliesPicturesAndTheirTransparentColour) {
  std::vector<std::string> asked;
  root_->GetBitmap = [&](QObject* sender, const std::string& src, platform::Bitmap& bitmap,
                         platform::Colour& colour) {
    EXPECT_EQ(sender, owner_.get());
    asked.push_back(src);
    // "red" is a 4x4 red bitmap with one blue corner pixel and blue named as its transparent
    // colour. "plain" names no colour, and any other name leaves the bitmap empty.
    if (src == "red") {
      bitmap = platform::Bitmap(4, 4, platform::clRed);
      bitmap.SetPixel(0, 0, platform::clBlue);
      colour = platform::clBlue;
    } else if (src == "plain") {
      bitmap = platform::Bitmap(3, 3, platform::clGreen);
    }
  };
  EXPECT_TRUE(root_->ImageRequestsAssigned());

  TImageTransparency tr = ttNone;
  bool delayed = false, fromCache = false;
  const platform::Bitmap* mask = nullptr;
  // The named colour becomes a mask that is clear at the blue pixel and opaque elsewhere, and the
  // caller's transparency becomes ttGifMask.
  TViewImage* red = Fetch("red", tr, delayed, fromCache, mask);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(tr, ttGifMask);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Alpha(0, 0), 0);     // the named colour is transparent
  EXPECT_EQ(mask->Alpha(1, 1), 255);

  tr = ttLowerLeft;
  // With no colour given, a requested lower-left mask is still made, and ttLowerLeft is kept.
  ASSERT_NE(Fetch("plain", tr, delayed, fromCache, mask), nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(tr, ttLowerLeft);

  EXPECT_EQ(Fetch("nothing"), nullptr);
  // An empty bitmap makes the fetch fail, and each name reaches the handler once, in request
  // order.
  EXPECT_EQ(asked, (std::vector<std::string>{"red", "plain", "nothing"}));
}

TEST_F(DocRootTest, TheImageCallbackDelaysStreamsOrFallsBackToTheFile) {
  const std::string gifBytes = testsupport::ReadAll(still_);
  platform::TMemoryStream gifStream(std::vector<uint8_t>(gifBytes.begin(), gifBytes.end()));
  const std::string pngBytes = testsupport::ReadAll(png_);
  platform::TMemoryStream pngStream(std::vector<uint8_t>(pngBytes.begin(), pngBytes.end()));
  platform::TMemoryStream empty;
  // File names the handler does not answer for are resolved inside the temporary directory.
  root_->ExpandDocFileNameHandler = [&](const std::string& name) { return dir_ + "/" + name; };
  root_->GetImage = [&](QObject*, const std::string& src, platform::TStream*& stream) {
    if (src == "wait") stream = ImageWaitStream();
    else if (src == "gif") stream = &gifStream;
    else if (src == "png") stream = &pngStream;
    else if (src == "empty") stream = &empty;
    // anything else: null, the file is loaded
  };

  TImageTransparency tr = ttNone;
  bool delayed = false, fromCache = false;
  const platform::Bitmap* mask = nullptr;
  // The wait stream makes the fetch return null and report that the image is delayed.
  EXPECT_EQ(Fetch("wait", tr, delayed, fromCache, mask), nullptr);
  EXPECT_TRUE(delayed);

  TViewImage* gif = Fetch("gif", tr, delayed, fromCache, mask);
  ASSERT_NE(gif, nullptr);
  EXPECT_FALSE(delayed);
  EXPECT_NE(gif->Bitmap(), nullptr);   // one frame: a bitmap with the decoder's mask
  EXPECT_EQ(tr, ttGifMask);

  tr = ttNone;
  TViewImage* png = Fetch("png", tr, delayed, fromCache, mask);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->Bitmap()->Width(), 32);

  // An empty stream is a failed fetch.
  EXPECT_EQ(Fetch("empty"), nullptr);

  TViewImage* file = Fetch("opaque.gif");
  ASSERT_NE(file, nullptr);
  EXPECT_NE(file->Bitmap(), nullptr);
  // The three images that loaded are cached: the GIF stream, the PNG stream and the file; the
  // waiting and empty requests are not.
  EXPECT_EQ(cache_->Count(), 3);
}

TEST_F(DocRootTest, ImageObjectsShowTheirPictureOrAPlaceholder) {
  root_->ExpandDocFileNameHandler = [&](const std::string& name) { return dir_ + "/" + name; };
  TImageObj found(root_.get(), "photo.png");
  TImageObj missing(root_.get(), "nowhere.png");
  // Layout fetches each picture; a file that cannot be found gives the error kind, and the found
  // picture holds one use of its entry.
  found.Layout(root_.get(), *canvas_, nullptr, 300, 300);
  missing.Layout(root_.get(), *canvas_, nullptr, 300, 300);
  EXPECT_EQ(found.Kind(), TImageObj::PictureKind::Picture);
  EXPECT_EQ(missing.Kind(), TImageObj::PictureKind::Error);
  EXPECT_EQ(UseCount(png_), 1);

  // An image the request handler will deliver later waits in MissingImages.
  root_->GetImage = [](QObject*, const std::string&, platform::TStream*& stream) {
    stream = ImageWaitStream();
  };
  TImageObj later(root_.get(), "later.png");
  // The waiting image is listed in MissingImages with a pointer to its object, and that list is
  // searched without regard to case.
  later.Layout(root_.get(), *canvas_, nullptr, 300, 300);
  EXPECT_EQ(later.Kind(), TImageObj::PictureKind::Waiting);
  ASSERT_EQ(root_->MissingImages.size(), 1u);
  EXPECT_EQ(root_->MissingImages[0].Waiting, &later);
  EXPECT_TRUE(root_->IsMissingImage("LATER.PNG"));
}

TEST_F(DocRootTest, FloatingImagesQueuedDuringTheDrawAreDrawnAfterTheSections) {
  root_->ExpandDocFileNameHandler = [&](const std::string& name) { return dir_ + "/" + name; };
  TImageObj picture(root_.get(), "photo.png");
  // The picture is laid out before the draw so it already holds its bitmap when the section queues
  // it.
  picture.Layout(root_.get(), *canvas_, nullptr, 300, 300);
  TestSection* s = AddSection(u"x", 40);
  s->Image = &picture;
  DoLayout();
  EXPECT_FALSE(picture.Drawn());
  DoDraw();
  EXPECT_TRUE(picture.Drawn());
  EXPECT_EQ(context_.DrawList.Count(), 1);
  // The 32-pixel-high picture sits bottom-aligned on the 40-pixel line, covering rows 8 to 39, so
  // row 20 is no longer white.
  EXPECT_NE(image_.pixel(5, 20), qRgb(255, 255, 255));   // bottom-aligned on the 40-pixel line
}

// ------------------------------------------------------------- background

TEST_F(DocRootTest, TheBackgroundIsFetchedOnceAndADelayedOneIsRemembered) {
  root_->SetBackgroundImage(png_, PositionRecArray{});
  // With ShowImages off, LoadBackground does not load anything.
  root_->ShowImages = false;
  root_->LoadBackground();
  EXPECT_FALSE(root_->BackgroundLoaded);
  root_->ShowImages = true;
  root_->LoadBackground();
  EXPECT_TRUE(root_->BackgroundLoaded);
  ASSERT_NE(root_->BackgroundBitmap, nullptr);
  EXPECT_EQ(root_->BackgroundBitmap->Width(), 32);
  // A second LoadBackground does not fetch again, so the use count stays at 1.
  root_->LoadBackground();
  EXPECT_EQ(UseCount(png_), 1);

  root_->GetImage = [](QObject*, const std::string&, platform::TStream*& stream) {
    stream = ImageWaitStream();
  };
  // Naming a new background gives back the old one's cache use at once, before anything is loaded.
  root_->SetBackgroundImage("later.png", PositionRecArray{});
  EXPECT_EQ(UseCount(png_), 0);   // the old background let go of its entry
  root_->LoadBackground();
  EXPECT_EQ(root_->BackgroundBitmap, nullptr);
  ASSERT_EQ(root_->MissingImages.size(), 1u);
  EXPECT_EQ(root_->MissingImages[0].Name, "later.png");
  // A background that is delayed is still listed in MissingImages, but with no image object
  // waiting on it.
  EXPECT_EQ(root_->MissingImages[0].Waiting, nullptr);
}

// -------------------------------------------------------------- animation

TEST_F(DocRootTest, WithoutAnimationsTheTimerStaysOff) {
  AddSection(u"text", 10);
  DoLayout();
  ASSERT_NE(root_->AnimationTimer(), nullptr);
  // The timer exists after layout but stays disabled while nothing is animated, and Fire reports
  // that it did nothing.
  EXPECT_FALSE(root_->AnimationTimer()->Enabled());
  DoDraw();
  EXPECT_FALSE(root_->AnimationTimer()->Enabled());
  EXPECT_FALSE(root_->AnimationTimer()->Fire());
}

TEST_F(DocRootTest, OnlyAnimationsDrawnInTheLastPaintAdvance) {
  TGIFImage* a = Fetch(anim1_)->Gif();
  TGIFImage* b = Fetch(anim2_)->Gif();
  ASSERT_TRUE(a && b);
  root_->AddAnimated(a);
  root_->AddAnimated(b);
  // Adding the same GIF twice keeps one entry, so the list holds 2.
  root_->AddAnimated(a);   // listed once
  EXPECT_EQ(root_->AnimatedList.size(), 2u);
  TestSection* top = AddSection(u"a", 40);
  TestSection* bottom = AddSection(u"b", 40);
  top->Gif = a;
  bottom->Gif = b;
  DoLayout();
  TAnimationTimer* timer = root_->AnimationTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 50);
  EXPECT_TRUE(a->Animate());

  // The second section scrolled away: the next paint does not draw it.
  bottom->Gif = nullptr;
  DoDraw();
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(b->Visible());
  EXPECT_TRUE(timer->Enabled());

  // Ten seconds on, any frame delay has run out; Fire advances only a, leaves b on frame 1 and
  // invalidates a's rectangle on the panel.
  now_ += 10000;
  ASSERT_TRUE(timer->Fire());
  EXPECT_EQ(a->CurrentFrame(), 2);
  EXPECT_EQ(b->CurrentFrame(), 1);
  EXPECT_EQ(timer->Interval(), 40);
  EXPECT_FALSE(panel_->PendingRegion().isEmpty());   // a's rectangle

  // Both on the page again: both advance.
  bottom->Gif = b;
  // Once both are drawn again, both advance one frame.
  DoDraw();
  now_ += 10000;
  timer->Fire();
  EXPECT_EQ(a->CurrentFrame(), 3);
  EXPECT_EQ(b->CurrentFrame(), 2);

  root_->RemoveAnimated(b);
  EXPECT_EQ(root_->AnimatedList.size(), 1u);
}

TEST_F(DocRootTest, AnAnimatedBackgroundAdvancesAndRepaintsThePage) {
  root_->SetBackgroundImage(anim1_, PositionRecArray{});
  root_->LoadBackground();
  // An animated background keeps both the GIF and a bitmap and is added to the animated list.
  ASSERT_NE(root_->BackgroundGif, nullptr);
  ASSERT_NE(root_->BackgroundBitmap, nullptr);
  EXPECT_EQ(root_->AnimatedList.size(), 1u);
  DoLayout();
  DoDraw();
  EXPECT_TRUE(root_->BackgroundGif->Visible());
  EXPECT_TRUE(panel_->PendingRegion().isEmpty());
  now_ += 10000;
  ASSERT_TRUE(root_->AnimationTimer()->Fire());
  EXPECT_EQ(root_->BackgroundGif->CurrentFrame(), 2);
  // Advancing a background frame invalidates the whole panel, not just a rectangle; nothing was
  // pending before the tick.
  EXPECT_EQ(panel_->PendingRegion(), QRegion(panel_->rect()));

  // Clearing the background name also takes its GIF off the animated list.
  root_->SetBackgroundImage("", PositionRecArray{});
  EXPECT_TRUE(root_->AnimatedList.empty());
}

// -------------------------------------------------------- links and hovers

TEST_F(DocRootTest, HoverMovesOverWholeLinksAndImages) {
  const TMyFont font = RunFont();
  TestSection* s1 = AddSection(u"first", 20);
  TestSection* s2 = AddSection(u"second", 20);
  TestSection* s3 = AddSection(u"third", 20);
  TFontObj linkA1(s1, font, 0), linkA2(s2, font, 0), linkB(s3, font, 0);
  // linkA2 copies linkA1's target, so the two runs are one link and hover together; linkB has its
  // own URL.
  linkA1.UrlTarget->Assign("a.htm", "", nullptr, 0);
  linkA2.UrlTarget->Copy(*linkA1.UrlTarget);
  linkB.UrlTarget->Assign("b.htm", "", nullptr, 10);
  root_->Links = {&linkA1, &linkA2, &linkB};
  s1->LinkRun = &linkA1;
  s3->LinkRun = &linkB;
  root_->LinksActive = true;
  DoLayout();

  unsigned flags = 0;
  // The bands are each 20 high, so y 5 hits s1, y 25 hits s2 (plain text) and y 45 hits s3.
  EXPECT_EQ(Hit(5, 5, &flags), "a.htm");
  EXPECT_EQ(flags, unsigned(guUrl));
  EXPECT_EQ(root_->LinkHover, &linkA1);
  EXPECT_TRUE(linkA1.Hover);
  EXPECT_TRUE(linkA2.Hover);   // every run of the link
  EXPECT_FALSE(linkB.Hover);

  Hit(5, 45);
  EXPECT_FALSE(linkA1.Hover);
  EXPECT_FALSE(linkA2.Hover);
  EXPECT_TRUE(linkB.Hover);

  Hit(5, 25);   // plain text
  EXPECT_EQ(root_->LinkHover, nullptr);
  EXPECT_FALSE(linkB.Hover);

  // Images under the mouse: hovered, pressed, left.
  TImageObj pic(root_.get(), png_);
  s2->Image = &pic;
  // Image hover states: 1 while under the mouse, 2 while pressed, back to 1 on release, and 0 once
  // the mouse moves to another section.
  Hit(5, 25);
  EXPECT_EQ(root_->ActiveImage, &pic);
  EXPECT_EQ(pic.Hover, 1);
  root_->SetImagePressed(true);
  EXPECT_EQ(pic.Hover, 2);
  root_->SetImagePressed(false);
  EXPECT_EQ(pic.Hover, 1);
  Hit(5, 5);
  EXPECT_EQ(pic.Hover, 0);
  EXPECT_TRUE(linkA1.Hover);

  root_->CancelHovers();
  EXPECT_EQ(root_->LinkHover, nullptr);
  EXPECT_EQ(root_->ActiveImage, nullptr);
  EXPECT_FALSE(linkA1.Hover);
  EXPECT_FALSE(linkA2.Hover);
  // Links is emptied before the stack-held runs go out of scope.
  root_->Links.clear();
}

TEST_F(DocRootTest, WithLinksInactiveTheHoverLookStaysOff) {
  const TMyFont font = RunFont();
  TestSection* s = AddSection(u"link", 20);
  TFontObj run(s, font, 0);
  run.UrlTarget->Assign("a.htm", "", nullptr, 0);
  root_->Links = {&run};
  s->LinkRun = &run;
  root_->LinksActive = false;
  DoLayout();
  // With links inactive the hit still reports the URL and sets LinkHover, but the run's hover look
  // is never switched on.
  EXPECT_EQ(Hit(1, 1), "a.htm");
  EXPECT_EQ(root_->LinkHover, &run);
  EXPECT_FALSE(run.Hover);
  root_->Links.clear();
}

TEST_F(DocRootTest, TabOrdersFollowTheSortedKeysAtTheNextLayout) {
  owner_->show();
  auto* late = new ThtTabcontrol(panel_);
  auto* early = new ThtTabcontrol(panel_);
  ThtmlForm* form = ThtmlForm::Create(root_.get(), nullptr);
  TAttributeList attributes;
  auto* edit = form->InsertControl(
      std::make_unique<TEditFormControlObj>(root_.get(), 0, attributes, "text", form));
  QWidget* field = edit->TheControl();
  ASSERT_NE(field, nullptr);
  // The keys are compared as strings, so the order becomes early (00001000), the edit field
  // (00001001), late (00002000), whatever order they were added in.
  root_->AddTabOrder("00002000", late);
  root_->AddControlTabOrder("00001001", edit);
  root_->AddTabOrder("00001000", early);
  EXPECT_EQ(root_->TabOrderCount(), 3);
  DoLayout();
  // The next layout builds the focus chain from the pending entries and empties the list.
  EXPECT_EQ(root_->TabOrderCount(), 0);
  EXPECT_EQ(early->nextInFocusChain(), field);
  EXPECT_EQ(field->nextInFocusChain(), late);

  auto* gone = new ThtTabcontrol(panel_);
  root_->AddTabOrder("00003000", gone);
  // Removing a pending control takes its entry off the list before it is deleted.
  root_->RemoveTabOrder(gone);
  EXPECT_EQ(root_->TabOrderCount(), 0);
  delete gone;
  // A control destroyed while waiting is skipped.
  auto* dead = new ThtTabcontrol(panel_);
  root_->AddTabOrder("00004000", dead);
  delete dead;
  DoLayout();
  EXPECT_EQ(root_->TabOrderCount(), 0);
}

// --------------------------------------------------------- IDs, positions

TEST_F(DocRootTest, IDsAreFoundWithoutRegardToCaseAndForgottenWithTheirObject) {
  TestSection* a = AddSection(u"0123456789", 20, 100);
  TestSection* b = AddSection(u"abcdefghij", 30, 200);
  DoLayout();
  // Source position 205 lies inside b (200 to 209), so this ID's Y position is b's top, 20.
  root_->AddChPosObject("Intro", 205);   // a source position inside b
  root_->AddIDObject("Part2", b);
  root_->AddIDObject("", a);             // nameless: not registered

  // IDs are looked up without regard to case.
  TIDObject* intro = root_->FindID("INTRO");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->YPosition(), 20);
  EXPECT_EQ(root_->FindID("part2"), b);
  EXPECT_EQ(root_->FindID("part2")->YPosition(), 20);
  EXPECT_EQ(root_->FindID("nothing"), nullptr);

  // A name given again leads to the newer object.
  root_->AddIDObject("PART2", a);
  EXPECT_EQ(root_->FindID("Part2"), a);
  // Removing a drops the name now bound to it, while the character-position ID stays.
  root_->RemoveIDObject(a);
  EXPECT_EQ(root_->FindID("Part2"), nullptr);
  EXPECT_NE(root_->FindID("intro"), nullptr);
}

TEST_F(DocRootTest, PositionQueriesUseTheSectionsAndTheDocumentEnd) {
  TestSection* a = AddSection(u"0123456789", 20, 100);
  TestSection* b = AddSection(u"abcdefghij", 30, 200);
  DoLayout();

  int posY = -1, index = -1;
  // Y 25 lies in b (tops 0 and 20): b is returned, with its top 20 and its index 1; a negative Y
  // finds nothing.
  EXPECT_EQ(root_->FindPositionObject(25, posY, index), b);
  EXPECT_EQ(posY, 20);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(root_->FindPositionObject(0, posY, index), a);
  EXPECT_EQ(root_->FindPositionObject(-1, posY, index), nullptr);

  // Source 203 lies in b: 10 + 3 = 13; an unknown source position gives the document length, 20.
  EXPECT_EQ(root_->FindDocPos(203, false), 13);
  EXPECT_EQ(root_->FindDocPos(999, false), 20);   // not found: the document length

  int x = 0, y = 0;
  ASSERT_TRUE(root_->CursorToXY(canvas_.get(), 12, x, y));
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 20);
  // At or past the end: 15 pixels right of the last character.
  ASSERT_TRUE(root_->CursorToXY(canvas_.get(), 20, x, y));
  // A cursor at or past the end is placed after the last character: 9 * 8 = 72, plus 15.
  EXPECT_EQ(x, 72 + 15);
  EXPECT_EQ(y, 20);
  ASSERT_TRUE(root_->CursorToXY(canvas_.get(), 500, x, y));
  EXPECT_EQ(x, 87);
}

// -------------------------------------------------------------- selection

TEST_F(DocRootTest, SelectedTextSpansSectionsAndFitsTheBuffer) {
  AddSection(u"Hello ", 20);
  AddSection(u"big ", 20);
  AddSection(u"world", 20);
  DoLayout();

  char16_t buffer[32];
  buffer[0] = u'x';
  EXPECT_EQ(root_->SelectionLength(), 0);
  // With no selection, only the terminating 0 is written, and the count returned includes it; a
  // zero-sized or null buffer gets nothing and 0.
  EXPECT_EQ(root_->SelectionText(buffer, 32), 1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(root_->SelectionText(buffer, 0), 0);
  EXPECT_EQ(root_->SelectionText(nullptr, 10), 0);

  root_->SelB = 3;
  root_->SelE = 12;
  EXPECT_EQ(root_->SelectionLength(), 9);
  // Nine selected characters plus the terminating 0 give 10.
  EXPECT_EQ(root_->SelectionText(buffer, 32), 10);
  EXPECT_EQ(std::u16string(buffer), u"lo big wo");
  EXPECT_EQ(root_->SelectedText(), u"lo big wo");

  // A small buffer takes what fits and its terminating 0.
  char16_t small[5];
  // Five slots hold four characters and the 0.
  root_->SelectionText(small, 5);
  EXPECT_EQ(std::u16string(small), u"lo b");

  root_->SelE = root_->SelB;
  EXPECT_EQ(root_->SelectionLength(), 0);
  EXPECT_EQ(root_->SelectedText(), u"");
}

// --------------------------------------------------------- inline borders

TEST_F(DocRootTest, InlineBordersConvertSourcePositionsOnFirstUse) {
  AddSection(u"0123456789", 20, 100);
  TProperties span, link, open;
  span.Props[PropBorderTopWidth] = "3px";
  // A section whose source starts at 100 and whose document position starts at 0 maps source 102
  // to document position 2.
  root_->AddInlineBorder(102, span, true);
  root_->AddInlineBorder(103, link, true);
  root_->AddInlineBorder(104, open, true);
  root_->AddInlineBorder(106, span, false);
  root_->AddInlineBorder(103, link, false);   // empty: starts one earlier
  DoLayout();
  // Layout leaves the records unconverted; the first InlineStart converts them and clears the
  // flag.
  EXPECT_TRUE(root_->InlineList.NeedsConverting);
  EXPECT_EQ(root_->InlineStart(0), 2);
  EXPECT_FALSE(root_->InlineList.NeedsConverting);
  EXPECT_EQ(root_->InlineEnd(0), 6);
  // The first record keeps the ID of the properties it was opened with.
  EXPECT_EQ(root_->InlineList[0]->ID, span.ID);
  EXPECT_EQ(root_->InlineStart(1), 2);
  EXPECT_EQ(root_->InlineEnd(1), 3);
  // Never closed: the border runs on to the end.
  EXPECT_EQ(root_->InlineStart(2), 4);
  EXPECT_EQ(root_->InlineEnd(2), 999999);
  // An index with no record, past the end or negative, gives 99999999.
  EXPECT_EQ(root_->InlineStart(3), 99999999);
  EXPECT_EQ(root_->InlineEnd(-1), 99999999);
}

}  // namespace
