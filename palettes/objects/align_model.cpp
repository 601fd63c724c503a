/*
 * Builds the align and distribute buttons from two fixed tables and sends each click on. The
 * button lists are computed afresh on every call from the selection count and, for aligning, the
 * stored To Page switch; no list is kept, so the caller asks again after either changes. Clicks go
 * through the port's hooks, and each hook is tested before use because an empty std::function
 * throws when called.
 */
#include "palettes/objects/align_model.h"

#include "platform/qt/user_defaults.h"

namespace vxm::palettes {
namespace {

// The stored switch is found by this string; changing it would turn existing settings back to off.
constexpr const char* kAlignToPageKey = "VXMAlignToPage";

// pageTitle is null in the distribute rows, so only alignButtons may read it: building a
// std::string from null is undefined.
struct AlignModelRow {
  const char* title;
  const char* pageTitle;
  const char* symbol;
  const char* code;
};

constexpr AlignModelRow kAlignRows[] = {
    {"Align Left", "Align Left to Page", "align.horizontal.left.fill", "l"},
    {"Align Horizontal Center", "Center Horizontally on Page", "align.horizontal.center.fill", "c"},
    {"Align Right", "Align Right to Page", "align.horizontal.right.fill", "r"},
    {"Align Top", "Align Top to Page", "align.vertical.top.fill", "t"},
    {"Align Vertical Center", "Center Vertically on Page", "align.vertical.center.fill", "m"},
    {"Align Bottom", "Align Bottom to Page", "align.vertical.bottom.fill", "b"},
};

constexpr AlignModelRow kDistributeRows[] = {
    {"Distribute Left Edges", nullptr, "distribute.horizontal.left", "hl"},
    {"Distribute Horizontal Centers", nullptr, "distribute.horizontal.center", "hc"},
    {"Distribute Right Edges", nullptr, "distribute.horizontal.right", "hr"},
    {"Distribute Top Edges", nullptr, "distribute.vertical.top", "vt"},
    {"Distribute Vertical Centers", nullptr, "distribute.vertical.center", "vm"},
    {"Distribute Bottom Edges", nullptr, "distribute.vertical.bottom", "vb"},
};

}  // namespace

VXMAlignPaletteModel::VXMAlignPaletteModel(Port port, platform::UserDefaults& defaults)
    : port_(std::move(port)), defaults_(defaults) {}

bool VXMAlignPaletteModel::alignToPage() const { return defaults_.boolean(kAlignToPageKey).value_or(false); }

void VXMAlignPaletteModel::setAlignToPage(bool on) { defaults_.set_boolean(kAlignToPageKey, on); }

std::vector<VXMPaletteButton> VXMAlignPaletteModel::alignButtons() const {
  const bool toPage = alignToPage();
  const int64_t count = port_.selectionCount ? port_.selectionCount() : 0;
  // To Page needs one object, aligning objects to each other two: with one selected, the buttons
  // are enabled only when the switch is on.
  const bool enabled = count > (toPage ? 0 : 1);
  std::vector<VXMPaletteButton> out;
  for (const AlignModelRow& r : kAlignRows) {
    VXMPaletteButton b{toPage ? r.pageTitle : r.title, r.symbol, r.code, enabled, {}};
    b.help = enabled  ? b.title
             : toPage ? b.title + " \u2014 select at least one object first"
                      : b.title + " \u2014 select at least two objects (turn on To Page for one)";
    out.push_back(std::move(b));
  }
  return out;
}

std::vector<VXMPaletteButton> VXMAlignPaletteModel::distributeButtons() const {
  const int64_t count = port_.selectionCount ? port_.selectionCount() : 0;
  // Three is the first count that enables them; the To Page switch plays no part.
  const bool enabled = count > 2;
  std::vector<VXMPaletteButton> out;
  for (const AlignModelRow& r : kDistributeRows) {
    VXMPaletteButton b{r.title, r.symbol, r.code, enabled, {}};
    b.help = enabled ? b.title : b.title + " \u2014 select at least three objects";
    out.push_back(std::move(b));
  }
  return out;
}

// toPage comes from the caller and the stored switch is not read again, so pass the state the
// clicked button was drawn with. The selection count is not checked here either.
void VXMAlignPaletteModel::performAlign(const std::string& code, bool toPage) const {
  if (toPage) {
    if (port_.alignToPage) port_.alignToPage(code);
    return;
  }
  if (std::shared_ptr<SVGInfoPanelVMProtocol> delegate = port_.delegate ? port_.delegate() : nullptr)
    delegate->svg_align_element(code);
}

void VXMAlignPaletteModel::performDistribute(const std::string& type) const {
  if (std::shared_ptr<SVGInfoPanelVMProtocol> delegate = port_.delegate ? port_.delegate() : nullptr)
    delegate->svg_distribute(type);
}

}  // namespace vxm::palettes
