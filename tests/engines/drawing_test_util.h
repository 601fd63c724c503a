// A real drawing booted into a real drawing engine, with a recording
// controller and an in-memory pasteboard and tool-size store: what the tests
// of the canvas's members share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/engine_test_util.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace enginetest {

inline std::string engine_fixture(const std::string& name) {
  std::ifstream f(std::string(VXM_FIXTURES_DIR) + "/engines/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline const svgscene::Node* find_element_id(const svgscene::Node& n, const std::string& id) {
  if (n.is_element() && n.attr("id") == id) return &n;
  for (const svgscene::Node& c : n.children)
    if (const svgscene::Node* hit = find_element_id(c, id)) return hit;
  return nullptr;
}

struct Drawing {
  std::shared_ptr<VXMSkiaEngine> engine;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMMemoryPasteboard> board = std::make_shared<VXMMemoryPasteboard>();
  std::shared_ptr<VXMMemoryToolSizeStore> sizes = std::make_shared<VXMMemoryToolSizeStore>();
  VXMSkiaModel& model;
  std::string original;

  // Boots the text into a new engine (or the one given).
  explicit Drawing(const std::string& text, std::shared_ptr<VXMSkiaEngine> given = nullptr)
      : engine(given ? std::move(given) : std::make_shared<VXMSkiaEngine>()),
        model(*engine->skia_model()),
        original(text) {
    engine->gui_delegatex_store = controller;
    engine->pasteboard = board;
    engine->tool_sizes = sizes;
    engine->bootMaster(text);
  }
  std::string nid(const std::string& id) {
    const VXMStrings nids = model.masterNidsForElementIds({id});
    return nids.empty() ? std::string() : nids.front();
  }
  void selectNids(const VXMStrings& nids) { model.masterScene()->set_selection(model.masterNodeIdsForNids(nids)); }
  void select(const std::vector<std::string>& ids) {
    VXMStrings nids;
    for (const std::string& id : ids) nids.push_back(nid(id));
    selectNids(nids);
  }
  const svgscene::Node* element(const std::string& id) { return find_element_id(model.masterScene()->root(), id); }
  const svgscene::Node* elementNid(const std::string& nid) {
    const std::vector<uint64_t> ids = model.masterNodeIdsForNids({nid});
    return ids.empty() ? nullptr : model.masterScene()->find(ids.front());
  }
  // The text a save writes now.
  std::string saved() {
    std::optional<std::string> text;
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = std::move(t); });
    return text.value_or("(no text)");
  }
  // Undoes every step through the interface, each followed by its sync step.
  int undoAll() {
    int steps = 0;
    while (model.canUndo() && steps < 1000) {
      engine->js_menu_undo_now();
      drain_main_queue();
      ++steps;
    }
    return steps;
  }
};

// Every SVG file of the shared resvg corpus, in the order the folder lists
// them: `each` gets its path and text. Answers the number of files, or -1
// without the corpus.
inline int for_each_corpus_drawing(const std::function<void(const std::filesystem::path&, const std::string&)>& each) {
  const std::filesystem::path corpus = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!std::filesystem::exists(corpus)) return -1;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    each(entry.path(), std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return files;
}

}  // namespace enginetest
