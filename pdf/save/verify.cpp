// Reading an assembled output back before it is handed out: it must open,
// hold the document's pages, and show on each page what the document shows
// there (content streams and the stream resources they draw).
#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

#include <zlib.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/save/tiers.h"

namespace pdfm::detail {

namespace {

// Deepest page tree walked for inherited resources.
constexpr int kMaxResourceLevels = 64;

// What a stream's bytes are compared by: their length and two checksums.
struct Digest {
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t adler = 1;

    void add(const unsigned char* data, size_t len) {
        size += len;
        crc = static_cast<uint32_t>(crc32_z(crc, data, len));
        adler = static_cast<uint32_t>(adler32_z(adler, data, len));
    }
    void add(const std::string& s) { add(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }
    bool operator==(const Digest&) const = default;
};

struct TooLarge : std::runtime_error {
    TooLarge() : std::runtime_error("decoded stream beyond the limit") {}
};

// A pipeline end that digests what reaches it, refusing more than `limit`
// bytes.
class DigestSink final : public Pipeline {
public:
    DigestSink(Digest& digest, uint64_t limit)
        : Pipeline("read-back digest", nullptr), digest_(digest), limit_(limit) {}
    void write(unsigned char const* data, size_t len) override {
        if (digest_.size + len > limit_) throw TooLarge();
        digest_.add(data, len);
    }
    void finish() override {}

private:
    Digest& digest_;
    uint64_t limit_;
};

// Feeds a stream's data, decoded through the general-purpose filters, into
// the digest; false when it does not decode (or decodes past the limit).
bool digest_decoded(QPDFObjectHandle stream, Digest& digest, uint64_t limit) {
    DigestSink sink(digest, limit);
    try {
        bool attempted = false;
        return stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true, false);
    } catch (const std::exception&) {
        return false;
    }
}

std::string resolved_text(QPDFObjectHandle h) {
    try {
        return h.unparseResolved();
    } catch (const std::exception&) {
        return "?";
    }
}

// A pipeline end that appends what reaches it to a string.
class CollectSink final : public Pipeline {
public:
    explicit CollectSink(std::string& out) : Pipeline("read-back raw bytes", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

private:
    std::string& out_;
};

// A pipeline end that compares what reaches it with `expected` from its
// first byte on.
class CompareSink final : public Pipeline {
public:
    explicit CompareSink(const std::string& expected)
        : Pipeline("read-back comparison", nullptr), expected_(expected) {}
    void write(unsigned char const* data, size_t len) override {
        if (!same_ || len > expected_.size() - pos_ ||
            std::memcmp(expected_.data() + pos_, data, len) != 0) {
            same_ = false;
            return;
        }
        pos_ += len;
    }
    void finish() override {}
    bool matched() const { return same_ && pos_ == expected_.size(); }

private:
    const std::string& expected_;
    size_t pos_ = 0;
    bool same_ = true;
};

// The two streams hold the same raw bytes under the same filters. The bytes
// are read in pieces (the first stream's into `scratch`, which is reused
// from call to call), never copied whole into buffers of their own: a large
// file's images would otherwise be copied twice each.
bool same_raw(QPDFObjectHandle a, QPDFObjectHandle b, std::string& scratch) {
    try {
        QPDFObjectHandle da = a.getDict(), db = b.getDict();
        if (resolved_text(da.getKey("/Filter")) != resolved_text(db.getKey("/Filter")) ||
            resolved_text(da.getKey("/DecodeParms")) != resolved_text(db.getKey("/DecodeParms")))
            return false;
        scratch.clear();
        bool attempted = false;
        CollectSink collect(scratch);
        if (!a.pipeStreamData(&collect, &attempted, 0, qpdf_dl_none, true, false)) return false;
        CompareSink compare(scratch);
        if (!b.pipeStreamData(&compare, &attempted, 0, qpdf_dl_none, true, false)) return false;
        return compare.matched();
    } catch (const std::exception&) {
        return false;
    }
}

enum class Match { same, differs, undecodable };

// What the output's stream `got` holds against the document's `want`.
Match compare_streams(QPDFObjectHandle want, QPDFObjectHandle got, uint64_t limit, std::string& scratch) {
    if (same_raw(want, got, scratch)) return Match::same;
    Digest w, g;
    const bool want_ok = digest_decoded(want, w, limit);
    if (!digest_decoded(got, g, limit)) return want_ok ? Match::undecodable : Match::differs;
    // The document's own bytes do not decode and the raw bytes changed.
    if (!want_ok) return Match::differs;
    return w == g ? Match::same : Match::differs;
}

// The content streams of a /Contents value (a stream or an array of them);
// other entries are passed over, as readers do. `q`, when given, resolves
// each reference by number (for a replacement dictionary parsed elsewhere).
std::vector<QPDFObjectHandle> content_parts(QPDFObjectHandle contents, QPDF* q = nullptr) {
    std::vector<QPDFObjectHandle> out;
    auto add = [&](QPDFObjectHandle part) {
        if (q && part.isIndirect()) part = q->getObject(part.getObjGen());
        if (part.isStream()) out.push_back(part);
    };
    if (contents.isArray()) {
        for (QPDFObjectHandle part : contents.aitems()) add(part);
    } else {
        add(contents);
    }
    return out;
}

// The content a page row shows, as saving writes it: the parsed content
// when the page gets a new content stream, else its content streams.
struct ExpectedContent {
    bool has_bytes = false;
    std::string bytes;
    std::vector<QPDFObjectHandle> parts;
};

ExpectedContent expected_content(Doc& doc, const PageRow& row) {
    ExpectedContent e;
    const bool added = row.added_in_session || row.obj_num <= 0;
    if (row.content && (row.content_edited || added)) {
        e.has_bytes = true;
        e.bytes = pdfc::join_spans(*row.content);
    } else if (added) {
        QPDFObjectHandle page = row.page;
        e.parts = content_parts(page.getKey("/Contents"));
    } else {
        QPDFObjectHandle page = effective_object(doc, row.page);
        e.parts = content_parts(page.getKey("/Contents"), page.isSameObjectAs(row.page) ? nullptr : doc.qpdf.get());
    }
    return e;
}

// Digest of parts joined the way the document joins them (a newline
// between two streams); false when one does not decode.
bool digest_joined(const std::vector<QPDFObjectHandle>& parts, Digest& d, uint64_t limit) {
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) d.add(reinterpret_cast<const unsigned char*>("\n"), 1);
        if (!digest_decoded(parts[i], d, limit)) return false;
    }
    return true;
}

Match compare_content(const ExpectedContent& want, const std::vector<QPDFObjectHandle>& got, uint64_t limit,
                      std::string& scratch) {
    if (!want.has_bytes && want.parts.size() == got.size()) {
        for (size_t i = 0; i < got.size(); ++i) {
            Match m = compare_streams(want.parts[i], got[i], limit, scratch);
            if (m != Match::same) return m;
        }
        return Match::same;
    }
    Digest w, g;
    if (want.has_bytes)
        w.add(want.bytes);
    if (!digest_joined(got, g, limit)) return Match::undecodable;
    if (!want.has_bytes && !digest_joined(want.parts, w, limit)) return Match::differs;
    return w == g ? Match::same : Match::differs;
}

// The value of resource `name` of category `key` that a page of the output
// uses: the nearest definition up its /Parent chain; null when none.
QPDFObjectHandle output_resource(QPDFObjectHandle page, const std::string& key, const std::string& name) {
    QPDFObjectHandle node = page;
    for (int level = 0; level < kMaxResourceLevels && node.isDictionary(); ++level) {
        QPDFObjectHandle res = node.getKey("/Resources");
        if (res.isDictionary()) {
            QPDFObjectHandle table = res.getKey(key);
            if (table.isDictionary() && table.hasKey(name)) {
                QPDFObjectHandle v = table.getKey(name);
                if (!v.isNull()) return v;
            }
        }
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

bool is_image(QPDFObjectHandle stream) {
    return stream.getDict().getKey("/Subtype").isNameAndEquals("/Image");
}

class Checker {
public:
    Checker(Doc& doc, const ReadBack& how) : doc_(doc), how_(how), limit_(doc.limits.max_decoded_stream) {}

    // "" when output page `got` (number `n`, 1-based) shows page row `row`.
    std::string page(int32_t row_index, QPDFObjectHandle got, size_t n) {
        const PageRow& row = doc_.rows[static_cast<size_t>(row_index)];
        const std::string which = "page " + std::to_string(n);
        switch (compare_content(expected_content(doc_, row), content_parts(got.getKey("/Contents")), limit_,
                                scratch_)) {
            case Match::same: break;
            case Match::differs: return which + "'s content reads back differently";
            case Match::undecodable: return which + "'s content does not decode";
        }
        const std::pair<const char*, const NameTable*> tables[] = {
            {"/XObject", &row.names.xobject},       {"/Font", &row.names.font},
            {"/ExtGState", &row.names.extgstate},   {"/ColorSpace", &row.names.colorspace},
            {"/Shading", &row.names.shading},       {"/Pattern", &row.names.pattern},
            {"/Properties", &row.names.properties},
        };
        for (const auto& [key, table] : tables) {
            for (const auto& [name, entry] : *table) {
                const std::string what = which + "'s resource " + key + " " + name;
                QPDFObjectHandle value = output_resource(got, key, name);
                if (value.isNull()) return what + " is missing";
                QPDFObjectHandle want = entry.object;
                if (!want.isInitialized() || !want.isStream()) continue;
                if (!value.isStream()) return what + " is no longer a stream";
                if (how_.images_recompressed && is_image(want)) continue;
                if (want.isIndirect() && value.isIndirect() &&
                    !checked_.insert({want.getObjGen(), value.getObjGen()}).second)
                    continue;
                switch (compare_streams(want, value, limit_, scratch_)) {
                    case Match::same: break;
                    case Match::differs: return what + " reads back differently";
                    case Match::undecodable: return what + " does not decode";
                }
            }
        }
        return "";
    }

private:
    Doc& doc_;
    const ReadBack& how_;
    uint64_t limit_;
    // (document stream, output stream) pairs already found the same.
    std::set<std::pair<QPDFObjGen, QPDFObjGen>> checked_;
    // The raw bytes of the stream being compared.
    std::string scratch_;
};

}  // namespace

// A reader's warning that says the file's structure (not just one object)
// is broken: the cross-reference data had to be rebuilt.
bool structural(const QPDFExc& warning) {
    std::string what = warning.what();
    return what.find("file is damaged") != std::string::npos ||
           what.find("reconstruct cross-reference") != std::string::npos;
}

std::string validate_output(Doc& doc, const std::vector<int32_t>& pages, const std::string& bytes,
                            const ReadBack& how) {
    try {
        QPDF v;
        v.setSuppressWarnings(true);
        if (how.hex_key) v.setPasswordIsHexKey(true);
        v.processMemoryFile("assembled output", bytes.data(), bytes.size(), how.password.c_str());
        std::vector<QPDFObjectHandle> out = v.getAllPages();
        if (out.size() != pages.size())
            return "the output holds " + std::to_string(out.size()) + " page(s) where the document has " +
                   std::to_string(pages.size());
        if (how.strict) {
            for (const QPDFExc& warning : v.getWarnings())
                if (structural(warning)) return std::string("qpdf had to repair it: ") + warning.what();
        }
        Checker check(doc, how);
        for (size_t i = 0; i < out.size(); ++i) {
            std::string why = check.page(pages[i], out[i], i + 1);
            if (!why.empty()) return why;
        }
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace pdfm::detail
