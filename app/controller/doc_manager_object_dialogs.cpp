// The Object and Path menus' commands that act at once (Create Outlines,
// Transform Again, the extended pathfinder, Add Anchor Points, Subdivide)
// and those that first ask in a dialog (Round Selected Corners, Average,
// Rasterize, Expand, Flatten Transparency, Create Gradient Mesh, Blend
// Options).
//
// A dialog opens in a floating window of its own (any number side by side);
// its OK closes it at once and starts the command in a later main-queue turn
// on the engine of that moment, so it acts on the selection of that moment.
// Where the engine answers that it did nothing, the command says so in one
// alert; engine failures end it silently.
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/mesh_request.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/object_dialogs.h"
#include "app/settings/pref_ui_obj.h"
#include "app/values/colour/colour_values.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "scene/paint/color_values.h"

namespace {

using ObjectDialogsWeak = std::weak_ptr<VXMDocManager>;
using ObjectDialogsEngine = std::shared_ptr<VXMEditorEngine>;

// Used for two cases: the engine reporting zero converted objects, and there being no engine to
// ask.
constexpr const char* kCreateOutlinesNothing = "Create Outlines: nothing to convert — select a text object.";
constexpr const char* kExpandNothing = "Expand: nothing to expand — select a shape, path, or a group of them.";
constexpr const char* kFlattenNothing =
    "Flatten Transparency: nothing in the selection could be flattened. Gradients, patterns and placed images keep "
    "their transparency — use Object ▸ Rasterize… for those.";
constexpr const char* kMeshNothing =
    "Create Gradient Mesh: the selection could not be meshed — select a filled shape or closed path.";
constexpr const char* kBlendRebuildFailed = "Blend Options: the selected blend could not be rebuilt.";

// The engine step of a command: in a later main-queue turn, on the engine of
// that moment, while the controller lives. Without an engine, `noEngine` runs
// (when given) instead.
void objectDialogsTask(const ObjectDialogsWeak& weak,
                       std::function<void(VXMDocManager& self, const ObjectDialogsEngine& engine)> step,
                       std::function<void(VXMDocManager& self)> noEngine = {}) {
  // The controller is captured weakly and locked when the turn comes, so a document closed in
  // between simply drops the command. From then on the shared_ptr holds it until the step returns.
  // The engine is looked up here and not at the call, so a switch of engine in between is
  // respected.
  platform::MainQueue::shared().post([weak, step = std::move(step), noEngine = std::move(noEngine)] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    ObjectDialogsEngine engine = self->activeEngine();
    if (!engine) {
      if (noEngine) noEngine(*self);
      return;
    }
    step(*self, engine);
  });
}

// An answer handler that shows `message` (while the controller lives) when
// the answer says nothing was done; a failure shows nothing.
template <class T>
VXMCompletion<T> objectDialogsAlertWhen(const ObjectDialogsWeak& weak, std::function<bool(const T&)> nothingDone,
                                        const char* message, std::function<void(VXMDocManager&)> then = {}) {
  // The handler may be called long after the command began, hence the weak pointer and the fresh
  // lock. nothingDone is called without a check and must be given; then may be left empty. It runs
  // after the alert and is skipped along with it on failure.
  return [weak, nothingDone = std::move(nothingDone), message, then = std::move(then)](VXMResult<T> r) {
    if (!r.ok()) return;
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (nothingDone(r.value())) self->presentCommandAlert(message);
    if (then) then(*self);
  };
}

}  // namespace

// ---- the mesh request ------------------------------------------------------------------------------------

std::string vxmNormalizeMeshSeedColor(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // The lowercase copy serves the tests and the name lookup; a # or rgb colour is passed on in its
  // original case. " Red " is trimmed, looked up as "red" and returned as hex.
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A prefix test, so "rgba(...)" takes this path as well as "rgb(...)".
  if (!lower.empty() && (lower.front() == '#' || lower.rfind("rgb", 0) == 0)) return normalizeGradientColor(text);
  // The named colours; "transparent" is none of them.
  if (lower != "transparent") {
    const auto& names = svgscene::named_colors();
    if (auto it = names.find(lower); it != names.end()) return svgscene::color_to_hex(it->second);
  }
  // Reached for empty text, for "transparent" and for names not in the table, so the mesh has a
  // solid colour to start from.
  return "#000000";
}

// Builds one colour per mesh node, not per cell, so 4 rows and 4 columns give 5 lists of 5
// colours. The appearance decides where the seed is lightened: flat nowhere, toCenter most in the
// middle, toEdge most along the border.
VXMJSON vxmMeshColorGrid(const std::string& seed, int rows, int cols, VXMMeshAppearance appearance,
                         double highlight) {
  const VXMColorValue c = rgbFromHex(seed);
  // At least one cell each way, which also keeps the divisions by R and C below away from zero.
  const int R = std::max(rows, 1), C = std::max(cols, 1);
  VXMJSON grid = VXMJSON::array();
  for (int e = 0; e <= R; ++e) {
    // Runs from 0 on the first and last line to 1 in the middle: with R = 4 the weights are 0,
    // 0.5, 1, 0.5, 0. With an odd count no line lies in the middle, so for R = 3 the peak is 2/3.
    // With R = 1 both are 0, so toCenter leaves the seed unchanged and toEdge lightens all nodes
    // alike.
    const double rowWeight = 1 - std::fabs(2.0 * e / R - 1);
    VXMJSON row = VXMJSON::array();
    for (int i = 0; i <= C; ++i) {
      // The product makes the border 0 on all four sides. In a 4 by 4 mesh the node at row 1,
      // column 2 gets 1 * 0.5 = 0.5.
      const double w = (1 - std::fabs(2.0 * i / C - 1)) * rowWeight;
      double t = 0;
      if (appearance == VXMMeshAppearance::toCenter) t = highlight * w;
      if (appearance == VXMMeshAppearance::toEdge) t = highlight * (1 - w);
      // Moves a channel by the fraction t of its distance to 1: 0.2 with t = 0.5 becomes 0.2 + 0.8
      // * 0.5 = 0.6. The clamp keeps the result within 0 to 1 for a highlight outside that range.
      auto lift = [t](double v) { return std::clamp(v + (1 - v) * t, 0.0, 1.0); };
      row.push_back({{"color", hexStringFromRGB(lift(c.r), lift(c.g), lift(c.b))}, {"opacity", 1.0}});
    }
    grid.push_back(std::move(row));
  }
  return grid;
}

// Here rows and cols count cells, while colors holds nodes. A grid from vxmMeshColorGrid for the
// same counts, each at least 1, has the matching one extra line each way.
VXMJSON vxmMeshRequest(int rows, int cols, VXMJSON colors) {
  return {{"target", "fill"}, {"rows", rows}, {"cols", cols}, {"colors", std::move(colors)}};
}

// ---- commands that act at once ----------------------------------------------------------------------------

void VXMDocManager::x_create_outlines() {
  const ObjectDialogsWeak weak = weakSelf();
  objectDialogsTask(
      weak,
      [weak](VXMDocManager&, const ObjectDialogsEngine& engine) {
        engine->js_create_outlines_a(objectDialogsAlertWhen<int64_t>(
            weak, [](const int64_t& made) { return made == 0; }, kCreateOutlinesNothing));
      },
      [](VXMDocManager& self) { self.presentCommandAlert(kCreateOutlinesNothing); });
}

void VXMDocManager::x_transform_again() {
  // The empty completion means the answer is not looked at, so this command shows no alert when
  // there was nothing to repeat. The copying variant, Add Anchor Points and Subdivide do the same.
  objectDialogsTask(weakSelf(), [](VXMDocManager&, const ObjectDialogsEngine& e) { e->js_transform_again_a({}); });
}

void VXMDocManager::x_transform_again_copy() {
  objectDialogsTask(weakSelf(),
                    [](VXMDocManager&, const ObjectDialogsEngine& e) { e->js_transform_again_copy_a({}); });
}

void VXMDocManager::x_pathfinder_ex(const QVariant& operation) {
  // Turns away the invalid QVariant that performMenuAction passes when the sender is not a menu
  // item, and represented objects of other types.
  if (operation.typeId() != QMetaType::QString) return;
  runPathfinderEx(operation.toString().toStdString(), {});
}

void VXMDocManager::x_add_anchor_points() {
  objectDialogsTask(weakSelf(), [](VXMDocManager&, const ObjectDialogsEngine& e) { e->js_add_anchor_points_a({}); });
}

void VXMDocManager::x_subdivide_path() {
  objectDialogsTask(weakSelf(), [](VXMDocManager&, const ObjectDialogsEngine& e) { e->js_subdivide_path_a({}); });
}

// ---- commands with a dialog -------------------------------------------------------------------------------

void VXMDocManager::x_round_selected_corners() {
  // The callbacks are written before the dialog exists, so they reach it through this shared box,
  // which is filled once presentCommandDialog returns. The other dialog commands use the same
  // pattern. Leaving out that last assignment would leave OK and Cancel with no dialog in the box
  // to close.
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  auto* view = new VXMRoundCornersDialog(
      [box] { box->close(); },
      [weak, box](double radius) {
        // Unlike the engine commands, this acts on the canvas at once and before the dialog
        // closes. If the document or its canvas has gone meanwhile, the dialog still closes.
        if (std::shared_ptr<VXMDocManager> self = weak.lock()) {
          // The canvas rounds the anchors selected in path editing. When it
          // declines, a web editor view would be asked next; none is ever
          // attached to a document here, so nothing more is done.
          if (VXMSkiaView* canvas = self->main_skia_view.data()) canvas->filletSelectedCornersRadius(radius);
        }
        box->close();
      },
      prefs());
  box->dialog = presentCommandDialog(view, "Round Selected Corners");
}

void VXMDocManager::showRoundCornersDialog() { x_round_selected_corners(); }

void VXMDocManager::x_object_average() {
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  auto* view = new VXMAverageAxisDialog([box] { box->close(); },
                                        [weak, box](const std::string& axis) {
                                          // Goes straight to the canvas as well, because the
                                          // points selected in path editing are the canvas's
                                          // matter. Without a canvas, OK only closes the dialog.
                                          if (std::shared_ptr<VXMDocManager> self = weak.lock())
                                            if (VXMSkiaView* canvas = self->main_skia_view.data())
                                              canvas->pathEditAverageSelectedPoints(axis);
                                          box->close();
                                        });
  box->dialog = presentCommandDialog(view, "Average");
}

void VXMDocManager::x_rasterize() {
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  auto* view = new VXMRasterizeDialog([box] { box->close(); },
                                      [weak, box](double ppi, bool white) {
                                        // Only saves posting a turn for a document already closed;
                                        // objectDialogsTask still locks the pointer itself when
                                        // the turn comes.
                                        if (!weak.expired())
                                          objectDialogsTask(weak, [ppi, white](VXMDocManager&,
                                                                               const ObjectDialogsEngine& e) {
                                            // The engine takes the white flag first and the
                                            // resolution second, the reverse of the dialog's
                                            // callback. A bool and a double convert into each
                                            // other silently, so the compiler would not reject a
                                            // swap.
                                            e->js_rasterize_selection_a(white, ppi, {});
                                          });
                                        box->close();
                                      });
  box->dialog = presentCommandDialog(view, "Rasterize");
}

void VXMDocManager::x_expand() {
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  auto* view = new VXMExpandDialog([box] { box->close(); },
                                   [weak, box](bool outline) {
                                     if (!weak.expired())
                                       objectDialogsTask(weak, [weak, outline](VXMDocManager&,
                                                                               const ObjectDialogsEngine& e) {
                                         e->js_expand_selection_a(
                                             outline, objectDialogsAlertWhen<int64_t>(
                                                          weak, [](const int64_t& n) { return n == 0; },
                                                          kExpandNothing));
                                       });
                                     box->close();
                                   });
  box->dialog = presentCommandDialog(view, "Expand");
}

void VXMDocManager::x_flatten_transparency() {
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  auto* view = new VXMFlattenTransparencyDialog(
      [box] { box->close(); },
      [weak, box](const std::string& background) {
        if (!weak.expired())
          objectDialogsTask(weak, [weak, background](VXMDocManager&, const ObjectDialogsEngine& e) {
            // After the flatten, whatever it answered, the availability is read
            // again from the same engine (false when that fails).
            e->js_flatten_transparency_a(
                background, [weak, e](VXMResult<bool> r) {
                  // A failure ends the command before the availability is read again, so the menu
                  // state keeps its previous value.
                  if (!r.ok()) return;
                  std::shared_ptr<VXMDocManager> self = weak.lock();
                  if (!self) return;
                  // After the alert the code goes on: both answers, flattened or not, lead to the
                  // new reading below.
                  if (!r.value()) self->presentCommandAlert(kFlattenNothing);
                  // The engine is captured as a shared_ptr, so it stays alive for this second
                  // question even if the controller has switched to another.
                  e->js_can_flatten_transparency_a([weak](VXMResult<bool> can) {
                    if (std::shared_ptr<VXMDocManager> self = weak.lock())
                      self->menuState().caps.flatten_transparency_available = can.ok() && can.value();
                  });
                });
          });
        box->close();
      });
  box->dialog = presentCommandDialog(view, "Flatten Transparency");
}

void VXMDocManager::x_create_gradient_mesh() {
  // The seed doubles as the sign that a mesh can be made: an empty one means no dialog opens.
  if (menuState().caps.create_gradient_mesh_seed.empty()) return;
  // Fixed when the dialog opens. If another shape is selected before OK, the mesh goes to that
  // shape but with the colour read here.
  const std::string seed = vxmNormalizeMeshSeedColor(menuState().caps.create_gradient_mesh_seed);
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  using Appearance = VXMCreateGradientMeshDialog::Appearance;
  auto* view = new VXMCreateGradientMeshDialog(
      QString::fromStdString(seed), [box] { box->close(); },
      [weak, box, seed](int rows, int cols, Appearance appearance, double highlight) {
        // A closed document needs no grid, but its dialog must still be closed, hence the close on
        // this early way out too.
        if (weak.expired()) return box->close();
        const VXMMeshAppearance kind = appearance == Appearance::flat       ? VXMMeshAppearance::flat
                                       : appearance == Appearance::toCenter ? VXMMeshAppearance::toCenter
                                                                            : VXMMeshAppearance::toEdge;
        // Computed at once from the dialog's values and copied into the task, so the later turn
        // needs nothing from the dialog.
        VXMJSON request = vxmMeshRequest(rows, cols, vxmMeshColorGrid(seed, rows, cols, kind, highlight));
        objectDialogsTask(weak, [weak, request](VXMDocManager&, const ObjectDialogsEngine& e) {
          e->js_apply_mesh_gradient_a(request, [weak, e](VXMResult<std::string> r) {
            if (!r.ok()) return;
            std::shared_ptr<VXMDocManager> self = weak.lock();
            if (!self) return;
            // This command answers with text instead of a count, and an empty text stands for
            // nothing done.
            if (r.value().empty()) self->presentCommandAlert(kMeshNothing);
            // Reads the seed again after the command, since the fill may have changed. If the
            // reading fails the seed becomes empty, and x_create_gradient_mesh then returns
            // without a dialog until a new one is set.
            e->js_mesh_seed_fill_a([weak](VXMResult<std::string> fill) {
              if (std::shared_ptr<VXMDocManager> self = weak.lock())
                self->menuState().caps.create_gradient_mesh_seed = fill.ok() ? fill.value() : std::string();
            });
          });
        });
        box->close();
      });
  box->dialog = presentCommandDialog(view, "Create Gradient Mesh");
}

void VXMDocManager::x_blend_options() {
  // Settled when the dialog opens and kept for OK, so the dialog's wording and its effect agree
  // even if the selection changes in between.
  const bool appliesToSelection = menuState().caps.blend_release_available;
  // The selected blend's own step count comes first, provided it is above zero; otherwise the
  // dialog starts from blendSteps().
  const int64_t initial = appliesToSelection && menuState().caps.blend_selected_steps > 0
                              ? menuState().caps.blend_selected_steps
                              : blendSteps();
  auto box = std::make_shared<VXMSheetBox>();
  const ObjectDialogsWeak weak = weakSelf();
  // The count is held in 64 bits but the dialog takes an int, so it is clamped to the 32-bit range
  // before the cast; a larger value would otherwise be cut to an unrelated number.
  auto* view = new VXMBlendOptionsDialog(
      appliesToSelection, static_cast<int>(std::clamp<int64_t>(initial, INT32_MIN, INT32_MAX)),
      [box] { box->close(); },
      [weak, box, appliesToSelection](int steps) {
        if (std::shared_ptr<VXMDocManager> self = weak.lock()) {
          // Stored whether or not a blend is selected, and kept within 1 to 256: 0 is saved as 1
          // and 300 as 256.
          self->userDefaults().set_integer("vxm_blend_steps", std::clamp(steps, 1, 256));
          // Without a releasable blend at opening, OK changes only the stored preference and no
          // engine call is made.
          if (appliesToSelection)
            objectDialogsTask(weak, [weak, steps](VXMDocManager&, const ObjectDialogsEngine& e) {
              e->js_blend_set_steps_a(steps, objectDialogsAlertWhen<int64_t>(
                                                 weak, [](const int64_t& ok) { return ok == 0; },
                                                 kBlendRebuildFailed));
            });
        }
        box->close();
      });
  box->dialog = presentCommandDialog(view, "Blend Options");
}
