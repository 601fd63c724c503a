// Pages of a saved file drawn by the peer readers (mutool, pdftoppm) and
// scored against the model's own page export with the page metric of
// ../shared/tools/pdfscore.py (through tests/tools/page_score.py, or the
// PeerScoreServer a corpus run starts for its children).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/pdf/corpus_runner.h"
#include "pdf/pdf_test_tools.h"

namespace modeltest {

struct PeerScore {
  std::string peer;  // "mutool" or "pdftoppm"
  int page = 0;      // 1-based
  double structure = 0;
  double colour = 0;
  bool pass = false;
  bool drawn = false;  // the peer produced the page
};

// The page scorer: python, ../shared/tools/pdfscore.py and
// tests/tools/page_score.py; none when a script is missing.
struct PageScorer {
  std::string python, shared, script;
};

inline std::optional<PageScorer> page_scorer() {
  namespace fs = std::filesystem;
  PageScorer s{fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
               std::string(corpus_dir()) + "../../tools/pdfscore.py",
               std::string(VXM_FIXTURES_DIR) + "/../tools/page_score.py"};
  if (!fs::exists(s.shared) || !fs::exists(s.script)) return std::nullopt;
  return s;
}

// page_score.py serving on a socket of its own while this lives, so that the
// children of a corpus run (which name the socket in VXM_PAGE_SCORE_SOCKET,
// env()) start no Python of their own for each file. env() is empty when the
// server could not start (no scorer, numpy or Pillow): the children then
// score as they would alone.
class PeerScoreServer {
 public:
  PeerScoreServer() {
    const std::optional<PageScorer> scorer = page_scorer();
    char dir_template[] = "/tmp/vxm_page_score_XXXXXX";
    if (!scorer || !mkdtemp(dir_template)) return;
    dir_ = dir_template;
    const std::string socket_path = dir_ + "/socket";
    int to_server[2], from_server[2];
    if (pipe2(to_server, O_CLOEXEC) != 0) return;
    if (pipe2(from_server, O_CLOEXEC) != 0) {
      close(to_server[0]);
      close(to_server[1]);
      return;
    }
    std::vector<std::string> args = {scorer->python, scorer->script, "--scorer", scorer->shared, "--serve",
                                      socket_path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_server[0]);
    close(from_server[1]);
    to_server_ = to_server[1];
    if (rc != 0) pid_ = -1;
    // Ready once it says so; a server that exits (77: no numpy) says nothing.
    std::string said;
    pollfd p{from_server[0], POLLIN, 0};
    while (pid_ > 0 && said.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
      char buf[64];
      const ssize_t n = read(from_server[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, size_t(n));
    }
    close(from_server[0]);
    if (said == "ready\n") env_ = "VXM_PAGE_SCORE_SOCKET=" + socket_path;
  }
  ~PeerScoreServer() {
    if (to_server_ >= 0) close(to_server_);  // its standard input closes: it stops
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  PeerScoreServer(const PeerScoreServer&) = delete;
  PeerScoreServer& operator=(const PeerScoreServer&) = delete;
  const std::string& env() const { return env_; }

 private:
  pid_t pid_ = -1;
  int to_server_ = -1;
  std::string dir_, env_;
};

// The scores of `pairs` from the server of VXM_PAGE_SCORE_SOCKET: reached is
// false when there is none to reach (the caller scores them itself); ok is
// false when the server could not score them.
struct ServedScores {
  bool reached = false;
  bool ok = false;
  std::string lines;
};

inline ServedScores served_scores(int dpi, const std::vector<std::string>& pairs) {
  ServedScores answer;
  const char* path = std::getenv("VXM_PAGE_SCORE_SOCKET");
  sockaddr_un addr{};
  if (!path || !*path || std::strlen(path) >= sizeof addr.sun_path) return answer;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return answer;
  }
  answer.reached = true;
  const timeval limit{120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request = std::to_string(dpi);
  for (const std::string& p : pairs) request += "\t" + p;
  request += "\n";
  bool sent = true;
  for (size_t at = 0; sent && at < request.size();) {
    const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
    sent = n > 0;
    at += sent ? size_t(n) : 0;
  }
  std::string reply;
  char buf[4096];
  for (ssize_t n; sent && (n = recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, size_t(n));
  close(fd);
  const std::string end = "end\n";
  if (reply.size() >= end.size() && reply.compare(reply.size() - end.size(), end.size(), end) == 0) {
    answer.ok = true;
    answer.lines = reply.substr(0, reply.size() - end.size());
  }
  return answer;
}

// Scores page i + 1 of `pdf` drawn by each peer at `dpi` against
// model_pngs[i] (the model's export at the same dpi). None when the scorer,
// its Python modules or every peer is missing.
inline std::optional<std::vector<PeerScore>> peer_scores(const std::string& pdf, const std::vector<std::string>& model_pngs,
                                                         int dpi, const std::string& password = "",
                                                         const std::vector<std::string>& peers = {"mutool",
                                                                                                  "pdftoppm"}) {
  namespace fs = std::filesystem;
  const std::optional<PageScorer> scorer = page_scorer();
  if (!scorer) return std::nullopt;
  char dir_template[] = "/tmp/vxm_peer_score_XXXXXX";
  if (!mkdtemp(dir_template)) return std::nullopt;
  const std::string dir = dir_template;
  const std::string file = dir + "/in.pdf";
  std::ofstream(file, std::ios::binary) << pdf;

  std::vector<PeerScore> scores;
  std::vector<std::string> pairs;
  std::vector<size_t> scored;  // indexes into `scores` of the pairs
  bool any_peer = false;
  for (const std::string& peer : peers) {
    if (!pdftest::have_tool(peer)) continue;
    any_peer = true;
    for (size_t i = 0; i < model_pngs.size(); ++i) {
      const std::string page = std::to_string(i + 1);
      const std::string ours = dir + "/ours" + page + ".png";
      if (!fs::exists(ours)) std::ofstream(ours, std::ios::binary) << model_pngs[i];
      std::vector<std::string> args;
      std::string theirs;
      // The peers write their pages as PPM: the pixels of their PNG pages
      // (RGB, as those are), without the deflate and the scorer's inflate.
      if (peer == "mutool") {
        theirs = dir + "/mutool" + page + ".ppm";
        args = {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb", "-o", theirs};
        if (!password.empty()) args.insert(args.end(), {"-p", password});
        args.insert(args.end(), {file, page});
      } else {
        const std::string base = dir + "/pdftoppm" + page;
        theirs = base + ".ppm";
        args = {"pdftoppm", "-q", "-r", std::to_string(dpi), "-f", page, "-l", page, "-singlefile"};
        if (!password.empty()) args.insert(args.end(), {"-opw", password, "-upw", password});
        args.insert(args.end(), {file, base});
      }
      pdftest::run(args);
      PeerScore s;
      s.peer = peer;
      s.page = int(i + 1);
      std::error_code size_error;
      s.drawn = fs::exists(theirs) && fs::file_size(theirs, size_error) > 0;
      if (s.drawn) {
        pairs.push_back(ours);
        pairs.push_back(theirs);
        scored.push_back(scores.size());
      }
      scores.push_back(s);
    }
  }
  std::optional<std::vector<PeerScore>> answer;
  if (any_peer) {
    const std::string out = dir + "/scores.txt";
    ServedScores served;
    if (!pairs.empty()) served = served_scores(dpi, pairs);
    if (!pairs.empty() && !served.reached) {
      std::vector<std::string> args = {scorer->python, scorer->script, "--scorer", scorer->shared, "--dpi",
                                       std::to_string(dpi)};
      args.insert(args.end(), pairs.begin(), pairs.end());
      served.ok = pdftest::run(args, out) == 0;
      if (served.ok) served.lines = pdftest::read_file(out);
    }
    if (pairs.empty() || served.ok) {
      std::istringstream lines(served.lines);
      for (size_t k : scored) {
        int pass = 0;
        lines >> scores[k].structure >> scores[k].colour >> pass;
        scores[k].pass = lines && pass == 1;
      }
      answer = scores;
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return answer;
}

}  // namespace modeltest
