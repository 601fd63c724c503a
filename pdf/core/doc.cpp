#include "pdf/core/doc.h"

#include "pdf/core/pdf_chars.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "pdf/core/filters.h"
#include "pdf/core/page_table.h"
#include "pdf/core/qpdf.h"
#include "pdf/core/repair.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>

namespace pdfm {

namespace {

constexpr size_t kMaxStoredWarnings = 1000;
// Page tree levels a page found outside the tree inherits from.
constexpr int kInheritLevels = 64;
// Catalogs a rebuilt reading of a damaged file is tried with, nearest the
// end of the file first.
constexpr size_t kMaxCatalogsTried = 4;

// Collects decoded bytes into a string, refusing to grow past a limit.
class BoundedSink : public Pipeline {
public:
    BoundedSink(std::string& out, uint64_t limit)
        : Pipeline("pdfm bounded sink", nullptr), out_(out), limit_(limit)
    {
    }
    void write(unsigned char const* data, size_t len) override
    {
        if (out_.size() + len > limit_) {
            over = true;
            throw std::length_error("decoded stream data exceeds " + std::to_string(limit_) +
                                    " bytes");
        }
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool over = false;

private:
    std::string& out_;
    uint64_t limit_;
};

enum class Decoded { ok, damaged, undecodable, too_large };

// Decodes a stream at a level into `out` (replacing it). On `undecodable`
// `out` is empty; on `damaged` and `too_large` it holds what decoded.
Decoded decode_stream(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, uint64_t limit,
                      std::string& out, std::string* why = nullptr)
{
    out.clear();
    // Ask first whether qpdf can apply the filters at this level: after a
    // failed decoding it no longer says whether it tried.
    bool filterable = true;
    if (level != qpdf_dl_none) {
        try {
            bool attempted = false;
            filterable = stream.pipeStreamData(nullptr, &attempted, 0, level, true, true);
        } catch (const std::exception&) {
            filterable = false;
        }
    }
    if (!filterable) {
        if (why)
            *why = "the stream's filters cannot be decoded";
        return Decoded::undecodable;
    }
    if (level != qpdf_dl_none) {
        // Damage is never handed to qpdf's filters under AES (see
        // aes_encrypted): our decoders' answer stands.
        try {
            DecodedStream own;
            if (damaged_under_aes(stream, limit, &own)) {
                if (why)
                    *why = "the stream data is damaged";
                if (!own.unsupported && own.codec.empty())
                    out = std::move(own.data);
                return Decoded::damaged;
            }
        } catch (const std::length_error&) {
            return Decoded::too_large;
        } catch (const std::exception&) {
        }
    }
    BoundedSink sink(out, limit);
    bool ok = false;
    try {
        bool attempted = false;
        ok = stream.pipeStreamData(&sink, &attempted, 0, level, false, true);
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        ok = false;
    }
    if (sink.over)
        return Decoded::too_large;
    if (!ok) {
        if (why && why->empty())
            *why = "the stream data is damaged";
        // What qpdf hands on before damaged Flate data depends on how its
        // reading happened to cut the data (the output of the cut where the
        // damage lies is dropped): the same stream read as empty in one file
        // and in full in another (a saved copy, encrypted anew), and a Flate
        // filter anywhere in a chain (with a predictor, behind ASCII85) cuts
        // alike. Our own decoders give everything that decodes before the
        // damage, the same for any storage, and the same as the renderer.
        if (level != qpdf_dl_none) {
            try {
                DecodedStream own = decode_stream_data(stream, limit);
                if (!own.unsupported && own.codec.empty())
                    out = std::move(own.data);
            } catch (const std::length_error&) {
                return Decoded::too_large;
            } catch (const std::exception&) {
            }
        }
        return Decoded::damaged;
    }
    return Decoded::ok;
}

// Inheritable page attributes carried down a page tree walk.
struct Inherited {
    QPDFObjectHandle media, crop, rotate, resources;
};

struct FoundPage {
    QPDFObjectHandle page;
    Inherited inherited;
};

struct TreeWalk {
    std::vector<FoundPage> pages;
    // The tree has a shape qpdf's own walk cannot take (a cycle, a node
    // reached twice, excessive depth, an unreadable node), or one whose
    // pages it would give otherwise: a /Kids entry that is a dictionary of
    // another kind, a font or an empty /Pages node (qpdf would list it as a
    // page and retype it /Page, and what else names it would then find a page).
    bool damaged = false;
    std::string why;
    // A /Parent names another object than the node whose /Kids list it: a
    // page inherits along its /Parent entries, which do not lead up the tree.
    bool parents_astray = false;
    // A node's /Count is not the number of pages below it: readers that
    // count by it find other pages than the tree lists.
    bool counts_astray = false;
};

// A dictionary whose /Contents is a stream, or an array of them: a page
// (whatever its /Type says; a damaged page's may say another kind). An
// annotation's /Contents is a text.
bool holds_content_streams(QPDFObjectHandle dict)
{
    QPDFObjectHandle contents = dict.getKey("/Contents");
    if (contents.isStream())
        return true;
    if (!contents.isArray() || contents.getArrayNItems() == 0)
        return false;
    for (QPDFObjectHandle part : contents.aitems())
        if (!part.isStream())
            return false;
    return true;
}

// Every page the file holds, in object-number order, each with what it
// inherits along its /Parent entries: the pages of a file whose catalog names
// no page tree that can be read.
std::vector<FoundPage> pages_in_file(QPDF& q)
{
    std::vector<FoundPage> found;
    const std::vector<QPDFObjectHandle> objects = q.getAllObjects();
    // A number that two objects of the file carry (under two generations)
    // names neither for certain: a page under it is left out.
    std::map<int, int> carriers;
    for (const QPDFObjectHandle& o : objects)
        ++carriers[o.getObjectID()];
    for (QPDFObjectHandle o : objects) {
        try {
            if (carriers[o.getObjectID()] > 1 || !o.isDictionaryOfType("/Page") || o.hasKey("/Kids"))
                continue;
            FoundPage f;
            f.page = o;
            QPDFObjectHandle node = o.getKey("/Parent");
            std::set<QPDFObjGen> seen;
            for (int level = 0; level < kInheritLevels && node.isDictionary(); ++level) {
                if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
                    break;
                for (auto [key, slot] : {std::pair{"/MediaBox", &f.inherited.media},
                                         std::pair{"/CropBox", &f.inherited.crop},
                                         std::pair{"/Rotate", &f.inherited.rotate},
                                         std::pair{"/Resources", &f.inherited.resources}}) {
                    QPDFObjectHandle v = node.getKey(key);
                    if (!slot->isInitialized() && !v.isNull())
                        *slot = v;
                }
                node = node.getKey("/Parent");
            }
            found.push_back(std::move(f));
        } catch (const std::exception&) {
            // An object that cannot be read is no page.
        }
    }
    return found;
}

// Walks the page tree iteratively (no recursion, so depth cannot exhaust the
// stack), visiting each intermediate node once.
TreeWalk walk_page_tree(QPDFObjectHandle root, int32_t max_depth)
{
    TreeWalk w;
    struct Frame {
        QPDFObjectHandle node;
        int32_t depth;
        Inherited inh;
        // The node whose /Kids list this one (the root has none), and its
        // place in `nodes`.
        QPDFObjectHandle lister;
        int32_t lister_at;
    };
    // Each node walked: the node listing it (-1 for the root), its /Count
    // and the pages found below it.
    struct Counted {
        int32_t parent;
        QPDFObjectHandle count;
        long long pages = 0;
    };
    std::vector<Counted> nodes;
    auto count_page = [&](int32_t at) {
        for (; at >= 0; at = nodes[static_cast<size_t>(at)].parent)
            ++nodes[static_cast<size_t>(at)].pages;
    };
    std::vector<Frame> stack;
    std::set<QPDFObjGen> visited;
    stack.push_back({root, 0, {}, QPDFObjectHandle::newNull(), -1});
    auto flag = [&](const std::string& why) {
        if (!w.damaged)
            w.why = why;
        w.damaged = true;
    };
    while (!stack.empty()) {
        Frame f = std::move(stack.back());
        stack.pop_back();
        try {
            // What is no dictionary (a missing object, a number, a stream),
            // qpdf lists as a page, which a save writes under a new number.
            if (!f.node.isDictionary()) {
                count_page(f.lister_at);
                continue;
            }
            const bool listed = f.lister.isDictionary();
            if (listed) {
                // A /Parent that names another object than the node listing
                // this one (any object at all, when that node is written in
                // its parent and has no number) leads readers that inherit
                // by /Parent elsewhere: a save writes the pages flat.
                QPDFObjectHandle parent = f.node.getKey("/Parent");
                if (!parent.isNull() && (!f.lister.isIndirect() || !parent.isIndirect() ||
                                         parent.getObjGen() != f.lister.getObjGen()))
                    w.parents_astray = true;
            }
            QPDFObjectHandle kids = f.node.getKey("/Kids");
            bool is_node = kids.isArray();
            if (!is_node) {
                QPDFObjectHandle type = f.node.getKey("/Type");
                if (type.isName() && type.getName() != "/Page" && type.getName() != "/Catalog" &&
                    !holds_content_streams(f.node)) {
                    // An empty intermediate node, or an object of another
                    // kind (a font, an annotation): no page. The catalog
                    // listed as a page stays one, which a save writes under
                    // a new number.
                    if (listed)
                        flag("a /Kids entry of /Type " + type.getName() + " is not a page");
                    continue;
                }
                w.pages.push_back({f.node, f.inh});
                count_page(f.lister_at);
                continue;
            }
            if (f.node.isIndirect()) {
                if (!visited.insert(f.node.getObjGen()).second) {
                    flag("the page tree reaches a node twice (a cycle or a shared branch)");
                    continue;
                }
            }
            if (f.depth >= max_depth) {
                flag("the page tree is nested deeper than " + std::to_string(max_depth) +
                     " levels");
                continue;
            }
            Inherited inh = f.inh;
            auto take = [&](const char* key, QPDFObjectHandle& slot) {
                QPDFObjectHandle v = f.node.getKey(key);
                if (!v.isNull())
                    slot = v;
            };
            take("/MediaBox", inh.media);
            take("/CropBox", inh.crop);
            take("/Rotate", inh.rotate);
            take("/Resources", inh.resources);
            nodes.push_back({f.lister_at, f.node.getKey("/Count")});
            const int32_t at = static_cast<int32_t>(nodes.size() - 1);
            int n = kids.getArrayNItems();
            for (int i = n - 1; i >= 0; --i)
                stack.push_back({kids.getArrayItem(i), f.depth + 1, inh, f.node, at});
        } catch (const std::exception& e) {
            flag(std::string("a page tree node cannot be read: ") + e.what());
        }
    }
    for (Counted& c : nodes)
        if (!c.count.isInteger() || c.count.getIntValue() != c.pages)
            w.counts_astray = true;
    return w;
}

// Replaces the page tree by one flat node holding the pages found, each
// page taking the attributes it inherited.
void flatten_page_tree(QPDF& q, const std::vector<FoundPage>& found)
{
    QPDFObjectHandle root = q.getRoot();
    QPDFObjectHandle pages = root.getKey("/Pages");
    if (!pages.isDictionary() || !pages.isIndirect()) {
        pages = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/Pages", pages);
    }
    std::vector<QPDFObjectHandle> kids;
    std::set<QPDFObjGen> seen;
    for (const FoundPage& f : found) {
        QPDFObjectHandle page = f.page;
        if (!page.isIndirect())
            page = q.makeIndirectObject(page);
        else if (!seen.insert(page.getObjGen()).second)
            continue; // a page listed twice keeps its first place
        auto give = [&](const char* key, QPDFObjectHandle v) {
            if (!v.isInitialized() || v.isNull())
                return;
            if (page.getKey(key).isNull())
                page.replaceKey(key, v);
        };
        give("/MediaBox", f.inherited.media);
        give("/CropBox", f.inherited.crop);
        give("/Rotate", f.inherited.rotate);
        give("/Resources", f.inherited.resources);
        page.replaceKey("/Parent", pages);
        kids.push_back(page);
    }
    pages.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kids.size())));
    pages.removeKey("/Parent");
    q.updateAllPagesCache();
}

void take_warnings(QPDF& q, std::vector<std::string>& kept, size_t& dropped)
{
    for (const QPDFExc& w : q.getWarnings()) {
        if (kept.size() < kMaxStoredWarnings)
            kept.push_back(w.what());
        else
            ++dropped;
    }
}

// The bytes at `offset` begin with the header "<number> <generation> obj" of
// exactly this object, in the plain form (no sign, comment or leading space):
// qpdf's reading of the object there then cannot fail on its header, which
// is what would make it rebuild the cross-reference table.
bool object_header_at(const std::string& s, long long offset, int number, int generation)
{
    if (offset <= 0 || offset >= static_cast<long long>(s.size()))
        return false;
    size_t i = static_cast<size_t>(offset);
    const size_t n = s.size();
    auto integer = [&](long long& value) {
        const size_t start = i;
        value = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9' && i - start < 10)
            value = value * 10 + (s[i++] - '0');
        return i > start && (i >= n || s[i] < '0' || s[i] > '9');
    };
    auto white = [&] {
        const size_t start = i;
        while (i < n && is_pdf_white(s[i]))
            ++i;
        return i > start;
    };
    long long obj = 0, gen = 0;
    if (!integer(obj) || !white() || !integer(gen) || !white())
        return false;
    if (s.compare(i, 3, "obj") != 0)
        return false;
    i += 3;
    if (i < n && !is_pdf_white(s[i]) && !is_pdf_delimiter(s[i]))
        return false;
    return obj == number && gen == generation;
}

// Every entry of the cross-reference table leads to its object: an object
// stored plainly sits behind its own header; a compressed one lies in a
// stream stored plainly.
bool xref_entries_point_at_their_objects(const std::map<QPDFObjGen, QPDFXRefEntry>& table,
                                         const std::string& bytes)
{
    for (const auto& [og, entry] : table) {
        if (entry.getType() == 1) {
            if (!object_header_at(bytes, entry.getOffset(), og.getObj(), og.getGen()))
                return false;
        } else if (entry.getType() == 2) {
            auto stream = table.find(QPDFObjGen(entry.getObjStreamNumber(), 0));
            if (stream == table.end() || stream->second.getType() != 1)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads every object the table lists, in its order.

void read_objects_in_order(QPDF& q, const std::map<QPDFObjGen, QPDFXRefEntry>& xref)
{
    for (const auto& entry : xref) {
        try {
            (void)q.getObject(entry.first).getTypeCode();
        } catch (const std::exception&) {
            // An object that cannot be read is read no better later.
        }
    }
}

int32_t bounded_object_number(long long hi)
{
    return static_cast<int32_t>(std::min<long long>(hi, std::numeric_limits<int32_t>::max() / 2));
}

// A warning of qpdf's that says more than that a value is odd: the file's
// structure is broken (the cross-reference data had to be rebuilt, or does
// not find an object where it says), or an object could not be read at all.
bool beyond_values_warning(const std::string& warning)
{
    for (const char* about : {"file is damaged", "reconstruct cross-reference", "invalid xref entry",
                              "supposed object stream", "giving up on reading object",
                              "excessively deeply nested", "parse error while reading object"})
        if (warning.find(about) != std::string::npos)
            return true;
    return false;
}

// qpdf names the encryption dictionary as the place of warnings about it.
bool mentions_encryption(const std::string& s)
{
    return s.find("encryption dictionary") != std::string::npos;
}

} // namespace

namespace {

// The estimated bytes of a row's parsed content, measured once per content.
uint64_t row_content_bytes(const PageRow& row)
{
    if (!row.content)
        return 0;
    if (row.content_measured != row.content.get()) {
        row.content_bytes = pdfc::estimate_size(*row.content);
        row.content_measured = row.content.get();
    }
    return row.content_bytes;
}

// A row whose parsed content may be dropped (read again from the file when
// next needed): not pinned, not edited, not added this session.
bool row_droppable(const PageRow& row)
{
    return row.content && !row.pinned && !row.content_authored() && !row.added_in_session;
}

} // namespace

class Doc::ParsedPagesAccount final : public BudgetedCache {
public:
    explicit ParsedPagesAccount(Doc& doc) : doc_(doc) {}
    ~ParsedPagesAccount() override { detach(); }
    uint64_t held_bytes() const override { return doc_.parsed_page_bytes(); }
    bool oldest_use(uint64_t* stamp) const override
    {
        const PageRow* row = oldest();
        if (row)
            *stamp = row->last_used;
        return row != nullptr;
    }
    uint64_t drop_oldest() override
    {
        const PageRow* row = oldest();
        if (!row)
            return 0;
        PageRow& r = doc_.rows[static_cast<size_t>(row - doc_.rows.data())];
        const uint64_t bytes = row_content_bytes(r);
        r.content.reset();
        return bytes;
    }

private:
    // The least recently used droppable row older than the kBudgetPagesKept
    // most recently used parsed rows.
    const PageRow* oldest() const
    {
        std::vector<uint64_t> stamps;
        for (const PageRow& r : doc_.rows)
            if (r.content)
                stamps.push_back(r.last_used);
        const size_t kept = static_cast<size_t>(kBudgetPagesKept);
        if (stamps.size() <= kept)
            return nullptr;
        // Rows used before the kept ones: stamps below the kept-th newest.
        std::nth_element(stamps.begin(), stamps.begin() + (kept - 1), stamps.end(), std::greater<uint64_t>());
        const uint64_t newest_kept = stamps[kept - 1];
        const PageRow* best = nullptr;
        for (const PageRow& r : doc_.rows)
            if (row_droppable(r) && r.last_used < newest_kept && (!best || r.last_used < best->last_used))
                best = &r;
        return best;
    }
    Doc& doc_;
};

class Doc::ResourceAccount final : public BudgetedCache {
public:
    explicit ResourceAccount(Doc& doc) : doc_(doc) {}
    ~ResourceAccount() override { detach(); }
    uint64_t held_bytes() const override { return doc_.resource_cache_bytes_; }
    bool oldest_use(uint64_t* stamp) const override
    {
        if (doc_.resource_lru_.empty())
            return false;
        *stamp = doc_.resource_lru_.back().last_used;
        return true;
    }
    uint64_t drop_oldest() override
    {
        if (doc_.resource_lru_.empty())
            return 0;
        ResourceEntry& last = doc_.resource_lru_.back();
        const uint64_t bytes = last.data->getSize();
        doc_.resource_cache_bytes_ -= bytes;
        doc_.resource_index_.erase(last.key);
        doc_.resource_lru_.pop_back();
        return bytes;
    }

private:
    Doc& doc_;
};

Doc::Doc()
    : parsed_account_(std::make_unique<ParsedPagesAccount>(*this)),
      resource_account_(std::make_unique<ResourceAccount>(*this))
{
    parsed_account_->attach(memory_budget);
    resource_account_->attach(memory_budget);
}

Doc::~Doc() = default;

uint64_t Doc::parsed_page_bytes() const
{
    uint64_t total = 0;
    for (const PageRow& r : rows)
        total += row_content_bytes(r);
    return total;
}

void read_objects_in_table_order(QPDF& q)
{
    read_objects_in_order(q, q.getXRefTable());
}

void Doc::close()
{
    // Caches first: they may hold handles into the qpdf document.
    font_cache.reset();
    render_cache.reset();
    ink_cache.reset();
    resource_lru_.clear();
    resource_index_.clear();
    resource_cache_bytes_ = 0;
    ink_arrays_.clear();
    ink_arrays_valid_ = false;
    ink_arrays_object_count_ = 0;
    history_.reset();
    scratch_.reset();
    live_copies_.reset();
    outline = pdfo::Outline{};
    overrides.clear();
    minted.clear();
    rows.clear();
    page_order.clear();
    redacted = false;
    encrypted_at_open = false;
    owner_password_matched = false;
    repaired_ = false;
    repaired_beyond_values_ = false;
    rebuilt_xref_number_ = 0;
    damaged_encryption = false;
    open_warnings_.clear();
    open_notes_.clear();
    deferred_.reset();
    pages_read_from_bytes_ = false;
    read_in_table_order_ = false;
    pages_written_flat_ = false;
    pages_root_borrowed_ = false;
    authored_security = SecurityState{};
    highest_source_object_ = 0;
    whole_readings_ = 0;
    qpdf.reset();
    source_ = std::make_shared<const std::string>();
    reading_ = source_;
}

QPDF& Doc::scratch()
{
    if (!scratch_) {
        scratch_ = std::make_unique<QPDF>();
        scratch_->emptyPDF();
        scratch_->setSuppressWarnings(true);
    }
    return *scratch_;
}

QPDF& Doc::live_copies()
{
    if (!live_copies_) {
        live_copies_ = std::make_unique<QPDF>();
        live_copies_->emptyPDF();
        live_copies_->setSuppressWarnings(true);
    }
    return *live_copies_;
}

bool Doc::holds_live(const QPDFObjectHandle& object) const
{
    return live_copies_ && object.isInitialized() && object.isIndirect() &&
           object.getOwningQPDF() == live_copies_.get();
}

// What a deferred open still has to read: the highest object number known
// from the cross-reference data and the trailer.
struct Doc::DeferredOpen {
    long long highest = 0;
};

OpenResult Doc::open(Doc& doc, std::string bytes, const std::string& password)
{
    return open_bytes(doc, std::make_shared<const std::string>(std::move(bytes)), password, false);
}

OpenResult Doc::open_deferred(Doc& doc, std::string bytes, const std::string& password)
{
    return open_bytes(doc, std::make_shared<const std::string>(std::move(bytes)), password, true);
}

OpenResult Doc::open_deferred(Doc& doc, std::shared_ptr<const std::string> bytes, const std::string& password)
{
    return open_bytes(doc, std::move(bytes), password, true);
}

OpenResult Doc::open_bytes(Doc& doc, std::shared_ptr<const std::string> bytes,
                           const std::string& password, bool may_defer)
{
    doc.close();
    if (bytes->empty())
        return {false, "the file is empty"};
    // qpdf reads the bytes in place: they live in doc.source() from here on.
    doc.source_ = bytes;
    doc.reading_ = doc.source_;
    bool rebuilt_first = false;
    const OpenResult first = read_file(doc, password, may_defer, &rebuilt_first);
    if (first.ok || (first.message == "encrypted-needs-password" && !rebuilt_first))
        return first;
    // qpdf's own repair gave no document (no trailer, no catalog, no pages
    // it could find; or a trailer without the /ID or encryption dictionary
    // the password is checked with, such as the last trailer of a file
    // written for reading page by page): the objects the bytes hold, under
    // a catalog found among them, may. A rebuilt reading is never deferred.
    const FoundObjects found = find_objects(*bytes, password, doc.limits);
    const size_t tried = std::min<size_t>(found.catalogs.size(), kMaxCatalogsTried);
    for (size_t i = 0; i < tried; ++i) {
        doc.close();
        doc.source_ = bytes;
        doc.reading_ = std::make_shared<const std::string>(rebuilt_reading(*bytes, found, found.catalogs[i]));
        doc.rebuilt_xref_number_ = pdfm::rebuilt_xref_number(found);
        if (read_file(doc, password, false).ok) {
            doc.repaired_ = true;
            doc.repaired_beyond_values_ = true;
            doc.open_notes_.insert(doc.open_notes_.begin(),
                                   "the file did not open as its cross-reference data describes it (" +
                                       (first.message == "encrypted-needs-password"
                                            ? std::string("the password could not be checked against it")
                                            : first.message) +
                                       "); it was rebuilt from the " + std::to_string(found.entries.size()) +
                                       " object(s) found in the file");
            return {true, "recovered"};
        }
    }
    doc.close();
    return first;
}

OpenResult Doc::read_file(Doc& doc, const std::string& password, bool may_defer, bool* rebuilt_first)
{
    auto q = std::make_unique<QPDF>();
    q->setSuppressWarnings(true);
    size_t dropped = 0;
    auto refuse = [&](std::string message) {
        q.reset();
        doc.close();
        return OpenResult{false, std::move(message)};
    };
    try {
        q->processMemoryFile("document", doc.reading().data(), doc.reading().size(), password.c_str());
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) {
            if (rebuilt_first)
                for (const QPDFExc& w : q->getWarnings())
                    *rebuilt_first = *rebuilt_first || beyond_values_warning(w.what());
            return refuse("encrypted-needs-password");
        }
        return refuse(std::string("the file does not open: ") + e.what());
    } catch (const std::exception& e) {
        return refuse(std::string("the file does not open: ") + e.what());
    }

    // The rebuilt cross-reference stream is no object of the file: what
    // names its number names an object the file does not hold.
    auto null_at_rebuilt_xref = [&](QPDF& reading) {
        if (doc.xref_rebuilt() && doc.rebuilt_xref_number_ > 0)
            reading.replaceObject(QPDFObjGen(doc.rebuilt_xref_number_, 0), QPDFObjectHandle::newNull());
    };
    try {
        null_at_rebuilt_xref(*q);
        doc.encrypted_at_open = q->isEncrypted();
        doc.owner_password_matched = !doc.encrypted_at_open || q->ownerPasswordMatched();
        take_warnings(*q, doc.open_warnings_, dropped);

        // Highest object number of the file as opened.
        long long hi = 0;
        for (const auto& entry : q->getXRefTable())
            hi = std::max<long long>(hi, entry.first.getObj());
        QPDFObjectHandle size = q->getTrailer().getKey("/Size");
        if (size.isInteger()) {
            long long declared = size.getIntValue() - 1;
            if (declared > hi) {
                if (declared <= doc.limits.max_declared_size)
                    hi = declared;
                else
                    doc.open_notes_.push_back("the trailer declares /Size " +
                                             std::to_string(declared + 1) +
                                             ", far beyond the objects the file holds; it was "
                                             "ignored");
            }
        }

        // A file read cleanly so far, whose every object can be found where
        // the cross-reference data says, leaves the rest of its objects for
        // later (settle_now): reading them then gives the same answers. Its
        // page rows are read straight from the bytes when the tree is plain;
        // qpdf parses each page the first time it is used.
        take_warnings(*q, doc.open_warnings_, dropped);
        std::map<QPDFObjGen, QPDFXRefEntry> xref;
        int xref_sound = -1;
        auto xref_points_at_objects = [&] {
            if (xref_sound < 0) {
                xref = q->getXRefTable();
                xref_sound = xref_entries_point_at_their_objects(xref, doc.reading());
            }
            return xref_sound == 1;
        };
        const bool may_skip = may_defer && !doc.encrypted_at_open && doc.open_warnings_.empty() &&
                              dropped == 0 && !doc.xref_rebuilt() && doc.source().compare(0, 5, "%PDF-") == 0;
        if (may_skip && xref_points_at_objects()) {
            PlainPageTable plain =
                read_plain_page_table(*q, doc.reading(), xref, doc.limits.max_page_tree_depth);
            if (q->anyWarnings()) {
                // A page read through qpdf warned: the whole open answers,
                // with its warnings in its own order.
                std::shared_ptr<const std::string> same = doc.source_;
                q.reset();
                return open_bytes(doc, std::move(same), password, false);
            }
            if (plain.read) {
                doc.rows = std::move(plain.rows);
                doc.page_order.reserve(doc.rows.size());
                for (size_t i = 0; i < doc.rows.size(); ++i)
                    doc.page_order.push_back(static_cast<int32_t>(i));
                doc.pages_read_from_bytes_ = true;
                doc.deferred_ = std::make_unique<DeferredOpen>();
                doc.deferred_->highest = hi;
                doc.highest_source_object_ = bounded_object_number(hi);
                doc.qpdf = std::move(q);
                return {true, ""};
            }
        }

        // A table that misleads about an object has qpdf rebuild it on the
        // first use of that object, and what is read after the rebuild
        // depends on what was read before it (a misnumbered header can take
        // another object's number). Read in the table's order now, as a
        // rebuilt save's reading of the file reads them, every later use
        // finds the objects that save writes.
        // A rebuild that leaves the file without a catalog (the rebuilt
        // trailer may be another) is not taken: the file is read again and
        // used as qpdf reads it on demand.
        if (!xref_points_at_objects()) {
            const size_t kept = doc.open_warnings_.size();
            const size_t was_dropped = dropped;
            read_objects_in_order(*q, xref);
            doc.read_in_table_order_ = true;
            take_warnings(*q, doc.open_warnings_, dropped);
            bool catalog = true;
            try {
                (void)q->getRoot();
            } catch (const std::exception&) {
                catalog = false;
            }
            if (!catalog) {
                doc.read_in_table_order_ = false;
                doc.open_warnings_.resize(kept);
                dropped = was_dropped;
                q = std::make_unique<QPDF>();
                q->setSuppressWarnings(true);
                q->processMemoryFile("document", doc.reading().data(), doc.reading().size(), password.c_str());
                null_at_rebuilt_xref(*q);
                // Kept already from the first reading.
                (void)q->getWarnings();
            }
        }
        take_warnings(*q, doc.open_warnings_, dropped);

        // Pages: walk the tree ourselves first (bounded, cycle-safe); let
        // qpdf build its page cache only over a tree it can take.
        QPDFObjectHandle root = q->getRoot();
        QPDFObjectHandle pages_root = root.getKey("/Pages");
        TreeWalk walk = walk_page_tree(pages_root, doc.limits.max_page_tree_depth);
        // A catalog naming no page tree that can be read (a damaged /Pages
        // node, one lost with a damaged object stream): the pages are the
        // page objects the file holds.
        bool pages_gathered = false;
        if (!pages_root.isDictionary()) {
            walk.pages = pages_in_file(*q);
            walk.damaged = !walk.pages.empty();
            walk.why = "the catalog's /Pages is no dictionary";
            pages_gathered = walk.damaged;
        }
        bool rebuilt = false;
        std::vector<QPDFObjectHandle> pages;
        if (!walk.damaged) {
            try {
                pages = q->getAllPages();
            } catch (const std::exception& e) {
                walk.damaged = true;
                walk.why = e.what();
            }
        }
        doc.pages_written_flat_ = walk.damaged || walk.parents_astray || walk.counts_astray;
        // The catalog names a page: qpdf takes the page's /Parent for the
        // root, which no node of the file lists the page under (it may be a
        // form field the page is the widget of).
        if (!walk.damaged && walk.pages.size() == 1 && pages_root.isIndirect() &&
            walk.pages[0].page.isIndirect() && walk.pages[0].page.getObjGen() == pages_root.getObjGen()) {
            QPDFObjectHandle taken = QPDFObjectHandle::newNull();
            try {
                taken = root.getKey("/Pages");
            } catch (const std::exception&) {
            }
            if (!(taken.isIndirect() && taken.getObjGen() == pages_root.getObjGen())) {
                doc.pages_root_borrowed_ = true;
                doc.pages_written_flat_ = true;
            }
        }
        // The catalog is its own page tree root: a save writing the root over
        // it would write the catalog as a /Pages node (and its pages as
        // nothing), so the pages go under a root of their own.
        if (pages_root.isIndirect() && pages_root.getObjGen() == root.getObjGen()) {
            doc.pages_root_borrowed_ = true;
            doc.pages_written_flat_ = true;
        }
        // qpdf lists other pages than the walk found (a root that is a page
        // itself, whose /Parent qpdf follows up to a node it takes for the
        // root): the walk saw neither that tree nor its /Parent entries, so a
        // save writes the pages flat, each with what it shows.
        if (!walk.damaged && !doc.pages_written_flat_) {
            bool same = pages.size() == walk.pages.size();
            for (size_t i = 0; same && i < pages.size(); ++i)
                same = pages[i].getObjGen() == walk.pages[i].page.getObjGen();
            doc.pages_written_flat_ = !same;
        }
        if (walk.damaged) {
            if (walk.pages.empty())
                return refuse("the page tree cannot be read: " + walk.why);
            flatten_page_tree(*q, walk.pages);
            rebuilt = true;
            doc.open_notes_.push_back("the page tree was damaged (" + walk.why +
                                     "); it was rebuilt from the " +
                                     std::to_string(walk.pages.size()) +
                                     (pages_gathered ? " page(s) found in the file"
                                                     : " page(s) that could be reached"));
            try {
                pages = q->getAllPages();
            } catch (const std::exception& e) {
                return refuse(std::string("the page tree cannot be read: ") + e.what());
            }
        }
        if (pages.empty())
            return refuse("the file has no pages");

        doc.rows.reserve(pages.size());
        doc.page_order.reserve(pages.size());
        for (const QPDFObjectHandle& page : pages) {
            PageRow row;
            row.page = page;
            QPDFObjGen og = page.getObjGen();
            row.obj_num = og.getObj();
            row.obj_gen = og.getGen();
            read_page_geometry(row);
            read_page_names(row);
            doc.page_order.push_back(static_cast<int32_t>(doc.rows.size()));
            doc.rows.push_back(std::move(row));
        }

        // Pages read through qpdf defer the rest alike.
        take_warnings(*q, doc.open_warnings_, dropped);
        if (may_skip && !rebuilt && doc.open_warnings_.empty() && dropped == 0 &&
            xref_points_at_objects()) {
            doc.deferred_ = std::make_unique<DeferredOpen>();
            doc.deferred_->highest = hi;
            doc.highest_source_object_ = bounded_object_number(hi);
            doc.qpdf = std::move(q);
            return {true, ""};
        }

        // Objects qpdf created while repairing, and numbers the file refers to
        // without holding them, count as the source's.
        ++doc.whole_readings_;
        hi = std::max<long long>(hi, static_cast<long long>(q->getObjectCount()));
        doc.highest_source_object_ = bounded_object_number(hi);

        take_warnings(*q, doc.open_warnings_, dropped);
        if (dropped)
            doc.open_notes_.push_back(std::to_string(dropped) + " more warning(s) were not kept");
        doc.repaired_ = rebuilt || !doc.open_warnings_.empty();
        doc.repaired_beyond_values_ = rebuilt || doc.read_in_table_order_ || doc.xref_rebuilt() ||
                                  std::any_of(doc.open_warnings_.begin(), doc.open_warnings_.end(),
                                              [](const std::string& w) { return beyond_values_warning(w); });
        if (doc.encrypted_at_open) {
            for (const std::string& w : doc.open_warnings_)
                if (mentions_encryption(w))
                    doc.damaged_encryption = true;
        }
    } catch (const std::exception& e) {
        return refuse(std::string("the file does not open: ") + e.what());
    }
    doc.qpdf = std::move(q);
    return {true, doc.repaired_ ? "recovered" : ""};
}

void Doc::settle_now() const
{
    const std::unique_ptr<DeferredOpen> deferred = std::move(deferred_);
    QPDF& q = *qpdf;
    // Warnings already waiting come from what used the document since it
    // opened; they are no part of the open's answers.
    bool clean = !q.anyWarnings();
    long long hi = deferred->highest;
    try {
        // The objects in the table's order, as qpdf reads them all, up to
        // the first damage met: the whole open below then reads them all
        // again for the answers, and reading every object of a damaged file
        // may cost far more than its size (qpdf reads an object left open on
        // through the objects after it). Where qpdf rebuilt the table, the
        // rest is read now as before, so that what it finds does not depend
        // on what is read first later.
        if (clean) {
            for (const auto& entry : q.getXRefTable()) {
                (void)q.getObject(entry.first).getTypeCode();
                if (q.anyWarnings()) {
                    clean = false;
                    break;
                }
            }
        }
        bool table_rebuilt = false;
        if (!clean)
            for (const QPDFExc& w : q.getWarnings())
                table_rebuilt = table_rebuilt || std::string(w.what()).find("reconstruct") != std::string::npos;
        if (clean || table_rebuilt) {
            ++whole_readings_;
            hi = std::max<long long>(hi, static_cast<long long>(q.getObjectCount()));
        }
    } catch (const std::exception&) {
        clean = false;
    }
    clean = clean && !q.anyWarnings();
    highest_source_object_ = bounded_object_number(hi);
    if (clean)
        return;
    // Damage met now may have been met in another order than the whole open
    // meets it (pages drawn first, say): the whole open of the same bytes
    // gives the answers.
    q.getWarnings();
    Doc whole;
    whole.limits = limits;
    const bool whole_opened = open_bytes(whole, source_, "", false).ok;
    whole_readings_ += whole.whole_readings_;
    if (whole_opened) {
        highest_source_object_ = whole.highest_source_object_;
        repaired_ = whole.repaired_;
        repaired_beyond_values_ = whole.repaired_beyond_values_;
        open_warnings_ = std::move(whole.open_warnings_);
        open_notes_ = std::move(whole.open_notes_);
    } else {
        // Every number the file refers to counts, as the whole open counts them.
        try {
            ++whole_readings_;
            highest_source_object_ = std::max(highest_source_object_,
                                              bounded_object_number(static_cast<long long>(q.getObjectCount())));
        } catch (const std::exception&) {
        }
        repaired_ = true;
        repaired_beyond_values_ = true;
    }
}


History& Doc::history(Doc& doc)
{
    // Every edit starts here or mints: the open's answers are fixed first.
    doc.settle();
    if (!doc.history_)
        doc.history_ = std::make_unique<History>();
    return *doc.history_;
}

const History& Doc::read_history(const Doc& doc)
{
    static const History empty;
    return doc.history_ ? *doc.history_ : empty;
}

bool Doc::is_dirty(const Doc& doc)
{
    return doc.history_ && doc.history_->cursor != doc.history_->saved_mark;
}

bool Doc::at_original_state(const Doc& doc)
{
    return !doc.history_ || doc.history_->cursor == 0;
}

void Doc::mark_saved(Doc& doc)
{
    if (doc.history_)
        doc.history_->saved_mark = doc.history_->cursor;
}

int32_t Doc::mint_object(Doc& doc, std::string text, std::string bytes, bool is_stream)
{
    MintedObject m;
    int32_t index = static_cast<int32_t>(doc.minted.size());
    m.number = doc.minted_number(index);
    m.text = std::move(text);
    m.bytes = std::move(bytes);
    m.is_stream = is_stream;
    m.live = false;
    doc.minted.push_back(std::move(m));
    return index;
}

int32_t Doc::minted_index_of(int32_t number) const
{
    long long index = static_cast<long long>(number) - highest_source_object() - 1;
    if (index < 0 || index >= static_cast<long long>(minted.size()))
        return -1;
    return minted[static_cast<size_t>(index)].number == number ? static_cast<int32_t>(index) : -1;
}

int32_t Doc::row_at(int32_t page_index) const
{
    if (page_index < 0 || static_cast<size_t>(page_index) >= page_order.size())
        return -1;
    int32_t r = page_order[static_cast<size_t>(page_index)];
    return (r >= 0 && static_cast<size_t>(r) < rows.size()) ? r : -1;
}

int32_t Doc::live_page_count() const
{
    int32_t n = 0;
    for (int32_t r : page_order)
        if (r >= 0 && static_cast<size_t>(r) < rows.size() && !rows[static_cast<size_t>(r)].deleted)
            ++n;
    return n;
}

int32_t live_page_count(const Doc& doc) { return doc.live_page_count(); }

TrimStats Doc::trim_parsed_pages(Doc& doc, uint64_t budget, int32_t min_pages)
{
    TrimStats st;
    std::vector<size_t> parsed;
    for (size_t i = 0; i < doc.rows.size(); ++i)
        if (doc.rows[i].content)
            parsed.push_back(i);
    // Most recently used first.
    std::sort(parsed.begin(), parsed.end(),
              [&](size_t a, size_t b) { return doc.rows[a].last_used > doc.rows[b].last_used; });
    // Walking from the most recent page, the first page that no longer fits
    // ends the kept run: it and every older page are dropped (least recently
    // used first), whatever their sizes, unless they must stay.
    uint64_t held = 0;
    bool over = false;
    for (size_t k = 0; k < parsed.size(); ++k) {
        PageRow& row = doc.rows[parsed[k]];
        uint64_t size = pdfc::estimate_size(*row.content);
        bool must_stay = static_cast<int64_t>(k) < min_pages || row.pinned ||
                         row.content_authored() || row.added_in_session;
        if (!must_stay && !over && held + size > budget)
            over = true;
        if (must_stay || !over) {
            held += size;
            ++st.pages_kept;
        } else {
            row.content.reset();
            st.bytes_freed += size;
            ++st.pages_dropped;
        }
    }
    st.bytes_kept = held;
    return st;
}

int32_t Doc::parsed_page_count(const Doc& doc)
{
    int32_t n = 0;
    for (const PageRow& r : doc.rows)
        if (r.content)
            ++n;
    return n;
}

std::string decode_stream_bounded(QPDFObjectHandle stream, qpdf_stream_decode_level_e level,
                                  uint64_t limit)
{
    if (!stream.isStream())
        throw std::invalid_argument("the object is not a stream");
    std::string data;
    std::string why;
    Decoded d = decode_stream(stream, level, limit, data, &why);
    if (d == Decoded::too_large)
        throw std::length_error(why);
    if (d != Decoded::ok)
        throw std::runtime_error("the stream cannot be decoded: " + why);
    return data;
}

std::shared_ptr<Buffer> Doc::cached_resource(Doc& doc, QPDFObjectHandle stream,
                                             qpdf_stream_decode_level_e level, bool* hit)
{
    if (hit)
        *hit = false;
    if (!stream.isStream())
        throw std::invalid_argument("cached_resource: the object is not a stream");
    bool cacheable = doc.resource_cache_enabled && stream.isIndirect() && doc.qpdf &&
                     stream.getOwningQPDF() == doc.qpdf.get();
    ResourceKey key{stream.getObjectID(), stream.getGeneration(), static_cast<int>(level)};
    if (cacheable) {
        auto it = doc.resource_index_.find(key);
        if (it != doc.resource_index_.end()) {
            doc.resource_lru_.splice(doc.resource_lru_.begin(), doc.resource_lru_, it->second);
            it->second->last_used = doc.next_use_stamp();
            if (hit)
                *hit = true;
            return it->second->data;
        }
    }
    std::string data;
    std::string why;
    Decoded d = decode_stream(stream, level, doc.limits.max_decoded_stream, data, &why);
    std::string what = "cached_resource: object " + std::to_string(stream.getObjectID()) + " " +
                       std::to_string(stream.getGeneration());
    if (d == Decoded::too_large)
        throw std::length_error(what + ": " + why);
    if (d != Decoded::ok)
        throw std::runtime_error(what + " cannot be decoded: " + why);
    auto buf = std::make_shared<Buffer>(data.size());
    if (!data.empty())
        std::copy(data.begin(), data.end(), buf->getBuffer());
    if (cacheable) {
        uint64_t size = buf->getSize();
        doc.resource_lru_.push_front({key, buf, doc.next_use_stamp()});
        doc.resource_index_[key] = doc.resource_lru_.begin();
        doc.resource_cache_bytes_ += size;
        // Evict from the back, but never the entry just added.
        while (doc.resource_cache_bytes_ > doc.resource_cache_budget &&
               doc.resource_lru_.size() > 1) {
            ResourceEntry& last = doc.resource_lru_.back();
            doc.resource_cache_bytes_ -= last.data->getSize();
            doc.resource_index_.erase(last.key);
            doc.resource_lru_.pop_back();
        }
        doc.memory_budget->settle();
    }
    return buf;
}

void Doc::clear_resource_cache(Doc& doc)
{
    doc.resource_lru_.clear();
    doc.resource_index_.clear();
    doc.resource_cache_bytes_ = 0;
}

const std::vector<QPDFObjectHandle>& Doc::ink_space_arrays(Doc& doc)
{
    if (!doc.qpdf) {
        doc.ink_arrays_.clear();
        return doc.ink_arrays_;
    }
    // Reads every object: a deferred open finishes first.
    doc.settle();
    size_t count = doc.qpdf->getObjectCount();
    if (doc.ink_arrays_valid_ && count == doc.ink_arrays_object_count_)
        return doc.ink_arrays_;
    std::vector<QPDFObjectHandle> found;
    for (QPDFObjectHandle& o : doc.qpdf->getAllObjects()) {
        if (!o.isArray() || o.getArrayNItems() < 4)
            continue;
        QPDFObjectHandle first = o.getArrayItem(0);
        if (first.isName() && (first.getName() == "/Separation" || first.getName() == "/DeviceN"))
            found.push_back(o);
    }
    doc.ink_arrays_ = std::move(found);
    doc.ink_arrays_valid_ = true;
    doc.ink_arrays_object_count_ = count;
    return doc.ink_arrays_;
}

const std::vector<QPDFObjectHandle>& document_colorspace_arrays(Doc& doc)
{
    return Doc::ink_space_arrays(doc);
}

void Doc::reset_document_cache(Doc& doc) { doc.font_cache.reset(); }

QPDFObjectHandle effective_object(const Doc& doc, QPDFObjectHandle object)
{
    if (doc.overrides.empty() || !object.isIndirect())
        return object;
    auto it = doc.overrides.find(object.getObjGen());
    if (it != doc.overrides.end()) {
        QPDFObjectHandle replacement = it->second.object;
        if (replacement.isInitialized() && !replacement.isNull())
            return replacement;
    }
    return object;
}

// ---------------------------------------------------------------------------
// parse_page

bool parse_page(Doc& doc, int32_t row_index, std::string& error)
{
    return parse_page(doc, row_index, &error);
}

bool parse_page(Doc& doc, int32_t row_index, std::string* error)
{
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (!doc.is_open())
        return fail("parse_page: document is not open");
    if (row_index < 0 || static_cast<size_t>(row_index) >= doc.rows.size())
        return fail("parse_page: no such page");
    PageRow& row = doc.rows[static_cast<size_t>(row_index)];
    if (row.content) {
        row.last_used = doc.next_use_stamp();
        return true;
    }
    try {
        QPDFObjectHandle contents =
            row.page.isDictionary() ? row.page.getKey("/Contents") : QPDFObjectHandle::newNull();
        std::vector<QPDFObjectHandle> streams;
        if (contents.isStream()) {
            streams.push_back(contents);
        } else if (contents.isArray()) {
            int n = contents.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle s = contents.getArrayItem(i);
                if (!s.isStream())
                    return fail("non-stream entry in /Contents array");
                streams.push_back(s);
            }
        } else if (!contents.isNull()) {
            return fail("/Contents is neither stream nor array");
        }

        // Streams joined with a newline between them; remember each one's
        // extent and whether its decoding reported damage.
        auto buffer = std::make_shared<std::string>();
        struct Extent {
            size_t begin, end;
            bool damaged;
        };
        std::vector<Extent> extents;
        uint64_t budget = doc.limits.max_decoded_stream;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (i > 0)
                buffer->push_back('\n');
            std::string data;
            std::string why;
            uint64_t left = budget > buffer->size() ? budget - buffer->size() : 0;
            Decoded d = decode_stream(streams[i], qpdf_dl_generalized, left, data, &why);
            if (d == Decoded::too_large)
                return fail("parse_page: the page content decodes to more than " +
                            std::to_string(budget) + " bytes");
            if (d == Decoded::undecodable)
                return fail("parse_page: a content stream cannot be decoded: " + why);
            size_t begin = buffer->size();
            buffer->append(data);
            extents.push_back({begin, buffer->size(), d != Decoded::ok});
        }
        pdfc::ContentList list = pdfc::parse_bytes(std::shared_ptr<const std::string>(buffer));
        if (list.error) {
            // Content that breaks off inside a stream whose decoding reported
            // damage (a truncated or corrupt stream) still gives the page: the
            // broken tail stays in the trailing bytes. Anywhere else the
            // content cannot be tokenised and the page is refused.
            size_t tail = buffer->size() - std::min(buffer->size(), list.trailing.size());
            bool in_damage = false;
            for (const Extent& e : extents)
                if (e.damaged && tail >= e.begin && tail <= e.end)
                    in_damage = true;
            if (!in_damage)
                return fail(list.error_message.empty()
                                ? "parse_page: the content cannot be tokenised"
                                : list.error_message);
        }

        // Damaged ranges: from the first unrecognised operator of a damaged
        // stream to that stream's last operator. A page made in this session
        // (a copy, an import) is saved from its operators in a stream of its
        // own, where they are whole content: it skips none.
        std::vector<pdfc::DamagedRange> damaged;
        if (!list.ops.empty() && !row.added_in_session && row.obj_num > 0) {
            auto keyword_at = [&](const pdfc::Op& op) {
                std::string_view span = op.span();
                size_t k = op.keyword.empty() ? std::string_view::npos : span.rfind(op.keyword);
                return op.offset + (k == std::string_view::npos ? 0 : k);
            };
            size_t k = 0;
            for (const Extent& e : extents) {
                while (k < list.ops.size() && keyword_at(list.ops[k]) < e.begin)
                    ++k;
                size_t first_bad = SIZE_MAX, last = SIZE_MAX;
                size_t j = k;
                for (; j < list.ops.size() && keyword_at(list.ops[j]) < e.end; ++j) {
                    if (e.damaged && first_bad == SIZE_MAX && list.ops[j].code == pdfc::op::unknown)
                        first_bad = j;
                    last = j;
                }
                if (first_bad != SIZE_MAX)
                    damaged.push_back(
                        {static_cast<int32_t>(first_bad), static_cast<int32_t>(last + 1)});
                k = j;
            }
        }
        list.damaged = std::move(damaged);
        row.content = std::make_shared<pdfc::ContentList>(std::move(list));
        row.last_used = doc.next_use_stamp();
        // A page read while paging gives way to nothing newer: what the
        // document's caches used longest ago goes first.
        doc.memory_budget->settle();
        return true;
    } catch (const std::exception& e) {
        return fail(std::string("parse_page: ") + e.what());
    }
}

} // namespace pdfm
