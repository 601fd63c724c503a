/*
 * Gathers facts about an open PDF into a DocInfo and turns that struct into one compact JSON
 * string. read_info runs the steps in sequence, and the helpers write into the same DocInfo:
 * catalog, encryption, document information, then a walk over the live pages that groups their
 * sizes and feeds the inventory. Most steps have their own try block, so a broken part of the
 * document leaves its fields as they were and later steps still run. info_json only reads the
 * finished struct, and it yields an empty object unless read_info got far enough to set ok.
 */
#include "pdf/report/info.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/outline/reader.h"
#include "pdf/report/inventory.h"

namespace pdfd {

namespace {

// Limits how many array entries are looked at, not how many lines come out: an entry that is
// skipped still uses up one of the 16.
constexpr int kMaxOutputIntents = 16;
// Bounds the walk up /Parent, so a page tree whose parents form a loop still ends.
constexpr int kMaxBoxClimb = 64;
// Used both to tell a crop box from its media box and to group page sizes; 612 and 612.005 count
// as equal, 612 and 612.02 do not.
constexpr double kBoxTolerance = 0.01;

// qpdf returns names with their leading slash, which is cut off here, so /True becomes "True".
// Anything but a name gives an empty string, which callers treat as absent.
std::string bare_name(QPDFObjectHandle o)
{
    return o.isName() ? o.getName().substr(1) : std::string();
}

std::string utf8_of(QPDFObjectHandle o)
{
    return o.isString() ? o.getUTF8Value() : std::string();
}

// The run of ASCII letters and digits after the first `name` in `text`,
// past any '>', '=', quotes and white space (the attribute and the element
// form of an XMP property).
std::string xmp_value(const std::string& text, const std::string& name)
{
    // With the name "pdfaid:part", both pdfaid:part="2" and <pdfaid:part>2</pdfaid:part> give "2":
    // the skip loop passes the equals sign and quote, or the bracket, and the run stops at the
    // closing quote or the next tag.
    size_t at = text.find(name);
    if (at == std::string::npos)
        return {};
    at += name.size();
    // The cast to unsigned char is needed because isspace and isalnum are undefined for negative
    // values, which UTF-8 bytes become where char is signed.
    while (at < text.size() && (text[at] == '>' || text[at] == '=' || text[at] == '"' || text[at] == '\'' ||
                                std::isspace(static_cast<unsigned char>(text[at]))))
        ++at;
    size_t end = at;
    // isalnum depends on the locale, so the test against 0x80 keeps the result to ASCII.
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])) &&
           static_cast<unsigned char>(text[end]) < 0x80)
        ++end;
    return text.substr(at, end - at);
}

// A method not listed here gives an empty string, and JsonObject::text then leaves the member out.
std::string method_name(QPDF::encryption_method_e method)
{
    switch (method) {
    case QPDF::e_none:
        return "none";
    case QPDF::e_rc4:
        return "RC4";
    case QPDF::e_aes:
        return "AES-128";
    case QPDF::e_aesv3:
        return "AES-256";
    default:
        return {};
    }
}

// The first usable /MediaBox or /CropBox climbing /Parent from the page.
bool inherited_box(QPDFObjectHandle node, const char* key, pdfm::Box& box)
{
    for (int level = 0; level < kMaxBoxClimb && node.isDictionary(); ++level) {
        // A box with no area does not end the search; the climb goes on to the parent. A rejected
        // box may have been written to the output already, so callers may use it only when the
        // result is true.
        if (pdfm::read_box(node.getKey(key), box) && box.width() > 0 && box.height() > 0)
            return true;
        node = node.getKey("/Parent");
    }
    return false;
}

// False for an empty string as well as for one of blanks, tabs and line ends only.
bool usable_text(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Expects info.version to hold the header version already, since it is only ever raised here.
void read_catalog(pdfm::Doc& doc, DocInfo& info)
{
    QPDFObjectHandle root = doc.qpdf->getRoot();
    if (!root.isDictionary())
        return;
    info.catalogVersion = bare_name(root.getKey("/Version"));
    // The strings compare byte by byte: header 1.4 with catalog 1.7 gives 1.7, while header 1.7
    // with catalog 1.4 stays 1.7. A missing /Version is empty and sorts below everything, so it
    // changes nothing.
    if (info.catalogVersion > info.version)
        info.version = info.catalogVersion;
    QPDFObjectHandle mark = root.getKey("/MarkInfo");
    QPDFObjectHandle marked = mark.isDictionary() ? mark.getKey("/Marked") : QPDFObjectHandle::newNull();
    // Left unset when /Marked is absent or not a boolean, so info_json can tell "not stated" from
    // an explicit false.
    if (marked.isBool())
        info.tagged = marked.getBoolValue();
    QPDFObjectHandle outlines = root.getKey("/Outlines");
    // An outline dictionary without a first item counts as no outline; likewise a form below needs
    // at least one field.
    info.outline = outlines.isDictionary() && outlines.getKey("/First").isDictionary();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
    info.acroForm = fields.isArray() && fields.getArrayNItems() > 0;
    QPDFObjectHandle names = root.getKey("/Names");
    info.attachments = names.isDictionary() && names.getKey("/EmbeddedFiles").isDictionary();

    QPDFObjectHandle metadata = root.getKey("/Metadata");
    if (metadata.isStream()) {
        // Set before decoding, so a stream that cannot be decoded is still reported as present,
        // along with a note.
        info.xmp = true;
        try {
            const std::string xmp = pdfm::decode_stream_bounded(metadata, qpdf_dl_all, doc.limits.max_decoded_stream);
            const std::string part = xmp_value(xmp, "pdfaid:part");
            // Part "2" and conformance "B" give "2B". Without a part the conformance is not even
            // looked up, and pdfa stays empty.
            if (!part.empty())
                info.pdfa = part + xmp_value(xmp, "pdfaid:conformance");
        } catch (const std::exception&) {
            info.notes.push_back("the XMP metadata stream could not be decoded");
        }
    }

    QPDFObjectHandle intents = root.getKey("/OutputIntents");
    if (intents.isArray())
        for (int i = 0, n = std::min(intents.getArrayNItems(), kMaxOutputIntents); i < n; ++i) {
            QPDFObjectHandle intent = intents.getArrayItem(i);
            if (!intent.isDictionary())
                continue;
            const std::string s = bare_name(intent.getKey("/S"));
            std::string id = utf8_of(intent.getKey("/OutputConditionIdentifier"));
            if (id.empty())
                id = utf8_of(intent.getKey("/OutputCondition"));
            // The escaped bytes are a UTF-8 em dash, used only when both halves exist. With one
            // half empty, s + id is simply the other half, and with both empty no line is added.
            const std::string line = !s.empty() && !id.empty() ? s + " \xe2\x80\x94 " + id : s + id;
            if (!line.empty())
                info.outputIntents.push_back(line);
        }
}

// Called only for documents flagged as encrypted; the RC4 substitution below would be wrong for a
// plain one.
void read_encryption(pdfm::Doc& doc, DocInfo& info)
{
    QPDF& q = *doc.qpdf;
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream = QPDF::e_unknown, string = QPDF::e_unknown, file = QPDF::e_unknown;
    // qpdf fills all of these by reference. The file method has to be passed but is not reported.
    q.isEncrypted(R, P, V, stream, string, file);
    info.R = R;
    info.P = P;
    info.V = V;
    // Before crypt filters (V below 4) every stream and string is RC4;
    // qpdf leaves its methods at "none" for such files.
    if (V < 4) {
        // Only "none" is replaced; an unknown method stays unknown and so ends up with no name.
        stream = stream == QPDF::e_none ? QPDF::e_rc4 : stream;
        string = string == QPDF::e_none ? QPDF::e_rc4 : string;
    }
    info.streamMethod = method_name(stream);
    info.stringMethod = method_name(string);
    info.print = q.allowPrintLowRes();
    info.printHighRes = q.allowPrintHighRes();
    info.extract = q.allowExtractAll();
    info.accessibility = q.allowAccessibility();
    info.modify = q.allowModifyAll();
    info.annotate = q.allowModifyAnnotation();
    info.fillForms = q.allowModifyForm();
    info.assemble = q.allowModifyAssembly();
}

// Entries are appended in display order: the standard keys in the sequence of the table, then the
// remaining keys. An exception part way keeps what was already added.
void read_document_info(pdfm::Doc& doc, DocInfo& info)
{
    QPDFObjectHandle dict = doc.qpdf->getTrailer().getKey("/Info");
    if (!dict.isDictionary())
        return;
    static const char* const standard[] = {"/Title",    "/Author",       "/Subject", "/Keywords", "/Creator",
                                           "/Producer", "/CreationDate", "/ModDate", "/Trapped"};
    auto add = [&](const std::string& key) {
        QPDFObjectHandle v = dict.getKey(key);
        // Names are accepted besides strings, as /Trapped is normally a name such as /True. Other
        // types give empty text and are dropped by the next test.
        std::string text = v.isString() ? v.getUTF8Value() : bare_name(v);
        if (!usable_text(text))
            return;
        if (key == "/CreationDate" || key == "/ModDate")
            text = date_display(text);
        info.meta.emplace_back(key.substr(1), std::move(text));
    };
    for (const char* key : standard)
        add(key);
    // The lookup in the table keeps a standard key from being listed twice.
    for (const std::string& key : dict.getKeys())  // ascending byte order
        if (std::find(std::begin(standard), std::end(standard), key) == std::end(standard))
            add(key);
}

// Page numbers count live pages in display order: if page_order is 0, 1, 2 and row 1 is deleted,
// rows 0 and 2 become pages 1 and 2.
void read_pages(pdfm::Doc& doc, DocInfo& info)
{
    detail::Inventory inventory(doc, info);
    int32_t ordinal = 0;
    for (int32_t index : doc.page_order) {
        if (index < 0 || static_cast<size_t>(index) >= doc.rows.size() || doc.rows[size_t(index)].deleted)
            continue;
        const pdfm::PageRow& row = doc.rows[size_t(index)];
        const bool turned = row.rotation == 90 || row.rotation == 270;
        ++info.scannedPages;
        // The two zeros after the height mean "no separate crop size", and info_json omits the
        // crop members then. The count starts at 1 for the page itself.
        PageSizeRow size{row.width, row.height, 0, 0, row.rotation, 1, 0};
        QPDFObjectHandle page = row.page;
        try {
            if (page.isDictionary()) {
                pdfm::Box media, crop;
                // Edges are compared rather than sizes, so a crop box of equal size but shifted
                // position also counts as cropped. A page with no usable /CropBox on itself or its
                // ancestors is not cropped.
                if (inherited_box(page, "/MediaBox", media) && inherited_box(page, "/CropBox", crop) &&
                    (std::abs(media.x0 - crop.x0) > kBoxTolerance || std::abs(media.y0 - crop.y0) > kBoxTolerance ||
                     std::abs(media.x1 - crop.x1) > kBoxTolerance || std::abs(media.y1 - crop.y1) > kBoxTolerance)) {
                    ++info.croppedPages;
                    // A quarter turn swaps the sides: a crop box 400 wide and 600 high on a page
                    // rotated by 90 is stored as 600 by 400.
                    size.cropW = turned ? crop.height() : crop.width();
                    size.cropH = turned ? crop.width() : crop.height();
                }
                QPDFObjectHandle group = page.getKey("/Group");
                if (group.isDictionary() && group.getKey("/S").isNameAndEquals("/Transparency")) {
                    ++info.transparency.pageGroups;
                    info.transparency.any = true;
                }
            }
        } catch (const std::exception&) {
            // a page dictionary that cannot be read is measured by its row
        }
        size.firstPage = ++ordinal;
        bool matched = false;
        // Each page is compared with the first page of a group, whose measures never change, so a
        // group cannot drift as pages join it. Rotation is part of the match, and firstPage keeps
        // the number of the page that opened the group.
        for (PageSizeRow& r : info.sizes)
            if (std::abs(r.w - size.w) < kBoxTolerance && std::abs(r.h - size.h) < kBoxTolerance &&
                std::abs(r.cropW - size.cropW) < kBoxTolerance && std::abs(r.cropH - size.cropH) < kBoxTolerance &&
                r.rotate == size.rotate) {
                ++r.count;
                matched = true;
                break;
            }
        if (!matched)
            info.sizes.push_back(size);
        inventory.add_page(index);
    }
    // Runs once, after the last live page has been added.
    inventory.finish();
}

// Compact JSON members, each after a comma but the first.
class JsonObject {
public:
    // The opening brace is written at once, but there is no destructor to write the closing one,
    // so close() must be called. Nested objects share the same string: call name() on the outer
    // one, build the inner one, and close it before writing to the outer one again.
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    void text(const char* key, const std::string& value)
    {
        // An empty value drops the whole member, so readers of the JSON must treat a missing key
        // as "nothing known".
        if (value.empty())
            return;
        name(key);
        pdfo::json_escape(value, out_);
    }
    // The value goes in as it stands and must already be valid JSON.
    void raw(const char* key, const std::string& value)
    {
        name(key);
        out_ += value;
    }
    void flag(const char* key, bool value) { raw(key, value ? "true" : "false"); }
    void integer(const char* key, int64_t value) { raw(key, std::to_string(value)); }
    void number(const char* key, double value) { raw(key, pdfc::format_number(value)); }
    // Writes the key and colon only; the caller must append exactly one value next. Keys are not
    // escaped, so they have to be plain literals.
    void name(const char* key)
    {
        out_ += first_ ? "\"" : ",\"";
        out_ += key;
        out_ += "\":";
        first_ = false;
    }
    void close() { out_ += '}'; }

private:
    std::string& out_;
    bool first_ = true;
};

// The callback must append exactly one value per item to the same string; skipping an item would
// leave a stray comma. An empty range gives [].
template <class Range, class Write>
void json_array(std::string& out, const Range& items, Write write)
{
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        write(item);
    }
    out += ']';
}

void json_strings(std::string& out, const auto& items)
{
    json_array(out, items, [&](const std::string& s) { pdfo::json_escape(s, out); });
}

}  // namespace

DocInfo read_info(pdfm::Doc& doc)
{
    DocInfo info;
    // A document without source bytes still passes if it has rows, and its fileSize is then 0.
    // Otherwise the result goes back with ok not set here.
    if ((doc.source().empty() && doc.rows.empty()) || !doc.qpdf)
        return info;
    info.ok = true;
    info.fileSize = static_cast<int64_t>(doc.source().size());
    info.objects = doc.highest_source_object();
    info.pageCount = doc.live_page_count();
    info.encrypted = doc.encrypted_at_open;
    QPDF& q = *doc.qpdf;
    try {
        info.headerVersion = q.getPDFVersion();
    } catch (const std::exception&) {
    }
    // Must come before read_catalog, which compares the catalog's version with this one.
    info.version = info.headerVersion;
    try {
        info.linearized = q.isLinearized();
    } catch (const std::exception&) {
    }
    try {
        read_catalog(doc, info);
    } catch (const std::exception&) {
    }
    info.signatures = read_signatures(doc);
    if (info.encrypted) {
        try {
            read_encryption(doc, info);
        } catch (const std::exception&) {
            info.notes.push_back("the encryption dictionary could not be read");
        }
    }
    try {
        read_document_info(doc, info);
    } catch (const std::exception&) {
        // the entries gathered so far stand
    }
    read_pages(doc, info);
    return info;
}

std::string info_json(const DocInfo& info)
{
    if (!info.ok)
        return "{}";
    std::string out;
    JsonObject o(out);
    o.flag("ok", true);
    o.text("version", info.version);
    o.text("headerVersion", info.headerVersion);
    o.text("catalogVersion", info.catalogVersion);
    o.integer("fileSize", info.fileSize);
    o.integer("objects", info.objects);
    o.integer("pageCount", info.pageCount);
    o.integer("scannedPages", info.scannedPages);
    o.integer("croppedPages", info.croppedPages);
    o.flag("linearized", info.linearized);
    o.flag("xmp", info.xmp);
    o.text("pdfa", info.pdfa);
    if (info.tagged)
        o.flag("tagged", *info.tagged);
    o.flag("outline", info.outline);
    o.flag("acroForm", info.acroForm);
    o.flag("attachments", info.attachments);
    o.flag("contentSpacesScanned", false);
    const std::string signatures = signatures_json(info.signatures);
    // An empty signature object is left out, rather than written as an empty member.
    if (signatures != "{}")
        o.raw("signatures", signatures);
    if (!info.outputIntents.empty()) {
        o.name("outputIntents");
        json_strings(out, info.outputIntents);
    }
    // Tests the same flag that decided whether read_encryption ran, so permissions are never
    // written for an unencrypted document.
    if (info.encrypted) {
        o.name("encryption");
        JsonObject e(out);
        e.integer("R", info.R);
        e.integer("P", info.P);
        e.integer("V", info.V);
        e.text("streamMethod", info.streamMethod);
        e.text("stringMethod", info.stringMethod);
        e.flag("print", info.print);
        e.flag("printHighRes", info.printHighRes);
        e.flag("extract", info.extract);
        e.flag("accessibility", info.accessibility);
        e.flag("modify", info.modify);
        e.flag("annotate", info.annotate);
        e.flag("fillForms", info.fillForms);
        e.flag("assemble", info.assemble);
        e.close();
    }
    if (!info.meta.empty()) {
        o.name("meta");
        // An array of key and value pairs rather than one object, which keeps the order set by
        // read_document_info.
        json_array(out, info.meta, [&](const std::pair<std::string, std::string>& entry) {
            JsonObject m(out);
            m.name("key");
            pdfo::json_escape(entry.first, out);
            m.name("value");
            pdfo::json_escape(entry.second, out);
            m.close();
        });
    }
    // From here on the top-level members are written even when their lists are empty, unlike
    // outputIntents and meta above.
    o.name("sizes");
    json_array(out, info.sizes, [&](const PageSizeRow& r) {
        JsonObject s(out);
        s.number("w", r.w);
        s.number("h", r.h);
        if (r.cropW > 0 && r.cropH > 0) {
            s.number("cropW", r.cropW);
            s.number("cropH", r.cropH);
        }
        s.integer("rotate", r.rotate);
        s.integer("count", r.count);
        s.integer("firstPage", r.firstPage);
        s.close();
    });
    o.integer("fontsEmbedded", info.fontsEmbedded);
    o.integer("fontsNotEmbedded", info.fontsNotEmbedded);
    o.name("fonts");
    json_array(out, info.fonts, [&](const FontRow& f) {
        JsonObject j(out);
        j.text("name", f.name);
        j.text("family", f.family);
        j.flag("subset", f.subset);
        j.text("subtype", f.subtype);
        j.text("cidSubtype", f.cidSubtype);
        j.text("ordering", f.ordering);
        j.text("encoding", f.encoding);
        j.flag("embedded", f.embedded);
        j.text("program", f.program);
        j.text("programKind", f.programKind);
        j.flag("type3", f.type3);
        j.flag("unreadable", f.unreadable);
        j.flag("inForm", f.inForm);
        j.integer("pages", f.pages);
        j.close();
    });
    o.name("colorSpaces");
    json_array(out, info.colorSpaces, [&](const ColorSpaceRow& c) {
        JsonObject j(out);
        j.text("family", c.family);
        j.integer("components", c.components);
        j.text("detail", c.detail);
        j.integer("pages", c.pages);
        j.flag("fromImage", c.fromImage);
        j.close();
    });
    o.name("images");
    {
        const ImageCensus& c = info.images;
        JsonObject j(out);
        j.integer("count", c.count);
        j.integer("withAlpha", c.withAlpha);
        j.integer("stencilMasks", c.stencilMasks);
        j.integer("maxPixels", c.maxPixels);
        j.name("bpc");
        json_array(out, c.bpc, [&](int64_t v) { out += std::to_string(v); });
        j.name("filters");
        json_strings(out, c.filters);
        j.name("spaces");
        json_strings(out, c.spaces);
        j.close();
    }
    o.name("transparency");
    {
        const TransparencyCensus& t = info.transparency;
        JsonObject j(out);
        j.flag("any", t.any);
        j.integer("pageGroups", t.pageGroups);
        j.integer("softMasks", t.softMasks);
        j.integer("constantAlpha", t.constantAlpha);
        j.name("blendModes");
        json_strings(out, t.blendModes);
        j.close();
    }
    o.name("notes");
    json_strings(out, info.notes);
    o.close();
    return out;
}

}  // namespace pdfd
