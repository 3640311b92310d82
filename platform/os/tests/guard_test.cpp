// The one wrapper of the handlers Qt calls: an exception stops in it and
// reaches the error hook with its text, whatever the signal passes.
#include "platform/os/guard.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QPushButton>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::GuardedSlot;
using platform::TakeReportedErrors;

TEST(Guard, ASlotsErrorReachesTheHookWhateverTheSignalPasses) {
  TakeReportedErrors();
  int calls = 0;
  bool fail = true;
  auto handler = [&] {
    ++calls;
    if (fail) throw std::runtime_error("handler failed");
  };

  QPushButton button;   // clicked(bool)
  QObject::connect(&button, &QPushButton::clicked, &button, GuardedSlot(handler));
  QButtonGroup group;   // idClicked(int)
  group.addButton(&button, 7);
  QObject::connect(&group, &QButtonGroup::idClicked, &group, GuardedSlot(handler));
  button.click();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(TakeReportedErrors(), (std::vector<std::string>{"handler failed", "handler failed"}));

  // A control's event with an argument of its own.
  std::function<void(QObject*)> event = GuardedSlot(handler);
  event(&button);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(TakeReportedErrors(), std::vector<std::string>{"handler failed"});

  fail = false;
  button.click();
  EXPECT_EQ(calls, 5);
  EXPECT_TRUE(TakeReportedErrors().empty());
}

TEST(Guard, TheMessageOfTheExceptionBeingHandled) {
  auto messageOf = [](const std::function<void()>& raise) {
    try {
      raise();
    } catch (...) {
      return platform::CurrentExceptionMessage();
    }
    return std::string("nothing raised");
  };
  EXPECT_EQ(messageOf([] { throw std::runtime_error("M\xC3\xBCller failed"); }), "M\xC3\xBCller failed");
  EXPECT_EQ(messageOf([] { throw 42; }), "Unknown error");
  TakeReportedErrors();
  platform::guarded([] { throw 42; });
  EXPECT_EQ(TakeReportedErrors(), std::vector<std::string>{"Unknown error"});
}

}  // namespace
