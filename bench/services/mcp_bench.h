// What the MCP benchmarks share: the built vxm (or a peer) as a child on
// pipes, its resident memory, loopback ports.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mcpbench {

// A child process with its standard input and output (and error) on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;

  // `env`: variables set in the child beside the inherited ones.
  static std::unique_ptr<Child> spawn(const std::vector<std::string>& argv,
                                      const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int i[2], o[2], e[2];
    if (::pipe(i) || ::pipe(o) || ::pipe(e)) return nullptr;
    auto c = std::make_unique<Child>();
    c->pid = ::fork();
    if (c->pid == 0) {
      ::dup2(i[0], 0), ::dup2(o[1], 1), ::dup2(e[1], 2);
      for (int fd : {i[0], i[1], o[0], o[1], e[0], e[1]}) ::close(fd);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(i[0]), ::close(o[1]), ::close(e[1]);
    c->in = i[1], c->out = o[0], c->err = e[0];
    return c;
  }
  ~Child() {
    for (int fd : {in, out, err})
      if (fd >= 0) ::close(fd);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Reads standard error until it holds `marker`; false at its end.
  bool waitForError(const std::string& marker) {
    std::string seen;
    char buf[512];
    while (seen.find(marker) == std::string::npos) {
      const ssize_t n = ::read(err, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, std::size_t(n));
    }
    return true;
  }
  // Resident memory now ("VmRSS:") or at its highest ("VmHWM:").
  long residentKiB(const char* field = "VmRSS:") const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
      if (key == field) return (status >> value) ? value : 0;
      status.ignore(256, '\n');
    }
    return 0;
  }
};

// A PDF of `pages` pages with a few lines of text each.
inline std::string textPdf(int pages) {
  std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    std::string content = "BT /F1 12 Tf 72 720 Td 14 TL";
    for (int l = 0; l < 20; ++l)
      content += " (Page " + std::to_string(i) + " line " + std::to_string(l) + " of the benchmark text.) '";
    content += " ET";
    kids += std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(objs.size() + 2) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (std::size_t off : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline bool writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

inline std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One JSON-RPC exchange at a time over a keep-alive HTTP connection to
// 127.0.0.1:port, its session id taken from the replies; a connection the
// server closed (an idle one) is opened again once, as any HTTP client does.
class HttpExchange {
 public:
  explicit HttpExchange(std::uint16_t port) : port_(port) { open(); }
  ~HttpExchange() {
    if (fd_ >= 0) ::close(fd_);
  }
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;
  const std::string& session() const { return session_; }

  // The reply's body ("-" for an empty one); "" on failure.
  std::string call(const std::string& message) {
    std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                          "Content-Length: " + std::to_string(message.size()) + "\r\n";
    if (!session_.empty()) request += "Mcp-Session-Id: " + session_ + "\r\n";
    request += "\r\n" + message;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ >= 0 && writeAll(fd_, request))
        if (std::string body = readReply(); !body.empty()) return body;
      open();
    }
    return {};
  }

 private:
  void open() {
    if (fd_ >= 0) ::close(fd_);
    buffer_.clear();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::close(fd_), fd_ = -1;
    int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  std::string readReply() {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return {};
    std::string head = buffer_.substr(0, end);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::stoul(head.substr(at + 17));
    if (const auto at = head.find("\r\nmcp-session-id:"); at != std::string::npos) {
      const std::size_t from = head.find_first_not_of(' ', at + 17), to = head.find("\r\n", from);
      session_ = buffer_.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    while (buffer_.size() < end + 4 + length)
      if (!fill()) return {};
    std::string body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    return body.empty() ? std::string("-") : body;
  }
  bool fill() {
    char buf[65536];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.append(buf, std::size_t(n));
    return true;
  }
  std::uint16_t port_ = 0;
  int fd_ = -1;
  std::string buffer_, session_;
};

// The environment of a vxm whose MCP tools may use `folder`: a settings store
// and a state folder of its own inside it, the store's Allowed Folders
// naming it.
inline std::vector<std::pair<std::string, std::string>> allowingFolder(const std::string& folder) {
  const std::string config = folder + "/config";
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/vxm").c_str(), 0700);
  std::ofstream(config + "/vxm/defaults.ini") << "[General]\nVXMMCPAllowedFolders=" << folder << "\n";
  return {{"XDG_CONFIG_HOME", config}, {"XDG_STATE_HOME", folder + "/state"}};
}

}  // namespace mcpbench
