// Panel objects: the window made for the host through the viewer's create
// event, sizing from attributes, percentages and the host's size, style,
// placement on a line, hiding when a scroll leaves a panel undrawn, and the
// destroy event.
#include "htmlview/layout/panelobj.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include "htmlview/parse/attributes.h"
#include "htmlview/layout/docroot.h"
#include "htmlview/layout/sections.h"
#include "htmlview/style/styleprops.h"
#include "htmlview/parse/vocabulary.h"

namespace {

using namespace htmlview;

// A viewer as far as panels see it: a window carrying the panel events,
// which records what it was told.
class TestViewer : public QWidget, public TPanelEvents {
 public:
  // Snapshot taken inside the create handler, before the host may resize the window, so a test can
  // check where and how large the window was when the host first saw it and which parent and
  // caption it had.
  struct Created {
    QObject* sender;
    std::string name, type, src;
    ThvPanel* panel;
    QRect geometry;      // as the host found the window
    QWidget* parent;
    std::string caption;
  };
  // Record of one destroy event; the panel pointer is kept only for comparison, since the window
  // is already freed by the time a test reads it.
  struct Destroyed {
    QObject* sender;
    ThvPanel* panel;
    std::string objectName;   // read while the window still lives
  };
  // Both lists grow in the order the events fire, so index 0 is the first panel created or
  // destroyed.
  std::vector<Created> created;
  std::vector<Destroyed> destroyed;
  // What the host does to a new panel: a size of its own when above 0.
  int hostWidth = 0, hostHeight = -1;

  // Installs both handlers at construction, so every panel made for this viewer reports here; with
  // the default hostHeight of -1 the create handler leaves the window at the size the panel gave
  // it.
  TestViewer() {
    OnPanelCreate = [this](QObject* sender, const std::string& name, const std::string& type,
                           const std::string& src, ThvPanel* panel) {
      created.push_back({sender, name, type, src, panel, panel->geometry(), panel->parentWidget(),
                         panel->Caption()});
      // A height of 0 or more means the host sizes the window itself, e.g. 120 x 80, or 0 x 20 for
      // a window with no width to take an aspect from.
      if (hostHeight >= 0) panel->resize(hostWidth, hostHeight);
    };
    // The name is copied here because the window is gone once the panel's destruction finishes.
    OnPanelDestroy = [this](QObject* sender, ThvPanel* panel) {
      destroyed.push_back({sender, panel, panel->objectName().toStdString()});
    };
  }
};

// A band of text holding panels: its draw places the panels marked on the
// page at their inline place, as the text section's draw does.
class PanelSection : public TSectionBase {
 public:
  // Section that owns its panels and lays out and places them the way a text section would, with
  // fixed numbers so positions can be worked out by hand.
  explicit PanelSection(TSectionListBase* root) : TSectionBase(root) {}
  std::vector<std::unique_ptr<TPanelObj>> Panels;
  // Parallel to Panels; a false entry makes Draw skip placing that panel, standing in for a panel
  // scrolled out of the drawn band.
  std::vector<bool> OnPage;

  // Returns a raw pointer that stays valid while the section, and so the root that owns it, lives.
  TPanelObj* Add(std::unique_ptr<TPanelObj> panel) {
    Panels.push_back(std::move(panel));
    OnPage.push_back(true);
    return Panels.back().get();
  }
  // Each panel is laid out against the whole width and height offered to the section, so a 50%
  // width on a 600-wide document gives 300; the band is given a fixed height of 100 before the
  // base layout runs.
  int Layout(platform::Canvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
             int blHt, IndentManager& iMgr, int& maxWidth, int& curs) override {
    for (auto& p : Panels) p->Layout(Root, canvas, nullptr, aWidth, aHeight);
    SectionHeight = 100;
    const int h = TSectionBase::Layout(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr,
                                       maxWidth, curs);
    // One cursor position per panel, so curs moves past all of them.
    Len = static_cast<int>(Panels.size());
    curs += Len;
    return h;
  }
  int Draw(platform::Canvas& canvas, TDrawContext& context, const platform::Rect& aRect,
           int x, int xRef, int yRef) override {
    // Panels stand side by side from x; left advances by the width and both side spaces even for a
    // skipped panel, so the panels after it keep their places. The line runs from DrawTop to
    // DrawTop + 40, with a font 16 high and descent 3.
    int left = x;
    for (size_t i = 0; i < Panels.size(); ++i) {
      TPanelObj& p = *Panels[i];
      if (OnPage[i]) p.Place(left + p.HSpaceL, p.InlineTop(DrawTop, DrawTop + 40, 16, 3));
      left += p.ObjWidth + p.HSpaceL + p.HSpaceR;
    }
    // Placement happens before the base draw, so each panel is already placed or left unplaced
    // when the section's own drawing runs.
    return TSectionBase::Draw(canvas, context, aRect, x, xRef, yRef);
  }
};

// One attribute as written in a document: its symbol and its raw text.
struct A {
  HtmlSymbol which;
  std::string text;
};

class PanelObjTest : public ::testing::Test {
 protected:
  // Builds a 600 x 400 viewer with a paint control as its child; panels are parented to that
  // control, and the root reports events to the viewer.
  void SetUp() override {
    // Panels draw no text and fetch no pictures: the style tables are all
    // the document needs.
    InitVocabulary();
    InitStyleProps();
    viewer_ = std::make_unique<TestViewer>();
    viewer_->resize(600, 400);
    paint_ = new platform::Control(viewer_.get());
    paint_->SetBounds(0, 0, 600, 400);
    root_ = std::make_unique<TSectionList>(viewer_.get(), paint_);
    image_ = QImage(600, 400, QImage::Format_ARGB32);
    image_.fill(Qt::white);
    canvas_ = std::make_unique<platform::Canvas>(&image_);
  }
  // The canvas goes before the image it draws on, and the root, with any panels it still holds,
  // goes before the viewer that receives their destroy events.
  void TearDown() override {
    canvas_.reset();
    root_.reset();
    viewer_.reset();
    DoneStyleProps();
  }

  // Attributes as the reader gives them: the text, and its leading number
  // (without "%") as the value.
  static void Fill(TAttributeList& list, const std::vector<A>& attributes) {
    // atoi reads the leading number, so "50%" gives 50, "-60" gives -60, and text such as " Right
    // " gives 0.
    for (const A& a : attributes) list.Add(TAttribute(a.which, "", std::atoi(a.text.c_str()), a.text));
  }
  // The position becomes the panel's Pos; creating the panel fires the create event at once.
  std::unique_ptr<TPanelObj> Make(const std::vector<A>& attributes, int position = 0) {
    TAttributeList list;
    Fill(list, attributes);
    return std::make_unique<TPanelObj>(root_.get(), list, position);
  }
  // Ownership passes to the root; the returned pointer is only a view.
  PanelSection* AddSection() {
    auto s = std::make_unique<PanelSection>(root_.get());
    PanelSection* raw = s.get();
    root_->Add(std::move(s), 0);
    return raw;
  }
  // Lays the root out across the full 600-pixel width.
  void DoLayout() {
    int maxWidth = 0, curs = 0;
    root_->Layout(*canvas_, 0, 600, 400, 0, maxWidth, curs);
  }
  // Draws the whole 600 x 400 viewport with a fresh draw context each time.
  void DoDraw() {
    TDrawContext context;
    root_->Draw(*canvas_, context, platform::Rect{0, 0, 600, 400}, 6000, 0, 0, 0, 0);
  }

  std::unique_ptr<TestViewer> viewer_;
  // Owned by the viewer as its Qt child; a test that deletes it sets this to null.
  platform::Control* paint_ = nullptr;
  std::unique_ptr<TSectionList> root_;
  QImage image_;
  std::unique_ptr<platform::Canvas> canvas_;
};

// ------------------------------------------------------------------ creation

TEST_F(PanelObjTest, CreationParksAWhitePanelOnThePaintPanelAndTellsTheHost) {
  // The panel is created parked at (-4000, -4000) with the default 30 x 20 size, and stays unshown
  // (ShowIt false) until something places it.
  auto obj = Make({{HtmlSymbol::Name, "clock"}, {HtmlSymbol::Type, "application/x-clock"},
                   {HtmlSymbol::Src, "clock.bin"}},
                  17);
  ASSERT_EQ(viewer_->created.size(), 1u);
  const TestViewer::Created& c = viewer_->created[0];
  EXPECT_EQ(c.sender, viewer_.get());
  EXPECT_EQ(c.name, "clock");
  EXPECT_EQ(c.type, "application/x-clock");
  EXPECT_EQ(c.src, "clock.bin");
  EXPECT_EQ(c.panel, obj->Panel());
  EXPECT_EQ(c.geometry, QRect(-4000, -4000, 30, 20));
  EXPECT_EQ(c.parent, paint_);
  EXPECT_EQ(c.caption, "");

  ThvPanel* panel = obj->Panel();
  EXPECT_EQ(panel->objectName(), "clock");
  EXPECT_EQ(panel->frameShape(), QFrame::Box);
  EXPECT_EQ(panel->frameShadow(), QFrame::Plain);
  EXPECT_EQ(panel->lineWidth(), 1);
  EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_TRUE(panel->VisibleFlag());
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(obj->WindowedControl(), panel);

  EXPECT_EQ(obj->Pos, 17);
  EXPECT_EQ(obj->Root, root_.get());
  EXPECT_EQ(obj->VertAlign, TVAlign::Bottom);
  EXPECT_EQ(obj->InitialWidth, 30);
  EXPECT_EQ(obj->InitialHeight, 20);
  EXPECT_FALSE(obj->ShowIt);
  ASSERT_EQ(root_->PanelList.size(), 1u);
  EXPECT_EQ(root_->PanelList[0], obj.get());
}

TEST_F(PanelObjTest, TheHostsSizeBecomesTheInitialSizeAndTheSizeWithoutAttributes) {
  // The first case leaves the default 30 x 20 window; in the second the host's 120 x 80 becomes
  // both the initial size and the laid-out size, since no attribute asks for another.
  struct Case {
    int hostW, hostH;   // hostH < 0: the host leaves the panel alone
    int w, h;
  } cases[] = {{0, -1, 30, 20}, {120, 80, 120, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostW);
    viewer_->hostWidth = c.hostW;
    viewer_->hostHeight = c.hostH;
    auto obj = Make({});
    EXPECT_EQ(obj->InitialWidth, c.w);
    EXPECT_EQ(obj->InitialHeight, c.h);
    obj->Layout(root_.get(), *canvas_, nullptr, 400, 300);
    EXPECT_EQ(obj->ObjWidth, c.w);
    EXPECT_EQ(obj->ObjHeight, c.h);
    EXPECT_TRUE(obj->ImageKnown);
    EXPECT_EQ(obj->Panel()->size(), QSize(c.w, c.h));
  }
}

// Worked rules from the rows: HEIGHT 0 becomes 1 and the window takes 80 x 1; a width above 100%
// is cut to 100, while a height above 100% is dropped; 0% width becomes 1%; a height of 0% or a
// negative width counts as unset; HSPACE and VSPACE are limited to 40 on both sides; ALIGN=left
// gives default side spaces of 3, which HSPACE 0 overrides; alignment is matched ignoring case and
// surrounding blanks, with baseline falling back to bottom.
TEST_F(PanelObjTest, AttributesGiveSizesSpacesAlignmentAndAltText) {
  struct Case {
    std::vector<A> attributes;
    int specW;
    bool percentW;
    int specH;
    bool percentH;
    QSize window;   // after creation
    int hL, hR, vT, vB;
    TVAlign align;
  } cases[] = {
      {{{HtmlSymbol::Width, "80"}, {HtmlSymbol::Height, "0"}}, 80, false, 1, false, {80, 1}, 0, 0, 0, 0, TVAlign::Bottom},
      {{{HtmlSymbol::Width, "150%"}, {HtmlSymbol::Height, "150%"}}, 100, true, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Bottom},
      {{{HtmlSymbol::Width, "0%"}, {HtmlSymbol::Height, "25%"}}, 1, true, 25, true, {30, 20}, 0, 0, 0, 0, TVAlign::Bottom},
      {{{HtmlSymbol::Height, "0%"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Bottom},
      {{{HtmlSymbol::Width, "-5"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Bottom},
      {{{HtmlSymbol::HSpace, "-60"}, {HtmlSymbol::VSpace, "7"}}, -1, false, -1, false, {30, 20}, 40, 40, 7, 7, TVAlign::Bottom},
      {{{HtmlSymbol::VSpace, "-90"}}, -1, false, -1, false, {30, 20}, 0, 0, 40, 40, TVAlign::Bottom},
      {{{HtmlSymbol::Align, "left"}}, -1, false, -1, false, {30, 20}, 3, 3, 0, 0, TVAlign::Left},
      {{{HtmlSymbol::Align, " Right "}, {HtmlSymbol::HSpace, "0"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Right},
      {{{HtmlSymbol::Align, "TOP"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Top},
      {{{HtmlSymbol::Align, "middle"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Middle},
      {{{HtmlSymbol::Align, "absmiddle"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Middle},
      {{{HtmlSymbol::Align, "baseline"}}, -1, false, -1, false, {30, 20}, 0, 0, 0, 0, TVAlign::Bottom},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    auto obj = Make(c.attributes);
    EXPECT_EQ(obj->SpecWidth, c.specW);
    EXPECT_EQ(obj->PercentWidth, c.percentW);
    EXPECT_EQ(obj->SpecHeight, c.specH);
    EXPECT_EQ(obj->PercentHeight, c.percentH);
    EXPECT_EQ(obj->Panel()->size(), c.window);
    EXPECT_EQ(obj->HSpaceL, c.hL);
    EXPECT_EQ(obj->HSpaceR, c.hR);
    EXPECT_EQ(obj->VSpaceT, c.vT);
    EXPECT_EQ(obj->VSpaceB, c.vB);
    EXPECT_EQ(obj->VertAlign, c.align);
  }

  // Trailing CR and LF are stripped from the ALT text, which also becomes the title and a UTF-16
  // copy.
  auto alt = Make({{HtmlSymbol::Alt, "Uhr \xC3\xA4\r\n\n"}});
  EXPECT_EQ(alt->FAlt, "Uhr \xC3\xA4");
  EXPECT_EQ(alt->ImageTitle, "Uhr \xC3\xA4");
  EXPECT_EQ(alt->FAltW, u"Uhr \u00E4");
}

// -------------------------------------------------------------------- sizing

TEST_F(PanelObjTest, SizeFollowsPercentagesGivenSidesAndTheInitialAspect) {
  // The window starts 30 x 20 (3 : 2), a pixel WIDTH or HEIGHT goes to the
  // window before the aspect is taken; the line offers 400 x 300.
  struct Case {
    std::vector<A> attributes;
    int w, h;
    bool known;
  } cases[] = {
      {{{HtmlSymbol::Width, "50%"}}, 200, 133, false},
      {{{HtmlSymbol::Width, "50%"}, {HtmlSymbol::Height, "25%"}}, 200, 75, false},
      {{{HtmlSymbol::Width, "50%"}, {HtmlSymbol::Height, "40"}}, 200, 40, false},
      {{{HtmlSymbol::Height, "50%"}}, 225, 150, false},
      {{{HtmlSymbol::Height, "50%"}, {HtmlSymbol::Width, "70"}}, 70, 150, false},
      {{{HtmlSymbol::Width, "60"}, {HtmlSymbol::Height, "45"}}, 60, 45, true},
      {{{HtmlSymbol::Width, "60"}}, 60, 20, true},
      {{{HtmlSymbol::Height, "10"}}, 30, 10, true},
      {{}, 30, 20, true},
  };
  // Tracing the rows: 50% of 400 gives 200, and the height follows the 3:2 aspect as 200 x 20 / 30
  // = 133; 50% height of 300 gives 150 and a width of 150 x 30 / 20 = 225; a pixel WIDTH 60 alone
  // resizes the window to 60 x 20, so that is also the aspect and the height stays 20. Only rows
  // without a percentage end with ImageKnown set.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    auto obj = Make(c.attributes);
    obj->Layout(root_.get(), *canvas_, nullptr, 400, 300);
    EXPECT_EQ(obj->ObjWidth, c.w);
    EXPECT_EQ(obj->ObjHeight, c.h);
    EXPECT_EQ(obj->ImageKnown, c.known);
    // The window takes the size where it stands.
    EXPECT_EQ(obj->Panel()->geometry(), QRect(-4000, -4000, c.w, c.h));
  }
}

// A percentage is taken anew on each layout: 50% of 100 gives 50, and the height 50 x 20 / 30 =
// 33.
TEST_F(PanelObjTest, PercentagesFollowEveryLayoutFixedSizesStay) {
  auto percent = Make({{HtmlSymbol::Width, "50%"}});
  percent->Layout(root_.get(), *canvas_, nullptr, 400, 300);
  percent->Layout(root_.get(), *canvas_, nullptr, 100, 300);
  EXPECT_EQ(percent->ObjWidth, 50);
  EXPECT_EQ(percent->ObjHeight, 33);

  auto fixed = Make({{HtmlSymbol::Width, "60"}});
  fixed->Layout(root_.get(), *canvas_, nullptr, 400, 300);
  // A fixed size is taken from the first layout, so SpecWidth changed afterwards has no effect.
  fixed->SpecWidth = 90;   // a sized object keeps its size
  fixed->Layout(root_.get(), *canvas_, nullptr, 100, 300);
  EXPECT_EQ(fixed->ObjWidth, 60);
  EXPECT_EQ(fixed->ObjHeight, 20);

  // A line with no room gives an empty box; the window keeps its last size.
  auto squeezed = Make({{HtmlSymbol::Width, "50%"}});
  // A negative line width gives 0 x 0, and the window is not resized to it.
  squeezed->Layout(root_.get(), *canvas_, nullptr, -40, 300);
  EXPECT_EQ(squeezed->ObjWidth, 0);
  EXPECT_EQ(squeezed->ObjHeight, 0);
  EXPECT_EQ(squeezed->Panel()->size(), QSize(30, 20));
}

// The window's zero side is the divisor of the aspect, so the other side is not scaled from it: a
// 0 x 20 host window with WIDTH 50% gives 200 x 20, and a 30 x 0 one with HEIGHT 50% gives 30 x
// 150.
TEST_F(PanelObjTest, AHostsEmptyPanelHasNoAspectToDivideBy) {
  // The side with nothing to scale from keeps the window's own size.
  struct Case {
    int hostW, hostH;
    A size;
    int w, h;
  } cases[] = {
      {0, 20, {HtmlSymbol::Width, "50%"}, 200, 20},
      {30, 0, {HtmlSymbol::Height, "50%"}, 30, 150},
      {30, 0, {HtmlSymbol::Width, "60"}, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.text);
    viewer_->hostWidth = c.hostW;
    viewer_->hostHeight = c.hostH;
    auto obj = Make({c.size});
    obj->Layout(root_.get(), *canvas_, nullptr, 400, 300);
    EXPECT_EQ(obj->ObjWidth, c.w);
    EXPECT_EQ(obj->ObjHeight, c.h);
  }
}

// Style takes precedence over attributes: float left gives left alignment with its default left
// space of 3, margins set the spaces, and the style's 30% width replaces WIDTH 90.
TEST_F(PanelObjTest, StyleReplacesAlignmentSpacesAndSize) {
  TProperties prop;
  prop.EmSize = 16;
  prop.ExSize = 8;
  prop.PropTitle = "element title";
  prop.AddPropertyByName("float", "left");
  prop.AddPropertyByName("margin-top", "4px");
  prop.AddPropertyByName("margin-right", "6px");
  prop.AddPropertyByName("width", "30%");
  auto obj = Make({{HtmlSymbol::Width, "90"}, {HtmlSymbol::Name, "p"}}, 5);
  ThvPanel* panel = obj->Panel();
  obj->ProcessProperties(prop);
  EXPECT_EQ(obj->VertAlign, TVAlign::Left);
  EXPECT_EQ(obj->HSpaceL, 3);
  EXPECT_EQ(obj->HSpaceR, 6);
  EXPECT_EQ(obj->VSpaceT, 4);
  EXPECT_EQ(obj->ImageTitle, "element title");
  EXPECT_TRUE(obj->PercentWidth);
  EXPECT_EQ(obj->SpecWidth, 30);
  // What is the panel's own stays.
  EXPECT_EQ(obj->Pos, 5);
  EXPECT_EQ(obj->Panel(), panel);
  // WIDTH 90 had already resized the window to 90 x 20 at creation, so that stays the aspect after
  // the style drops the pixel width.
  EXPECT_EQ(obj->InitialWidth, 90);
  // 30% of 400 gives the 120.
  obj->Layout(root_.get(), *canvas_, nullptr, 400, 300);
  EXPECT_EQ(obj->ObjWidth, 120);
  EXPECT_EQ(obj->ObjHeight, 27);   // 120 x 20 / 90
}

// ----------------------------------------------------------------- placement

TEST_F(PanelObjTest, InlineTopByAlignment) {
  // Line top 100, line bottom 140; the font is 16 high with descent 3.
  struct Case {
    const char* align;
    int top;
  } cases[] = {
      {"top", 102},                        // line top + top space
      {"middle", 140 - 8 - (30 - 2 + 2) / 2},
      {"bottom", 140 - 30 - 3 - 2},        // also for baseline, the default
  };
  // Middle subtracts half the font height, 8, and half the box of 30 plus the top and bottom
  // spaces of 2 (30 - 2 + 2, so 15), giving 117; bottom gives 140 - 30 - 3 - 2 = 105.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    auto obj = Make({{HtmlSymbol::Align, c.align}, {HtmlSymbol::VSpace, "2"},
                     {HtmlSymbol::Width, "40"}, {HtmlSymbol::Height, "30"}});
    obj->Layout(root_.get(), *canvas_, nullptr, 400, 300);
    EXPECT_EQ(obj->InlineTop(100, 140, 16, 3), c.top);
  }
}

TEST_F(PanelObjTest, PlacingMovesTheWindowLessTheScrollOffsetAndObeysItsFlag) {
  auto obj = Make({});
  root_->YOff = 50;
  // Place stores document coordinates, but the window moves to y minus the root's YOff: 120 - 50
  // gives 70.
  obj->Place(10, 120);
  EXPECT_TRUE(obj->ShowIt);
  EXPECT_EQ(obj->DrawXX, 10);
  EXPECT_EQ(obj->DrawYY, 120);
  EXPECT_EQ(obj->Panel()->pos(), QPoint(10, 70));
  EXPECT_FALSE(obj->Panel()->isHidden());

  // With the visible flag off, Place still moves the window (to 130 - 50 = 80) but keeps it
  // hidden; the next Place after the flag is turned back on shows it again.
  obj->Panel()->SetVisibleFlag(false);
  obj->Place(10, 130);
  EXPECT_TRUE(obj->Panel()->isHidden());
  EXPECT_EQ(obj->Panel()->pos(), QPoint(10, 80));
  obj->Panel()->SetVisibleFlag(true);
  obj->Place(10, 130);
  EXPECT_FALSE(obj->Panel()->isHidden());
}

// Layout gives the second panel 50% of 600 = 300 wide and 300 x 20 / 30 = 200 high; its x is the
// first panel's 40 plus its own left space of 5, and its bottom-aligned top is 40 - 200 - 3 =
// -163.
TEST_F(PanelObjTest, AScrollHidesThePanelsTheNextDrawDoesNotPlace) {
  PanelSection* section = AddSection();
  TPanelObj* first = section->Add(Make({{HtmlSymbol::Width, "40"}, {HtmlSymbol::Height, "30"}}));
  TPanelObj* second = section->Add(Make({{HtmlSymbol::Width, "50%"}, {HtmlSymbol::HSpace, "5"}}));
  viewer_->show();
  DoLayout();
  EXPECT_EQ(second->ObjWidth, 300);
  DoDraw();
  EXPECT_TRUE(first->ShowIt);
  EXPECT_TRUE(second->ShowIt);
  EXPECT_TRUE(first->Panel()->isVisible());
  EXPECT_TRUE(second->Panel()->isVisible());
  // Inline at the bottom of the band: bottom 40 - 30 - descent 3.
  EXPECT_EQ(first->Panel()->pos(), QPoint(0, 7));
  EXPECT_EQ(second->Panel()->pos(), QPoint(45, 40 - 200 - 3));

  // Scrolling clears ShowIt on every panel, so only panels the next draw places come back; with
  // the offset of 10 the first moves to 7 - 10 = -3 and the unplaced second is hidden.
  root_->SetYOffset(10);
  EXPECT_FALSE(first->ShowIt);
  EXPECT_FALSE(second->ShowIt);
  section->OnPage[1] = false;
  DoDraw();
  EXPECT_TRUE(first->Panel()->isVisible());
  EXPECT_EQ(first->Panel()->pos(), QPoint(0, -3));
  EXPECT_FALSE(second->Panel()->isVisible());

  // Back on the page with the next scroll.
  root_->SetYOffset(0);
  section->OnPage[1] = true;
  DoDraw();
  EXPECT_TRUE(second->Panel()->isVisible());
}

TEST_F(PanelObjTest, TheCaptionIsDrawnOnTheWhitePanel) {
  auto obj = Make({{HtmlSymbol::Width, "80"}, {HtmlSymbol::Height, "30"}});
  // Counts dark pixels inside a 2-pixel inset, which leaves out the 1-pixel box frame.
  auto dark = [](const QImage& img) {
    int n = 0;
    for (int y = 2; y < img.height() - 2; ++y)
      for (int x = 2; x < img.width() - 2; ++x)
        if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
  };
  const QImage empty = obj->Panel()->grab().toImage();
  EXPECT_EQ(qGray(empty.pixel(10, 10)), 255);
  EXPECT_EQ(qGray(empty.pixel(0, 0)), 0);   // the frame
  EXPECT_EQ(dark(empty), 0);
  obj->Panel()->SetCaption("Hello");
  EXPECT_EQ(obj->Panel()->Caption(), "Hello");
  EXPECT_GT(dark(obj->Panel()->grab().toImage()), 0);
}

// --------------------------------------------------------------- destruction

TEST_F(PanelObjTest, DestructionTellsTheHostFreesTheWindowAndLeavesTheList) {
  // The handler runs while the window still exists, then the window is freed and only this panel's
  // entry leaves the root's panel list.
  auto obj = Make({{HtmlSymbol::Name, "gauge"}});
  auto other = Make({});
  ThvPanel* raw = obj->Panel();
  QPointer<ThvPanel> panel = raw;
  obj.reset();
  ASSERT_EQ(viewer_->destroyed.size(), 1u);
  EXPECT_EQ(viewer_->destroyed[0].sender, viewer_.get());
  EXPECT_EQ(viewer_->destroyed[0].panel, raw);
  EXPECT_EQ(viewer_->destroyed[0].objectName, "gauge");   // still alive in the handler
  EXPECT_TRUE(panel.isNull());
  ASSERT_EQ(root_->PanelList.size(), 1u);
  EXPECT_EQ(root_->PanelList[0], other.get());

  // Without a handler the window goes all the same.
  viewer_->OnPanelDestroy = nullptr;
  QPointer<ThvPanel> quiet = other->Panel();
  other.reset();
  EXPECT_TRUE(quiet.isNull());
  EXPECT_TRUE(root_->PanelList.empty());
}

TEST_F(PanelObjTest, ClearingTheDocumentDestroysItsPanels) {
  PanelSection* section = AddSection();
  // The QPointers become null when the windows are freed, which the asserts after Clear rely on.
  QPointer<ThvPanel> a = section->Add(Make({{HtmlSymbol::Name, "a"}}))->Panel();
  QPointer<ThvPanel> b = section->Add(Make({{HtmlSymbol::Name, "b"}}))->Panel();
  // Clear destroys the panels in the order they were added.
  root_->Clear();
  ASSERT_EQ(viewer_->destroyed.size(), 2u);
  EXPECT_EQ(viewer_->destroyed[0].objectName, "a");
  EXPECT_EQ(viewer_->destroyed[1].objectName, "b");
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  EXPECT_TRUE(root_->PanelList.empty());
}

// Deleting the paint control also frees the panel window that is its child, after which Panel()
// reports null, layout and placing still run, and destruction fires no event.
TEST_F(PanelObjTest, APaintPanelFreedFirstLeavesNothingToTellOrFree) {
  auto obj = Make({});
  delete paint_;
  paint_ = nullptr;
  EXPECT_EQ(obj->Panel(), nullptr);
  EXPECT_EQ(obj->WindowedControl(), nullptr);
  obj->Layout(root_.get(), *canvas_, nullptr, 400, 300);
  obj->Place(5, 5);
  EXPECT_TRUE(obj->ShowIt);
  obj.reset();
  EXPECT_TRUE(viewer_->destroyed.empty());
}

TEST_F(PanelObjTest, OutsideAFullDocumentThePanelWaitsHiddenAndNoEventsFire) {
  // With no root the window has no parent, Place keeps it hidden, and neither event fires.
  auto obj = std::make_unique<TPanelObj>(nullptr, TAttributeList(), 0);
  ASSERT_NE(obj->Panel(), nullptr);
  EXPECT_EQ(obj->Panel()->parentWidget(), nullptr);
  obj->Place(0, 0);
  EXPECT_TRUE(obj->Panel()->isHidden());
  obj.reset();
  EXPECT_TRUE(viewer_->created.empty());
  EXPECT_TRUE(viewer_->destroyed.empty());
}

}  // namespace
