/*
 * Reads the signature fields of a PDF held in memory: fields lists the empty ones, read the filled
 * ones with the bytes each signature covers. Both call parse, build one PageLookup for the
 * document and then walk top_fields. read compares /ByteRange with the raw file before it copies
 * signed bytes or cuts out the CMS, and records a single signature's problems in its notes. A
 * document that cannot be opened is reported through error, while a later exception just ends the
 * list early. Nothing here verifies a signature cryptographically.
 */
#include "pdf/sign/reader.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

#include "pdf/core/qpdf.h"

namespace pdfsig {

// Returns the offset just past the DER object at start, or 0 when it is malformed or cut off; with
// start 0 that is the object's length. For the bytes 30 03 02 01 05 00 00 the header ends at 2 and
// the content is 3 long, so the result is 5 and the trailing zeros are left out.
size_t der_length(const std::string& bytes, size_t start, int depth)
{
    const size_t n = bytes.size();
    // The depth limit bounds the recursion on nested indefinite lengths. Testing start >= n first
    // keeps n - start from wrapping.
    if (depth > 32 || start >= n || n - start < 2)
        return 0;
    size_t at = start;
    const auto tag = uint8_t(bytes[at++]);
    // Five set low bits mean the tag number continues in further bytes, all but the last with the
    // high bit set. The loop passes those and the extra step passes the last.
    if ((tag & 0x1F) == 0x1F) {
        while (at < n && (uint8_t(bytes[at]) & 0x80))
            ++at;
        ++at;
    }
    if (at >= n)
        return 0;
    const auto d = uint8_t(bytes[at++]);
    const size_t o = at;
    if (d < 0x80)
        return o + d <= n ? o + d : 0;
    // Indefinite length: children are walked one by one until the two zero bytes that close the
    // object. Only a constructed tag (bit 0x20) may use this form, and a child that does not move
    // p forward fails, so the loop must end.
    if (d == 0x80) {
        if (!(tag & 0x20))
            return 0;
        size_t p = o;
        while (p + 1 < n) {
            if (bytes[p] == 0 && bytes[p + 1] == 0)
                return p + 2;
            const size_t next = der_length(bytes, p, depth + 1);
            if (next == 0 || next <= p)
                return 0;
            p = next;
        }
        return 0;
    }
    // The first byte tells how many length bytes follow, so 82 01 00 means 256. With at most four
    // of them, the 64-bit sum cannot overflow.
    if (d >= 0x81 && d <= 0x84) {
        const size_t count = d - 0x80;
        if (o + count > n)
            return 0;
        uint64_t len = 0;
        for (size_t i = 0; i < count; ++i)
            len = (len << 8) | uint8_t(bytes[o + i]);
        const uint64_t end = uint64_t(o + count) + len;
        return end <= n ? size_t(end) : 0;
    }
    return 0;
}

namespace {

void set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Page indexes by page object number and by annotation object number.
struct PageLookup {
    std::map<int, int32_t> pages;
    std::map<int, int32_t> annots;

    // Visits the pages once so that page_of needs only map lookups. If a damaged page throws, the
    // maps stay usable, and fields on pages not reached may get -1.
    explicit PageLookup(QPDF& q)
    {
        try {
            const auto& list = q.getAllPages();
            for (size_t i = 0; i < list.size(); ++i) {
                QPDFObjectHandle page = list[i];
                if (page.isIndirect())
                    pages[page.getObjectID()] = int32_t(i);
                QPDFObjectHandle a = page.getKey("/Annots");
                if (a.isArray())
                    for (auto& annot : a.getArrayAsVector())
                        if (annot.isIndirect())
                            annots[annot.getObjectID()] = int32_t(i);
            }
        } catch (const std::exception&) {
            // Keep what was collected.
        }
    }

    // The field's own /P is tried first; as that key is optional, the page whose /Annots lists the
    // field is the fallback. -1 means neither gave a page.
    int32_t page_of(QPDFObjectHandle field) const
    {
        QPDFObjectHandle p = field.getKey("/P");
        if (p.isIndirect())
            if (auto it = pages.find(p.getObjectID()); it != pages.end())
                return it->second;
        if (field.isIndirect())
            if (auto it = annots.find(field.getObjectID()); it != annots.end())
                return it->second;
        return -1;
    }
};

// qpdf reads from pdf's buffer without copying it and resolves objects later, so the string must
// outlive the returned QPDF.
std::unique_ptr<QPDF> parse(const std::string& pdf, const char* description, std::string* error)
{
    if (pdf.empty()) {
        set_error(error, "no document bytes");
        return nullptr;
    }
    auto q = std::make_unique<QPDF>();
    q->setSuppressWarnings(true);
    try {
        q->processMemoryFile(description, pdf.data(), pdf.size(), nullptr);
    } catch (const std::exception& e) {
        set_error(error, std::string("the document could not be read: ") + e.what());
        return nullptr;
    }
    return q;
}

std::vector<QPDFObjectHandle> top_fields(QPDF& q)
{
    QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
        return {};
    QPDFObjectHandle list = form.getKey("/Fields");
    if (!list.isArray())
        return {};
    return list.getArrayAsVector();
}

double number_or_zero(QPDFObjectHandle h) { return h.isNumber() ? h.getNumericValue() : 0.0; }

std::string text_of(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle v = dict.getKey(key);
    return v.isString() ? v.getUTF8Value() : std::string();
}

int nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The gap [b, c) is "<", hex digits and ">" spelling exactly the /Contents value.
bool gap_is_contents(const std::string& pdf, int64_t b, int64_t c, QPDFObjectHandle contents)
{
    if (c - b < 2 || pdf[size_t(b)] != '<' || pdf[size_t(c - 1)] != '>')
        return false;
    const std::string value = contents.getStringValue();
    // The two brackets are not digits: a gap of 200 characters leaves 198 digits, which must spell
    // a value of exactly 99 bytes. White space between the digits makes the comparison fail.
    const int64_t digits = c - b - 2;
    if (digits != int64_t(value.size()) * 2)
        return false;
    for (int64_t i = 0; i < digits; i += 2) {
        const int hi = nibble(pdf[size_t(b + 1 + i)]), lo = nibble(pdf[size_t(b + 2 + i)]);
        if (hi < 0 || lo < 0 || char(hi * 16 + lo) != value[size_t(i / 2)])
            return false;
    }
    return true;
}

}  // namespace

std::vector<EmptyField> fields(const std::string& pdf, std::string* error)
{
    auto q = parse(pdf, "pdfsig::fields", error);
    if (!q)
        return {};
    std::vector<EmptyField> out;
    try {
        PageLookup lookup(*q);
        for (auto& field : top_fields(*q)) {
            // A field needs an object number to be named by field_object, and one that already has
            // a /V is left to read.
            if (!field.isIndirect() || !field.isDictionary() || !field.getKey("/FT").isNameAndEquals("/Sig") ||
                !field.getKey("/V").isNull())
                continue;
            EmptyField f;
            f.field_object = field.getObjectID();
            f.field_name = text_of(field, "/T");
            QPDFObjectHandle rect = field.getKey("/Rect");
            if (rect.isArray() && rect.getArrayNItems() == 4) {
                const double e0 = number_or_zero(rect.getArrayItem(0)), e1 = number_or_zero(rect.getArrayItem(1));
                const double e2 = number_or_zero(rect.getArrayItem(2)), e3 = number_or_zero(rect.getArrayItem(3));
                // /Rect may give any two opposite corners, so they are sorted: [300 700 100 650]
                // becomes x 100 to 300 and y 650 to 700. A side of one unit or less counts as no
                // box.
                f.x0 = std::min(e0, e2);
                f.y0 = std::min(e1, e3);
                f.x1 = std::max(e0, e2);
                f.y1 = std::max(e1, e3);
                f.has_box = f.x1 - f.x0 > 1 && f.y1 - f.y0 > 1;
            }
            f.page_index = lookup.page_of(field);
            out.push_back(std::move(f));
        }
    } catch (const std::exception&) {
        // A damaged object ends the list; what was read stands.
    }
    return out;
}

std::vector<SignatureInfo> read(const std::string& pdf, std::string* error)
{
    auto q = parse(pdf, "pdfsig::read", error);
    if (!q)
        return {};
    std::vector<SignatureInfo> out;
    const auto size = int64_t(pdf.size());
    try {
        PageLookup lookup(*q);
        for (auto& field : top_fields(*q)) {
            if (!field.isDictionary() || !field.getKey("/FT").isNameAndEquals("/Sig"))
                continue;
            QPDFObjectHandle v = field.getKey("/V");
            if (!v.isDictionary())
                continue;
            SignatureInfo s;
            s.field_object = field.isIndirect() ? field.getObjectID() : 0;
            s.field_name = text_of(field, "/T");
            s.claimed_name = text_of(v, "/Name");
            s.reason = text_of(v, "/Reason");
            s.location = text_of(v, "/Location");
            s.contact_info = text_of(v, "/ContactInfo");
            s.signing_time = text_of(v, "/M");
            if (QPDFObjectHandle n = v.getKey("/SubFilter"); n.isName())
                s.sub_filter = n.getName();
            if (QPDFObjectHandle n = v.getKey("/Filter"); n.isName())
                s.filter = n.getName();
            s.page_index = lookup.page_of(field);
            if (QPDFObjectHandle rect = field.getKey("/Rect"); rect.isArray() && rect.getArrayNItems() == 4)
                for (int i = 0; i < 4; ++i)
                    s.rect[size_t(i)] = number_or_zero(rect.getArrayItem(i));

            QPDFObjectHandle range = v.getKey("/ByteRange");
            QPDFObjectHandle contents = v.getKey("/Contents");
            bool holds = false;
            if (!range.isArray() || range.getArrayNItems() != 4) {
                s.notes.push_back("this signature has no usable /ByteRange: what it covers cannot be determined, so "
                                  "it cannot be checked");
            } else {
                bool integers = true;
                for (int i = 0; i < 4; ++i) {
                    QPDFObjectHandle e = range.getArrayItem(i);
                    // A non-integer is stored as 0, which could pass for a real offset, so
                    // integers remembers that it was not one.
                    integers = integers && e.isInteger() && e.getIntValue() >= 0;
                    s.byte_range[size_t(i)] = e.isInteger() ? e.getIntValue() : 0;
                }
                // The order of the tests below matters. a == 0 and b <= size come before a + b is
                // used, and d <= size before size - d, so huge numbers from the file cannot
                // overflow. gap_is_contents indexes into pdf and therefore runs last, when b and c
                // are known to lie inside it.
                const auto [a, b, c, d] = s.byte_range;
                // Only a range starting at 0 whose gap is exactly the written /Contents
                // string holds: a wider gap could hide inserted bytes.
                holds = integers && a == 0 && b <= size && c >= a + b && d <= size && c <= size - d &&
                        (!contents.isString() || gap_is_contents(pdf, a + b, c, contents));
                if (!holds) {
                    s.notes.push_back("this signature's /ByteRange does not describe this file: it cannot be checked");
                } else {
                    // The two pieces are joined without the gap, because a signature cannot cover
                    // its own value.
                    s.signed_bytes.reserve(size_t(b + d));
                    s.signed_bytes.append(pdf, size_t(a), size_t(b));
                    s.signed_bytes.append(pdf, size_t(c), size_t(d));
                    // In a 1000-byte file, [0 400 600 400] ends at 1000 and covers the whole file;
                    // [0 400 600 300] ends at 900 and leaves bytes_after at 100, as when an update
                    // was appended after signing.
                    s.covers_whole_file = c + d == size;
                    s.bytes_after = size - (c + d);
                }
            }
            // Without a range that holds there are no signed bytes to compare with, so cms stays
            // empty and the note added above explains why.
            if (holds) {
                if (contents.isString()) {
                    const std::string raw = contents.getStringValue();
                    const size_t length = der_length(raw, 0);
                    if (length > 0)
                        s.cms = raw.substr(0, length);
                    else
                        s.notes.push_back("this signature's /Contents does not begin with a DER object: it cannot be "
                                          "checked");
                }
                if (s.cms.empty())
                    s.notes.push_back("this signature carries no /Contents: there is nothing to check");
            }
            out.push_back(std::move(s));
        }
    } catch (const std::exception&) {
        // A damaged object ends the list; what was read stands.
    }
    return out;
}

}  // namespace pdfsig
