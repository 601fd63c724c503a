// Pictures of open documents named by links: "pdfpage://" + token + "/" +
// page id for a whole page, "pdfobj://" + token + "/" + object key for one
// projected object. Each open document model registers one page source and
// one object source under tokens of its own; the canvas turns a link back
// into a picture through resolve_page_url and resolve_object_url.
//
// Both registries live for the whole process and may be used from any
// thread. Their mutexes guard only the maps and counters: a source is copied
// out under the mutex and runs without it, so a slow render never blocks
// registration or other lookups, and the copy keeps the source alive while
// its model unregisters it. Tokens start at 1 and are never reused.
//
// Also here: small functions the projector and the content editor share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pdfc {
struct Segmentation;
}

namespace gfx {
class Image;
using ImageRef = std::shared_ptr<const Image>;
}  // namespace gfx

namespace pdfp {

// (page id, scale) -> picture, or null.
using PageSource = std::function<gfx::ImageRef(int32_t, double)>;
// (object key, scale) -> picture, or null.
using ObjectSource = std::function<gfx::ImageRef(const std::string&, double)>;

int register_page_source(PageSource source);
// An unknown token is ignored.
void unregister_page_source(int token);
bool is_page_url(const std::string& text);
// Null unless the text is "pdfpage://" token "/" page id (each read as the C
// library's atoi reads) naming a registered token whose source draws it.
gfx::ImageRef resolve_page_url(const std::string& text, double scale);

int register_object_source(ObjectSource source);
void unregister_object_source(int token);
bool is_object_url(const std::string& text);
// Null unless the text is "pdfobj://" token "/" key with a non-empty key
// naming a registered token whose source draws it.
gfx::ImageRef resolve_object_url(const std::string& text, double scale);

// "pdfpage://" + token + "/" + page id; "pdfobj://" + token + "/" + key.
std::string page_url(int token, int32_t page_id);
std::string object_url(int token, const std::string& key);

// The largest factor by which the matrix's linear part stretches a length.
double matrix_max_scale(const std::array<double, 6>& m);

// Path painting operators (codes 7 to 16): fills with f F f* B B* b b*,
// strokes with S s B B* b b*, closes before painting with s b b*, uses the
// even-odd rule with f* B* b*. n and anything else: none of them.
bool paint_op_fills(int32_t code);
bool paint_op_strokes(int32_t code);
bool paint_op_closes(int32_t code);
bool paint_op_even_odd(int32_t code);

// Objects of the segmentation with that kind.
int32_t count_objects_of_kind(const pdfc::Segmentation& segmentation, uint32_t kind);

}  // namespace pdfp
