// What the Text palette's tests share: the fonts of this program (a private
// fontconfig configuration: the shared corpus's fonts, with Roboto Flex as
// the variable family, the Noto Sans faces and colour fonts, and the
// installed DejaVu faces the window tests set their text in), an engine that
// records the text palettes' calls and answers their questions, and turns of
// the main queue on its test clock.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../objects/object_palettes_test_util.h"
#include "engines/core/engine_defaults.h"
#include "gfx/font_manager.h"
#include "tests/support/scratch_folder.h"
#include "platform/core/main_queue.h"

namespace texttest {

// The configuration is chosen before anything asks fontconfig (fontconfig
// reads it once a process): the corpus's configuration and the DejaVu folder.
inline const std::string& fontConfig() {
  static const std::string path = [] {
    std::string out;
#ifdef VXM_CORPUS_FONTCONFIG
    // Removed as the program ends (with the cache fontconfig writes into it).
    const std::filesystem::path dir = vxmtest::scratchFolder("text-palette-fonts");
    out = (dir / "fonts.conf").string();
    std::ofstream(out) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       << "<fontconfig>\n  <include ignore_missing=\"yes\">" << VXM_CORPUS_FONTCONFIG << "</include>\n"
                       << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                       << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", out.c_str(), 0);
#endif
    return out;
  }();
  return path;
}
// Chosen while the program starts, before any test runs.
inline const bool kTextPaletteFontsChosen = (fontConfig(), true);

inline bool hasFamily(const std::string& family) { return !gfx::FontManager::Default().familyMembers(family).empty(); }
// The corpus's fonts are there (Roboto Flex, Noto Sans, the COLR emoji).
inline bool corpusFonts() {
  return hasFamily("Roboto Flex") && hasFamily("Noto Sans") && hasFamily("Noto Color Emoji COLR");
}
inline bool dejaVuFonts() { return hasFamily("DejaVu Sans") && hasFamily("DejaVu Serif"); }

#define TEXT_NEEDS_CORPUS_FONTS()                                                           \
  do {                                                                                      \
    if (!texttest::corpusFonts()) GTEST_SKIP() << "the shared corpus's fonts are missing"; \
  } while (0)
#define TEXT_NEEDS_DEJAVU()                                                                       \
  do {                                                                                            \
    if (!texttest::dejaVuFonts()) GTEST_SKIP() << "the DejaVu Sans and Serif faces are missing"; \
  } while (0)

// Runs main-queue turns until nothing waits (delayed posts stay delayed).
inline void turns() { objtest::turns(); }
// Moves the test clock and runs what became due.
inline void advance(double seconds) {
  turns();
  platform::MainQueue::shared().advance(seconds);
  turns();
}

// An engine recording the text palettes' calls ("set_char {...}",
// "preview_apply Serif", "svg_set_font_size 14", ...) in one list, with the
// answers the palettes ask for.
class RecordingTextEngine : public VXMEngineDefaults, public objtest::RecordingDelegate {
 public:
  nlohmann::json attributes = nlohmann::json::object();
  bool ready = true;
  bool allAvailable = true;
  bool colour = false;
  // Keys the engine cannot edit, with the reason it gives.
  std::map<std::string, std::string> unavailable;

  bool is_bridge_ready() const override { return ready; }
  bool text_attrs_all_available() const override { return allAvailable; }
  bool text_color_available() const override { return colour; }
  bool text_attr_available(const std::string& key) const override { return !unavailable.count(key); }
  std::string text_attr_unavailable_reason(const std::string& key) const override {
    auto it = unavailable.find(key);
    return it == unavailable.end() ? std::string() : it->second;
  }
  void js_text_get_attrs_now(std::function<void(const VXMJSON&)> completion) override {
    calls.push_back("get_attrs");
    const nlohmann::json answer = attributes;
    platform::MainQueue::shared().post([completion, answer] { completion(answer); });
  }
  void js_text_set_char_a(const VXMJSON& options, VXMDone done) override {
    calls.push_back("set_char " + options.dump());
    vxm_complete(done);
  }
  void js_text_set_para_a(const VXMJSON& options, VXMDone done) override {
    calls.push_back("set_para " + options.dump());
    vxm_complete(done);
  }
  void js_set_pdf_text_color_a(const std::string& paint, VXMCompletion<bool> done) override {
    calls.push_back("set_pdf_text_color " + paint);
    vxm_complete(done, true);
  }
  void js_font_preview_begin_now() override { calls.push_back("preview_begin"); }
  void js_font_preview_apply_now(const std::string& family) override { calls.push_back("preview_apply " + family); }
  void js_font_preview_end_now(const VXMOptString& family) override {
    calls.push_back("preview_end " + family.value_or("(none)"));
  }
  void js_text_preview_apply_now(const std::string& settings) override { calls.push_back("axes_preview " + settings); }
  void js_text_preview_end_now(const VXMOptString& settings) override {
    calls.push_back("axes_commit " + settings.value_or("(none)"));
  }
};

}  // namespace texttest
