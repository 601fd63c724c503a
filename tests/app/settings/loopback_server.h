// An HTTP server on 127.0.0.1 for the settings' outside requests: answers
// with a fixed status and body, and keeps what it was sent.
#pragma once

// The packaged library is built with these; its header must see the same.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

struct LoopbackServer {
  struct Seen {
    std::string method, path, body;
    httplib::Headers headers;
  };

  int status = 200;
  std::string answer = "{}";

  LoopbackServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      seen.push_back({req.method, req.path, req.body, req.headers});
      res.status = status;
      res.set_content(answer, "application/json");
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server.stop();
    thread.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<Seen> seen;
};
