// Where drawing text lies, as the renderer lays it out and draws it: local
// and world boxes of text elements (point text, area text, text on a path),
// the text and the orphan area frame under a point, the texts a marquee
// touches and the selection's ink box. Reads the scene only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
class TextEngine;
}  // namespace svgscene
struct VXMShapeBoundsMemo;

// The box of the glyphs laid along the text's textPath (local coordinates).
bool vxm_text_path_local_box(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine& engine,
                             svgscene::Rect* box);
// The local box of a text element (before its own transform): on a path, the
// area-text frame, or the laid-out lines of point text (a zero-width box one
// space high when it shows no character). False without a usable engine.
bool vxm_text_local_box(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine* engine,
                        svgscene::Rect* box);
// The box the scene's geometry takes for a text (its object bounding box,
// before its own transform), from the shared text engine: the glyph cells
// laid along its paths, else the union of its laid-out lines, an area
// text's too (its frame is no glyph). False when it shows no character or
// no engine is usable. Has the form of svgscene::TextBBoxHook.
bool vxm_text_object_box(const svgscene::Node& root, const svgscene::Node& text, svgscene::Rect& out);
// Makes vxm_text_object_box the process's text measurer
// (svgscene::set_text_bbox_hook): transform-box, arrange, the transform
// commands and the geometry fields then read the boxes the renderer lays out.
void vxm_install_text_measurer();
// The local box's corners mapped by the element's world matrix.
bool vxm_text_world_box(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine* engine,
                        svgscene::Rect* box);
// A use with a size, or a text's local box: the edge box drawn when an
// element has no geometry of its own.
bool vxm_edges_fallback_local_box(const svgscene::Node& root, const svgscene::Node& el, svgscene::TextEngine* engine,
                                  svgscene::Rect* box);

// The baselines of a text's lines (chunks) in local coordinates: from the
// start its anchor gives to the start plus the laid-out width, at the
// chunk's y; lines that show no character are left out. *firstOrigin gets the
// first drawn line's origin. False without a usable engine or for text on a path.
struct VXMTextBaseline {
  svgscene::Point from, to;
};
bool vxm_text_baselines(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine* engine,
                        std::vector<VXMTextBaseline>* lines, svgscene::Point* firstOrigin);

// The text painted on top whose local box, grown by 3, holds the world
// point; 0 for none. Hidden, locked and definition content is skipped, as
// the hit index skips it.
uint64_t vxm_text_hit_at(const svgscene::Node& root, svgscene::TextEngine* engine, svgscene::Point world);
// The topmost area-text frame whose text is missing (or is no text) that
// holds the point, grown by 3; 0 for none. Skips what vxm_text_hit_at skips.
uint64_t vxm_orphan_area_frame_hit_at(const svgscene::Node& root, svgscene::Point world);
// Appends (once each) the visible texts whose world box touches the box.
void vxm_append_texts_in_rect(const svgscene::Node& root, svgscene::TextEngine* engine, const svgscene::Rect& world,
                              std::vector<uint64_t>& out);
// The same in two steps, for many boxes over one drawing (a marquee's moves):
// the visible texts and their world boxes in document order, then those
// touching the box appended (once each).
std::vector<std::pair<uint64_t, svgscene::Rect>> vxm_text_world_boxes_shown(const svgscene::Node& root,
                                                                           svgscene::TextEngine* engine);
void vxm_append_boxes_in_rect(const std::vector<std::pair<uint64_t, svgscene::Rect>>& boxes,
                              const svgscene::Rect& world, std::vector<uint64_t>& out);
// The world boxes of every text at or below the node (all of them added).
void vxm_add_text_world_boxes(const svgscene::Node& root, uint64_t nid, svgscene::TextEngine* engine,
                              svgscene::Rect& box);
// The same for a node already found, with its world matrix.
void vxm_add_text_world_boxes_at(const svgscene::Node& root, const svgscene::Node& node, const svgscene::Mat3& world,
                                 svgscene::TextEngine* engine, svgscene::Rect& box);
// The selection's ink box: the given box plus, for every stroked element at
// or below a selected node (guides layers skipped), its geometry box mapped
// to the world and grown by the scaled stroke reach.
svgscene::Rect vxm_selection_ink_box(const svgscene::Node& root, const std::vector<uint64_t>& selection,
                                     svgscene::Rect box);
// The same for selected nodes already found, each with its world matrix;
// the geometry boxes kept in memo when it is set (canvas/core/chrome.h).
svgscene::Rect vxm_selection_ink_box_at(const std::vector<std::pair<const svgscene::Node*, svgscene::Mat3>>& selection,
                                        svgscene::Rect box, VXMShapeBoundsMemo* memo = nullptr);
// The same for one element with no elements below it, its geometry box
// (`local`, as vxm_shape_local_bounds reads it) given.
svgscene::Rect vxm_leaf_ink_box_at(const svgscene::Node& el, const svgscene::Mat3& world, const svgscene::Rect& local,
                                   svgscene::Rect box);
