// The value types every part of the AI assistant passes around: a tool of the
// agent's tool table, an image attached to a request, the assistant's error
// (a complete sentence for the user), a transport failure of the wire, and a
// cancellation flag a request and its waits share. Plain C++.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

struct VXMAITool {
  std::string name;
  std::string summary;  // the description the model reads
  nlohmann::json schema = nlohmann::json::object();
  std::string body;  // the script that carries the tool out (empty for a native tool)
  bool native = false;
};

// Only mediaType and base64 travel to a provider; the preview and the name stay here.
struct VXMAIAttachment {
  std::string id;
  std::string mediaType;  // "image/jpeg", ...
  std::string base64;     // standard Base64, no "data:" prefix
  std::string name;
  std::string previewPNG;  // a picture for display (PNG bytes), never sent
};

// The error of every AI request: api carries its sentence; badResponse reads
// "The model returned no usable content.".
class VXMAIError : public std::exception {
 public:
  enum class Kind { api, badResponse };
  static VXMAIError api(std::string message) { return VXMAIError(Kind::api, std::move(message)); }
  static VXMAIError badResponse() { return VXMAIError(Kind::badResponse, "The model returned no usable content."); }
  Kind kind() const { return kind_; }
  const std::string& localizedDescription() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  VXMAIError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// A transport failure, with the URL-loading code it maps to (-1001 timed
// out, -1003 host not found, ...; see VXMAIClient) and libcurl's description.
class VXMURLError : public std::runtime_error {
 public:
  VXMURLError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Thrown when a wait of a request ends because its task was cancelled.
class VXMAICancelled : public std::runtime_error {
 public:
  VXMAICancelled() : std::runtime_error("The request was cancelled.") {}
};

// A cancellation flag: cancel() ends a running transfer and any wait at once.
class VXMAICancel {
 public:
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      flag_ = true;
    }
    wake_.notify_all();
  }
  bool cancelled() const { return flag_.load(); }
  const std::atomic<bool>* flag() const { return &flag_; }
  // Sleeps for seconds; false when cancelled first.
  bool waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return flag_.load(); });
  }

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};
