// For the tests of the consoles: their key watches read the key store on
// queues of their own, so a test lets those reads end before its key store
// goes.
#pragma once

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "services/ai/key_watch.h"

namespace vxmtest {

// Waits (at most ten seconds) until no key watch asks a key store.
inline void waitForKeyWatchReads() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (VXMAIKeyWatch::readsUnderway() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Closes the rig's console while a read its settings change started waits
// at the stalled store's gate: closing does not wait for the keyring, and
// no read of the whole test was made on the main thread.
template <class Rig, class Stalled>
void closeWhileAKeyReadWaits(Rig& rig, Stalled& stalled, const char* provider) {
  stalled.close();
  rig.defaults.set_string("VXMAIProvider", provider);
  rig.pump([&] { return stalled.waiting() > 0; }, 2);
  ASSERT_GT(stalled.waiting(), 0);
  rig.vm.reset();
  EXPECT_GT(stalled.waiting(), 0) << "closing the console did not wait for the keyring";
  stalled.open();
  waitForKeyWatchReads();
  EXPECT_EQ(stalled.askedOnMain(), 0);
}

}  // namespace vxmtest
