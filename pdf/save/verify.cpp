// Reading an assembled output back before it is handed out: it must open,
// hold the document's pages, and show on each page what the document shows
// there (content streams and the stream resources they draw).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <zlib.h>

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>

#include "pdf/content/pdfc.h"
#include "pdf/core/filters.h"
#include "pdf/core/doc.h"
#include "pdf/save/tiers.h"

namespace pdfm::detail {

namespace {

// Deepest page tree walked for inherited resources.
constexpr int kMaxResourceLevels = 64;
// Deepest page tree the read-back walks itself (deeper trees are left to
// qpdf's own walk).
constexpr int kMaxOwnWalkDepth = 256;

// The output where it lies: its pieces read in turn, never joined. Behaves
// as qpdf's buffer input does over the joined bytes.
class PiecesInput final : public InputSource {
public:
    PiecesInput(SavedBytes bytes, std::string name)
        : bytes_(std::move(bytes)), head_(bytes_.head()), tail_(bytes_.tail()), name_(std::move(name)),
          size_(static_cast<qpdf_offset_t>(bytes_.size())) {}

    qpdf_offset_t findAndSkipNextEOL() override {
        if (at_ >= size_) {
            last_offset = size_;
            at_ = size_;
            return size_;
        }
        qpdf_offset_t p = at_;
        while (p < size_ && !eol(byte(p))) ++p;
        if (p >= size_) {
            at_ = size_;
            return size_;
        }
        const qpdf_offset_t found = p;
        at_ = found + 1;
        while (at_ < size_ && eol(byte(at_))) ++at_;
        return found;
    }
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return at_; }
    void seek(qpdf_offset_t offset, int whence) override {
        switch (whence) {
            case SEEK_SET: at_ = offset; break;
            case SEEK_END: at_ = size_ + offset; break;
            case SEEK_CUR: at_ += offset; break;
            default: throw std::logic_error("INTERNAL ERROR: invalid argument to the read-back input's seek");
        }
        if (at_ < 0) throw std::runtime_error(name_ + ": seek before beginning of buffer");
    }
    void rewind() override { at_ = 0; }
    size_t read(char* buffer, size_t length) override {
        if (at_ >= size_) {
            last_offset = size_;
            return 0;
        }
        last_offset = at_;
        const size_t len = std::min(static_cast<size_t>(size_ - at_), length);
        size_t done = 0;
        const size_t h = head_.size();
        const size_t from = static_cast<size_t>(at_);
        if (from < h) {
            const size_t n = std::min(len, h - from);
            std::memcpy(buffer, head_.data() + from, n);
            done = n;
        }
        if (done < len) std::memcpy(buffer + done, tail_.data() + (from + done - h), len - done);
        at_ += static_cast<qpdf_offset_t>(len);
        return len;
    }
    void unreadCh(char) override {
        if (at_ > 0) --at_;
    }

private:
    static bool eol(char c) { return c == '\r' || c == '\n'; }
    char byte(qpdf_offset_t i) const {
        const size_t k = static_cast<size_t>(i);
        return k < head_.size() ? head_[k] : tail_[k - head_.size()];
    }

    SavedBytes bytes_;
    std::string_view head_, tail_;
    std::string name_;
    qpdf_offset_t size_;
    qpdf_offset_t at_ = 0;
};

// Where the read-back finds the objects of the output. Reading an output
// whole, every object is the output's own. Reading an appended revision,
// an object the revision does not write is the document's own bytes at the
// document's own offset, so the document's parse of it stands for the
// output's; an object the revision writes (or that the document's file does
// not hold) is the output's.
class OutputObjects {
public:
    explicit OutputObjects(QPDF& out) : out_(out) {}
    OutputObjects(QPDF& out, QPDF& doc, std::set<QPDFObjGen> written, std::set<QPDFObjGen> kept)
        : out_(out), doc_(&doc), written_(std::move(written)), kept_(std::move(kept)) {}

    // The object a value met while reading the output stands for.
    QPDFObjectHandle operator()(QPDFObjectHandle h) const {
        if (!doc_ || !h.isInitialized() || !h.isIndirect()) return h;
        const QPDFObjGen og = h.getObjGen();
        QPDF* owner = h.getOwningQPDF();
        if (kept_.count(og)) return owner == doc_ ? h : doc_->getObject(og);
        return owner == &out_ ? h : out_.getObject(og);
    }
    // A document object standing for the output's copy of it.
    bool stand_in(const QPDFObjectHandle& h) const {
        return doc_ && h.isIndirect() && h.getOwningQPDF() == doc_;
    }
    // The output's own parse of a stand-in.
    QPDFObjectHandle own(const QPDFObjectHandle& h) const { return out_.getObject(h.getObjGen()); }
    // A value (to two levels of arrays and dictionaries) refers to an object
    // the revision writes: read where it stands, it would mean something else.
    bool refers_to_written(QPDFObjectHandle v, int depth = 0) const {
        if (!doc_ || !v.isInitialized()) return false;
        if (v.isIndirect()) return written_.count(v.getObjGen()) > 0;
        if (depth >= 2) return false;
        if (v.isArray()) {
            for (QPDFObjectHandle item : v.aitems())
                if (refers_to_written(item, depth + 1)) return true;
        } else if (v.isDictionary()) {
            for (auto& [key, item] : v.ditems())
                if (refers_to_written(item, depth + 1)) return true;
        }
        return false;
    }

private:
    QPDF& out_;
    QPDF* doc_ = nullptr;
    std::set<QPDFObjGen> written_;
    std::set<QPDFObjGen> kept_;
};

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
        // Damage is never handed to qpdf's filters under AES (see
        // aes_encrypted).
        if (damaged_under_aes(stream, limit)) return false;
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

// A stream's own entries that say how its bytes are read.
bool reads_written(const OutputObjects& objs, QPDFObjectHandle stream) {
    QPDFObjectHandle d = stream.getDict();
    return objs.refers_to_written(d.getKey("/Length")) || objs.refers_to_written(d.getKey("/Filter")) ||
           objs.refers_to_written(d.getKey("/DecodeParms"));
}

// What the output's stream `got` holds against the document's `want`.
Match compare_streams(QPDFObjectHandle want, QPDFObjectHandle got, uint64_t limit, std::string& scratch,
                      const OutputObjects& objs) {
    if (objs.stand_in(got)) {
        if (reads_written(objs, got)) {
            got = objs.own(got);
        } else if (want.isIndirect() && want.getOwningQPDF() == got.getOwningQPDF() &&
                   want.getObjGen() == got.getObjGen()) {
            // The very bytes the document reads this stream from, read the
            // same way.
            return Match::same;
        }
    }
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

// The content streams of an output page's /Contents value.
std::vector<QPDFObjectHandle> output_parts(QPDFObjectHandle contents, const OutputObjects& objs) {
    std::vector<QPDFObjectHandle> out;
    contents = objs(contents);
    auto add = [&](QPDFObjectHandle part) {
        part = objs(part);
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
// when the page gets a new content stream, else its content streams, with
// the session's streams written before and after them when operators were
// added beside them.
struct ExpectedContent {
    bool has_bytes = false;
    std::string bytes;
    std::vector<std::string> before;
    std::vector<QPDFObjectHandle> parts;
    std::vector<std::string> after;
};

ExpectedContent expected_content(Doc& doc, const PageRow& row) {
    ExpectedContent e;
    const bool added = page_written_anew(doc, row);
    if (row.content && (row.content_edited || added)) {
        e.has_bytes = true;
        e.bytes = pdfc::join_spans(*row.content);
    } else if (added) {
        QPDFObjectHandle page = row.page;
        e.parts = content_parts(page.getKey("/Contents"));
    } else {
        QPDFObjectHandle page = effective_object(doc, row.page);
        e.parts = content_parts(page.getKey("/Contents"), page.isSameObjectAs(row.page) ? nullptr : doc.qpdf.get());
        if (row.content && (row.beside_head > 0 || row.beside_tail > 0)) beside_stream_data(row, e.before, e.after);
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

Match compare_content(const ExpectedContent& want, std::vector<QPDFObjectHandle> got, uint64_t limit,
                      std::string& scratch, const OutputObjects& objs) {
    const size_t nb = want.before.size(), np = want.parts.size();
    if (!want.has_bytes && nb + np + want.after.size() == got.size()) {
        for (size_t i = 0; i < got.size(); ++i) {
            if (i >= nb && i < nb + np) {
                Match m = compare_streams(want.parts[i - nb], got[i], limit, scratch, objs);
                if (m != Match::same) return m;
                continue;
            }
            QPDFObjectHandle part = got[i];
            if (objs.stand_in(part) && reads_written(objs, part)) part = objs.own(part);
            Digest w, g;
            w.add(i < nb ? want.before[i] : want.after[i - nb - np]);
            if (!digest_decoded(part, g, limit)) return Match::undecodable;
            if (!(w == g)) return Match::differs;
        }
        return Match::same;
    }
    for (QPDFObjectHandle& part : got)
        if (objs.stand_in(part) && reads_written(objs, part)) part = objs.own(part);
    Digest w, g;
    if (want.has_bytes)
        w.add(want.bytes);
    if (!digest_joined(got, g, limit)) return Match::undecodable;
    if (!want.has_bytes) {
        // (A stored part that does not decode makes the joined reading
        // differ.)
        bool first = true;
        auto gap = [&] {
            if (!first) w.add(reinterpret_cast<const unsigned char*>("\n"), 1);
            first = false;
        };
        for (const std::string& b : want.before) gap(), w.add(b);
        for (const QPDFObjectHandle& part : want.parts) {
            gap();
            if (!digest_decoded(part, w, limit)) return Match::differs;
        }
        for (const std::string& a : want.after) gap(), w.add(a);
    }
    return w == g ? Match::same : Match::differs;
}

// The value of resource `name` of category `key` that a page of the output
// uses: its entry in the nearest /Resources dictionary up its /Parent chain;
// null when none.
QPDFObjectHandle output_resource(QPDFObjectHandle page, const std::string& key, const std::string& name,
                                 const OutputObjects& objs) {
    QPDFObjectHandle node = objs(page);
    for (int level = 0; level < kMaxResourceLevels && node.isDictionary(); ++level) {
        QPDFObjectHandle res = objs(node.getKey("/Resources"));
        if (res.isDictionary()) {
            QPDFObjectHandle table = objs(res.getKey(key));
            if (table.isDictionary() && table.hasKey(name)) {
                QPDFObjectHandle v = objs(table.getKey(name));
                if (!v.isNull()) return v;
            }
            break;  // the nearest /Resources is the page's whole set
        }
        node = objs(node.getKey("/Parent"));
    }
    return QPDFObjectHandle::newNull();
}

bool is_image(QPDFObjectHandle stream) {
    return stream.getDict().getKey("/Subtype").isNameAndEquals("/Image");
}

class Checker {
public:
    Checker(Doc& doc, const ReadBack& how, const OutputObjects& objs)
        : doc_(doc), how_(how), objs_(objs), limit_(doc.limits.max_decoded_stream) {}

    // "" when output page `got` (number `n`, 1-based) shows page row `row`.
    std::string page(int32_t row_index, QPDFObjectHandle got, size_t n) {
        const PageRow& row = doc_.rows[static_cast<size_t>(row_index)];
        const std::string which = "page " + std::to_string(n);
        got = objs_(got);
        switch (compare_content(expected_content(doc_, row), output_parts(got.getKey("/Contents"), objs_), limit_,
                                scratch_, objs_)) {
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
                QPDFObjectHandle value = output_resource(got, key, name, objs_);
                if (value.isNull()) return what + " is missing";
                QPDFObjectHandle want = entry.object;
                if (!want.isInitialized() || !want.isStream()) continue;
                if (!value.isStream()) return what + " is no longer a stream";
                if (how_.images_recompressed && is_image(want)) continue;
                if (want.isIndirect() && value.isIndirect() &&
                    !checked_.insert({want.getObjGen(), value.getObjGen()}).second)
                    continue;
                switch (compare_streams(want, value, limit_, scratch_, objs_)) {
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
    const OutputObjects& objs_;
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

namespace {

// The objects an appended revision writes (at or past `head`, the end of
// the document's own bytes) and the objects of the document's file it keeps
// where they were; false when for some object the output's cross-reference
// data is not the document's (the output is then read whole).
bool split_objects(QPDF& doc, QPDF& out, size_t head, std::set<QPDFObjGen>& written, std::set<QPDFObjGen>& kept) {
    const std::map<QPDFObjGen, QPDFXRefEntry> mine = doc.getXRefTable();
    const std::map<QPDFObjGen, QPDFXRefEntry> theirs = out.getXRefTable();
    for (const auto& [og, e] : theirs) {
        if (e.getType() == 1 && e.getOffset() >= static_cast<qpdf_offset_t>(head)) {
            written.insert(og);
            continue;
        }
        auto m = mine.find(og);
        if (m == mine.end() || m->second.getType() != e.getType()) return false;
        if (e.getType() == 1 ? m->second.getOffset() != e.getOffset()
                             : m->second.getObjStreamNumber() != e.getObjStreamNumber() ||
                                   m->second.getObjStreamIndex() != e.getObjStreamIndex())
            return false;
        kept.insert(og);
    }
    for (const auto& [og, e] : mine)
        if (!theirs.count(og)) return false;
    for (const auto& [og, e] : theirs)
        if (e.getType() == 2 && written.count(QPDFObjGen(e.getObjStreamNumber(), 0))) return false;
    return true;
}

// The output's pages in the order qpdf's own walk finds them, for a tree it
// takes as it stands (every node an indirect /Pages with /Kids, reached
// once; every leaf an indirect /Page listed once); none for any other tree,
// which qpdf's walk then reads (and mends).
std::optional<std::vector<QPDFObjectHandle>> regular_pages(const OutputObjects& objs, QPDF& out) {
    try {
        QPDFObjectHandle root = objs(objs(out.getTrailer().getKey("/Root")).getKey("/Pages"));
        struct Frame {
            QPDFObjectHandle kids;
            int next;
        };
        std::vector<Frame> stack;
        std::set<QPDFObjGen> nodes, seen;
        std::vector<QPDFObjectHandle> pages;
        auto enter = [&](QPDFObjectHandle node) {
            if (!node.isIndirect() || !node.isDictionary() || !node.getKey("/Type").isNameAndEquals("/Pages") ||
                !nodes.insert(node.getObjGen()).second || stack.size() >= static_cast<size_t>(kMaxOwnWalkDepth))
                return false;
            QPDFObjectHandle kids = objs(node.getKey("/Kids"));
            if (!kids.isArray()) return false;
            stack.push_back({kids, 0});
            return true;
        };
        if (!enter(root)) return std::nullopt;
        while (!stack.empty()) {
            if (stack.back().next >= stack.back().kids.getArrayNItems()) {
                stack.pop_back();
                continue;
            }
            QPDFObjectHandle kid = objs(stack.back().kids.getArrayItem(stack.back().next++));
            if (!kid.isDictionary()) return std::nullopt;
            if (kid.hasKey("/Kids")) {
                if (!enter(kid)) return std::nullopt;
                continue;
            }
            if (!kid.isIndirect() || !kid.getKey("/Type").isNameAndEquals("/Page") ||
                !seen.insert(kid.getObjGen()).second)
                return std::nullopt;
            pages.push_back(kid);
        }
        return pages;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string validate_output(Doc& doc, const std::vector<int32_t>& pages, const SavedBytes& bytes,
                            const ReadBack& how) {
    try {
        QPDF v;
        v.setSuppressWarnings(true);
        if (how.hex_key) v.setPasswordIsHexKey(true);
        v.processInputSource(std::make_shared<PiecesInput>(bytes, "assembled output"), how.password.c_str());
        std::optional<OutputObjects> objs;
        std::vector<QPDFObjectHandle> out;
        // An appended revision after the document's own bytes: the bytes
        // before it are the document's by construction (the very buffer the
        // document reads), so only the revision's objects are new to read.
        std::set<QPDFObjGen> written, kept;
        if (doc.qpdf && bytes.shared_head() && bytes.shared_head() == doc.shared_source() &&
            split_objects(*doc.qpdf, v, bytes.head().size(), written, kept)) {
            for (const QPDFObjGen& og : written) v.getObject(og).getTypeCode();
            objs.emplace(v, *doc.qpdf, std::move(written), std::move(kept));
            if (std::optional<std::vector<QPDFObjectHandle>> walked = regular_pages(*objs, v))
                out = std::move(*walked);
            else
                objs.reset();
        }
        if (!objs) {
            objs.emplace(v);
            out = v.getAllPages();
        }
        if (out.size() != pages.size())
            return "the output holds " + std::to_string(out.size()) + " page(s) where the document has " +
                   std::to_string(pages.size());
        if (how.strict) {
            for (const QPDFExc& warning : v.getWarnings())
                if (structural(warning)) return std::string("qpdf had to repair it: ") + warning.what();
        }
        Checker check(doc, how, *objs);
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
