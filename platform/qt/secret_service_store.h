// The Secret Service backend of the key store (private to platform/qt).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/qt/key_store.h"

namespace platform {

// True when DBUS_SESSION_BUS_ADDRESS names a bus (no autolaunch) on which the
// Secret Service runs or can be activated, or which does not answer within
// bound (its calls then report that); reason says what was found.
bool secret_service_available(std::chrono::milliseconds bound, std::string& reason);

std::unique_ptr<KeyStore> make_secret_service_store(std::chrono::milliseconds bound);

}  // namespace platform
