#include "pdf/fonts/predefined_cmaps.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "pdf/render/fonts.h"
#include "pdf/text/to_unicode.h"

namespace pdff {

namespace {

// The largest resource file read (the largest Adobe ships is about 330 KB).
constexpr std::streamoff kMaxResourceBytes = 4 << 20;
// Lookups remembered in all, found or not (Adobe ships about 200 CMaps).
constexpr size_t kMaxRememberedMisses = 512;

// The folders Adobe's resources keep their CMaps in, one per collection.
constexpr const char* kCollectionFolders[] = {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1",
                                              "Adobe-KR", "Adobe-Japan2"};

// A name a document gives is used as a file name: only a plain CMap name
// ("90ms-RKSJ-H", "UniJIS2004-UTF16-V") is looked up, never a path.
bool plain_name(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '-')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool read_resource(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxResourceBytes)
        return false;
    in.seekg(0);
    out.assign(size_t(size), '\0');
    return bool(in.read(out.data(), size));
}

// The text of a predefined CMap, looked up in each collection's folder.
bool read_cmap_file(const std::string& dir, const std::string& name, std::string& out)
{
    for (const char* folder : kCollectionFolders)
        if (read_resource(dir + "/" + folder + "/" + name, out))
            return true;
    return false;
}

// The names a CMap's text says it uses ("/90ms-RKSJ-H usecmap").
std::vector<std::string> used_names(const std::string& text)
{
    std::vector<std::string> names;
    for (size_t at = text.find("usecmap"); at != std::string::npos; at = text.find("usecmap", at + 7)) {
        size_t end = at;
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
            --end;
        size_t start = end;
        while (start > 0 && text[start - 1] != '/' && text[start - 1] != ' ' && text[start - 1] != '\n')
            --start;
        if (start > 0 && text[start - 1] == '/' && end > start)
            names.push_back(text.substr(start, end - start));
    }
    return names;
}

using Range = pdfi::detail::CMapData::Range;

// `over`'s ranges laid over `base`'s: a code both map takes `over`'s CID.
std::vector<Range> overlay(std::vector<Range> base, const std::vector<Range>& over)
{
    for (const Range& r : over) {
        std::vector<Range> cut;
        cut.reserve(base.size() + 2);
        for (const Range& b : base) {
            if (b.high < r.low || b.low > r.high) {
                cut.push_back(b);
                continue;
            }
            if (b.low < r.low)
                cut.push_back({b.low, r.low - 1, b.cid});
            if (b.high > r.high)
                cut.push_back({r.high + 1, b.high, b.cid + (r.high + 1 - b.low)});
        }
        cut.push_back(r);
        base = std::move(cut);
    }
    std::sort(base.begin(), base.end(), [](const Range& a, const Range& b) { return a.low < b.low; });
    return base;
}

std::shared_ptr<const pdfi::detail::CMapData> load_cmap(const std::string& dir, const std::string& name, int depth)
{
    std::string text;
    if (depth > pdfi::detail::kMaxCMapDepth || !plain_name(name) || !read_cmap_file(dir, name, text))
        return nullptr;
    std::shared_ptr<const pdfi::detail::CMapData> own = pdfi::detail::parse_cmap_text(text);
    for (const std::string& used : used_names(text)) {
        std::shared_ptr<const pdfi::detail::CMapData> base = load_cmap(dir, used, depth + 1);
        if (!base)
            continue;
        auto merged = std::make_shared<pdfi::detail::CMapData>(*base);
        if (own) {
            merged->spaces.insert(merged->spaces.end(), own->spaces.begin(), own->spaces.end());
            merged->ranges = overlay(std::move(merged->ranges), own->ranges);
            merged->vertical = own->vertical;
        }
        own = std::move(merged);
    }
    return own;
}

std::mutex& cache_lock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

const std::string& cmap_resource_dir()
{
    static const std::string dir = "/usr/share/poppler/cMap";
    return dir;
}

std::shared_ptr<const pdfi::detail::CMapData> predefined_cmap(const std::string& name, const std::string& dir)
{
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const pdfi::detail::CMapData>> cache;
    const std::lock_guard<std::mutex> hold(cache_lock());
    auto [it, fresh] = cache.try_emplace({dir, name});
    if (!fresh)
        return it->second;
    std::shared_ptr<const pdfi::detail::CMapData> map = load_cmap(dir, name, 0);
    // Names that are not found are remembered only while they are few: a
    // document cannot grow the table with names it makes up.
    if (!map && cache.size() > kMaxRememberedMisses)
        cache.erase(it);
    else
        it->second = map;
    return map;
}

std::shared_ptr<const pdft::ToUnicodeMap> collection_to_unicode(const std::string& ordering, const std::string& dir)
{
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const pdft::ToUnicodeMap>> cache;
    const std::lock_guard<std::mutex> hold(cache_lock());
    auto [it, fresh] = cache.try_emplace({dir, ordering});
    if (!fresh)
        return it->second;
    for (const char* known : {"Japan1", "GB1", "CNS1", "Korea1"}) {
        if (ordering != known)
            continue;
        const std::string collection = std::string("Adobe-") + known;
        std::string text;
        if (read_resource(dir + "/" + collection + "/" + collection + "-UCS2", text)) {
            auto map = std::make_shared<pdft::ToUnicodeMap>(pdft::parse_to_unicode(text));
            if (map->has_mappings)
                it->second = std::move(map);
        }
    }
    return it->second;
}

}  // namespace pdff
