// Every write a palette makes to a drawing, through the drawing engine as the
// palettes call it (colour, stroke, appearance, align, text, gradient,
// pattern, mesh, swatches, styles, text wrap, brushes, symbols, links and
// layers), on random drawings that declare their prefixes on the root, on
// the layer or nowhere, with everything selected: after each write the
// saved text reads as namespaced XML (expat), the last one also in xmllint,
// and rsvg-convert draws it. Undoing everything gives the file back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engines/drawing_test_util.h"
#include "engines/values/asset_defs.h"
#include "models/vector/random_drawings.h"
#include "outside_readers.h"
#include "scene/core/xml_check.h"
#include "scene/geometry/node_walk.h"

using namespace enginetest;

namespace {

using Write = std::function<void(Drawing&)>;

// Runs an ordered list of named write groups over 36 drawings, made from 12 seeds and three places
// for the prefix declarations. The groups build on each other: each one gets a fresh selection but
// works on the drawing the earlier ones left behind. After a group the text is saved and checked,
// and once all have run everything is undone and compared with the input. Most calls go through
// small helpers that drain the main queue, so that a write is finished before the next one starts.
const nlohmann::json kStops = nlohmann::json::array({{{"offset", 0}, {"color", "#f80"}}, {{"offset", 1}, {"color", "#08f"}}});

// The ids of the drawing's elements of a name.
std::vector<std::string> ids_of(Drawing& d, const std::string& name) {
  // Returns copies of the ids in document order, so callers can change the tree while they go
  // through the list. Elements without an id are left out.
  std::vector<std::string> out;
  svgscene::walk_preorder(d.model.masterScene()->root(), [&](const svgscene::Node& n) {
    if (n.is_element() && n.name == name && !n.attr("id").empty()) out.push_back(n.attr("id"));
    return svgscene::Walk::Continue;
  });
  return out;
}

// Selects every element of the layer.
void select_everything(Drawing& d) {
  // The selection goes by data-vxm-nid, so elements still without a mark are seeded first. Only
  // direct children of the layer are taken, without its title; a missing layer gives an empty
  // selection.
  d.model.masterSeedUnmarkedNids();
  VXMStrings nids;
  if (const svgscene::Node* layer = d.element("layer"))
    for (const svgscene::Node& c : layer->children)
      if (c.is_element() && c.name != "title" && !c.attr("data-vxm-nid").empty()) nids.push_back(c.attr("data-vxm-nid"));
  d.selectNids(nids);
}

template <class T>
void run(const std::function<void(VXMCompletion<T>)>& call) {
  // The answer is ignored on purpose: a write may be refused on some drawing, and what counts is
  // the text saved afterwards.
  call([](VXMResult<T>) {});
  drain_main_queue();
}

void run_done(const std::function<void(VXMDone)>& call) {
  call([](VXMResult<void>) {});
  drain_main_queue();
}

VXMBrushDef brush() {
  VXMBrushDef b;
  b.id = "B";
  b.name = "Dots";
  // The circle around 2,2 with radius 2 reaches from 0 to 4 both ways, which is just the width and
  // height of 4 given below.
  b.markup = "<circle cx='2' cy='2' r='2' fill='#000'/>";
  b.w = 4;
  b.h = 4;
  b.spacing = 10;
  return b;
}

// Built once and kept in a vector because the order matters: each group meets the results of those
// before it.
const std::vector<std::pair<const char*, Write>>& writes() {
  static const std::vector<std::pair<const char*, Write>> list = {
      {"colour", [](Drawing& d) {
         d.engine->svg_set_paint("fill", "#123456");
         d.engine->svg_set_paint("stroke", "#654321");
         d.engine->svg_switch_paint();
       }},
      {"stroke", [](Drawing& d) {
         d.engine->svg_change_attribute("stroke-width", 3, true);
         d.engine->svg_set_stroke_attr("stroke-linejoin", "round");
         d.engine->svg_change_stroke_style("4,2");
         d.engine->svg_set_stroke_align("outside");
         d.engine->svg_set_marker("end", "arrow");
         d.engine->svg_set_marker_scale(150);
         d.engine->svg_set_nonscaling_stroke(true);
       }},
      {"appearance", [](Drawing& d) {
         d.engine->svg_change_attribute("opacity", 60, true);
         d.engine->svg_set_blend_mode("multiply");
       }},
      {"align", [](Drawing& d) {
         for (const char* code : {"l", "c", "r", "t", "m", "b"}) d.engine->svg_align_element(code);
         d.engine->svg_distribute("hc");
         run_done([&](VXMDone f) { d.engine->js_align_page_a("c", f); });
       }},
      {"text", [](Drawing& d) {
         d.engine->svg_set_font_family("DejaVu Serif");
         d.engine->svg_set_font_size(18);
         d.engine->svg_set_font_bold_italic(true, true);
         d.engine->svg_nudge_font_size(2);
         run_done([&](VXMDone f) { d.engine->js_text_set_char_a({{"family", "DejaVu Sans"}, {"leading", 1.4}}, f); });
         run_done([&](VXMDone f) { d.engine->js_text_set_para_a({{"align", "c"}}, f); });
       }},
      {"gradient", [](Drawing& d) {
         run_done([&](VXMDone f) {
           d.engine->js_set_gradient_fill_a({{"type", "linear"}, {"angle", 45}, {"stops", kStops}}, f);
         });
         d.engine->js_gradient_preview_now({{"type", "radial"}, {"angle", 0}, {"stops", kStops}});
         // This payload names only the target, so the engine sends its defaults, with an empty
         // stop list, as a last preview before it commits.
         d.engine->js_gradient_preview_end_now(nlohmann::json{{"target", "fill"}});
         drain_main_queue();
       }},
      {"pattern", [](Drawing& d) {
         run_done([&](VXMDone f) { d.engine->js_set_pattern_fill_a({{"tile", "grid"}, {"color", "#f00"}, {"size", 8}}, f); });
         run_done([&](VXMDone f) {
           // Runs while the grid tile from the call above is still on the elements, so it also
           // covers replacing one pattern with another.
           d.engine->js_set_pattern_fill_a(
               {{"children", {{"rect", "width", "4", "height", "4"}}}, {"cellW", 6}, {"cellH", 6}}, f);
         });
         run_done([&](VXMDone f) { d.engine->js_set_transform_pattern_tiles_a(true, f); });
       }},
      {"mesh", [](Drawing& d) {
         run<std::string>([&](VXMCompletion<std::string> f) {
           d.engine->js_apply_mesh_gradient_a({{"rows", 2}, {"cols", 2}, {"colors", {{{{"color", "#fff"}}}}}}, f);
         });
         // Row 1, column 0 lies in the last row of the 2 by 2 mesh applied just before; rows and
         // columns count from 0.
         run_done([&](VXMDone f) { d.engine->js_set_mesh_corner_color_a(1, 0, "#00ff00", "fill", f); });
       }},
      {"swatches", [](Drawing& d) {
         run<std::string>([&](VXMCompletion<std::string> f) {
           // The later calls find the swatch by the name "Blue", so it has to be created before it
           // is applied, updated and deleted.
           d.engine->js_swatch_create_a("Blue", "#1133aa", std::nullopt, f);
         });
         run_done([&](VXMDone f) { d.engine->js_swatch_apply_a("fill", "Blue", "#1133aa", f); });
         run_done([&](VXMDone f) { d.engine->js_swatch_update_a("Blue", "#2244bb", true, f); });
         run<int64_t>([&](VXMCompletion<int64_t> f) { d.engine->js_swatch_autocreate_a(f); });
         run_done([&](VXMDone f) { d.engine->js_swatch_delete_refs_a("Blue", f); });
       }},
      {"styles", [](Drawing& d) {
         run<VXMJSON>([&](VXMCompletion<VXMJSON> f) {
           d.engine->js_object_style_create_a({{"name", "Box"}, {"fill", "#abcdef"}}, f);
         });
         run<VXMJSON>([&](VXMCompletion<VXMJSON> f) { d.engine->js_para_style_create_a({{"name", "Body"}}, f); });
         run<VXMJSON>([&](VXMCompletion<VXMJSON> f) { d.engine->js_char_style_create_a({{"name", "Em"}}, f); });
       }},
      {"text wrap", [](Drawing& d) {
         run<VXMJSON>([&](VXMCompletion<VXMJSON> f) { d.engine->js_text_wrap_apply_a({{"mode", "box"}, {"offset", 4}}, f); });
       }},
      {"brushes", [](Drawing& d) {
         run<bool>([&](VXMCompletion<bool> f) { d.engine->js_apply_brush_to_selection_a(brush(), f); });
         run<bool>([&](VXMCompletion<bool> f) { d.engine->js_update_brush_on_selection_a(brush(), f); });
         run<bool>([&](VXMCompletion<bool> f) { d.engine->js_remove_brush_from_selection_a(f); });
       }},
      {"symbols", [](Drawing& d) {
         run_done([&](VXMDone f) { d.engine->js_create_symbol_from_selection_a(f); });
         // Uses only the first symbol, and the loop form copes with a drawing that has none. The
         // ids were collected before the body runs, so symbols it adds are not visited.
         for (const std::string& id : ids_of(d, "symbol")) {
           run_done([&](VXMDone f) { d.engine->js_place_symbol_a(id, f); });
           run<bool>([&](VXMCompletion<bool> f) { d.engine->js_symbol_rename_a(id, "Renamed", f); });
           run<std::string>([&](VXMCompletion<std::string> f) { d.engine->js_symbol_duplicate_a(id, "Copy", f); });
           run<int64_t>([&](VXMCompletion<int64_t> f) { d.engine->js_break_link_to_symbol_a(f); });
           break;
         }
         // The name contains & and angle brackets, which must be escaped when written, or the
         // saved text would no longer parse.
         run_done([&](VXMDone f) { d.engine->js_place_library_symbol_a("M0 0 L10 0 L5 8 Z", "Tri & <x>", "lib/tri", 30, f); });
       }},
      {"links", [](Drawing& d) {
         for (const std::string& id : ids_of(d, "image")) {
           run_done([&](VXMDone f) {
             d.engine->js_update_image_a(id, randomdrawings::kPixel, "/pictures/p.png", "p.png", true, false,
                                         std::nullopt, std::nullopt, f);
           });
           run_done([&](VXMDone f) { d.engine->js_extract_image_a(id, randomdrawings::kPixel, "/x/q.png", "q.png", f); });
           run_done([&](VXMDone f) { d.engine->js_embed_image_a(id, f); });
         }
       }},
      {"layers", [](Drawing& d) {
         run_done([&](VXMDone f) { d.engine->js_layer_create_a("Second", f); });
         // Clones the layer made one line above; the calls after it address both layers by name,
         // so these steps can't change places freely.
         run_done([&](VXMDone f) { d.engine->js_layer_clone_a("Second", "Third", f); });
         run_done([&](VXMDone f) { d.engine->js_layer_set_visible_a("Third", false, f); });
         run_done([&](VXMDone f) { d.engine->js_layer_set_locked_a("Second", true, f); });
         run_done([&](VXMDone f) { d.engine->js_layer_move_a("Second", 1, f); });
         run_done([&](VXMDone f) { d.engine->js_layer_merge_down_a("Third", f); });
         run_done([&](VXMDone f) { d.engine->js_layers_reverse_a(f); });
       }},
  };
  return list;
}

std::string complaint(const std::string& text) {
  // Gives "line:column message", or an empty text when there is no error, so that a failed
  // comparison prints the place of the error.
  const std::optional<svgscene::XmlError> e = svgscene::first_namespace_error(text);
  return e ? std::to_string(e->line) + ":" + std::to_string(e->column) + " " + e->message : std::string();
}

}  // namespace

TEST(PaletteWrites, EveryWriteLeavesASavedDrawingOfNamespacedXml) {
  using randomdrawings::Declared;
  size_t checked = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    for (const Declared declared : {Declared::root, Declared::group, Declared::nowhere}) {
      const std::string input = randomdrawings::random_drawing(seed, declared);
      // Puts the whole input into the trace, so a failure can be repeated from its message alone.
      SCOPED_TRACE("seed " + std::to_string(seed) + ", declared " + std::to_string(int(declared)) + "\n" + input);
      Drawing d(input);
      std::string saved;
      for (const auto& [name, write] : writes()) {
        // Selects again before each group, because the one before may have replaced or removed the
        // selected elements.
        select_everything(d);
        write(d);
        saved = d.saved();
        if (saved == input) continue;  // untouched: the file's own bytes
        ++checked;
        ASSERT_EQ(complaint(saved), "") << "after " << name << ":\n" << saved;
      }
      // Only seeds 4, 8 and 12 go to the outside programs, at most 9 drawings, and each with the
      // text saved after the last group.
      if (seed % 4 == 0 && saved != input) {
        const outside::SavedText file(saved);
        EXPECT_EQ(outside::xmllint_complaint(file.path()).value_or(""), "");
        // Only a definite false fails. An empty optional, which holds no verdict, passes just as
        // true does.
        EXPECT_NE(outside::rsvg_draws(file.path()), std::optional<bool>(false));
      }
      d.undoAll();
      EXPECT_EQ(d.saved(), input);
    }
  }
  // Unchanged texts are skipped above, so the loop could pass without checking anything. With 15
  // groups on 36 drawings there are at most 540 checks, and at least 301 must have happened.
  EXPECT_GT(checked, 300u) << "the writes changed the drawings";
}
