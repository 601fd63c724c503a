// Handoff through the cloud database of the account: this device's current
// activity is one row (written when it becomes current or is saved, deleted
// when it resigns), the other devices' rows are the offers, and a
// continuation request is a stream row for the publisher, whose writer
// appends chunks and an end mark. Every change notifies the account's channel
// with "handoff"; a listener hears them. Blocking calls over a connection of
// its own, one at a time; any thread but the main one: each is sent and read
// as the cloud client's are, and ends after the settings' answer time-out
// when the server stops answering (the call fails with that problem, the
// connection is closed and the next call connects afresh). The other
// devices' rows whose names or sizes lie are left out (logged).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/cloud_client.h"
#include "sync/handoff/handoff_rules.h"

namespace vsync {

class VXMHandoffCloud {
 public:
  struct Offer {
    std::string device;
    std::string deviceName;
    VXMHandoffActivity activity;
    double updatedAt = 0;  // seconds since 1970
  };

  VXMHandoffCloud(cloud::ClientSettings settings, std::string password, std::string device, std::string deviceName);
  ~VXMHandoffCloud();
  VXMHandoffCloud(const VXMHandoffCloud&) = delete;
  VXMHandoffCloud& operator=(const VXMHandoffCloud&) = delete;

  const std::string& device() const { return device_; }

  // This device's current activity; none or the error's text.
  std::optional<std::string> publish(const VXMHandoffActivity& activity);
  std::optional<std::string> resign();
  // The other devices' current activities, newest first.
  std::vector<Offer> offers(std::string* error = nullptr);
  std::optional<Offer> offerOf(const std::string& device, std::string* error = nullptr);

  // Asks the publisher for its live bytes: the new stream's id.
  std::optional<std::string> requestStream(const std::string& publisher, std::string* error = nullptr);
  // Streams other devices asked of this one and nobody took yet; each is
  // taken (claimed) as it is answered.
  std::vector<std::string> takeRequests(std::string* error = nullptr);
  std::unique_ptr<VXMHandoffStreamSink> sink(const std::string& stream);
  // The reader's end; it deletes the stream when it is destroyed.
  std::unique_ptr<VXMHandoffStreamSource> source(const std::string& stream);

  // Runs onChange (on its own thread) whenever a Handoff row of the account
  // changed, and each time a LISTEN is in place (the first, and again after
  // a lost connection), since nothing was heard meanwhile; stops with the
  // object. A connection that goes quiet is asked a cheap question every
  // settings' listenProbeSeconds, under the answer time-out: one that does
  // not answer (a link that stalled without closing) is closed and made
  // again, 1 s doubling to 30 s apart while connecting fails, and the calls'
  // own connection is made afresh at their next use.
  void listen(std::function<void()> onChange);
  static constexpr double kListenFirstWait = 1;
  static constexpr double kListenLongestWait = 30;

  struct Session;

 private:
  std::optional<std::string> run(const std::function<std::optional<std::string>(Session&)>& body);

  cloud::ClientSettings settings_;
  std::string password_;
  std::string device_;
  std::string deviceName_;
  std::mutex mu_;
  std::unique_ptr<Session> session_;
  // Set by the listener when its link was lost: the calls' connection, over
  // the same link, is likely dead too and is made again before the next call.
  std::shared_ptr<std::atomic<bool>> linkLost_ = std::make_shared<std::atomic<bool>>(false);
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace vsync
