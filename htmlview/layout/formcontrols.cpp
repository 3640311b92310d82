/*
 * Builds the native widgets behind HTML form controls and ties them to their forms and to the
 * document's form services. TSectionListForms owns the document's forms and also keeps a flat,
 * non-owning list of every control; each control enters that list, the ID list and the tab order
 * in its constructor and leaves the first two in its destructor. CreateFormControl picks the
 * control class from the tag and INPUT type and inserts it into a form, which owns it; each
 * control adopts one platform widget, parked hidden off-screen until a line places it. To submit,
 * a form asks each enabled control for items by index until it returns false, converts them to the
 * control's code page and posts them to OnFormSubmit for later delivery. Saved data comes back
 * through SetDataInit and SetData, matched by name, and TFormControlList finds controls by text
 * position for the line layout.
 */
#include "htmlview/layout/formcontrols.h"

#include <QObject>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <map>
#include <cstdio>

#include "htmlview/layout/cells.h"
#include "htmlview/layout/imageobj.h"
#include "htmlview/layout/sections.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/formwidgets.h"
#include "platform/widgets/scrollbar.h"
#include "platform/os/sysutils.h"
#include "platform/os/timers.h"

namespace htmlview {

namespace {

// Where a control waits while no line has placed it.
constexpr int kParkedX = -4000;

// Copies the attribute's text only when the attribute is present; otherwise text is left
// untouched, and the result tells which case held.
bool AttrText(const TAttributeList& list, HtmlSymbol symbol, std::string& text) {
  const TAttribute* a = list.Find(symbol);
  if (!a) return false;
  text = a->Name;
  return true;
}

// The attribute's text, or fallback when the element lacks it; a present but empty attribute gives
// the empty string, not fallback.
std::string AttrTextOr(const TAttributeList& list, HtmlSymbol symbol, const std::string& fallback) {
  std::string text;
  return AttrText(list, symbol, text) ? text : fallback;
}

// An item of the submission in the code page of its element's text.
std::string ToCodePage(const std::string& utf8, int codePage) {
  // Code page 0 (none recorded) and UTF-8 pass through unchanged; any other code page goes through
  // UTF-16 into that page.
  if (codePage == 0 || codePage == CP_UTF8) return utf8;
  return WideToStrCP(platform::Utf8ToUtf16(utf8), codePage);
}

// Always succeeds: an empty value still gives an item such as "name=", which callers keep because
// it is not empty.
bool NamedItem(const std::string& name, const std::string& value, std::string& text) {
  text = name + "=" + value;
  return true;
}

// Check boxes and radio buttons: their one item is empty while unchecked.
bool CheckedItem(int index, bool checked, const std::string& name, const std::string& value,
                 std::string& text) {
  // Only index 0 exists, so a caller's loop asks for one item and stops at index 1. An unchecked
  // control returns true with an empty item, which callers skip without ending the loop.
  if (index != 0) return false;
  if (checked) return NamedItem(name, value, text);
  text.clear();
  return true;
}

// The objects of an owning list, for plain loops.
template <class T>
std::vector<T*> Items(const TFreeList<T>& list) {
  // A snapshot of the pointers: the list keeps ownership, and controls or forms added while a loop
  // runs are not visited.
  std::vector<T*> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

}  // namespace

// ===========================================================================
// TSectionListForms

TSectionListForms::TSectionListForms() : postContext_(std::make_unique<QObject>()) {}

TSectionListForms::~TSectionListForms() {
  // The controls take themselves out of FormControlList as they go, so the
  // forms go while the list is still whole.
  FormList.Clear();
  // Only drops pointers; the list never owns the controls it names.
  FormControlList.clear();
}

// Does nothing without a handler. results is taken by value so it can be moved into the posted
// task, which runs later rather than inside this call.
void TSectionListForms::SubmitForm(const std::string& action, const std::string& target,
                                   const std::string& encType, const std::string& method,
                                   std::vector<std::string> results) {
  if (!OnFormSubmit) return;
  // Each submission carries its own data: a second one before the first is
  // delivered must not overwrite it.
  platform::Post(postContext_.get(), [this, action, target, encType, method,
                                      results = std::move(results)] {
    // Checked again at delivery, because the handler may have been unassigned between posting and
    // running.
    if (OnFormSubmit) OnFormSubmit(Owner, action, target, encType, method, results);
  });
}

// Same order as the destructor: the forms go first, and their controls take themselves out of
// FormControlList while it is still whole.
void TSectionListForms::ClearForms() {
  FormList.Clear();
  FormControlList.clear();
}

// Each form sizes each of its controls against the canvas font; Width and Height later read back
// the widget sizes set here.
void TSectionListForms::SetFormControlSizes(platform::Canvas& canvas) {
  for (ThtmlForm* form : Items(FormList)) form->SetSizes(canvas);
}

// Clears only the flag; Place sets it again for each control a line positions, and
// ShowFormControlsOffScreen then deals with the ones left unflagged.
void TSectionListForms::HideFormControls() {
  for (TFormControlObj* c : FormControlList) c->ShowIt = false;
}

// Nothing happens while the viewer is not visible. Controls no line placed are shown at kParkedX
// rather than hidden; controls without a widget are skipped.
void TSectionListForms::ShowFormControlsOffScreen() {
  if (!ViewerVisible()) return;
  for (TFormControlObj* c : FormControlList)
    if (!c->ShowIt && c->TheControl()) c->ShowOffScreen();
}

// One list of "name=value" items per form, in form order, left in UTF-8 and including disabled
// controls, unlike a submission.
std::vector<std::vector<std::string>> TSectionListForms::FormSubmissionData() const {
  std::vector<std::vector<std::string>> data;
  for (ThtmlForm* form : Items(FormList)) data.push_back(form->GetFormData());
  return data;
}

void TSectionListForms::SetFormSubmissionData(const std::vector<std::vector<std::string>>& data) {
  // The page may have changed since the data was saved: only the forms
  // that exist on both sides are restored.
  const int n = std::min(FormList.Count(), static_cast<int>(data.size()));
  // Forms are matched by index: with 3 saved lists and 2 forms now, forms 0 and 1 get data[0] and
  // data[1], and data[2] is dropped.
  for (int i = 0; i < n; ++i) FormList[i]->SetFormData(data[i]);
}

// A null root gives null; callers treat a null result as a document without form services.
TSectionListForms* FormsOf(TSectionListBase* root) { return root ? root->Forms() : nullptr; }

// ===========================================================================
// ThtmlForm

ThtmlForm* ThtmlForm::Create(TSectionListBase* master, const TAttributeList* attributes) {
  // Throws when the root keeps no forms, so no form exists without an owner; the list owns the new
  // form and the returned pointer stays valid until the list is cleared.
  TSectionListForms* host = FormsOf(master);
  if (!host) throw EProcessError("The document keeps no forms");
  return host->FormList.Add(std::make_unique<ThtmlForm>(master, attributes));
}

ThtmlForm::ThtmlForm(TSectionListBase* master, const TAttributeList* attributes)
    : MasterList(master), host_(FormsOf(master)) {
  // A form made without attributes, as for a control given no form, keeps its initial method,
  // action, target and encoding.
  if (!attributes) return;
  std::string method;
  // Only the first four characters are kept, so "postx" becomes "post"; an empty METHOD leaves the
  // initial value.
  if (AttrText(*attributes, HtmlSymbol::Method, method) && !method.empty())
    Method = method.substr(0, 4);
  Action = AttrTextOr(*attributes, HtmlSymbol::Action, "");
  Target = AttrTextOr(*attributes, HtmlSymbol::Target, "");
  EncType = AttrTextOr(*attributes, HtmlSymbol::EncType, "");
}

ThtmlForm::~ThtmlForm() {
  // Controls refer to each other (a browse button to its edit): none may
  // outlive the list half-freed, so they go last first.
  while (ControlList.Count() > 0) ControlList.Delete(ControlList.Count() - 1);
}

// The back pointer is set here as well, so the control points at the form that owns it whatever
// form its constructor was given.
TFormControlObj* ThtmlForm::InsertControl(std::unique_ptr<TFormControlObj> control) {
  control->MyForm = this;
  return ControlList.Add(std::move(control));
}

// Each control returns to its markup value first, so that the radio tab stops are then chosen from
// the restored checked states.
void ThtmlForm::ResetControls() {
  for (TFormControlObj* c : Items(ControlList)) c->ResetToValue();
  SetRadioTabStops();
}

// Disabled controls give nothing. Each control is asked for items from index 0 until it returns
// false; empty items, such as unchecked boxes or unchosen rows, are skipped, and each kept item is
// converted to the control's code page.
std::vector<std::string> ThtmlForm::GetFormSubmission() const {
  std::vector<std::string> results;
  for (TFormControlObj* c : Items(ControlList)) {
    if (c->Disabled) continue;
    std::string item;
    for (int index = 0; c->GetSubmission(index, item); ++index)
      if (!item.empty()) results.push_back(ToCodePage(item, c->CodePage));
  }
  return results;
}

// Nothing is gathered when no one listens. extraItem carries the clicked submit button's own
// name=value and goes after the controls' items.
void ThtmlForm::SubmitTheForm(const std::string& extraItem) {
  if (!host_ || !host_->SubmitAssigned()) return;
  std::vector<std::string> results = GetFormSubmission();
  if (!extraItem.empty()) results.push_back(extraItem);
  host_->SubmitForm(Action, Target, EncType, Method, std::move(results));
}

// Unchecks every other button of this form with the same name, case ignored, and takes them out of
// the tab order; clicked itself is left as the caller set it.
void ThtmlForm::DoRadios(TFormControlObj* clicked) {
  for (TFormControlObj* c : Items(ControlList)) {
    auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(c);
    if (!radio || radio == clicked || !platform::SameText(radio->FName, clicked->FName)) continue;
    radio->SetChecked(false);
    radio->SetTabStop(false);
    // The others' change shows at once: they never get a focus exit.
    if (host_ && host_->OnObjectChange && radio->Checked() != radio->WasChecked)
      host_->OnObjectChange(host_->Owner, radio, radio->OnChangeMessage);
    // Reported once: the next click in the group must not report it again.
    radio->WasChecked = radio->Checked();
  }
}

// Collects the group in form order and moves focus one step with no wrap-around: from the second
// of three buttons next focuses the third, and next from the third returns false.
bool ThtmlForm::MoveRadioFocus(TFormControlObj* from, bool next) {
  std::vector<TRadioButtonFormControlObj*> group;
  int at = -1;
  for (TFormControlObj* c : Items(ControlList)) {
    auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(c);
    if (!radio || !platform::SameText(radio->FName, from->FName)) continue;
    if (radio == from) at = static_cast<int>(group.size());
    group.push_back(radio);
  }
  if (at < 0) return false;
  const int to = next ? at + 1 : at - 1;
  if (to < 0 || to >= static_cast<int>(group.size())) return false;
  if (QWidget* w = group[to]->TheControl()) w->setFocus(Qt::TabFocusReason);
  return true;
}

void ThtmlForm::SetSizes(platform::Canvas& canvas) {
  for (TFormControlObj* c : Items(ControlList)) c->SetHeightWidth(canvas);
}

// Like GetFormSubmission but without code-page conversion and with disabled controls included, for
// a later SetFormData.
std::vector<std::string> ThtmlForm::GetFormData() const {
  std::vector<std::string> data;
  for (TFormControlObj* c : Items(ControlList)) {
    std::string item;
    for (int index = 0; c->GetSubmission(index, item); ++index)
      if (!item.empty()) data.push_back(item);
  }
  return data;
}

// Buttons and image inputs are not restored. Every other control is first reset by SetDataInit,
// then receives each saved item carrying its name, numbered from 0 in the saved order.
void ThtmlForm::SetFormData(const std::vector<std::string>& data) {
  for (TFormControlObj* c : Items(ControlList)) {
    if (dynamic_cast<TButtonFormControlObj*>(c) || dynamic_cast<TImageFormControlObj*>(c)) continue;
    c->SetDataInit();
    int index = 0;
    for (const std::string& item : data) {
      // A name matches when the text before the first '=' equals the control's name, case counted;
      // "a=b=c" gives name "a" and value "b=c", and items without '=' or controls without a name
      // match nothing.
      const size_t eq = item.find('=');
      if (eq == std::string::npos || c->FName.empty() || item.compare(0, eq, c->FName) != 0)
        continue;
      c->SetData(index++, item.substr(eq + 1));
    }
  }
  // Restored checks can change which radio button should hold its group's tab stop.
  SetRadioTabStops();
}

void ThtmlForm::SetRadioTabStops() {
  // Per group (names without case): the checked button, or the first one
  // when none is checked, as when the page was built.
  std::map<std::string, TRadioButtonFormControlObj*> holder;
  std::vector<TRadioButtonFormControlObj*> radios;
  for (TFormControlObj* c : Items(ControlList)) {
    auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(c);
    if (!radio) continue;
    radios.push_back(radio);
    // Keyed by the lower-cased name, so "Size" and "size" make one group; the first button seen
    // holds the place until a checked one replaces an unchecked holder.
    TRadioButtonFormControlObj*& h = holder[platform::LowerCase(radio->FName)];
    if (!h || (radio->Checked() && !h->Checked())) h = radio;
  }
  // Only the holder of each group keeps a tab stop, so each group has one stop at most.
  for (TRadioButtonFormControlObj* radio : radios)
    radio->SetTabStop(holder[platform::LowerCase(radio->FName)] == radio);
}

// ===========================================================================
// TFormControlObj

TFormControlObj::TFormControlObj(TSectionListBase* master, int position,
                                 const TAttributeList& attributes, ThtmlForm* form)
    : Pos(position), MasterList(master), MyForm(form), host_(FormsOf(master)) {
  // A control given no form gets a fresh form of its own, registered with the document; without
  // form services it stays formless.
  if (!MyForm && host_) MyForm = ThtmlForm::Create(master, nullptr);
  // The code page comes from the first attribute; with no attributes CodePage keeps its initial
  // value.
  if (attributes.Count() > 0) CodePage = attributes[0].CodePage;
  Value = AttrTextOr(attributes, HtmlSymbol::Value, "");
  FName = AttrTextOr(attributes, HtmlSymbol::Name, "");
  FID = AttrTextOr(attributes, HtmlSymbol::Id, "");
  FTitle = AttrTextOr(attributes, HtmlSymbol::Title, "");
  OnClickMessage = AttrTextOr(attributes, HtmlSymbol::OnClick, "");
  OnFocusMessage = AttrTextOr(attributes, HtmlSymbol::OnFocus, "");
  OnBlurMessage = AttrTextOr(attributes, HtmlSymbol::OnBlur, "");
  OnChangeMessage = AttrTextOr(attributes, HtmlSymbol::OnChange, "");
  // DISABLED counts unless its text is "no" (any case) or "0".
  if (const TAttribute* a = attributes.Find(HtmlSymbol::Disabled))
    Disabled = !platform::SameText(a->Name, "no") && a->Name != "0";
  // READONLY counts by its presence alone, whatever its value.
  Readonly = attributes.Find(HtmlSymbol::ReadOnly) != nullptr;
  if (const TAttribute* a = attributes.Find(HtmlSymbol::TabIndex)) TabIndex = a->Value;

  if (host_) {
    host_->FormControlList.push_back(this);
    if (!FID.empty()) host_->AddIDObject(FID, this);
    // Only a positive tab index puts the control into the explicit tab order.
    if (TabIndex > 0) {
      char key[32];
      // The key sorts by tab index, then by arrival: TabIndex 3 arriving while 12 entries wait
      // gives "00003012", which sorts before any key of TabIndex 10 ("00010...").
      std::snprintf(key, sizeof key, "%.5d%.3d", TabIndex, host_->TabOrderCount());
      host_->AddControlTabOrder(key, this);
    }
  }
}

// Undoes the constructor's registrations so the root keeps no pointer to a freed control. The
// guarded pointer is already null when the widget's parent destroyed it first, and deleting null
// does nothing.
TFormControlObj::~TFormControlObj() {
  if (host_) {
    auto& list = host_->FormControlList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    host_->RemoveIDObject(this);
  }
  delete widget_.data();
}

// Makes the widget the control's own, parents it to the paint panel when there is one, and parks
// it hidden at kParkedX until a line places it. Focus, click and mouse-move events of the widget
// are routed to this object's handlers.
template <class W>
W* TFormControlObj::Adopt(W* widget) {
  widget_ = widget;
  if (host_ && host_->PaintPanel()) widget->setParent(host_->PaintPanel());
  widget->hide();
  widget->move(kParkedX, 0);
  // Disabled was already read by the base constructor, which runs before any subclass calls Adopt.
  widget->setEnabled(!Disabled);
  widget->OnEnter = [this] { FormControlEnter(); };
  widget->OnExit = [this] { FormControlExit(); };
  widget->OnClick = [this] { FormControlClick(); };
  widget->OnMouseMove = [this](platform::ShiftState s, int x, int y) { FormControlMouseMove(s, x, y); };
  return widget;
}

// Used by each kind's DoOnChange once it sees a difference from what was saved on entry.
void TFormControlObj::FireObjectChange() {
  if (host_ && host_->OnObjectChange) host_->OnObjectChange(host_->Owner, this, OnChangeMessage);
}

// Sets the canvas font to the control's and returns the height of "A" in it, the height the sizing
// methods build on.
int TFormControlObj::UseFont(platform::Canvas& canvas) {
  canvas.font = Font;
  return canvas.TextHeight("A");
}

// parkedWidth is the width a percentage-wide control keeps until the line layout gives it one; it
// is also moved to kParkedX meanwhile.
void TFormControlObj::SizeControl(int width, int height, int parkedWidth) {
  if (!widget_) return;
  if (PercentWidth) {
    // The line layout gives it its width.
    widget_->move(kParkedX, widget_->y());
    width = parkedWidth;
  }
  widget_->resize(width, height);
}

// Only the text background role is painted; NoColorValue leaves the platform's colours.
void TFormControlObj::ApplyControlColour() {
  if (!widget_ || BkColor == NoColorValue) return;
  QPalette p = widget_->palette();
  p.setColor(QPalette::Base, platform::ToQColor(BkColor));
  widget_->setPalette(p);
}

// Margins replace the default spacing only when set to a length; a border style then adds the
// border widths on top, so a left margin of 4 with a 2-pixel left border gives HSpaceL 6.
void TFormControlObj::ProcessProperties(TProperties& prop) {
  // A code page of 0 in the style keeps the one taken from the attributes.
  if (prop.CodePage != 0) CodePage = prop.CodePage;
  Font = prop.GetFont();
  if (widget_) widget_->setFont(platform::ToQFont(Font));
  TMarginArray m;
  // Percentages of a base of 100 come out as the percentage itself.
  ConvInlineMargArray(prop.GetVMarginArray(), 100, 200, prop.EmSize, prop.ExSize, m);
  // Unset and auto margins leave the current spacing in place.
  auto set = [](int v) { return v != UnsetLength && v != LengthAuto; };
  if (set(m[PropMarginLeft])) HSpaceL = m[PropMarginLeft];
  if (set(m[PropMarginRight])) HSpaceR = m[PropMarginRight];
  if (set(m[PropMarginTop])) VSpaceT = m[PropMarginTop];
  if (set(m[PropMarginBottom])) VSpaceB = m[PropMarginBottom];
  if (prop.HasBorderStyle()) {
    HSpaceL += m[PropBorderLeftWidth];
    HSpaceR += m[PropBorderRightWidth];
    BordT = m[PropBorderTopWidth];
    BordB = m[PropBorderBottomWidth];
    VSpaceT += BordT;
    VSpaceB += BordB;
  }
  // A width of 0 or less keeps the earlier FWidth. "50%" converts to 50 against the base of 100
  // and sets PercentWidth; "150%" converts to 150 and is ignored.
  if (m[PropWidth] > 0) {
    const PropValue& w = prop.Props[PropWidth];
    if (w.IsText() && w.Text().find('%') != std::string::npos) {
      // A percentage above 100 is ignored.
      if (m[PropWidth] <= 100) {
        FWidth = m[PropWidth];
        PercentWidth = true;
      }
    } else {
      FWidth = m[PropWidth];
      PercentWidth = false;
    }
  }
  // FHeight is the inner height: a height of 30 with 2-pixel top and bottom borders gives 26.
  if (m[PropHeight] > 0) FHeight = m[PropHeight] - BordT - BordB;
  TVAlign align = TVAlign::None;
  if (prop.GetVertAlign(align)) VertAlign = align;
  platform::Colour colour;
  if (prop.GetBackgroundColor(colour)) BkColor = colour;
}

int TFormControlObj::Width() const { return widget_ ? widget_->width() : 0; }
int TFormControlObj::Height() const { return widget_ ? widget_->height() : 0; }
// A control without a widget reports 0 by 0 at the parked x.
int TFormControlObj::Left() const { return widget_ ? widget_->x() : kParkedX; }
int TFormControlObj::Top() const { return widget_ ? widget_->y() : 0; }

void TFormControlObj::SetWidth(int width) {
  if (widget_) widget_->resize(width, widget_->height());
}

// ShowIt is set even without a widget, so ShowFormControlsOffScreen leaves this control alone once
// a line has placed it.
void TFormControlObj::Place(int x, int y) {
  ShowIt = true;
  if (!widget_) return;
  widget_->move(x, y);
  widget_->show();
}

void TFormControlObj::Hide() {
  ShowIt = false;
  if (widget_) widget_->hide();
}

// Keeps y and moves only x out of view; ShowIt stays false.
void TFormControlObj::ShowOffScreen() {
  if (!widget_) return;
  widget_->move(kParkedX, widget_->y());
  widget_->show();
}

// The panel is repainted for the new focus state. With an ONCHANGE text the contents are saved
// here, as the reference FormControlExit compares against.
void TFormControlObj::FormControlEnter() {
  Active = true;
  if (host_) {
    host_->InvalidatePaintPanel();
    host_->ControlEntered(*this);
    if (host_->OnObjectFocus && !OnFocusMessage.empty())
      host_->OnObjectFocus(host_->Owner, this, OnFocusMessage);
  }
  if (!OnChangeMessage.empty()) SaveContents();
}

// The change check runs before the blur report, and only with an ONCHANGE text, matching the save
// on entry.
void TFormControlObj::FormControlExit() {
  Active = false;
  if (!OnChangeMessage.empty()) DoOnChange();
  if (host_) {
    if (host_->OnObjectBlur && !OnBlurMessage.empty())
      host_->OnObjectBlur(host_->Owner, this, OnBlurMessage);
    host_->InvalidatePaintPanel();
  }
}

// Reported even when ONCLICK is empty; buttons call this before their action, radio buttons after
// theirs.
void TFormControlObj::FormControlClick() {
  if (host_ && host_->OnObjectClick) host_->OnObjectClick(host_->Owner, this, OnClickMessage);
}

void TFormControlObj::FormControlMouseMove(platform::ShiftState shift, int x, int y) {
  if (host_) host_->ControlMouseMove(*this, shift, x, y);
}

// ===========================================================================
// Hidden

THiddenFormControlObj::THiddenFormControlObj(TSectionListBase* master, int position,
                                             const TAttributeList& attributes, ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {}

// Always exactly one item, name=value, sent even when the value is empty.
bool THiddenFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0) return false;
  return NamedItem(FName, Value, text);
}

void THiddenFormControlObj::SetData(int index, const std::string& value) {
  if (index == 0) Value = value;
}

// ===========================================================================
// Edit

TEditFormControlObj::TEditFormControlObj(TSectionListBase* master, int position,
                                         const TAttributeList& attributes, const std::string& typ,
                                         ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {
  // Types compare without case; any type other than password or file gives a plain edit.
  IsPassword = platform::SameText(typ, "password");
  IsFile = platform::SameText(typ, "file");
  std::string size;
  if (AttrText(attributes, HtmlSymbol::Size, size)) {
    // "20,3" gives 20: the number before the first comma or blank.
    const size_t cut = size.find_first_of(", ");
    // A SIZE with no number before the cut, such as "x", falls back to 20; without SIZE, EditSize
    // keeps its initial value.
    EditSize = platform::StrToIntDef(platform::Trim(size.substr(0, cut)), 20);
  }
  // The widget is made as a password field or not, once.
  auto* edit = Adopt(new platform::FormEdit(nullptr, IsPassword));
  // Only a starting size; SetHeightWidth sets the real one.
  edit->resize(120, edit->sizeHint().height());
  edit->SetReadOnly(Readonly);
  // A MAXLENGTH of 0 or less sets no limit.
  if (const TAttribute* a = attributes.Find(HtmlSymbol::MaxLength); a && a->Value > 0)
    edit->SetMaxLength(a->Value);
  edit->OnKeyDown = [this](int& key, platform::ShiftState shift) { KeyDown(key, shift); };
  edit->SetText(Value);
}

platform::FormEdit* TEditFormControlObj::Edit() const {
  return static_cast<platform::FormEdit*>(widget_.data());
}

std::string TEditFormControlObj::Text() const { return Edit() ? Edit()->Text() : std::string(); }

void TEditFormControlObj::SetText(const std::string& text) {
  if (Edit()) Edit()->SetText(text);
}

void TEditFormControlObj::KeyDown(int& key, platform::ShiftState shift) {
  (void)shift;
  if (key != platform::VK_RETURN) return;
  // Enter submits, with no button's item; the edit keeps nothing of it.
  key = 0;
  if (MyForm) MyForm->SubmitTheForm("");
}

// Compares with the text saved on focus entry, so typing and then restoring the same text reports
// nothing.
void TEditFormControlObj::DoOnChange() {
  if (Text() != EnterContents) FireObjectChange();
}

void TEditFormControlObj::SaveContents() { EnterContents = Text(); }

void TEditFormControlObj::ProcessProperties(TProperties& prop) {
  TFormControlObj::ProcessProperties(prop);
  ApplyControlColour();
}

void TEditFormControlObj::ResetToValue() { SetText(Value); }

// Submits the current text, not the markup value.
bool TEditFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0) return false;
  return NamedItem(FName, Text(), text);
}

void TEditFormControlObj::SetData(int index, const std::string& value) {
  if (index == 0) SetText(value);
}

// Height is the largest of the style height, the text height and 10. Width is a style width of at
// least 10, else SIZE average characters plus 23: SIZE 20 at 7 pixels gives 163. A percentage
// width is parked at 10.
void TEditFormControlObj::SetHeightWidth(platform::Canvas& canvas) {
  const int textHeight = UseFont(canvas);
  tmAveCharWidth = platform::GetTextMetrics(Font).aveCharWidth;
  const int height = std::max(FHeight, std::max(textHeight, 10));
  SizeControl(FWidth >= 10 ? FWidth : SaturatedAdd(SaturatedMul(EditSize, tmAveCharWidth), 23), height, 10);
}

// ===========================================================================
// Button

TButtonFormControlObj::TButtonFormControlObj(TSectionListBase* master, int position,
                                             const TAttributeList& attributes,
                                             const std::string& typ, ThtmlForm* form,
                                             TEditFormControlObj* myEdit)
    : TFormControlObj(master, position, attributes, form), MyEdit(myEdit) {
  // A type that is none of these makes a submit button.
  std::string caption;
  if (platform::SameText(typ, "reset")) {
    Which = bkReset;
    caption = "Reset";
  } else if (platform::SameText(typ, "button")) {
    Which = bkButton;
    caption = "Button";
  } else if (platform::SameText(typ, "browse")) {
    Which = bkBrowse;
  } else {
    Which = bkSubmit;
    caption = "Submit";
  }
  if (Which == bkBrowse) {
    // The browse button is part of its FILE input: the name, value and ID
    // are the edit's.
    FName.clear();
    Value.clear();
    FID.clear();
    caption = "Browse...";
  } else if (!Value.empty()) {
    caption = Value;
  }
  auto* button = Adopt(new platform::FormButton);
  button->SetCaption(caption);
}

platform::FormButton* TButtonFormControlObj::Button() const {
  return static_cast<platform::FormButton*>(widget_.data());
}

std::string TButtonFormControlObj::Caption() const {
  return Button() ? Button()->Caption() : std::string();
}

// Height is the text height plus 8 unless the style asks for more; width is an absolute style
// width of at least 10, else the caption's width plus 20. This sizing does not go through
// SizeControl, so the widget is not parked.
void TButtonFormControlObj::SetHeightWidth(platform::Canvas& canvas) {
  const int textHeight = UseFont(canvas);
  const int height = textHeight + 8 > FHeight ? textHeight + 8 : FHeight;
  const int width =
      FWidth >= 10 && !PercentWidth ? FWidth : canvas.TextWidth(Caption()) + 20;
  if (widget_) widget_->resize(width, height);
}

// The click is reported first, then acted on: submit sends its own name=value only when named,
// reset restores markup values, and browse lets the handler change the file name, which is then
// written back to the edit.
void TButtonFormControlObj::FormControlClick() {
  TFormControlObj::FormControlClick();
  switch (Which) {
    case bkSubmit:
      if (MyForm) MyForm->SubmitTheForm(FName.empty() ? std::string() : FName + "=" + Value);
      break;
    case bkReset:
      if (MyForm) MyForm->ResetControls();
      break;
    case bkBrowse:
      if (Host() && Host()->OnFileBrowse && MyEdit) {
        std::string fileName = MyEdit->Text();
        Host()->OnFileBrowse(Host()->Owner, MyEdit, fileName);
        MyEdit->SetText(fileName);
      }
      break;
    default:
      break;
  }
}

// ===========================================================================
// Check box

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionListBase* master, int position,
                                                 const TAttributeList& attributes, ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {
  // A check box without VALUE submits "on".
  if (Value.empty()) Value = "on";
  IsChecked = attributes.Find(HtmlSymbol::Checked) != nullptr;
  // WasChecked starts from the markup state, the reference for the first change check.
  WasChecked = IsChecked;
  VertAlign = TVAlign::Baseline;
  auto* box = Adopt(new platform::FormCheckBox);
  box->resize(13, 13);
  box->SetChecked(IsChecked);
  box->OnKeyDown = [this](int& key, platform::ShiftState shift) { KeyDown(key, shift); };
}

platform::FormCheckBox* TCheckBoxFormControlObj::CheckBox() const {
  return static_cast<platform::FormCheckBox*>(widget_.data());
}

bool TCheckBoxFormControlObj::Checked() const { return CheckBox() && CheckBox()->Checked(); }

void TCheckBoxFormControlObj::SetChecked(bool checked) {
  if (CheckBox()) CheckBox()->SetChecked(checked);
}

// Keys are handed on to the document's form services.
void TCheckBoxFormControlObj::KeyDown(int& key, platform::ShiftState shift) {
  if (Host()) Host()->ControlKeyDown(*this, key, shift);
}

void TCheckBoxFormControlObj::DoOnChange() {
  if (Checked() != WasChecked) FireObjectChange();
}

void TCheckBoxFormControlObj::SaveContents() { WasChecked = Checked(); }

void TCheckBoxFormControlObj::ResetToValue() { SetChecked(IsChecked); }

bool TCheckBoxFormControlObj::GetSubmission(int index, std::string& text) {
  return CheckedItem(index, Checked(), FName, Value, text);
}

// The index is ignored: each saved item with this name whose value matches VALUE (case ignored)
// checks the box, so of boxes sharing a name only those whose values were saved come back checked.
void TCheckBoxFormControlObj::SetData(int index, const std::string& value) {
  (void)index;
  if (platform::SameText(value, Value)) SetChecked(true);
}

void TCheckBoxFormControlObj::SetDataInit() { SetChecked(false); }

// ===========================================================================
// Radio button

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionListBase* master, int position,
                                                       const TAttributeList& attributes,
                                                       ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {
  IsChecked = attributes.Find(HtmlSymbol::Checked) != nullptr;
  VertAlign = TVAlign::Baseline;
  auto* radio = Adopt(new platform::FormRadioButton);
  radio->GroupName = FName;
  // Above 100 pixels per inch the button is 16 by 16, otherwise 13 by 14.
  const bool large = Host() && Host()->ScreenPixelsPerInch() > 100;
  radio->resize(large ? 16 : 13, large ? 16 : 14);
  radio->SetChecked(IsChecked);
  radio->OnKeyDown = [this](int& key, platform::ShiftState shift) { KeyDown(key, shift); };

  // The earlier buttons of the group (this one is not in the form yet).
  bool earlier = false;
  // Runs before InsertControl adds this button to ControlList, so only earlier buttons of the form
  // are visited.
  if (MyForm)
    for (TFormControlObj* c : Items(MyForm->ControlList)) {
      auto* other = dynamic_cast<TRadioButtonFormControlObj*>(c);
      if (!other || !platform::SameText(other->FName, FName)) continue;
      earlier = true;
      if (IsChecked) {
        // The later of two checked buttons wins, for resets too.
        other->SetChecked(false);
        other->IsChecked = false;
        other->WasChecked = false;
        other->SetTabStop(false);
      }
    }
  // This button holds the tab stop when it is checked or is the first of its group; a later
  // checked button takes the stop from the earlier ones.
  SetTabStop(IsChecked || !earlier);
  WasChecked = IsChecked;
}

platform::FormRadioButton* TRadioButtonFormControlObj::RadioButton() const {
  return static_cast<platform::FormRadioButton*>(widget_.data());
}

bool TRadioButtonFormControlObj::Checked() const {
  return RadioButton() && RadioButton()->Checked();
}

void TRadioButtonFormControlObj::SetChecked(bool checked) {
  if (RadioButton()) RadioButton()->SetChecked(checked);
}

bool TRadioButtonFormControlObj::TabStop() const {
  return RadioButton() && RadioButton()->TabStop();
}

void TRadioButtonFormControlObj::SetTabStop(bool on) {
  if (RadioButton()) RadioButton()->SetTabStop(on);
}

// Arrow keys move focus within the group and are consumed even when no move is possible; right and
// down go forward, left and up back.
void TRadioButtonFormControlObj::KeyDown(int& key, platform::ShiftState shift) {
  using namespace platform;
  if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
    if (MyForm) MyForm->MoveRadioFocus(this, key == VK_RIGHT || key == VK_DOWN);
    key = 0;
    return;
  }
  if (Host()) Host()->ControlKeyDown(*this, key, shift);
}

void TRadioButtonFormControlObj::DoOnChange() {
  if (Checked() != WasChecked) FireObjectChange();
}

void TRadioButtonFormControlObj::SaveContents() { WasChecked = Checked(); }

// WasChecked follows the reset here, so leaving the button afterwards does not report the reset as
// a change.
void TRadioButtonFormControlObj::ResetToValue() {
  SetChecked(IsChecked);
  WasChecked = IsChecked;
}

bool TRadioButtonFormControlObj::GetSubmission(int index, std::string& text) {
  return CheckedItem(index, Checked(), FName, Value, text);
}

void TRadioButtonFormControlObj::SetData(int index, const std::string& value) {
  (void)index;
  // Values compare with case, unlike check boxes.
  if (value == Value) SetChecked(true);
}

// As check boxes: otherwise the button checked at load time would stay
// checked beside the restored one.
void TRadioButtonFormControlObj::SetDataInit() { SetChecked(false); }

// Checks this button and gives it the tab stop before DoRadios clears the others, then reports the
// click.
void TRadioButtonFormControlObj::FormControlClick() {
  SetChecked(true);
  SetTabStop(true);
  if (MyForm) MyForm->DoRadios(this);
  TFormControlObj::FormControlClick();
}

// ===========================================================================
// Options

void ThtOptionStringList::AddObject(const std::string& text, std::unique_ptr<TOptionObj> option) {
  // Texts and options stay aligned by index; the list owns the options.
  texts_.push_back(text);
  options_.push_back(std::move(option));
}

void ThtOptionStringList::Clear() {
  texts_.clear();
  options_.clear();
}

TOptionListControlObj::TOptionListControlObj(TSectionListBase* master, int position,
                                             const TAttributeList& attributes, ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {
  // SIZE is the number of rows shown; without it LBSize keeps its initial value.
  if (const TAttribute* a = attributes.Find(HtmlSymbol::Size)) LBSize = a->Value;
}

void TOptionListControlObj::AddStr(const std::string& text, bool selected,
                                   const TAttributeList* attributes, int codePage) {
  (void)codePage;   // the text is UTF-8 already
  auto option = std::make_unique<TOptionObj>();
  option->Selected = selected;
  std::string value;
  // An option without VALUE submits its shown text.
  option->Value = attributes && AttrText(*attributes, HtmlSymbol::Value, value) ? value : text;
  TheOptions.AddObject(text, std::move(option));
}

// An empty text becomes a single space for display and measuring; submission uses the option's
// value, not this.
std::string TOptionListControlObj::ShownText(const std::string& text) {
  return text.empty() ? std::string(" ") : text;
}

void TOptionListControlObj::ProcessProperties(TProperties& prop) {
  TFormControlObj::ProcessProperties(prop);
  ApplyControlColour();
}

void TOptionListControlObj::MeasureLongest(platform::Canvas& canvas) {
  Longest = 0;
  for (int i = 0; i < TheOptions.Count(); ++i)
    Longest = std::max(Longest, canvas.TextWidth(ShownText(TheOptions.Strings(i))));
}

// An absolute style width of at least 10 wins; otherwise the longest option plus the scroll bar
// and 10 pixels, measured again each call with the canvas's current font.
int TOptionListControlObj::OptionWidth(platform::Canvas& canvas) {
  MeasureLongest(canvas);
  return FWidth >= 10 && !PercentWidth ? FWidth : platform::kScrollBarSize + Longest + 10;
}

// ===========================================================================
// List box

TListBoxFormControlObj::TListBoxFormControlObj(TSectionListBase* master, int position,
                                               const TAttributeList& attributes, ThtmlForm* form)
    : TOptionListControlObj(master, position, attributes, form) {
  Multiple = attributes.Find(HtmlSymbol::Multiple) != nullptr;
  auto* list = Adopt(new platform::FormListBox);
  list->SetMultiSelect(Multiple);
}

platform::FormListBox* TListBoxFormControlObj::ListBox() const {
  return static_cast<platform::FormListBox*>(widget_.data());
}

// Rebuilds the rows from the options. A multiple list selects every option marked SELECTED; a
// single list selects the last marked one, else the first row, else nothing when empty.
void TListBoxFormControlObj::ResetToValue() {
  platform::FormListBox* list = ListBox();
  if (!list) return;
  list->Clear();
  for (int i = 0; i < TheOptions.Count(); ++i) list->AddItem(ShownText(TheOptions.Strings(i)));
  if (Multiple) {
    for (int i = 0; i < TheOptions.Count(); ++i)
      if (TheOptions.Selected(i)) list->SetSelected(i, true);
  } else {
    int index = TheOptions.Count() > 0 ? 0 : -1;
    for (int i = 0; i < TheOptions.Count(); ++i)
      if (TheOptions.Selected(i)) index = i;
    list->SetItemIndex(index);
  }
  list->SetTopIndex(0);
}

// A snapshot of each row's selection, taken on focus entry.
void TListBoxFormControlObj::SaveContents() {
  platform::FormListBox* list = ListBox();
  SavedFlags.assign(list ? list->ItemCount() : 0, false);
  for (int i = 0; i < static_cast<int>(SavedFlags.size()); ++i) SavedFlags[i] = list->Selected(i);
}

// A change is any difference in row count or in any row's selection since the snapshot.
void TListBoxFormControlObj::DoOnChange() {
  platform::FormListBox* list = ListBox();
  if (!list) return;
  bool changed = list->ItemCount() != static_cast<int>(SavedFlags.size());
  for (int i = 0; i < list->ItemCount() && !changed; ++i) changed = list->Selected(i) != SavedFlags[i];
  if (changed) FireObjectChange();
}

// One index per option: an unselected row gives an empty item and the loop goes on; the loop ends
// at the first index past the rows or the options, whichever are fewer.
bool TListBoxFormControlObj::GetSubmission(int index, std::string& text) {
  platform::FormListBox* list = ListBox();
  if (!list || index >= list->ItemCount() || index >= TheOptions.Count()) return false;
  const bool chosen = Multiple ? list->Selected(index) : list->ItemIndex() == index;
  if (!chosen) {
    text.clear();
    return true;
  }
  return NamedItem(FName, TheOptions.Value(index), text);
}

// The first matching item of this control (index 0) clears the selection the reset left; each item
// then selects every option whose value matches exactly, so a single list ends on the last match.
void TListBoxFormControlObj::SetData(int index, const std::string& value) {
  platform::FormListBox* list = ListBox();
  if (!list) return;
  if (index == 0) list->ClearSelection();
  for (int i = 0; i < TheOptions.Count(); ++i)
    if (TheOptions.Value(i) == value) {
      if (Multiple)
        list->SetSelected(i, true);
      else
        list->SetItemIndex(i);
    }
}

// Rows are SIZE when positive, else the option count held between 1 and 8; a style height of at
// least 10 wins. With 20 options, a 15-pixel text height and a 2-pixel frame: 8 × 15 + 4 = 124.
void TListBoxFormControlObj::SetHeightWidth(platform::Canvas& canvas) {
  const int textHeight = UseFont(canvas);
  platform::FormListBox* list = ListBox();
  if (!list) return;
  const int rows = LBSize > 0 ? LBSize : std::min(8, std::max(1, TheOptions.Count()));
  const int frame = 2 * list->frameWidth();
  const int height = FHeight >= 10 ? FHeight : SaturatedAdd(SaturatedMul(textHeight, rows), frame);
  SizeControl(OptionWidth(canvas), height, 10);
}

// ===========================================================================
// Drop-down list

TComboFormControlObj::TComboFormControlObj(TSectionListBase* master, int position,
                                           const TAttributeList& attributes, ThtmlForm* form)
    : TOptionListControlObj(master, position, attributes, form) {
  Adopt(new platform::FormComboBox);
}

platform::FormComboBox* TComboFormControlObj::ComboBox() const {
  return static_cast<platform::FormComboBox*>(widget_.data());
}

// The last option marked SELECTED is chosen, else the first, else none when there are no options.
void TComboFormControlObj::ResetToValue() {
  platform::FormComboBox* combo = ComboBox();
  if (!combo) return;
  combo->Clear();
  for (int i = 0; i < TheOptions.Count(); ++i) combo->AddItem(ShownText(TheOptions.Strings(i)));
  int index = TheOptions.Count() > 0 ? 0 : -1;
  for (int i = 0; i < TheOptions.Count(); ++i)
    if (TheOptions.Selected(i)) index = i;
  combo->SetItemIndex(index);
}

// The index chosen on entry, compared on exit.
void TComboFormControlObj::SaveContents() { EnterIndex = ComboBox() ? ComboBox()->ItemIndex() : -1; }

void TComboFormControlObj::DoOnChange() {
  if (ComboBox() && ComboBox()->ItemIndex() != EnterIndex) FireObjectChange();
}

// One item: the chosen option's value, or an empty item when none is chosen.
bool TComboFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0) return false;
  const int chosen = ComboBox() ? ComboBox()->ItemIndex() : -1;
  if (chosen < 0 || chosen >= TheOptions.Count()) {
    text.clear();
    return true;
  }
  return NamedItem(FName, TheOptions.Value(chosen), text);
}

// Every saved item with a matching value moves the choice, so the last match wins.
void TComboFormControlObj::SetData(int index, const std::string& value) {
  (void)index;
  for (int i = 0; i < TheOptions.Count(); ++i)
    if (TheOptions.Value(i) == value && ComboBox()) ComboBox()->SetItemIndex(i);
}

void TComboFormControlObj::SetHeightWidth(platform::Canvas& canvas) {
  const int textHeight = UseFont(canvas);
  platform::FormComboBox* combo = ComboBox();
  if (!combo) return;
  const int height = FHeight >= 10 ? FHeight : std::max(combo->sizeHint().height(), textHeight + 8);
  SizeControl(OptionWidth(canvas), height, 10);
}

// ===========================================================================
// Text area

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionListBase* master, int position,
                                                 const TAttributeList& attributes, ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {
  // ROWS and COLS of 0 or less keep the initial values.
  if (const TAttribute* a = attributes.Find(HtmlSymbol::Rows); a && a->Value > 0) Rows = a->Value;
  if (const TAttribute* a = attributes.Find(HtmlSymbol::Cols); a && a->Value > 0) Cols = a->Value;
  std::string wrap;
  // Any WRAP value other than off, hard or physical means soft; without the attribute Wrap keeps
  // its initial value.
  if (AttrText(attributes, HtmlSymbol::Wrap, wrap)) {
    if (platform::SameText(wrap, "off"))
      Wrap = wrapOff;
    else if (platform::SameText(wrap, "hard") || platform::SameText(wrap, "physical"))
      Wrap = wrapHard;
    else
      Wrap = wrapSoft;
  }
  auto* memo = Adopt(new platform::FormMemo);
  // Soft and hard wrap both wrap on screen; they differ only in what is submitted.
  memo->SetWordWrap(Wrap != wrapOff);
  memo->setReadOnly(Readonly);
}

platform::FormMemo* TTextAreaFormControlObj::Memo() const {
  return static_cast<platform::FormMemo*>(widget_.data());
}

std::string TTextAreaFormControlObj::Text() const { return Memo() ? Memo()->Text() : std::string(); }

// Lines are appended as given, each carrying its own line end.
void TTextAreaFormControlObj::AddStr(const std::string& line) { TheText += line; }

void TTextAreaFormControlObj::DoOnChange() {
  if (Text() != EnterContents) FireObjectChange();
}

void TTextAreaFormControlObj::SaveContents() { EnterContents = Text(); }

void TTextAreaFormControlObj::ResetToValue() {
  if (!Memo()) return;
  // The parser ends every line with CR LF; the last one ends the content,
  // it does not start an empty line.
  std::string text = TheText;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  Memo()->SetText(text);
}

bool TTextAreaFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0) return false;
  // Soft or no wrap submits the text as typed. Hard wrap submits the displayed lines joined with
  // CR LF, so each wrap point becomes a line break.
  if (Wrap != wrapHard || !Memo()) return NamedItem(FName, Text(), text);
  std::string joined;
  const std::vector<std::string> lines = Memo()->DisplayedLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  return NamedItem(FName, joined, text);
}

void TTextAreaFormControlObj::SetData(int index, const std::string& value) {
  if (index == 0 && Memo()) Memo()->SetText(value);
}

// Height is Rows text heights plus 5 and the frame; width is Cols widths of "s" plus 5 and the
// frame, unless the style gives at least 10. Three rows of 15 pixels with a 2-pixel frame: 45 + 5
// + 4 = 54. A percentage width parks at 50.
void TTextAreaFormControlObj::SetHeightWidth(platform::Canvas& canvas) {
  const int textHeight = UseFont(canvas);
  platform::FormMemo* memo = Memo();
  if (!memo) return;
  const int frame = 2 * memo->frameWidth();
  const int height = FHeight >= 10 ? FHeight : SaturatedAdd(SaturatedMul(textHeight, Rows), 5 + frame);
  SizeControl(FWidth >= 10 ? FWidth : SaturatedAdd(SaturatedMul(canvas.TextWidth("s"), Cols), 5 + frame), height,
              50);
}

// ===========================================================================
// Image input

TImageFormControlObj::TImageFormControlObj(TSectionListBase* master, int position,
                                           const TAttributeList& attributes, ThtmlForm* form)
    : TFormControlObj(master, position, attributes, form) {
  // The image is what shows; the button only takes the keyboard focus.
  auto* button = Adopt(new platform::FormButton);
  button->resize(1, 1);
  // A Space on the focused button clicks the image.
  button->OnClick = [this] { ImageClick(); };
}

// A null image leaves the control without one; the image's back pointer is set only when there is
// an image.
void TImageFormControlObj::LinkImage(TImageObj* image) {
  MyImage = image;
  if (image) image->MyFormControl = this;
}

// The size is the image's; the 1 x 1 button does not count.
int TImageFormControlObj::Width() const { return MyImage ? MyImage->ObjWidth : 0; }
int TImageFormControlObj::Height() const { return MyImage ? MyImage->ObjHeight : 0; }

// Style goes to the image only; the button keeps its own.
void TImageFormControlObj::ProcessProperties(TProperties& prop) {
  if (MyImage) MyImage->ProcessProperties(prop);
}

// Two items, name.x and name.y (plain x and y without a name), while a click position is pending;
// XPos below 0 means none, and nothing is submitted.
bool TImageFormControlObj::GetSubmission(int index, std::string& text) {
  if (XPos < 0 || index > 1) return false;
  const std::string prefix = FName.empty() ? std::string() : FName + ".";
  if (index == 0) {
    text = prefix + "x=" + std::to_string(XPos);
  } else {
    text = prefix + "y=" + std::to_string(YPos);
    // One click, one submission.
    XPos = -1;
  }
  return true;
}

// Focuses the button only when enabled and visible, reports the click, then takes the pending
// position from XTmp and YTmp before submitting.
void TImageFormControlObj::ImageClick() {
  if (QWidget* w = TheControl(); w && w->isEnabled() && w->isVisible()) w->setFocus(Qt::MouseFocusReason);
  TFormControlObj::FormControlClick();
  XPos = XTmp;
  YPos = YTmp;
  if (!Disabled && MyForm) MyForm->SubmitTheForm("");
}

// ===========================================================================
// Making controls

TNewFormControl CreateFormControl(HtmlSymbol tag, TSectionListBase* master, int position,
                                  const TAttributeList& attributes, ThtmlForm* form) {
  // A control outside any form gets a form of its own; this throws when the document keeps no
  // forms.
  if (!form) form = ThtmlForm::Create(master, nullptr);
  TNewFormControl made;
  auto insert = [&](std::unique_ptr<TFormControlObj> c) { return form->InsertControl(std::move(c)); };
  if (tag == HtmlSymbol::Input) {
    // The type compares trimmed and lower-cased, so " Submit " makes a submit button.
    const std::string typ = platform::LowerCase(platform::Trim(AttrTextOr(attributes, HtmlSymbol::Type, "")));
    if (typ == "submit" || typ == "reset" || typ == "button") {
      made.Control = insert(std::make_unique<TButtonFormControlObj>(master, position, attributes, typ, form));
    } else if (typ == "radio") {
      made.Control = insert(std::make_unique<TRadioButtonFormControlObj>(master, position, attributes, form));
    } else if (typ == "checkbox") {
      made.Control = insert(std::make_unique<TCheckBoxFormControlObj>(master, position, attributes, form));
    } else if (typ == "hidden") {
      made.Control = insert(std::make_unique<THiddenFormControlObj>(master, position, attributes, form));
    } else if (typ == "image") {
      made.Control = insert(std::make_unique<TImageFormControlObj>(master, position, attributes, form));
    } else {
      // Text, password, file and any unknown or missing type make an edit.
      auto* edit = static_cast<TEditFormControlObj*>(
          insert(std::make_unique<TEditFormControlObj>(master, position, attributes, typ, form)));
      made.Control = edit;
      // A FILE input brings a browse button at position + 1 in the same form, returned as Browse
      // for the caller to place.
      if (edit->IsFile)
        made.Browse = static_cast<TButtonFormControlObj*>(insert(std::make_unique<TButtonFormControlObj>(
            master, position + 1, attributes, "browse", form, edit)));
    }
  } else if (tag == HtmlSymbol::Select) {
    const TAttribute* size = attributes.Find(HtmlSymbol::Size);
    // MULTIPLE, or a SIZE of 2 or more, makes a list box; otherwise a drop-down list.
    if (attributes.Find(HtmlSymbol::Multiple) || (size && size->Value >= 2))
      made.Control = insert(std::make_unique<TListBoxFormControlObj>(master, position, attributes, form));
    else
      made.Control = insert(std::make_unique<TComboFormControlObj>(master, position, attributes, form));
  } else {
    // Any other tag is taken as a text area.
    made.Control = insert(std::make_unique<TTextAreaFormControlObj>(master, position, attributes, form));
  }
  return made;
}

// ===========================================================================
// TFormControlList

// Controls stand in text order (each is added at the end of its section's
// text), so positions are found by binary search.
int TFormControlList::FirstAtOrAfter(int pos) const {
  // The first index whose Pos is not below pos; Count() when every control lies before it.
  const auto it =
      std::partition_point(items_.begin(), items_.end(), [pos](const TFormControlObj* c) { return c->Pos < pos; });
  return static_cast<int>(it - items_.begin());
}

TFormControlObj* TFormControlList::FindControl(int pos) const {
  const int i = FirstAtOrAfter(pos);
  return i < Count() && items_[i]->Pos == pos ? items_[i] : nullptr;
}

// Outer height with vertical margins and borders; -1 when no control sits exactly at pos.
int TFormControlList::GetHeightAt(int pos, TVAlign& align) const {
  TFormControlObj* c = FindControl(pos);
  if (!c) return -1;
  align = c->VertAlign;
  return c->Height() + c->VSpaceT + c->VSpaceB;
}

int TFormControlList::GetWidthAt(int pos, int& hSpaceL, int& hSpaceR) const {
  TFormControlObj* c = FindControl(pos);
  if (!c) return -1;
  hSpaceL = c->HSpaceL;
  hSpaceR = c->HSpaceR;
  return c->Width();
}

// Characters from pos to the next control, capped at kNoObjectCount: with controls at 5 and 9, pos
// 6 gives 3, and pos 9 gives 0.
int TFormControlList::GetControlCountAt(int pos) const {
  const int i = FirstAtOrAfter(pos);
  return i < Count() ? std::min(kNoObjectCount, items_[i]->Pos - pos) : kNoObjectCount;
}

// A character removed at n moves the controls after it back one; a control at n itself stays.
void TFormControlList::Decrement(int n) {
  for (TFormControlObj* c : items_)
    if (c->Pos > n) --c->Pos;
}

}  // namespace htmlview
