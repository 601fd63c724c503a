// Pages of a saved file drawn by the peer readers (mutool, pdftoppm) and
// scored against the model's own page export with the page metric of
// ../shared/tools/pdfscore.py (through tests/tools/page_score.py).
#pragma once

#include <unistd.h>

#include <cstdio>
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

// Scores page i + 1 of `pdf` drawn by each peer at `dpi` against
// model_pngs[i] (the model's export at the same dpi). None when the scorer,
// its Python modules or every peer is missing.
inline std::optional<std::vector<PeerScore>> peer_scores(const std::string& pdf, const std::vector<std::string>& model_pngs,
                                                         int dpi, const std::string& password = "",
                                                         const std::vector<std::string>& peers = {"mutool",
                                                                                                  "pdftoppm"}) {
  namespace fs = std::filesystem;
  const std::string shared = std::string(corpus_dir()) + "../../tools/pdfscore.py";
  const std::string script = std::string(VXM_FIXTURES_DIR) + "/../tools/page_score.py";
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (!fs::exists(shared) || !fs::exists(script)) return std::nullopt;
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
      if (peer == "mutool") {
        theirs = dir + "/mutool" + page + ".png";
        args = {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", theirs};
        if (!password.empty()) args.insert(args.end(), {"-p", password});
        args.insert(args.end(), {file, page});
      } else {
        const std::string base = dir + "/pdftoppm" + page;
        theirs = base + ".png";
        args = {"pdftoppm", "-q", "-r", std::to_string(dpi), "-png", "-f", page, "-l", page, "-singlefile"};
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
    std::vector<std::string> args = {python, script, "--scorer", shared, "--dpi", std::to_string(dpi)};
    args.insert(args.end(), pairs.begin(), pairs.end());
    if (pairs.empty() || pdftest::run(args, out) == 0) {
      std::istringstream lines(pdftest::read_file(out));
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
