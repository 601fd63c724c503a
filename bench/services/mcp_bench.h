// What the MCP benchmarks share: the built vxm (or a peer) as a child on
// pipes, its resident memory, loopback ports.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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
