// Waiting in the comparison window tests: the main queue and Qt's events are
// served until the condition holds, for at most a minute.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/app/controller/controller_test_util.h"

inline bool compareWindowWaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < until) {
    ctltest::drain();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ctltest::drain();
  QCoreApplication::processEvents();
  return done();
}
