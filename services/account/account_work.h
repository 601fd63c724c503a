// Work of the account off the main thread: a blocking call on a background
// queue whose outcome comes back on the main queue. Internal to the account.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "services/account/account_session.h"

namespace vxm::account {

struct AuthorizedOutcome {
  HTTPReply reply;
  std::exception_ptr error;  // a VXMTelvarinSessionError (or another failure)
  std::optional<std::string> deviceID;  // this computer's, when asked for
};

// authorizedRequest on a worker; done runs on the main queue. withDeviceID:
// this computer's device id is read on the worker too (the key store may
// wait on the keyring), for done to tell this computer among the devices.
void runAuthorized(std::string method, std::string path, std::optional<std::string> body,
                   std::function<void(AuthorizedOutcome)> done, bool withDeviceID = false);
// work on a worker; done gets its reply, or nothing and the transport's description.
void runInBackground(std::function<HTTPReply()> work,
                     std::function<void(std::optional<HTTPReply>, std::string)> done);

}  // namespace vxm::account
