// A loopback feedback backend for the tests: takes POST /report (JSON or
// multipart) and GET /health on 127.0.0.1 and answers each request with the
// next programmed answer for its path (else the path's default): a status
// and body, after a delay, or a dropped connection. Bounded in time: every
// read waits at most 5 s and the server stops answering after 10 minutes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One thread accepts and answers connections one at a time, while the test's thread programs
// answers and reads what was seen under mu_. A slow answer therefore also holds up the next
// connection.
struct FeedbackServer {
  struct Answer {
    int status = 200;
    std::string body = "{}";
    double delaySeconds = 0;
    bool drop = false;  // close the connection without an answer
  };
  struct Seen {
    std::string method, path, body;
    std::map<std::string, std::string> headers;  // names in lower case
    // A missing header and an empty one both give an empty string; has() tells them apart.
    std::string header(const std::string& name) const {
      const auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) != 0; }
  };

  FeedbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back. Test runs side by side do not collide.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // Started last, when the socket listens and the port is known, because serve() uses the
    // listener at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~FeedbackServer() {
    // The order matters: the thread must have left poll and accept before the listener is closed.
    // The join waits for the request in hand, including its programmed delay.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  // The next answer for path; then the default again.
  void program(const std::string& path, Answer answer) {
    std::lock_guard lock(mu_);
    programmed_[path].push_back(std::move(answer));
  }
  void setDefault(const std::string& path, Answer answer) {
    std::lock_guard lock(mu_);
    defaults_[path] = std::move(answer);
  }
  // Returns a copy, so the caller can look through it without the lock while more requests arrive.
  std::vector<Seen> requests() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::size_t count(const std::string& path) {
    std::lock_guard lock(mu_);
    return std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; });
  }
  // Waits (up to seconds) until n requests of path arrived.
  bool waitFor(const std::string& path, std::size_t n, double seconds = 10) {
    // The wait blocks the calling thread and does not run the main queue. A request whose sending
    // needs that queue would not come; arrived() in the test support pumps it instead.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(),
                                                    [&](const Seen& s) { return s.path == path; })) >= n;
    });
  }

  int port = 0;

 private:
  void serve() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms limit lets the loop look at stop_ again when no client connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // A client that goes silent makes recv fail, and handle() then returns without a reply and
      // without recording the request.
      timeval tv{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      handle(fd);
      ::close(fd);
    }
  }

  void handle(int fd) {
    std::string data;
    char buffer[1 << 16];
    std::size_t headerEnd = std::string::npos;
    // One read may bring part of the head or some of the body as well. Searching all the data
    // again finds a blank line that was split between two reads.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    Seen seen;
    const std::string head = data.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = requestLine.find(' ', sp1 + 1);
    seen.method = requestLine.substr(0, sp1);
    // For "POST /report HTTP/1.1" the spaces are at 4 and 12, so the path is the 12 - 4 - 1 = 7
    // characters from position 5.
    seen.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // lineEnd is the break before the header about to be read, so each line starts two characters
    // after it. With no headers it is npos and the loop is skipped.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
      const std::size_t next = head.find("\r\n", lineEnd + 2);
      const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
      lineEnd = next;
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // The cast to unsigned char is needed because tolower is undefined for negative values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      seen.headers[name] = value;
    }
    std::size_t length = 0;
    if (seen.has("content-length")) length = std::stoul(seen.header("content-length"));
    // Keeps the body bytes that came with the head; the loop below reads only what Content-Length
    // says is still to come.
    seen.body = data.substr(headerEnd + 4);
    while (seen.body.size() < length) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      seen.body.append(buffer, static_cast<std::size_t>(n));
    }
    Answer answer;
    {
      std::lock_guard lock(mu_);
      // A programmed answer goes first and is used up, then the path's default, and failing both
      // the plain 200 with "{}".
      auto& queue = programmed_[seen.path];
      if (!queue.empty()) {
        answer = queue.front();
        queue.pop_front();
      } else if (defaults_.count(seen.path)) {
        answer = defaults_[seen.path];
      }
      // Moved only now, because the choice of the answer above still needs the path.
      seen_.push_back(std::move(seen));
    }
    // The request is recorded and announced before the delay, so a test can act while its answer
    // is still outstanding.
    cv_.notify_all();
    if (answer.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(answer.delaySeconds));
    if (answer.drop) return;
    const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                              answer.body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards programmed_, defaults_ and seen_, which both threads use.
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::deque<Answer>> programmed_;
  std::map<std::string, Answer> defaults_;
  std::vector<Seen> seen_;
};
