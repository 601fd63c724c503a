#pragma once
// pdfm::Doc: an open PDF document over qpdf, with its page rows, minted
// objects, session overrides and labelled edit history.
//
// Threading: a Doc has no locks of its own. The document model holds its
// document lock around every call that reads or changes a Doc.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/core/qpdf.h"

#include "pdf/core/history.h"
#include "pdf/core/memory_budget.h"
#include "pdf/core/page_row.h"
#include "pdf/outline/outline.h"

// Caches owned by higher layers; the document only holds their slots.
namespace pdff {
class FontCache;
}
namespace pdfi::detail {
class RenderCache;
}

namespace pdfm {

class InkCache;
struct SaveOptions;
struct SaveResult;

// Result of Doc::open.
struct OpenResult {
    bool ok = false;
    // Why opening failed ("encrypted-needs-password" when a password is
    // needed or the given one is wrong); empty on success.
    std::string message;
};

// Result of Doc::trim_parsed_pages.
struct TrimStats {
    // Rows whose parsed content was dropped.
    int32_t pages_dropped = 0;
    // Estimated bytes released.
    uint64_t bytes_freed = 0;
    // Estimated bytes still held by parsed pages.
    uint64_t bytes_kept = 0;
    // Rows that still hold parsed content.
    int32_t pages_kept = 0;
};

// Bounds that keep pathological files from exhausting the machine.
struct OpenLimits {
    // Largest decoded size of one content stream or decoded resource (and of
    // the object streams a rebuild of the cross-reference data reads,
    // together).
    uint64_t max_decoded_stream = 256ull << 20;
    // Deepest page tree the page walk follows.
    int32_t max_page_tree_depth = 256;
    // Largest trailer /Size taken as a hint of the highest object number;
    // larger values are ignored (with an open note) so that minted numbers
    // stay far from the 32-bit limit. A rebuild of the cross-reference data
    // takes no object numbered above it.
    int64_t max_declared_size = 8388608;
};

class Doc {
public:
    Doc();
    ~Doc();
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    // ---------------------------------------------------------------------
    // The file
    // ---------------------------------------------------------------------

    // The qpdf document of the file. Edits build live objects in it; an
    // indirect object belongs to the document when its owning QPDF is this
    // one. It is also the document's colour-space resolver. Null until a
    // successful open. It reads source() in place.
    std::unique_ptr<QPDF> qpdf;
    // The file as opened; its length is the file size reports compare
    // against. Empty when not open (assembly then refuses). The bytes are
    // shared and never change while the document is open, so that a save
    // hands them on without copying them (and they outlive the document).
    const std::string& source() const { return *source_; }
    const std::shared_ptr<const std::string>& shared_source() const { return source_; }
    // The bytes qpdf reads: source(), or, when the open had to rebuild the
    // file's cross-reference data (pdf/core/repair.h), source() followed by
    // the rebuilt cross-reference stream. A reading of the file that must
    // find the document's objects (a full rebuild) reads these.
    const std::string& reading() const { return *reading_; }
    // The open rebuilt the cross-reference data (reading() is not source()).
    bool xref_rebuilt() const { return reading_ != source_; }
    // The number of the rebuilt cross-reference stream (0 when the data was
    // not rebuilt). No object of the file has it; a reading of reading()
    // holds null there, as the document's does.
    int32_t rebuilt_xref_number() const { return xref_rebuilt() ? rebuilt_xref_number_ : 0; }
    // Highest object number of the file as opened: the larger of the
    // greatest object number of the cross-reference table and trailer
    // /Size - 1, and of every object number qpdf knows once the file is open
    // (objects it created while repairing, and references to objects the
    // file lacks: a minted object must never take a number that the file
    // already refers to). Minted objects are numbered above it. Asking it
    // finishes a deferred open (see open_deferred).
    int32_t highest_source_object() const
    {
        settle();
        return highest_source_object_;
    }

    // ---------------------------------------------------------------------
    // Open state
    // ---------------------------------------------------------------------

    // The file was encrypted when opened.
    bool encrypted_at_open = false;
    // The password given at opening matched the owner password (always true
    // for an unencrypted file).
    bool owner_password_matched = false;
    // The file needed repair to open (reported as "recovered"). Asking it
    // finishes a deferred open, as do open_warnings and open_notes.
    bool repaired() const
    {
        settle();
        return repaired_;
    }
    // The open repaired more than odd values: the file's structure (the
    // cross-reference data was rebuilt, by qpdf or by the open, see
    // xref_rebuilt; it does not find an object where it says; the objects
    // had to be read in the table's order; the page tree was rebuilt), or an
    // object qpdf could not read at all (it holds it as null). A file that
    // is repaired() for no more than odd but readable values in its objects
    // or trailer is not: its cross-reference data finds every object where
    // it stands, and a revision appended to it leaves those values where
    // they were. Asking it finishes a deferred open.
    bool repaired_beyond_values() const
    {
        settle();
        return repaired_beyond_values_;
    }
    // The file's encryption dictionary is damaged: the document is
    // read-only (any assembly but the verbatim tier refuses). An encrypted
    // file is always read whole at open, so this is known from the open on.
    bool damaged_encryption = false;
    // qpdf's warnings while opening, in order.
    const std::vector<std::string>& open_warnings() const
    {
        settle();
        return open_warnings_;
    }
    // The core's own notes about what it repaired or bounded, in order.
    const std::vector<std::string>& open_notes() const
    {
        settle();
        return open_notes_;
    }
    // The open deferred reading the rest of the file and has not done it yet.
    bool open_deferred_pending() const { return deferred_ != nullptr; }
    // How many times every object of the file has been read for the open's
    // answers: by the whole open, by the finish of a deferred one, and by
    // the whole open that finish repeats when it meets damage. Reading all
    // of a damaged file's objects can cost far more than its size (qpdf
    // reads an object left open through the objects after it), so that
    // reading happens once for an open document. Edits and saves are not
    // counted (a save reads the file again in a reading of its own).
    int32_t whole_readings() const { return whole_readings_; }
    // The open read the page rows straight from the file's bytes (a plain
    // page tree; see open_deferred): qpdf parses each page when first used.
    bool pages_read_from_bytes() const { return pages_read_from_bytes_; }
    // The open read every object in the cross-reference table's order (the
    // table misleads about some object, and what qpdf finds after rebuilding
    // it depends on what was read before): a second reading of the bytes
    // reads them so too (read_objects_in_table_order) to find the same objects.
    bool read_in_table_order() const { return read_in_table_order_; }
    // The file's page tree does not give the pages as the rows hold them:
    // the open rebuilt it (see the note it leaves), a /Parent entry names
    // another object than the node listing it (each row holds what its page
    // inherits along its /Parent entries), or a node's /Count is not the
    // number of pages below it (readers that count by it find others).
    // Every save writes the pages under one flat tree, each with the values
    // it shows.
    bool pages_written_flat() const { return pages_written_flat_; }
    // The catalog names a page, not a node of a page tree, and qpdf took the
    // page's /Parent for the root (an object that may be anything: a form
    // field the page is the widget of). Every save writes the pages under a
    // root of its own and leaves that object as the file stores it. So does
    // a catalog that is its own page tree root.
    bool pages_root_borrowed() const { return pages_root_borrowed_; }
    // Security state authored since opening (change kind 10); written by the
    // full rebuild.
    SecurityState authored_security;

    // ---------------------------------------------------------------------
    // Pages
    // ---------------------------------------------------------------------

    // Page rows; only appended, never removed (a deleted page keeps its row).
    std::vector<PageRow> rows;
    // Page rows in display order; a page index is a position here and its
    // size is the page count. Readers pass over negative or out-of-range
    // entries.
    std::vector<int32_t> page_order;

    // ---------------------------------------------------------------------
    // Session objects
    // ---------------------------------------------------------------------

    // Objects created by edits since opening, in minting order.
    std::vector<MintedObject> minted;
    // Session replacements of stored objects' dictionaries, by (number,
    // generation). Changed only by change kind 12; saving writes the
    // replacement dictionary.
    std::map<QPDFObjGen, Override> overrides;
    // The bookmark table: unloaded at open; written only by the outline code
    // and by change kind 8.
    pdfo::Outline outline;
    // Set by a successful area redaction; never cleared while open. While
    // set, saving always rebuilds the whole file.
    bool redacted = false;

    // ---------------------------------------------------------------------
    // Cache slots (no locks: callers hold the model's document lock)
    // ---------------------------------------------------------------------

    // Shared font cache, empty until first use. It is also the document's
    // shared font-derived cache: open and font resource changes release it,
    // and the model resets it after every content step.
    std::shared_ptr<pdff::FontCache> font_cache;
    // Shared render cache, empty until first use, and its byte budget.
    std::shared_ptr<pdfi::detail::RenderCache> render_cache;
    uint64_t render_cache_budget = 0x8000000; // 128 MiB
    // Shared ink cache, empty until the first ink scan; reset by steps that
    // change the page list, a ColorSpace resource entry, or a minted
    // /Separation or /DeviceN array.
    std::shared_ptr<InkCache> ink_cache;
    // Decoded-resource cache (see cached_resource): on/off and byte budget.
    bool resource_cache_enabled = true;
    uint64_t resource_cache_budget = 64ull << 20;
    // What the document's caches hold together: its parsed pages (beyond
    // the kBudgetPagesKept most recently used, and rows trim_parsed_pages
    // never drops), its decoded resources, the render cache and any cache
    // of a higher layer attached to it (the model's rasters). Each keeps its
    // own limit above as its maximum. Never null.
    std::shared_ptr<MemoryBudget> memory_budget = std::make_shared<MemoryBudget>(kDocumentMemoryBudget);
    // Parsed pages the budget never takes: the page being drawn or read and
    // the few read just before it.
    static constexpr int32_t kBudgetPagesKept = 6;
    // Estimated bytes of the parsed pages the budget counts.
    uint64_t parsed_page_bytes() const;
    // Bounds used when opening and decoding.
    OpenLimits limits;

    // ---------------------------------------------------------------------
    // Operations
    // ---------------------------------------------------------------------

    // Opens the document from the bytes (kept as source()). Any byte string
    // gives a document or a refusal; damaged files are repaired (`repaired`):
    // by qpdf's reading, or, where that gives no document, by a reading
    // whose cross-reference data is rebuilt from the objects the bytes hold
    // (pdf/core/repair.h; xref_rebuilt, and a note saying so), tried with up
    // to four catalogs found. A file that qpdf's reading refuses for a
    // password is not rebuilt.
    // A file that needs a password (none given, or a wrong one) fails with
    // "encrypted-needs-password". Opening an open document first closes it.
    static OpenResult open(Doc& doc, std::string bytes, const std::string& password);
    // The same open, except that a file whose structure reads cleanly (an
    // unencrypted file starting with its header, every cross-reference entry
    // pointing at its object's header, no warning while the pages were read)
    // does not read its other objects yet: that reading, which decides
    // highest_source_object, repaired, open_warnings and open_notes, happens
    // the first time one of them is asked, before any edit, or at
    // finish_open. Their answers are those of open(). The answer's message
    // is never "recovered" here: ask repaired(). When the page tree is plain
    // as well (pdf/core/page_table.h), the rows are read from the bytes
    // without qpdf parsing the pages, with the same objects, geometry and
    // resource names. Any other file opens as open() opens it.
    static OpenResult open_deferred(Doc& doc, std::string bytes, const std::string& password);
    // The same open of bytes the caller shares: a refused open keeps no
    // hold on them, so that the caller may keep them (a file that needs a
    // password, for its open with one) without having copied them.
    static OpenResult open_deferred(Doc& doc, std::shared_ptr<const std::string> bytes,
                                    const std::string& password);
    // Reads what a deferred open left unread; nothing otherwise.
    static void finish_open(const Doc& doc) { doc.settle(); }
    // True between a successful open and close.
    bool is_open() const { return qpdf != nullptr; }
    // Forgets the file and everything of the session.
    void close();

    // The edit history, created empty on first use.
    static History& history(Doc& doc);
    bool has_history() const { return history_ != nullptr; }
    // The history for reading: the document's own, or an empty one while
    // nothing has made it. Reading is no edit: a deferred open stays so.
    static const History& read_history(const Doc& doc);
    // A history exists and its cursor differs from its saved mark.
    static bool is_dirty(const Doc& doc);
    // No history, or its cursor is 0.
    static bool at_original_state(const Doc& doc);
    // Saved mark = cursor; nothing without a history.
    static void mark_saved(Doc& doc);

    // Appends an inactive minted row and answers its index. Its object
    // number is highest_source_object + (rows before) + 1, generation 0.
    // Records no history and never fails.
    static int32_t mint_object(Doc& doc, std::string text, std::string bytes, bool is_stream);
    // Object number a minted row has / will have.
    int32_t minted_number(int32_t index) const { return highest_source_object() + index + 1; }
    // Minted row of an object number: number - highest - 1 when that row
    // exists and carries the number; -1 otherwise.
    int32_t minted_index_of(int32_t number) const;

    // Drops parsed page content in least-recently-used order once the more
    // recently used pages exceed the byte budget, keeping the `min_pages`
    // most recently used ones, pinned rows, and rows whose content was edited
    // or that were added this session (their parsed content is the only copy).
    static TrimStats trim_parsed_pages(Doc& doc, uint64_t budget, int32_t min_pages);
    // Rows that currently hold parsed content.
    static int32_t parsed_page_count(const Doc& doc);

    // Decoded data of a stream at a decode level. For an indirect stream of
    // this document, when enabled, the data is kept in a byte-bounded LRU
    // keyed by (number, generation, level); otherwise it is decoded
    // directly. `hit` tells whether it came from the cache. Decoding
    // failures (and data beyond limits.max_decoded_stream) throw.
    static std::shared_ptr<Buffer> cached_resource(Doc& doc, QPDFObjectHandle stream,
                                                   qpdf_stream_decode_level_e level,
                                                   bool* hit = nullptr);
    // Drops every cached decoded resource.
    static void clear_resource_cache(Doc& doc);
    // Bytes currently held by the decoded-resource cache.
    uint64_t resource_cache_bytes() const { return resource_cache_bytes_; }

    // Every object of the file (qpdf's all-objects order) that is an array of
    // at least four items whose first is /Separation or /DeviceN. Cached;
    // rebuilt when the highest object number changes (qpdf gives every
    // object it creates the next number above the highest, so new objects
    // always change it). Library exceptions propagate.
    static const std::vector<QPDFObjectHandle>& ink_space_arrays(Doc& doc);

    // Releases the shared font-derived cache (the font cache slot).
    static void reset_document_cache(Doc& doc);

    // Next least-recently-used stamp (PageRow::last_used).
    // Stamps come from the memory budget's clock, so that parsed pages and
    // the entries of the other caches compare by their last use.
    uint64_t next_use_stamp() { return memory_budget->next_use(); }
    // A private empty qpdf document used to parse session texts without
    // creating objects in the file's document.
    QPDF& scratch();
    // A private qpdf document holding what an edit shows before the save
    // apart from the texts it saves: a form fill's appearance streams. What
    // such a stream names of the file is copied in with it (foreign-object
    // copying), so that it draws and reads as the saved file will, and none
    // of its references shares a number with the file's objects or with the
    // scratch's. Readers take an object it owns as it is (`holds_live`).
    QPDF& live_copies();
    // The object is one of live_copies().
    bool holds_live(const QPDFObjectHandle& object) const;

    // Saving (pdf/save): tiered assembly of the current state, as one buffer
    // (`bytes`) or, without copying the file as opened, as shared pieces
    // (`shared`).
    static SaveResult assemble(Doc& doc, int32_t mode, const SaveOptions& options);
    static SaveResult assemble_default(Doc& doc, int32_t mode);
    static SaveResult assemble_shared(Doc& doc, int32_t mode, const SaveOptions& options);

    // The row of a page index, or -1.
    int32_t row_at(int32_t page_index) const;
    // Live pages: entries of page_order naming existing rows not deleted.
    int32_t live_page_count() const;

private:
    friend class History;
    friend void apply_change(Doc&, const Change&);
    friend void revert_change(Doc&, const Change&);

    struct DeferredOpen;
    static OpenResult open_bytes(Doc& doc, std::shared_ptr<const std::string> bytes,
                                 const std::string& password, bool may_defer);
    // open_bytes over doc.reading_ (source_ already set). `rebuilt_first`,
    // when given, tells whether qpdf rebuilt the cross-reference data before
    // it refused the password.
    static OpenResult read_file(Doc& doc, const std::string& password, bool may_defer,
                                bool* rebuilt_first = nullptr);
    // Finishes a deferred open (const: it completes answers already promised).
    void settle() const
    {
        if (deferred_)
            settle_now();
    }
    void settle_now() const;

    // Answers of the open (see their accessors); a deferred open fills them
    // in settle().
    mutable int32_t highest_source_object_ = 0;
    mutable int32_t whole_readings_ = 0;
    int32_t rebuilt_xref_number_ = 0;
    mutable bool repaired_ = false;
    mutable bool repaired_beyond_values_ = false;
    mutable std::vector<std::string> open_warnings_;
    mutable std::vector<std::string> open_notes_;
    mutable std::unique_ptr<DeferredOpen> deferred_;
    bool pages_read_from_bytes_ = false;
    bool read_in_table_order_ = false;
    bool pages_written_flat_ = false;
    bool pages_root_borrowed_ = false;

    std::unique_ptr<History> history_;
    std::shared_ptr<const std::string> source_ = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> reading_ = source_;

    // Decoded-resource LRU: front is most recent.
    using ResourceKey = std::tuple<int, int, int>;
    struct ResourceEntry {
        ResourceKey key;
        std::shared_ptr<Buffer> data;
        uint64_t last_used = 0;
    };
    std::list<ResourceEntry> resource_lru_;
    std::map<ResourceKey, std::list<ResourceEntry>::iterator> resource_index_;
    uint64_t resource_cache_bytes_ = 0;
    std::unique_ptr<QPDF> scratch_;
    std::unique_ptr<QPDF> live_copies_;
    // The parsed pages and the decoded resources as the memory budget sees
    // them (doc.cpp).
    class ParsedPagesAccount;
    class ResourceAccount;
    friend class ParsedPagesAccount;
    friend class ResourceAccount;
    std::unique_ptr<BudgetedCache> parsed_account_;
    std::unique_ptr<BudgetedCache> resource_account_;

    // ink_space_arrays cache and the object count it was built at.
    std::vector<QPDFObjectHandle> ink_arrays_;
    bool ink_arrays_valid_ = false;
    size_t ink_arrays_object_count_ = 0;

};

// Parses page row `row`'s /Contents (a stream, or an array of streams joined
// with a newline) into the row's content cache, or finds it parsed already.
// False with the reason: "parse_page: document is not open", "parse_page: no
// such page", "non-stream entry in /Contents array", "/Contents is neither
// stream nor array", a content stream that decodes past
// limits.max_decoded_stream or whose filters cannot be applied at all (a
// partial page would be written back over the real content by a later
// edit), or the tokeniser's message.
bool parse_page(Doc& doc, int32_t row, std::string* error = nullptr);
// Reads every object of `q` in its cross-reference table's order (see
// Doc::read_in_table_order).
void read_objects_in_table_order(QPDF& q);
bool parse_page(Doc& doc, int32_t row, std::string& error);

// The data of a stream decoded at a level, refusing more than `limit`
// decoded bytes: std::length_error past the limit, std::runtime_error when
// the filters cannot be applied or the data is damaged.
std::string decode_stream_bounded(QPDFObjectHandle stream, qpdf_stream_decode_level_e level,
                                  uint64_t limit);

// Live pages of the document (Doc::live_page_count).
int32_t live_page_count(const Doc& doc);

// The object as seen in this session: the parsed override of an indirect
// object when `overrides` holds one that parsed, else the object itself.
QPDFObjectHandle effective_object(const Doc& doc, QPDFObjectHandle object);

// The document's list of colour-space arrays (Doc::ink_space_arrays).
const std::vector<QPDFObjectHandle>& document_colorspace_arrays(Doc& doc);

} // namespace pdfm
