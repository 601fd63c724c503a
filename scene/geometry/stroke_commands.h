// Outline Stroke and Expand: strokes of selected shapes replaced by filled
// outline paths (stroke_band.h), and with Expand every shape turned into a
// path element.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/geometry/convert_to_path.h"

namespace svgscene {

class Scene;
class Transaction;

// "Outline Stroke": each selected element (not descending into groups) whose
// stroke can be outlined (can_outline_stroke) becomes its outline path,
// filled even-odd with the stroke's colour and keeping the element's id and
// opacity, or, when it also has a visible fill, a new group of a fill path
// (in the element's own space, its transform kept) below the outline path.
// Other elements are counted skipped and left alone.
PathCommandResult outline_stroke_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id);

// "Expand": every leaf shape of the selection (groups and links descended)
// becomes a path keeping its other attributes; with outline_stroke, a plain
// stroke of positive width also becomes a filled outline path (curves
// flattened), grouped above the fill part when there is one, and the fill
// part loses its stroke settings. A dashed stroke is outlined as solid.
// changed counts the new nodes; skipped stays 0.
// The same inside an open transaction; answers the new nodes.
std::vector<uint64_t> expand_selection_in(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids,
                                          const IdSource& make_id, bool outline_stroke);

PathCommandResult expand_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id,
                                   bool outline_stroke);

}  // namespace svgscene
