// The SVG files of the shared resvg corpus and a sweep over them on up to two
// threads, for the tests that run geometry over every drawing.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The corpus's SVG files, sorted; empty when the corpus is not present.
inline std::vector<std::filesystem::path> resvg_corpus_files() {
  const std::filesystem::path dir = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(dir)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".svg") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Calls visit(worker, text, path) once per file; answers the number of
// workers (each worker's calls come from one thread).
template <typename Visit>
size_t sweep_corpus(const std::vector<std::filesystem::path>& files, Visit&& visit) {
  const size_t count = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t w = 0; w < count; ++w)
    workers.emplace_back([&, w] {
      for (size_t i = next++; i < files.size(); i = next++) {
        std::ifstream in(files[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        visit(w, text.str(), files[i]);
      }
    });
  for (std::thread& t : workers) t.join();
  return count;
}
