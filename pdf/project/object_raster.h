// Pictures of single projected objects: what a baked node of the projected
// scene shows. The object alone, at its place on the page, with the graphics
// state the content sets up before it (clip, colours, transparency), over a
// transparent background.
#pragma once

#include <memory>
#include <string>

namespace gfx {
class Image;
using ImageRef = std::shared_ptr<const Image>;
}  // namespace gfx

namespace pdfm {
class Doc;
}

namespace pdfp {

// The picture of the object named by `path` at `scale` pixels per point:
// "p" page id "/" object index (a page object) or "p" page id "/a" index (an
// annotation). Null for any other form (two "/" included), a page id outside
// the table, an index out of range, a scale not above 0, an empty rectangle
// or a surface that cannot be made. `token` names the document for the
// per-thread segmentation cache (tokens are never reused, addresses are).
// Reads the document (callers hold its lock), never writes it; any thread.
gfx::ImageRef render_object_image(pdfm::Doc& doc, int token, const std::string& path, double scale);

}  // namespace pdfp
