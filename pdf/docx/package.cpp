/*
 * Builds the bytes of a Word file in memory and can write them to disk. The package function turns
 * a filled builder into XML parts, makes a ZIP entry of each, and joins the entries into one
 * archive. Sizes are checked before they are narrowed to the 32-bit and 16-bit ZIP fields, so an
 * oversized export ends in an error text instead of wrapped numbers. Body, title, page size and
 * counters must be final before packaging starts, because they are copied into the parts at that
 * point. Writing to disk is a separate later step that takes the finished bytes.
 */
#include "pdf/docx/package.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include <zlib.h>

#include "platform/core/files.h"

namespace pdfdocx {

namespace {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* const kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kOfficeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Appends the low 16 bits, low byte first, as ZIP fields are stored. Higher bits are dropped
// silently, so callers check ranges beforehand.
void put16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// Low half first: 0x04034b50 is appended as the bytes 50 4b 03 04.
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The pieces joined in one buffer (a chain of + on temporaries draws GCC 12's
// false -Warray-bounds warnings).
std::string cat(std::initializer_list<std::string_view> pieces)
{
    // Pieces may view temporaries, such as the string relationship() returns. Those live until the
    // caller's whole expression ends, so the views hold while they are copied here; a view kept
    // any longer would dangle.
    std::string out;
    for (std::string_view p : pieces)
        out += p;
    return out;
}

// Stays a little under the 32-bit maximum, since a size or offset field of all ones tells ZIP
// readers to look for a Zip64 record, which is not written here.
constexpr uint32_t kLimit = 0xFFFFFFF0u;
// The packed form is years since 1980, month, day: 0 << 9 | 1 << 5 | 1 = 0x21. Plain zero would
// mean month 0 and day 0, which is no date.
constexpr uint16_t kDate = 0x0021;  // 1980-01-01

// The overrides must match the part names in vxm_docx_package, with a leading slash added. A new
// XML part without an override would count as plain application/xml.
std::string content_types()
{
    return cat({kDeclaration,
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>"});
}

// The arguments go into the attributes unescaped, so they must hold no quotes, ampersands or angle
// brackets.
std::string relationship(std::string_view id, std::string_view type, std::string_view target)
{
    return cat({"<Relationship Id=\"", id, "\" Type=\"", type, "\" Target=\"", target, "\"/>"});
}

std::string package_relationships()
{
    return cat({kDeclaration, "<Relationships xmlns=\"", kRelationshipsNs, "\">",
                relationship("rId1", cat({kOfficeRels, "/officeDocument"}), "word/document.xml"),
                relationship("rId2",
                             "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                             "docProps/core.xml"),
                relationship("rId3", cat({kOfficeRels, "/extended-properties"}), "docProps/app.xml"),
                "</Relationships>"});
}

// Targets resolve against the folder of the part that owns the relationships, so "styles.xml" here
// means word/styles.xml. Ids need to be unique only within one relationships part, which is why
// rId1 can appear in both.
std::string document_relationships()
{
    return cat({kDeclaration, "<Relationships xmlns=\"", kRelationshipsNs, "\">",
                relationship("rId1", cat({kOfficeRels, "/styles"}), "styles.xml"), "</Relationships>"});
}

// The title is inserted as it stands, so it must already be escaped. An empty one leaves out the
// whole dc:title element rather than writing an empty one.
std::string core_properties(const std::string& title)
{
    return cat({kDeclaration,
                "<cp:coreProperties "
                "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">",
                title.empty() ? "" : "<dc:title>", title, title.empty() ? "" : "</dc:title>",
                "<dc:creator>vxm</dc:creator><cp:lastModifiedBy>vxm</cp:lastModifiedBy>"
                "</cp:coreProperties>"});
}

std::string extended_properties(const DocxReport& report)
{
    return cat({kDeclaration,
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Pages>",
                std::to_string(report.pages), "</Pages><Words>", std::to_string(report.words),
                "</Words><Paragraphs>", std::to_string(report.paragraphs),
                "</Paragraphs><Application>vxm</Application><DocSecurity>0</DocSecurity></Properties>"});
}

// Paragraphs in the body can refer to the style ids Normal, Heading1 and Heading2 and no others.
// The default size of 22 is in half-points, so a run without a size of its own shows at 11 points.
std::string styles()
{
    return cat({kDeclaration, "<w:styles xmlns:w=\"", kMainNs, "\">",
           "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Helvetica\" w:hAnsi=\"Helvetica\" "
           "w:cs=\"Helvetica\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault><w:pPrDefault>"
           "<w:pPr><w:spacing w:after=\"120\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
           "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
           "w:val=\"Normal\"/><w:qFormat/></w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name "
           "w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>"
           "<w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr>"
           "<w:b/><w:bCs/></w:rPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name "
           "w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>"
           "<w:keepNext/><w:spacing w:before=\"200\" w:after=\"100\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr>"
           "<w:b/><w:bCs/></w:rPr></w:style></w:styles>"});
}

std::string document(const DocxBuilder& b)
{
    // An empty body still gets one empty paragraph. Both branches are string views so that a long
    // body is not copied into a temporary first. The section properties must stay the last child
    // of w:body.
    return cat({kDeclaration, "<w:document xmlns:w=\"", kMainNs, "\"><w:body>",
                b.body.empty() ? std::string_view("<w:p/>") : std::string_view(b.body),
                section_properties(b.pageWidth, b.pageHeight), "</w:body></w:document>"});
}

}  // namespace

std::string section_properties(double width, double height)
{
    // Twentieths of a point, halves away from zero (std::lround).
    auto twips = [](double points) {
        const double v = points * 20;
        // Infinity, NaN and huge values become 0 here, because lround gives no dependable result
        // for a number that a long cannot hold.
        return std::isfinite(v) && std::fabs(v) < 9.2e18 ? long(std::lround(v)) : 0L;
    };
    // Margins of 1134 (2 cm) while they leave the text at least half the
    // page; a smaller page's margins are an eighth of its side each, since
    // 2 cm on either side of a page a few centimetres high leaves the text no
    // room at all (the text would be lost where the document is laid out).
    auto margin = [](long side) { return side >= 4 * 1134 ? 1134L : std::max(0L, side / 8); };
    // A 612 by 792 point page gives 12240 by 15840 with margins of 1134. A side of 100 points
    // gives 2000, which is under 4536, so its margins are 2000 / 8 = 250.
    const long w = twips(width), h = twips(height);
    char text[320];
    std::snprintf(text, sizeof text,
                  "<w:sectPr><w:pgSz w:w=\"%ld\" w:h=\"%ld\"/><w:pgMar w:top=\"%ld\" w:right=\"%ld\" "
                  "w:bottom=\"%ld\" w:left=\"%ld\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/></w:sectPr>",
                  w, h, margin(h), margin(w), margin(h), margin(w));
    return text;
}

std::optional<std::string> vxm_zip_deflate_raw(const std::string& bytes)
{
    if (bytes.empty())
        return std::string();
    // Leaves headroom so that the bound computed below, slightly larger than the input, still fits
    // zlib's length type.
    if (bytes.size() > uLong(-1) / 2)
        return std::nullopt;
    z_stream z{};
    // Negative window bits ask zlib for raw DEFLATE with a 32 KB window; ZIP entries carry no zlib
    // header or checksum.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // With room for the worst case, one deflate call with Z_FINISH can complete the stream, so no
    // output loop is needed.
    std::string out(size_t(deflateBound(&z, uLong(bytes.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // The stream's counters are uInt, so the casts above may have cut a longer length. In that
    // case deflate is never called and the result is nothing.
    const bool whole = bytes.size() <= uInt(-1) && out.size() <= uInt(-1) && deflate(&z, Z_FINISH) == Z_STREAM_END;
    // total_out is read before deflateEnd, which runs on success and failure alike so that zlib's
    // state is freed.
    out.resize(size_t(z.total_out));
    deflateEnd(&z);
    if (!whole)
        return std::nullopt;
    return out;
}

ZipEntry vxm_zip_entry(const std::string& name, const std::string& content)
{
    ZipEntry e;
    e.name = name;
    // The cast relies on the caller having refused content above kLimit, as vxm_docx_package does.
    e.uncompressedSize = uint32_t(content.size());
    // The checksum covers the uncompressed content, whichever method is chosen below.
    e.crc32 = uint32_t(::crc32_z(0L, reinterpret_cast<const Bytef*>(content.data()), content.size()));
    std::optional<std::string> deflated = vxm_zip_deflate_raw(content);
    // A failed compression is not an error: the content is stored instead. Equal lengths are
    // stored too, so empty content gets method 0.
    if (deflated && deflated->size() < content.size()) {
        e.data = std::move(*deflated);
        e.method = 8;
    } else {
        e.data = content;
        e.method = 0;
    }
    return e;
}

std::optional<std::string> vxm_zip_archive(std::vector<ZipEntry>& entries, bool& size_limit)
{
    size_limit = false;
    std::string out;
    for (ZipEntry& e : entries) {
        // Checked before the casts below. The entry's own bytes are not yet counted in `out`, so
        // the check after the loop covers the last one.
        if (e.uncompressedSize > kLimit || e.data.size() > kLimit || out.size() > kLimit || e.name.size() > 0xFFFF) {
            size_limit = true;
            return std::nullopt;
        }
        // Kept in the caller's entry for the directory pass. The first header takes 30 bytes plus
        // the name, so after "[Content_Types].xml" (19 bytes) the second entry starts at 49 plus
        // the first one's data size.
        e.localHeaderOffset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put16(out, 0);
        put16(out, kDate);
        put32(out, e.crc32);
        put32(out, uint32_t(e.data.size()));
        put32(out, e.uncompressedSize);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
    }
    if (out.size() > kLimit || entries.size() > 0xFFFF) {
        size_limit = true;
        return std::nullopt;
    }
    const uint32_t directory = uint32_t(out.size());
    for (const ZipEntry& e : entries) {
        // The directory record repeats method, checksum and sizes from the local header; the two
        // must agree, so change both blocks together.
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put16(out, 0);
        put16(out, kDate);
        put32(out, e.crc32);
        put32(out, uint32_t(e.data.size()));
        put32(out, e.uncompressedSize);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, e.localHeaderOffset);
        out += e.name;
    }
    // The directory itself may push the archive past the limit, so it is checked again before its
    // size is narrowed.
    if (out.size() > kLimit) {
        size_limit = true;
        return std::nullopt;
    }
    const uint32_t directory_size = uint32_t(out.size() - directory);
    // The end record closes the archive; readers find the directory through the size and offset in
    // it.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, directory_size);
    put32(out, directory);
    put16(out, 0);
    return out;
}

std::optional<std::string> vxm_docx_package(DocxBuilder& builder)
{
    const std::pair<const char*, std::string> parts[] = {
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", package_relationships()},
        {"docProps/core.xml", core_properties(builder.title)},
        {"docProps/app.xml", extended_properties(builder.report)},
        {"word/_rels/document.xml.rels", document_relationships()},
        {"word/styles.xml", styles()},
        {"word/document.xml", document(builder)},
    };
    std::vector<ZipEntry> entries;
    for (const auto& [name, text] : parts) {
        // Must come before vxm_zip_entry, which narrows the length to 32 bits; a longer text would
        // wrap and slip past the archive's own check.
        if (text.size() > kLimit) {
            builder.report.error = "the exported text is too large for a .docx package";
            return std::nullopt;
        }
        entries.push_back(vxm_zip_entry(name, text));
    }
    bool size_limit = false;
    std::optional<std::string> bytes = vxm_zip_archive(entries, size_limit);
    if (!bytes || bytes->empty()) {
        builder.report.error = size_limit ? "the exported text is too large for a .docx package"
                                          : "the .docx package could not be assembled";
        return std::nullopt;
    }
    // Set only on success. The count cannot appear in docProps/app.xml, which was built before the
    // size was known.
    builder.report.bytes = bytes->size();
    return bytes;
}

bool vxm_docx_write_file(const std::string& bytes, const std::filesystem::path& path, DocxReport& report)
{
    const std::error_code ec = platform::write_file_atomic(path, bytes);
    if (!ec)
        return true;
    // Running out of room or a failing device: the bytes did not all reach
    // storage. Anything else: the file could not be made there.
    const int e = ec.value();
    report.error = e == ENOSPC || e == EIO || e == EFBIG || e == EDQUOT ? "the file could not be written completely"
                                                                       : "cannot write " + path.string();
    return false;
}

}  // namespace pdfdocx
