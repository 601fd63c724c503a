// What the annotation palettes' window tests share: a PDF file of three
// pages whose last page holds one stored annotation of each kind the
// palette names, the window opened with a real palette manager whose active
// document it is, the palettes' bodies found in their panels, and the
// saved file read back by qpdf.
#pragma once

#include <QApplication>
#include <QTest>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/annotations/annotations_model.h"
#include "pdfui/annotations/note_popup.h"
#include "platform/qt/user_defaults.h"

namespace annotstest {

using pdfuitest::path;

// Three pages of 612 x 792; page 3 (index 2) holds, in this order, a note
// (object 8, by "Reviewer", "Check the total"), a stamp (9), a square (10),
// a highlight (11) and an ink stroke (12).
inline std::string storedAnnotations() {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << >> "
      "/Annots [8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >>",
      pdftest::stream_obj("", "0.9 g 0 0 612 792 re f"),
      pdftest::stream_obj("", "0.2 0.3 0.8 rg 100 100 200 200 re f"),
      "<< /Type /Annot /Subtype /Text /Rect [400 600 420 620] /Contents (Check the total) /T (Reviewer) "
      "/M (D:20250304140507+01'00') /C [1 1 0] /Name /Note >>",
      "<< /Type /Annot /Subtype /Stamp /Rect [50 50 200 88] /Name /Draft /Contents (DRAFT) >>",
      "<< /Type /Annot /Subtype /Square /Rect [300 300 400 360] /C [1 0 0] /BS << /W 2 >> >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [72 700 200 712] /QuadPoints [72 712 200 712 72 700 200 700] "
      "/C [1 1 0] /T (Reader) >>",
      "<< /Type /Annot /Subtype /Ink /Rect [100 400 200 500] /InkList [[100 400 150 450 200 500]] /C [0 0 1] "
      "/BS << /W 1 >> >>",
  };
  return pdftest::raw_pdf(objs);
}

// A PDF window whose document is the active one of a real palette manager.
struct PaletteWindow : pdfuitest::PdfWindow {
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  explicit PaletteWindow(const std::string& bytes, const std::string& name = "annots.pdf")
      : PdfWindow(name, bytes) {
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (doc) manager->setActiveDoc(doc->doc_gui);
    settleFor();
  }
  ~PaletteWindow() {
    for (const auto& popup : vxm::pdfui::VXMPdfNotePopup::openPopups()) popup->dismiss();
    vxm::pdfui::VXMPdfNotePopup::openPopups().clear();
    if (manager) {
      manager->hidePalette("Annotations");
      manager->hidePalette("Edit");
    }
    VXMPaletteManager::setShared(nullptr);
  }
  VXMDocManager& ctl() const { return *doc->doc_gui; }
  // The palette's body as the manager shows it (Window menu item chosen).
  template <class Root>
  Root* show(const char* name) {
    choose({QStringLiteral("Window"), QString::fromUtf8(name)});
    settleFor();
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(name);
    if (!panel) return nullptr;
    auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body());
    return chrome ? qobject_cast<Root*>(chrome->body()) : nullptr;
  }
};

// The annotations of every page as qpdf reads the saved file: each
// annotation's dictionary with indirect values resolved one level.
inline std::vector<std::vector<nlohmann::json>> savedAnnotations(const path& file) {
  const std::string text = pdfuitest::peer({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", file.string()});
  std::vector<std::vector<nlohmann::json>> out;
  if (text.empty()) return out;
  const nlohmann::json j = nlohmann::json::parse(text);
  const nlohmann::json& objects = j.at("qpdf").at(1);
  const auto value = [&](const nlohmann::json& v) -> nlohmann::json {
    if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
      return objects.at("obj:" + v.get<std::string>()).value("value", nlohmann::json());
    return v;
  };
  for (const nlohmann::json& page : j.at("pages")) {
    std::vector<nlohmann::json> annots;
    const nlohmann::json dict = value(page.at("object"));
    for (const nlohmann::json& a : value(dict.value("/Annots", nlohmann::json::array()))) {
      nlohmann::json d = value(a);
      for (auto& [key, v] : d.items()) v = value(v);
      annots.push_back(d);
    }
    out.push_back(annots);
  }
  return out;
}

// qpdf's JSON writes text strings as "u:..."; the text without the mark.
inline std::string pdfText(const nlohmann::json& v) {
  const std::string s = v.is_string() ? v.get<std::string>() : std::string();
  return s.rfind("u:", 0) == 0 ? s.substr(2) : s;
}

// The annotations of one subtype.
inline std::vector<nlohmann::json> ofSubtype(const std::vector<nlohmann::json>& annots, const std::string& subtype) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& a : annots)
    if (a.value("/Subtype", "") == subtype) out.push_back(a);
  return out;
}

// The numbers of a JSON array.
inline std::vector<double> numbers(const nlohmann::json& v) {
  std::vector<double> out;
  if (v.is_array())
    for (const nlohmann::json& n : v)
      if (n.is_number()) out.push_back(n.get<double>());
  return out;
}

}  // namespace annotstest
