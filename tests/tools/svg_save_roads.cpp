// Takes one SVG drawing down the editing roads that must not change its look
// (and one that moves it by a known amount), each from the drawing as
// opened, and writes what the window's Save would write after each, for the
// outside readers (tests/tools/svg_save_roads.py reads them).
//
//   svg_save_roads [--roads a,b,...] FILE OUTDIR
//
// Writes OUTDIR/<road>.svg for each road that saved, and one line per road
// on standard output: "<road>\tsaved\t<dx>\t<dy>" (the shift the road
// gives the picture in user units), "<road>\trefused\t<reason>" (the road
// has nothing to work on: no gradient, no object) or "<road>\tfailed\t
// <reason>" (the drawing has no text to save). Exits 0 when the file
// opened, 2 when the model does not read it.
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "models/vector/skia_model.h"

namespace {

struct Refused {
  std::string reason;
};

void need(bool ok, const std::string& reason) {
  if (!ok) throw Refused{reason};
}

// The selectable objects of every layer, layer by layer.
std::vector<VXMStrings> objects_by_layer(VXMSkiaModel& m) {
  std::vector<VXMStrings> out;
  const VXMOptString layers = m.masterLayersJSONWithCurrentLayer(std::nullopt);
  nlohmann::json list = layers ? nlohmann::json::parse(*layers, nullptr, false) : nlohmann::json();
  if (list.is_array())
    for (const nlohmann::json& l : list)
      if (l.is_object() && l.contains("name") && l["name"].is_string()) {
        VXMStrings objects = m.masterSelectAllNids(l["name"].get<std::string>());
        if (!objects.empty()) out.push_back(std::move(objects));
      }
  return out;
}

VXMStrings all_objects(VXMSkiaModel& m) {
  VXMStrings all;
  for (const VXMStrings& l : objects_by_layer(m)) all.insert(all.end(), l.begin(), l.end());
  need(!all.empty(), "no object to select");
  return all;
}

struct Shift {
  double dx = 0, dy = 0;
};

using Road = std::function<Shift(VXMSkiaModel&)>;

const std::vector<std::pair<std::string, Road>>& roads() {
  static const std::vector<std::pair<std::string, Road>> list = {
      {"open-save", [](VXMSkiaModel&) { return Shift{}; }},
      {"group-ungroup",
       [](VXMSkiaModel& m) {
         for (const VXMStrings& layer : objects_by_layer(m)) {
           const VXMStrings group = m.masterGroup(layer, std::nullopt);
           need(!group.empty(), "the objects cannot be grouped");
           need(!m.masterUngroup(group).empty(), "the group cannot be ungrouped");
         }
         return Shift{};
       }},
      {"move-and-back",
       [](VXMSkiaModel& m) {
         const VXMStrings all = all_objects(m);
         need(!m.masterMoveSelection(all, 10, 10, false, "Move").empty(), "the objects cannot be moved");
         need(!m.masterMoveSelection(all, -10, -10, false, "Move").empty(), "the objects cannot be moved back");
         return Shift{};
       }},
      {"move",
       [](VXMSkiaModel& m) {
         need(!m.masterMoveSelection(all_objects(m), 10, 10, false, "Move").empty(), "the objects cannot be moved");
         return Shift{10, 10};
       }},
      {"forward-backward",
       [](VXMSkiaModel& m) {
         // Each object a step up and a step down again: the same order.
         for (const std::string& n : all_objects(m)) {
           m.masterZOrder({n}, "up");
           m.masterZOrder({n}, "down");
         }
         return Shift{};
       }},
      {"lock-unlock",
       [](VXMSkiaModel& m) {
         need(m.masterLockSelection(all_objects(m)), "the objects cannot be locked");
         need(m.masterUnlockAll(), "nothing to unlock");
         return Shift{};
       }},
      {"hide-show",
       [](VXMSkiaModel& m) {
         need(m.masterHideSelection(all_objects(m)), "the objects cannot be hidden");
         need(m.masterShowAll(), "nothing to show");
         return Shift{};
       }},
      {"rename-layer",
       [](VXMSkiaModel& m) {
         const VXMOptString current = m.masterCurrentLayerName();
         need(current.has_value(), "no layer");
         need(m.masterLayerRename(current, *current + " renamed"), "the layer cannot be renamed");
         return Shift{};
       }},
      {"paste-in-place-delete",
       [](VXMSkiaModel& m) {
         const VXMStrings all = all_objects(m);
         const VXMOptString svg = m.masterCopySelectionSVG({all.front()});
         need(svg.has_value(), "the object cannot be copied");
         const VXMStrings pasted = m.masterPasteSVG(svg, std::nullopt, "front", all.front(), std::nullopt, "Paste in Front");
         need(!pasted.empty(), "the copy cannot be pasted");
         need(m.masterDeleteSelection(pasted), "the copy cannot be deleted");
         return Shift{};
       }},
      {"add-unused-colors",
       [](VXMSkiaModel& m) {
         m.masterSwatchAutocreate();
         return Shift{};
       }},
      {"gradient-stops",
       [](VXMSkiaModel& m) {
         // Every gradient fill and stroke given its own stops again.
         int32_t found = 0;
         for (const std::string& n : all_objects(m))
           for (const char* target : {"fill", "stroke"}) {
             const nlohmann::json g = m.masterGetGradient({n}, std::string(target));
             if (!g.is_object()) continue;
             ++found;
             nlohmann::json params = nlohmann::json::object();
             for (const char* k : {"startRadius", "endRadius", "focusOffset"})
               if (g.contains(k)) params[k] = g[k];
             m.masterSetGradient({n}, std::string(target), g.value("type", "linear"), g.value("angle", 0.0),
                                 g.value("spreadMethod", ""), g["stops"], params);
           }
         need(found > 0, "no gradient");
         return Shift{};
       }},
  };
  return list;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> wanted;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--roads" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string r; std::getline(list, r, ',');) wanted.insert(r);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: svg_save_roads [--roads a,b,...] FILE OUTDIR\n");
    return 64;
  }
  const std::string text = read_file(positional[0]);
  {
    VXMSkiaModel probe;
    std::string reason;
    if (!probe.loadMasterSVG(text, &reason)) {
      std::printf("(open)\trefused\t%s\n", reason.c_str());
      return 2;
    }
  }
  for (const auto& [name, road] : roads()) {
    if (!wanted.empty() && !wanted.count(name)) continue;
    VXMSkiaModel m;
    m.loadMasterSVG(text);
    Shift shift;
    try {
      shift = road(m);
    } catch (const Refused& r) {
      std::printf("%s\trefused\t%s\n", name.c_str(), r.reason.c_str());
      continue;
    }
    const VXMOptString saved = m.serializeMasterForSave();
    if (!saved || saved->empty()) {
      std::printf("%s\tfailed\tno text to save\n", name.c_str());
      continue;
    }
    std::ofstream(positional[1] + "/" + name + ".svg", std::ios::binary) << *saved;
    std::printf("%s\tsaved\t%g\t%g\n", name.c_str(), shift.dx, shift.dy);
  }
  return 0;
}
