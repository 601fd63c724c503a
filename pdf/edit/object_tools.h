// The engine side of the Object tool: a page's pickable objects as records
// with display-space rectangles, the object under a point, and the tool's
// commands, each one labelled history step or a refusal that leaves the
// document and its history as they were.
//
// Rectangles and coordinates are page-local display units (the page display
// matrix's space: origin top left of the displayed page, y down). The
// caller (the PDF model) holds the document lock, converts world to page
// coordinates and wraps refusals in texts of its own. Nothing is cached:
// every call segments the page afresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {
class Doc;
}

namespace pdfw {

struct ObjectRecord {
    int32_t row = -1;
    // Index of the content object in the page's segmentation.
    int32_t index = -1;
    // Position in the page's record list: the paint order among listed objects.
    int32_t ord = -1;
    // The content object's key.
    std::string oid;
    // "Path", "Text", "ImageXObject", "FormRef", "InlineImage".
    std::string kind;
    // Pick rectangle x, y, width, height.
    std::array<double, 4> rect{};
    // Painted under a clip.
    bool clipped = false;
    // Painted bounds x, y, width, height.
    std::array<double, 4> art{};
    // Not clipped and the art has width and height.
    bool resizable = false;
    // A pickable object comes after (before) this one in paint order.
    bool canRaise = false;
    bool canLower = false;
};

struct ObjectToolResult {
    bool accepted = false;
    // The label of the history step left (when accepted).
    std::string label;
    // The refusal text (when refused).
    std::string refusal;
    // The object's record after the command, when it was found again.
    ObjectRecord record;
    bool has_record = false;
};

enum class ReorderDirection : int32_t { Front = 0, Forward = 1, Backward = 2, Back = 3 };

// The page's pickable objects in paint order: text, images, forms, inline
// images, shadings and paths that fill or stroke, that do not install a clip
// and whose rectangle can be made (text only once its drawing is measured).
// Empty for a bad row, a page of zero size or a page without objects.
std::vector<ObjectRecord> list_objects(pdfm::Doc& doc, int32_t row);
// The topmost record whose rectangle holds the point, edges included.
bool object_at(pdfm::Doc& doc, int32_t row, ObjectRecord* record, double x, double y);

// Moves the object by a display-space delta. Refusals: "no such page",
// "non-finite delta", "page matrix is not invertible", the transform's.
// Label "Move Object". `ord` is the record position the caller last saw (or
// negative); it only serves to report the record after the command.
ObjectToolResult tool_move_object(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord, double dx,
                                  double dy);
// Scales the object by sx, sy about the display-space anchor. Refusals: "no
// such page", "non-finite resize", "degenerate scale", "nothing to resize",
// "page matrix is not invertible", the transform's. Label "Resize Object".
ObjectToolResult tool_resize_object(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord, double sx,
                                    double sy, double ax, double ay);
// Removes the object. "no such page", the delete's refusals. Label "Delete
// Object"; no record.
ObjectToolResult tool_delete_object(pdfm::Doc& doc, int32_t row, const std::string& key);
// Duplicates the object and offsets the copy, as one step "Duplicate Object";
// the record is the copy's. "no such page", "non-finite offset", the
// duplicate's and the offset move's refusals ("singular-matrix: page matrix
// is not invertible").
ObjectToolResult tool_duplicate_object(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord,
                                       double dx, double dy);
// Moves the object in paint order past the nearest (Forward, Backward) or
// farthest (Front, Back) pickable object. Refusals: "no such page",
// "oid-not-found", "already at the front", "already at the back", the
// reorder's. Labels "Bring to Front", "Bring Forward", "Send Backward", "Send
// to Back". The record is found again by kind and painted bounds.
ObjectToolResult tool_reorder_object(pdfm::Doc& doc, int32_t row, const std::string& key,
                                     ReorderDirection direction);

}  // namespace pdfw
