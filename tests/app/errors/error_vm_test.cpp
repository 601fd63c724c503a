/*
 * Drives a TLErrorVM through its setters and through handleError, and checks the order of its
 * change signals, its message text and the main queue turn in which an error takes effect. The
 * handleError tests drain the shared queue first, because it outlives a single test and leftover
 * work would upset the counts of pending and run blocks.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/errors/error_vm.h"
#include "platform/core/main_queue.h"
#include "platform/platform_test_util.h"
#include "platform/tolvendi/error.h"

namespace vxm {
namespace {

using platform::MainQueue;
using tolvendi::TLGenericError;

std::exception_ptr error(const std::string& message) {
  return std::make_exception_ptr(TLGenericError::errorWithMessage(message));
}

TEST(ErrorVM, SettingTheErrorRaisesTheAlertAndPublishesBothInOrder) {
  TLErrorVM vm;
  std::vector<std::string> published;
  QObject::connect(&vm, &TLErrorVM::currentErrorChanged, [&] { published.push_back("error"); });
  // The text is read when the signal arrives, so the new alert state must be stored before the
  // signal goes out.
  QObject::connect(&vm, &TLErrorVM::showErrorAlertChanged,
                   [&] { published.push_back(vm.showErrorAlert() ? "alert up" : "alert down"); });
  vm.setCurrentError(error("disk full"));
  EXPECT_TRUE(vm.showErrorAlert());
  vm.setCurrentError(vm.currentError());  // the same value still takes the whole road
  vm.setShowErrorAlert(false);            // a view dismissing the alert keeps the error
  EXPECT_TRUE(vm.currentError());
  vm.clearError();
  EXPECT_FALSE(vm.currentError());
  EXPECT_FALSE(vm.showErrorAlert());
  // clearError publishes "error" and then "alert down" twice, although the alert was already down:
  // an unchanged value is still signalled.
  EXPECT_EQ(published, (std::vector<std::string>{"error", "alert up", "error", "alert up", "alert down", "error",
                                                 "alert down", "alert down"}));
}

TEST(ErrorVM, MessageAlwaysStartsWithTheFixedLine) {
  TLErrorVM vm;
  EXPECT_EQ(vm.errorMessage(), "An unknown error occurred \n ");
  vm.setCurrentError(std::make_exception_ptr(TLGenericError::errorWithMessageAndCode("bad page", 7)));
  EXPECT_EQ(vm.errorMessage(), "An unknown error occurred \n bad page");
}

TEST(ErrorVM, HandleErrorActsInALaterMainQueueTurn) {
  MainQueue::shared().drain();
  TLErrorVM vm;
  vm.handleError(nullptr);
  EXPECT_EQ(MainQueue::shared().pending(), 0u) << "no error: nothing at all";

  // The join puts the worker's error in the queue before the main thread's, so "on main" is set
  // last and is the one that stays.
  std::thread([&] { vm.handleError(error("from a worker")); }).join();
  vm.handleError(error("on main"));
  EXPECT_FALSE(vm.currentError()) << "not within the same turn";
  EXPECT_TRUE(test::logged("handleError from a worker").empty());
  MainQueue::shared().drain();
  EXPECT_EQ(tolvendi::describe(vm.currentError()), "on main");
  EXPECT_TRUE(vm.showErrorAlert());
  EXPECT_EQ(test::logged("ERR handleError from a worker").size(), 1u);
  EXPECT_EQ(test::logged("ERR handleError on main").size(), 1u);
}

TEST(ErrorVM, AReleasedViewModelOnlyGetsTheLogLine) {
  MainQueue::shared().drain();
  auto* vm = new TLErrorVM;
  vm->handleError(error("after release"));
  delete vm;
  // The queued block outlives the view model: it still runs and logs, but must not touch the
  // deleted object.
  EXPECT_EQ(MainQueue::shared().drain(), 1u);
  EXPECT_EQ(test::logged("ERR handleError after release").size(), 1u);
}

}  // namespace
}  // namespace vxm
