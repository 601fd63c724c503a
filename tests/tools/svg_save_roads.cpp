// Takes one SVG drawing down the editing roads that must not change its look
// (and two that move it by a known amount, and five that transform it), each from the drawing as
// opened, and writes what the window's Save would write after each, for the
// outside readers (tests/tools/svg_save_roads.py reads them). Some roads end
// in another drawing: everything copied from this one and pasted into a new
// drawing of its size, once, or twice into one whose definitions already
// hold every id this drawing has (the first paste deleted again).
//
//   svg_save_roads [--roads a,b,...] FILE OUTDIR
//
// Without --roads every road.
// Writes OUTDIR/<road>.svg for each road that saved, and one line per road
// on standard output: "<road>\tsaved\t<dx>\t<dy>\t<undo>\t<matrix>" (the
// shift the road gives the picture in user units; <undo> is "undo-same" when
// undoing every step of the road gives back the bytes the drawing saved
// before it, else "undo-differs"; <matrix> the transform a road gave every
// object, about the middle of the drawing, or empty), "<road>\trefused\t<reason>" (the road has nothing to
// work on: no gradient, no object) or "<road>\tfailed\t<reason>" (the
// drawing has no text to save). Exits 0 when the file opened, 2 when the
// model does not read it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "canvas/core/text_boxes.h"
#include "models/vector/model_moves.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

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
  // For a road that transforms the objects: the transform it gave them, in
  // the root's user space, which wrapped around the source's content draws
  // what the road should (the same edit made by hand).
  std::string matrix;
};

// One road's drawings: the source as opened and, for the roads that paste
// into another drawing, that drawing and the text it was opened from.
struct Run {
  VXMSkiaModel& source;
  std::unique_ptr<VXMSkiaModel> target;
  std::string target_text;
};

std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// A new drawing as the window makes one, of the source's size and with the
// properties its root gives everything inside it (a copy carries its
// elements' own attributes, not what they inherit); with clashing set its
// definitions first hold an empty group under every id the source uses,
// so a paste that keeps an id, or links to the drawing's own element of
// that id, draws something else.
std::string new_drawing(VXMSkiaModel& source, bool clashing) {
  const svgscene::Node* root = source.masterScene() ? std::as_const(*source.masterScene()).svg_root() : nullptr;
  std::string svg = "<svg";
  std::string decoys;
  if (root) {
    for (const svgscene::Attr& a : root->attrs) {
      const std::string_view name = a.name;
      // (Prefixed names but xml: would need their namespaces.)
      if (name == "id" || name == "class" || name == "x" || name == "y" || name == "xmlns" ||
          (name.find(':') != std::string_view::npos && !name.starts_with("xml:")) || name.starts_with("data-vxm"))
        continue;
      svg += " " + a.name + "=\"" + escaped(a.value) + "\"";
    }
    std::set<std::string> seen;
    std::vector<const svgscene::Node*> stack{root};
    while (clashing && !stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      if (const std::string& id = n->attr("id"); !id.empty() && seen.insert(id).second)
        decoys += "  <g id=\"" + escaped(id) + "\"/>\n";
      for (const svgscene::Node& c : n->children)
        if (c.is_element()) stack.push_back(&c);
    }
  }
  svg += " xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\""
         " xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
  if (!decoys.empty()) svg += " <defs>\n" + decoys + " </defs>\n";
  return svg + " <g class=\"layer\">\n  <se:title>Layer 1</se:title>\n </g>\n</svg>";
}

// Opens the road's target drawing.
VXMSkiaModel& open_target(Run& run, bool clashing) {
  run.target_text = new_drawing(run.source, clashing);
  run.target = std::make_unique<VXMSkiaModel>();
  need(run.target->loadMasterSVG(run.target_text), "the new drawing does not open");
  return *run.target;
}

// Everything in the source copied, as Copy puts it on the clipboard.
VXMOptString copy_all(VXMSkiaModel& m) {
  const VXMOptString svg = m.masterCopySelectionSVG(all_objects(m));
  need(svg.has_value(), "the objects cannot be copied");
  return svg;
}

VXMStrings paste(VXMSkiaModel& target, const VXMOptString& svg) {
  const VXMStrings pasted = target.masterPasteSVG(svg, std::nullopt, "top", std::nullopt, std::nullopt, "Paste");
  need(!pasted.empty(), "the copy cannot be pasted");
  return pasted;
}

using Road = std::function<Shift(Run&)>;

// The middle of the drawing in the root's user space: of its viewBox, else
// of its width and height in user units, else the origin.
std::pair<double, double> drawing_centre(VXMSkiaModel& m) {
  const svgscene::Node* root = m.masterScene() ? std::as_const(*m.masterScene()).svg_root() : nullptr;
  if (!root) return {0, 0};
  double box[4] = {0, 0, 0, 0};
  if (std::sscanf(root->attr("viewBox").c_str(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &box[0], &box[1], &box[2],
                  &box[3]) == 4 &&
      box[2] > 0 && box[3] > 0)
    return {box[0] + box[2] / 2, box[1] + box[3] / 2};
  char* end = nullptr;
  const std::string w = root->attr("width"), h = root->attr("height");
  const double wv = std::strtod(w.c_str(), &end);
  const bool w_plain = end && end != w.c_str() && (*end == 0 || std::string(end) == "px");
  const double hv = std::strtod(h.c_str(), &end);
  const bool h_plain = end && end != h.c_str() && (*end == 0 || std::string(end) == "px");
  return {w_plain ? wv / 2 : 0, h_plain ? hv / 2 : 0};
}

// A road that transforms every object about the middle of the drawing as
// the transform handles and palette commit it.
Road transform_road(const char* kind, double sx, double sy, double angle, const char* axis) {
  return [=](Run& r) {
    VXMSkiaModel& m = r.source;
    const auto [px, py] = drawing_centre(m);
    const VXMOptString axis_text = axis ? VXMOptString(axis) : std::nullopt;
    // The hand-made edit transforms pattern tiles too: so does the scale
    // with its option on (off, tiles stay where they lie, by design).
    const bool tiles = m.masterGetTransformPatternTiles();
    m.masterSetTransformPatternTiles(true);
    const bool done =
        !m.masterTransformCommit(all_objects(m), kind, sx, sy, angle, axis_text, 9, px, py, true, false, "Transform")
             .empty();
    m.masterSetTransformPatternTiles(tiles);
    need(done, "the objects cannot be transformed");
    Shift s;
    s.matrix = vxm_transform_matrix_text(kind, axis ? axis : "", sx, sy, angle, px, py);
    return s;
  };
}

const std::vector<std::pair<std::string, Road>>& roads() {
  static const std::vector<std::pair<std::string, Road>> list = {
      {"open-save", [](Run&) { return Shift{}; }},
      {"group-ungroup",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         for (const VXMStrings& layer : objects_by_layer(m)) {
           const VXMStrings group = m.masterGroup(layer, std::nullopt);
           need(!group.empty(), "the objects cannot be grouped");
           need(!m.masterUngroup(group).empty(), "the group cannot be ungrouped");
         }
         return Shift{};
       }},
      {"move-and-back",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         const VXMStrings all = all_objects(m);
         need(!m.masterMoveSelection(all, 10, 10, false, "Move").empty(), "the objects cannot be moved");
         need(!m.masterMoveSelection(all, -10, -10, false, "Move").empty(), "the objects cannot be moved back");
         return Shift{};
       }},
      {"move",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         need(!m.masterMoveSelection(all_objects(m), 10, 10, false, "Move").empty(), "the objects cannot be moved");
         return Shift{10, 10, {}};
       }},
      {"nudge",
       [](Run& r) {
         // Ten key presses of one unit each way.
         VXMSkiaModel& m = r.source;
         const VXMStrings all = all_objects(m);
         for (int32_t i = 0; i < 10; ++i) need(m.masterNudgeSelection(all, 1, 1), "the objects cannot be nudged");
         return Shift{10, 10, {}};
       }},
      {"rotate-and-back",
       [](Run& r) {
         // A quarter turn about the origin and back, as the rotate handle commits it.
         VXMSkiaModel& m = r.source;
         const VXMStrings all = all_objects(m);
         for (double angle : {90.0, -90.0})
           need(!m.masterTransformCommit(all, "rotate", 100, 100, angle, std::nullopt, 9, 0, 0, true, false, "Rotate")
                     .empty(),
                "the objects cannot be rotated");
         return Shift{};
       }},
      {"scale-and-back",
       [](Run& r) {
         // Twice the size about the origin and half of that, as the scale handles commit it.
         VXMSkiaModel& m = r.source;
         const VXMStrings all = all_objects(m);
         for (double percent : {200.0, 50.0})
           need(!m.masterTransformCommit(all, "scale", percent, percent, 0, std::nullopt, 9, 0, 0, true, false,
                                         "Scale")
                     .empty(),
                "the objects cannot be scaled");
         return Shift{};
       }},
      // Transforms that change the look, each read against the source with
      // its content wrapped in the same transform.
      {"scale", transform_road("scale", 150, 150, 0, nullptr)},
      {"scale-uneven", transform_road("scale", 140, 70, 0, nullptr)},
      {"rotate", transform_road("rotate", 100, 100, 30, nullptr)},
      {"skew", transform_road("shear", 100, 100, 20, nullptr)},
      {"flip", transform_road("reflect", 100, 100, 0, nullptr)},
      {"delete-undo",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         need(m.masterDeleteSelection(all_objects(m)), "the objects cannot be deleted");
         need(m.undo(), "the delete cannot be undone");
         return Shift{};
       }},
      {"convert-to-path",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         need(!m.masterConvertToPath(all_objects(m)).empty(), "nothing converts to a path");
         return Shift{};
       }},
      {"forward-backward",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         // Each object a step up and a step down again: the same order.
         // (The topmost one cannot go up: it does not go down either.)
         for (const std::string& n : all_objects(m))
           if (m.masterZOrder({n}, "up")) m.masterZOrder({n}, "down");
         return Shift{};
       }},
      {"lock-unlock",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         need(m.masterLockSelection(all_objects(m)), "the objects cannot be locked");
         need(m.masterUnlockAll(), "nothing to unlock");
         return Shift{};
       }},
      {"show-all",
       [](Run& r) {
         // Shows what the source hides: the picture hide-show is read against.
         need(r.source.masterShowAll(), "nothing hidden");
         return Shift{};
       }},
      {"hide-show",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         need(m.masterHideSelection(all_objects(m)), "the objects cannot be hidden");
         need(m.masterShowAll(), "nothing to show");
         return Shift{};
       }},
      {"rename-layer",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         const VXMOptString current = m.masterCurrentLayerName();
         need(current.has_value(), "no layer");
         need(m.masterLayerRename(current, *current + " renamed"), "the layer cannot be renamed");
         return Shift{};
       }},
      {"paste-in-place-delete",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         const VXMStrings all = all_objects(m);
         const VXMOptString svg = m.masterCopySelectionSVG({all.front()});
         need(svg.has_value(), "the object cannot be copied");
         const VXMStrings pasted = m.masterPasteSVG(svg, std::nullopt, "front", all.front(), std::nullopt, "Paste in Front");
         need(!pasted.empty(), "the copy cannot be pasted");
         need(m.masterDeleteSelection(pasted), "the copy cannot be deleted");
         return Shift{};
       }},
      {"add-unused-colors",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
         m.masterSwatchAutocreate();
         return Shift{};
       }},
      {"gradient-stops",
       [](Run& r) {
         VXMSkiaModel& m = r.source;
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
      {"duplicate-delete",
       [](Run& r) {
         // The copies stand where the originals stood, on top of their
         // parents' children; with the originals gone the order is theirs.
         VXMSkiaModel& m = r.source;
         const VXMStrings all = all_objects(m);
         need(!m.masterDuplicateSelection(all).empty(), "the objects cannot be duplicated");
         need(m.masterDeleteSelection(all), "the originals cannot be deleted");
         return Shift{};
       }},
      {"paste-into-new",
       [](Run& r) {
         paste(open_target(r, false), copy_all(r.source));
         return Shift{};
       }},
      {"paste-twice-into-clashing",
       [](Run& r) {
         const VXMOptString svg = copy_all(r.source);
         VXMSkiaModel& target = open_target(r, true);
         const VXMStrings first = paste(target, svg);
         paste(target, svg);
         need(target.masterDeleteSelection(first), "the first paste cannot be deleted");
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
  // Texts measured as the application measures them (its launch installs this).
  vxm_install_text_measurer();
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
    Run run{m, nullptr, text};
    Shift shift;
    try {
      shift = road(run);
    } catch (const Refused& r) {
      std::printf("%s\trefused\t%s\n", name.c_str(), r.reason.c_str());
      continue;
    }
    VXMSkiaModel& saved_from = run.target ? *run.target : m;
    const VXMOptString saved = saved_from.serializeMasterForSave();
    if (!saved || saved->empty()) {
      std::printf("%s\tfailed\tno text to save\n", name.c_str());
      continue;
    }
    std::ofstream(positional[1] + "/" + name + ".svg", std::ios::binary) << *saved;
    // Every step of the road undone: the drawing saves as it opened.
    for (int32_t steps = 0; saved_from.canUndo() && steps < 10000; ++steps)
      if (!saved_from.undo()) break;
    const VXMOptString undone = saved_from.serializeMasterForSave();
    const bool same = undone && *undone == run.target_text;
    std::printf("%s\tsaved\t%g\t%g\t%s\t%s\n", name.c_str(), shift.dx, shift.dy, same ? "undo-same" : "undo-differs",
                shift.matrix.c_str());
    if (!same && undone)
      std::ofstream(positional[1] + "/" + name + ".undone.svg", std::ios::binary) << *undone;
  }
  return 0;
}
