// For the tests of the consoles: their key watches read the key store on
// queues of their own, so a test lets those reads end before its key store
// goes.
#pragma once

#include <chrono>
#include <thread>

#include "services/ai/key_watch.h"

namespace vxmtest {

// Waits (at most ten seconds) until no key watch asks a key store.
inline void waitForKeyWatchReads() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (VXMAIKeyWatch::readsUnderway() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace vxmtest
