/*
 * Writes links that carry a token, and turns such a link back into a picture by looking its token
 * up and calling the function registered under it. Pages and objects have separate registries that
 * both count from 1, so the same token may be live in both and the link's prefix decides which is
 * asked. A text that does not parse, or a token that is not held, ends in a null picture. The
 * functions after the links keep no state.
 */
#include "pdf/project/links.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "pdf/edit/segment.h"

namespace pdfp {

namespace {

template <class Source>
class Registry {
public:
    int add(Source source)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int token = next_++;
        sources_[token] = std::move(source);
        return token;
    }
    void remove(int token)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sources_.erase(token);
    }
    // An unknown token yields an empty std::function. The resolvers test for that before the call,
    // because calling an empty one throws.
    Source find(int token)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = sources_.find(token);
        return it == sources_.end() ? Source() : it->second;
    }

private:
    std::mutex mutex_;
    int next_ = 1;
    std::map<int, Source> sources_;
};

// Made on first use and never destroyed: canvases may resolve links while
// the process ends.
Registry<PageSource>& page_registry()
{
    static auto* r = new Registry<PageSource>();
    return *r;
}

Registry<ObjectSource>& object_registry()
{
    static auto* r = new Registry<ObjectSource>();
    return *r;
}

// The lengths are kept by hand beside the strings and mark where the token starts, so change both
// together.
constexpr char kPagePrefix[] = "pdfpage://";
constexpr size_t kPagePrefixLength = 10;
constexpr char kObjectPrefix[] = "pdfobj://";
constexpr size_t kObjectPrefixLength = 9;

}  // namespace

int register_page_source(PageSource source) { return page_registry().add(std::move(source)); }
void unregister_page_source(int token) { page_registry().remove(token); }
bool is_page_url(const std::string& text) { return text.compare(0, kPagePrefixLength, kPagePrefix) == 0; }

gfx::ImageRef resolve_page_url(const std::string& text, double scale)
{
    if (!is_page_url(text))
        return nullptr;
    const size_t slash = text.find('/', kPagePrefixLength);
    if (slash == std::string::npos)
        return nullptr;
    const int token = std::atoi(text.substr(kPagePrefixLength, slash - kPagePrefixLength).c_str());
    const int page = std::atoi(text.c_str() + slash + 1);
    PageSource source = page_registry().find(token);
    return source ? source(page, scale) : nullptr;
}

int register_object_source(ObjectSource source) { return object_registry().add(std::move(source)); }
void unregister_object_source(int token) { object_registry().remove(token); }
bool is_object_url(const std::string& text) { return text.compare(0, kObjectPrefixLength, kObjectPrefix) == 0; }

gfx::ImageRef resolve_object_url(const std::string& text, double scale)
{
    if (!is_object_url(text))
        return nullptr;
    const size_t slash = text.find('/', kObjectPrefixLength);
    if (slash == std::string::npos || slash + 1 >= text.size())
        return nullptr;
    const int token = std::atoi(text.substr(kObjectPrefixLength, slash - kObjectPrefixLength).c_str());
    ObjectSource source = object_registry().find(token);
    return source ? source(text.substr(slash + 1), scale) : nullptr;
}

std::string page_url(int token, int32_t page_id)
{
    return kPagePrefix + std::to_string(token) + "/" + std::to_string(page_id);
}

std::string object_url(int token, const std::string& key) { return kObjectPrefix + std::to_string(token) + "/" + key; }

double matrix_max_scale(const std::array<double, 6>& m)
{
    // This is the larger singular value: e is the sum of the squares of both, det their product.
    // For a=2, d=3, b=c=0: e=13, det=6, inner=6.5+2.5=9, result 3. The max with 0 catches rounding
    // when both are equal.
    const double a = m[0], b = m[1], c = m[2], d = m[3];
    const double e = a * a + b * b + c * c + d * d;
    const double det = a * d - c * b;
    const double inner = e / 2 + std::sqrt(std::max(e * e / 4 - det * det, 0.0));
    return inner < 0 ? 0 : std::sqrt(inner);
}

// Relies on the codes from f to b_star being contiguous.
bool paint_op_fills(int32_t code) { return code >= pdfc::op::f && code <= pdfc::op::b_star; }
bool paint_op_strokes(int32_t code)
{
    return code == pdfc::op::S || code == pdfc::op::s || (code >= pdfc::op::B && code <= pdfc::op::b_star);
}
bool paint_op_closes(int32_t code) { return code == pdfc::op::s || code == pdfc::op::b || code == pdfc::op::b_star; }
bool paint_op_even_odd(int32_t code)
{
    return code == pdfc::op::f_star || code == pdfc::op::B_star || code == pdfc::op::b_star;
}

int32_t count_objects_of_kind(const pdfc::Segmentation& segmentation, uint32_t kind)
{
    int32_t n = 0;
    for (const pdfc::CObj& o : segmentation.objects)
        n += o.kind == kind;
    return n;
}

}  // namespace pdfp
