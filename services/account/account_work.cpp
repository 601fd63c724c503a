/*
 * Moves blocking account calls to a global queue and posts their outcome to the main queue, where
 * the callback runs. Exceptions cross over as values: runAuthorized keeps the exception itself,
 * runInBackground reduces it to its text.
 */
#include "services/account/account_work.h"

#include <utility>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

namespace vxm::account {

void runAuthorized(std::string method, std::string path, std::optional<std::string> body,
                   std::function<void(AuthorizedOutcome)> done, bool withDeviceID) {
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([method = std::move(method), path = std::move(path), body = std::move(body), done = std::move(done),
              withDeviceID] {
        AuthorizedOutcome out;
        try {
          out.reply = VXMTelvarinSession::shared().authorizedRequest(method, path, body);
        } catch (...) {
          // No caller on this thread could catch it; the pointer keeps the type, so done can
          // rethrow and tell the kinds apart.
          out.error = std::current_exception();
        }
        // Skipped after a failure, so a failed request does not wait on the key store too.
        if (withDeviceID && !out.error) out.deviceID = currentDeviceID();
        platform::MainQueue::shared().post([done, out] { done(out); });
      });
}

void runInBackground(std::function<HTTPReply()> work,
                     std::function<void(std::optional<HTTPReply>, std::string)> done) {
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([work = std::move(work), done = std::move(done)] {
        std::optional<HTTPReply> reply;
        std::string failure;
        try {
          reply = work();
        } catch (const std::exception& e) {
          failure = e.what();
        }
        // An empty reply is the sign of failure; the text alone may be empty.
        platform::MainQueue::shared().post([done, reply, failure] { done(reply, failure); });
      });
}

}  // namespace vxm::account
