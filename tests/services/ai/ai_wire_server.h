// A scripted HTTP or HTTPS server on 127.0.0.1 for the AI wire's tests: each
// request goes to the handler with its index, and is kept.
#pragma once

// The packaged library is built with these; its header must see the same.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Listens on a free loopback port in a thread of its own, keeps each GET or POST it receives and
// answers with the current handler, or with {} while none is set. The constructor returns only
// once the server is running, so a test may send right away. One mutex guards the kept requests
// and the handler, which the test and the server's threads share; requests() therefore returns a
// copy.
struct AIWireServer {
  struct Seen {
    std::string method, path, body;
    std::string target;  // the path as sent, before decoding
    httplib::Headers headers;
    // The header map ignores case and may hold a name more than once; this gives one value, or
    // empty text when the header is absent.
    std::string header(const std::string& name) const {
      const auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&, int index)>;

  // tls: a self-signed certificate for 127.0.0.1 that no one trusts.
  explicit AIWireServer(bool tls = false) {
    if (tls) {
      EVP_PKEY* key = EVP_RSA_gen(2048);
      X509* cert = X509_new();
      ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
      X509_gmtime_adj(X509_getm_notBefore(cert), 0);
      X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
      X509_set_pubkey(cert, key);
      X509_NAME* name = X509_get_subject_name(cert);
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                 -1, 0);
      // Issuer and subject are the same name, which makes the certificate self-signed, so a client
      // that verifies it finds no trusted root.
      X509_set_issuer_name(cert, name);
      X509_sign(cert, key, EVP_sha256());
      server = std::make_unique<httplib::SSLServer>(cert, key);
      // The server's TLS context holds its own references by now, so these two can be released.
      X509_free(cert);
      EVP_PKEY_free(key);
    } else {
      server = std::make_unique<httplib::Server>();
    }
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      int index = 0;
      {
        std::lock_guard lock(mutex);
        // The index is the number of requests kept so far, so clearing seen makes it start at 0
        // again.
        index = static_cast<int>(seen.size());
        seen.push_back({req.method, req.path, req.body, req.target, req.headers});
        h = handler;
      }
      // The handler runs as a copy outside the lock, so a slow one does not block requests() or
      // answer().
      if (h)
        h(req, res, index);
      else
        res.set_content("{}", "application/json");
    };
    server->Get(".*", handle);
    server->Post(".*", handle);
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~AIWireServer() {
    // The thread sits in listen_after_bind until the server is stopped, so stopping must come
    // before the join.
    server->stop();
    thread.join();
  }

  void answer(Handler h) {
    std::lock_guard lock(mutex);
    handler = std::move(h);
  }
  // Every request gets status and body.
  void answer(int status, std::string body) {
    answer([status, body](const httplib::Request&, httplib::Response& res, int) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  std::string base(bool tls = false) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  }
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  std::unique_ptr<httplib::Server> server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<Seen> seen;
  Handler handler;
};
