/*
 * Signs a PDF by appending an incremental revision, so the input stays byte for byte the prefix of
 * the output. sign checks the arguments and calls compose, which reads the document with qpdf,
 * collects new and rewritten objects as text, appends them with a cross-reference section, and
 * leaves a fixed-size gap for the signature. The byte range is patched in and the file read back
 * before the signer runs; its DER output then fills the gap as hex. From the moment offsets are
 * measured, each patch must keep its length, or the cross-reference offsets and the byte range
 * would no longer match.
 */
#include "pdf/sign/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

#include <zlib.h>

#include "pdf/content/pdfc.h"
#include "pdf/core/unparse.h"
#include "pdf/sign/detail.h"
#include "pdf/sign/reader.h"

namespace pdfsig {

namespace {

// Limits for the reserved signature size in DER bytes. The gap takes two hex digits per byte, so
// 512 bytes need 1,024 digits.
constexpr uint64_t kMinReserved = 512;
constexpr uint64_t kMaxReserved = 4194304;
// Characters kept free between the brackets of /ByteRange. The leading "0 " and two separators
// take 4, which leaves 42 digits, enough for three numbers of 14 digits.
constexpr size_t kByteRangeWidth = 46;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The startxref value of the last "startxref", or -1.
int64_t previous_startxref(const std::string& pdf)
{
    const size_t at = pdf.rfind("startxref");
    if (at == std::string::npos)
        return -1;
    // Skips the 9 letters of the keyword; whitespace and then at least one digit must follow.
    size_t i = at + 9;
    while (i < pdf.size() && is_space(pdf[i]))
        ++i;
    if (i >= pdf.size() || pdf[i] < '0' || pdf[i] > '9')
        return -1;
    uint64_t value = 0;
    for (; i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(pdf[i] - '0');
        // Checked after each digit, so the value stays below the file size and cannot overflow
        // however many digits follow. An offset at or past the end is rejected.
        if (value >= pdf.size())
            return -1;
    }
    return int64_t(value);
}

// A malformed /Rect entry counts as 0 instead of raising a qpdf warning or error.
double number_or_zero(QPDFObjectHandle h) { return h.isNumber() ? h.getNumericValue() : 0.0; }

bool version_digit(char c) { return c >= '0' && c <= '9'; }

// Where readers take the file to begin: the first "%PDF-" among the first
// 1,024 bytes that a version ("1.7") follows; 0 when none does (they then
// count offsets from the first byte). A first "%PDF-" without a version
// ("%PDF-%PDF-1.7") is passed over, as they pass over it.
size_t header_offset(const std::string& pdf)
{
    for (size_t at = pdf.find("%PDF-"); at != std::string::npos && at <= 1024; at = pdf.find("%PDF-", at + 1)) {
        size_t i = at + 5;
        // In "%PDF-%PDF-1.7" the character after the first marker is '%', so the search goes on
        // and finds the second marker at offset 5.
        if (i >= pdf.size() || !version_digit(pdf[i]))
            continue;
        while (i < pdf.size() && version_digit(pdf[i]))
            ++i;
        if (i + 1 < pdf.size() && pdf[i] == '.' && version_digit(pdf[i + 1]))
            return at;
    }
    return 0;
}

// The signed file as readers see it: every signature it had, and the new
// one at its field, whole and covering the file.
bool reads_back_signed(const std::string& signed_file, size_t before, int32_t field,
                       const std::array<int64_t, 4>& range)
{
    // Runs the module's own reader over the output. The count must grow by exactly one, so an
    // earlier signature that drops out of the list is noticed as well.
    const std::vector<SignatureInfo> after = read(signed_file);
    if (after.size() != before + 1)
        return false;
    for (const SignatureInfo& s : after)
        if (s.field_object == field)
            return s.byte_range == range && s.covers_whole_file;
    return false;
}

}  // namespace

SignResult refusal(std::string message)
{
    SignResult r;
    r.error = std::move(message);
    return r;
}

// Encodes text as a hex string in UTF-16BE with a byte order mark: "A" becomes <FEFF0041>. Hex
// digits need no escaping, whatever the text contains.
std::string text_string(const std::string& utf8)
{
    std::string out = "<FEFF";
    char unit[8];
    auto put = [&](uint32_t u) {
        std::snprintf(unit, sizeof unit, "%04X", unsigned(u));
        out += unit;
    };
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = next_code_point(utf8, i);
        // Code points above 0xFFFF need a surrogate pair. U+1F600 minus 0x10000 is 0xF600; its
        // upper part 0x3D gives D83D and its low ten bits 0x200 give DE00.
        if (cp > 0xFFFF) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out + ">";
}

// Escapes parentheses and backslashes so that the value cannot end the string early: a(b becomes
// (a\(b).
std::string literal_string(const std::string& bytes)
{
    std::string out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// PDF numbers have no exponent form, so the value is written in fixed notation with trailing zeros
// removed: 12.5 gives "12.5000" and then "12.5", while 3 gives "3". NaN and infinity become 0.
std::string format_number(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // "%.4f" in the C locale whatever locale the host application set.
    char buf[400];
    // The buffer fits the largest double: 309 digits, a sign, a point and 4 decimals.
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4).ptr;
    std::string s(buf, end);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A tiny negative value such as -0.00001 is printed as "-0.0000" and trimmed to "-0", which is
    // written as plain 0.
    if (s.empty() || s == "-0")
        return "0";
    return s;
}

std::string new_ref(int32_t number) { return std::to_string(number) + " 0 R"; }

std::string object_ref(int32_t number, int32_t generation)
{
    return std::to_string(number) + " " + std::to_string(generation) + " R";
}

// Records the offset of the object header for the cross-reference section, but returns the offset
// of the body's first byte. compose adds positions measured inside the body to that return value
// to get file offsets.
int64_t append_object(std::string& out, std::vector<XrefEntry>& written, int32_t number, int32_t generation,
                      const std::string& body)
{
    written.push_back({number, generation, int64_t(out.size())});
    out += std::to_string(number) + " " + std::to_string(generation) + " obj\n";
    const auto body_at = int64_t(out.size());
    out += body;
    out += "\nendobj\n";
    return body_at;
}

// The data must already be zlib-compressed, since the dictionary declares /FlateDecode. /Length
// counts the data alone, not the line break before endstream.
std::string stream_object_body(const std::string& entries, const std::string& deflated)
{
    return "<< " + entries + " /Filter /FlateDecode /Length " + std::to_string(deflated.size()) + " >>\nstream\n" +
           deflated + "\nendstream";
}

bool deflate(const std::string& in, std::string& out)
{
    // compressBound gives the worst-case size; compress2 then sets size to the bytes really used.
    // On failure out is left as it was.
    uLongf size = compressBound(uLong(in.size()));
    std::string buf(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(buf.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                  uLong(in.size()), 9) != Z_OK)
        return false;
    buf.resize(size);
    out = std::move(buf);
    return true;
}

// Groups object numbers into (first, count) pairs for cross-reference subsections: 7, 3, 4 gives
// (3, 2) and (7, 1). The numbers must be distinct, which compose checks before it writes.
std::vector<std::pair<int32_t, int32_t>> xref_runs(std::vector<int32_t> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t n : numbers) {
        if (!runs.empty() && runs.back().first + runs.back().second == n)
            ++runs.back().second;
        else
            runs.emplace_back(n, 1);
    }
    return runs;
}

// Pads with spaces to the fixed width, so the text can replace the placeholder without moving any
// byte. Returns an empty string when the numbers do not fit. The first number is written as 0
// whatever range[0] holds.
std::string byte_range_text(const std::array<int64_t, 4>& range)
{
    std::string s = "0 " + std::to_string(range[1]) + " " + std::to_string(range[2]) + " " + std::to_string(range[3]);
    if (s.size() > kByteRangeWidth)
        return {};
    s.resize(kByteRangeWidth, ' ');
    return s;
}

std::string hex_upper(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // The cast matters where char is signed: a byte such as 0xE9 would otherwise give a
        // negative index.
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 15];
    }
    return out;
}

// Takes the lowest free number: with Signature1 and Signature3 taken it returns Signature2. When
// all 9,999 are taken it returns the name without a number.
std::string next_field_name(const std::set<std::string>& taken)
{
    for (int n = 1; n <= 9999; ++n) {
        std::string name = "Signature" + std::to_string(n);
        if (!taken.count(name))
            return name;
    }
    return "Signature";
}

// Writes a dictionary again with some values replaced. Existing keys keep their place, and changed
// keys the object lacks follow at the end. Keys in changes carry their slash, and their values are
// finished PDF text, written as they stand. An object that is not a dictionary yields one holding
// just the changes.
std::string rewrite_dictionary(QPDFObjectHandle object, const std::map<std::string, std::string>& changes)
{
    std::string out = "<<";
    std::set<std::string> seen;
    if (object.isDictionary()) {
        for (const auto& [key, value] : object.getDictAsMap()) {  // std::map: ascending byte order
            seen.insert(key);
            auto it = changes.find(key);
            out += " " + pdfc::format_name(key) + " " + (it != changes.end() ? it->second : pdfm::unparse_whole(value));
        }
    }
    for (const auto& [key, text] : changes)
        if (!seen.count(key))
            out += " " + key + " " + text;
    return out + " >>";
}

// Copies the array's items and adds one element: "[ 4 0 R ]" with "9 0 R" gives "[ 4 0 R 9 0 R ]".
// A missing array yields one with the new element alone.
std::string array_with(QPDFObjectHandle array, const std::string& element)
{
    std::string out = "[";
    if (array.isArray())
        for (auto& item : array.getArrayAsVector())
            out += " " + pdfm::unparse_whole(item);
    return out + " " + element + " ]";
}

// Trailer entries the new revision must repeat, because readers start from the newest trailer.
// /Size and /Prev are left to compose, which works them out anew.
std::string trailer_carry(QPDFObjectHandle trailer)
{
    std::string out;
    for (const char* key : {"/Root", "/Info", "/ID"}) {
        QPDFObjectHandle value = trailer.getKey(key);
        if (!value.isNull())
            out += std::string(" ") + key + " " + pdfm::unparse_whole(value);
    }
    return out;
}

namespace {

// One rewritten or new object waiting to be written.
struct Pending {
    int32_t number;
    int32_t generation;
    std::string body;
};

// Expects a non-empty document, a callable signer and a reserved size within limits, all checked
// by sign. It works on its own copy of the bytes, so a refusal at any step leaves the caller's
// document unchanged.
SignResult compose(const std::string& pdf, const SignOptions& options, const Signer& signer)
{
    // This offset becomes /Prev of the new section and links the revision to the older ones.
    const int64_t prev = previous_startxref(pdf);
    if (prev < 0)
        return refusal("no parseable startxref in the document's tail — it cannot be appended to, and signing must "
                       "never rewrite what it signs");
    // Readers take the offsets of a file with bytes before its header as
    // counted from the header (qpdf looks for it in the first 1,024 bytes),
    // while a revision's are counted from the file's first byte: appended to
    // such a file, the revision would not be found where its startxref says.
    if (header_offset(pdf) > 0)
        return refusal("the document has bytes before its PDF header: a signature revision appended to it would not "
                       "read back as signed — the document was not touched");
    size_t at = size_t(prev);
    while (at < pdf.size() && is_space(pdf[at]))
        ++at;
    // Decides the form of the new cross-reference section: the keyword "xref" at the old offset
    // means a classic table, anything else is answered with a cross-reference stream. The new
    // section thus has the same form as the one it links to.
    const bool classic = pdf.compare(at, 4, "xref") == 0;

    QPDF q;
    // Stops qpdf from printing warnings; they are still collected, and rebuilt below depends on
    // them.
    q.setSuppressWarnings(true);
    try {
        // qpdf reads from this memory without copying it, so pdf must stay alive and unchanged as
        // long as q is used.
        q.processMemoryFile("pdfsig::sign", pdf.data(), pdf.size(), nullptr);
    } catch (const std::exception& e) {
        return refusal(std::string("the document could not be read for signing: ") + e.what());
    }
    // A revision rests on the file's own cross-reference chain; when qpdf had to
    // rebuild that chain, readers would not see the file as the writer did.
    auto rebuilt = [&q] {
        // getWarnings also empties qpdf's list, so each call sees just the warnings raised since
        // the previous one.
        for (const auto& warning : q.getWarnings())
            if (std::string(warning.what()).find("reconstruct") != std::string::npos)
                return true;
        return false;
    };
    const std::string damaged = "the document's cross-reference table is damaged: a signature appended to it would "
                                "not read back as signed — the document was not touched";
    if (rebuilt())
        return refusal(damaged);
    if (q.isEncrypted())
        return refusal("this document is encrypted: appending a signature would require encrypting the appended "
                       "objects with the file's own keys, which is not implemented — the document was not touched");
    QPDFObjectHandle trailer = q.getTrailer();
    QPDFObjectHandle catalog;
    try {
        catalog = q.getRoot();
    } catch (const std::exception&) {
    }
    // Also catches the case where getRoot threw and left the handle uninitialised.
    if (!catalog.isInitialized() || !catalog.isDictionary())
        return refusal("the document has no usable catalog");

    // The highest object number in use: the larger of /Size minus 1 and the numbers actually
    // found. With /Size 20 but an object 23, high is 23, so new numbers start at 24 and replace
    // nothing.
    int64_t high = 0;
    if (QPDFObjectHandle size = trailer.getKey("/Size"); size.isInteger() && size.getIntValue() >= 2)
        high = size.getIntValue() - 1;
    for (auto& object : q.getAllObjects())
        high = std::max<int64_t>(high, object.getObjectID());
    // At most 8 new numbers are handed out below, so this margin keeps them all within int32_t.
    if (high > INT32_MAX - 16)
        return refusal("the document has too many objects for a signature revision — nothing was written");
    const auto H = int32_t(high);

    std::vector<QPDFObjectHandle> pages;
    try {
        pages = q.getAllPages();
    } catch (const std::exception& e) {
        return refusal(std::string("the page tree could not be walked: ") + e.what());
    }
    // Asked again because qpdf resolves objects lazily, and walking the pages can reveal damage
    // that opening the file did not.
    if (rebuilt())
        return refusal(damaged);

    // Placement and the field.
    Appearance look = options.appearance;
    if (look.x0 > look.x1)
        std::swap(look.x0, look.x1);
    if (look.y0 > look.y1)
        std::swap(look.y0, look.y1);
    // A negative page index means that no page was asked for and is accepted.
    if (look.page_index >= 0 && size_t(look.page_index) >= pages.size())
        return refusal("the signature was asked for on a page the document does not have");
    const bool existing = options.field_object > 0;
    QPDFObjectHandle field;
    if (existing) {
        field = q.getObject(options.field_object, 0);
        if (!field.isDictionary())
            return refusal("the signature field this document declares could not be read");
        // The type must stand on the field itself; it is not looked up in a parent.
        if (!field.getKey("/FT").isNameAndEquals("/Sig"))
            return refusal("the field asked for is not a signature field (/FT is not /Sig)");
        if (!field.getKey("/V").isNull())
            return refusal("that signature field is already signed — signing it again would overwrite somebody "
                           "else's signature");
        // An existing field keeps its place: its own rectangle replaces the requested one. PDF
        // allows any two opposite corners, so [ 200 50 100 90 ] is sorted to 100, 50, 200, 90.
        // Without a four-element /Rect the requested box stays.
        if (QPDFObjectHandle rect = field.getKey("/Rect"); rect.isArray() && rect.getArrayNItems() == 4) {
            const double e0 = number_or_zero(rect.getArrayItem(0)), e1 = number_or_zero(rect.getArrayItem(1));
            const double e2 = number_or_zero(rect.getArrayItem(2)), e3 = number_or_zero(rect.getArrayItem(3));
            look.x0 = std::min(e0, e2);
            look.y0 = std::min(e1, e3);
            look.x1 = std::max(e0, e2);
            look.y1 = std::max(e1, e3);
        }
    }
    // Both sides must exceed 1 unit, so a 0 0 0 0 rectangle gives an invisible signature. A new
    // field also needs a page to be drawn on.
    const bool visible =
        look.x1 - look.x0 > 1 && look.y1 - look.y0 > 1 && (look.page_index >= 0 || existing);

    // Numbers and name.
    const int32_t sig_number = H + 1;
    const int32_t field_number = existing ? options.field_object : H + 2;
    const int32_t field_generation = existing ? field.getGeneration() : 0;
    int32_t next_free = existing ? H + 2 : H + 3;
    std::string field_name;
    // The field's own /T wins, then the requested name, then a generated one. For an existing
    // field the name is only reported in the result, not written into the file.
    if (existing && field.getKey("/T").isString())
        field_name = field.getKey("/T").getUTF8Value();
    else if (!options.field_name.empty())
        field_name = options.field_name;
    else {
        // Collects the names of the entries directly in /Fields, so that the generated name
        // differs from them.
        std::set<std::string> taken;
        QPDFObjectHandle fields = catalog.getKey("/AcroForm").getKey("/Fields");
        if (fields.isArray())
            for (auto& f : fields.getArrayAsVector())
                if (f.isDictionary() && f.getKey("/T").isString())
                    taken.insert(f.getKey("/T").getUTF8Value());
        field_name = next_field_name(taken);
    }

    // Appearance objects.
    AppearanceStreams streams;
    int32_t form_number = 0, image_number = 0, mask_number = 0, font_number = 0;
    const double box_w = look.x1 - look.x0, box_h = look.y1 - look.y0;
    if (visible) {
        std::string error;
        if (!build_appearance(look, box_w, box_h, streams, error))
            return refusal(error);
        // Numbers are given out only for parts that exist; a number left at 0 later means that the
        // object and the references to it are omitted. A mask is only possible together with a
        // picture.
        form_number = next_free++;
        if (!streams.picture_data.empty()) {
            image_number = next_free++;
            if (!streams.alpha_data.empty())
                mask_number = next_free++;
        }
        if (streams.font_needed)
            font_number = next_free++;
    }

    std::vector<Pending> objects;
    // 1. The signature dictionary; the ByteRange and the gap are found later by offset.
    std::string sig = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached";
    // Optional entries are written only when set. The signing time goes in as a literal string,
    // the others as UTF-16 text.
    if (!options.signer_name.empty())
        sig += " /Name " + text_string(options.signer_name);
    if (!options.signing_time.empty())
        sig += " /M " + literal_string(options.signing_time);
    if (!options.reason.empty())
        sig += " /Reason " + text_string(options.reason);
    if (!options.location.empty())
        sig += " /Location " + text_string(options.location);
    if (!options.contact_info.empty())
        sig += " /ContactInfo " + text_string(options.contact_info);
    sig += " /ByteRange [";
    // Position just after the opening bracket, relative to the start of this body; it becomes a
    // file offset once the object is appended.
    const size_t range_in_body = sig.size();
    sig += std::string(kByteRangeWidth, ' ') + "] /Contents <";
    // Position of the '<' itself, which belongs to the gap and is not signed.
    const size_t gap_in_body = sig.size() - 1;
    // The zeros hold the place for the hex digits, and those left over serve as padding after the
    // signature.
    sig += std::string(options.reserved_size * 2, '0') + "> >>";
    // Must stay the first object in the list: the loop that turns these positions into file
    // offsets recognises it as the first one written.
    objects.push_back({sig_number, 0, std::move(sig)});

    if (visible) {
        const std::string size_entries = " /Width " + std::to_string(streams.picture_width) + " /Height " +
                                         std::to_string(streams.picture_height);
        if (image_number) {
            std::string entries = "/Type /XObject /Subtype /Image" + size_entries +
                                  " /ColorSpace /DeviceRGB /BitsPerComponent 8";
            if (mask_number)
                entries += " /SMask " + new_ref(mask_number);
            // Picture and mask data are written as they come from build_appearance, already
            // compressed; the content stream is compressed further down.
            objects.push_back({image_number, 0, stream_object_body(entries, streams.picture_data)});
            if (mask_number)
                objects.push_back({mask_number, 0,
                                   stream_object_body("/Type /XObject /Subtype /Image" + size_entries +
                                                          " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                      streams.alpha_data)});
        }
        if (font_number)
            objects.push_back({font_number, 0,
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
        std::string resources = "<< /ProcSet [ /PDF";
        if (image_number)
            resources += " /ImageC";
        if (font_number)
            resources += " /Text";
        resources += " ]";
        if (image_number)
            resources += " /XObject << /SigIm " + new_ref(image_number) + " >>";
        if (font_number)
            resources += " /Font << /SigHv " + new_ref(font_number) + " >>";
        resources += " >>";
        std::string content;
        if (!deflate(streams.content, content))
            return refusal("the appearance stream would not compress");
        // The form draws in its own coordinates from 0 0 to the box size; the widget's /Rect sets
        // its place on the page.
        objects.push_back({form_number, 0,
                           stream_object_body("/Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " +
                                                  format_number(box_w) + " " + format_number(box_h) +
                                                  " ] /Resources " + resources,
                                              content)});
    }

    // The field.
    const std::string field_ref = object_ref(field_number, field_generation);
    if (existing) {
        // Only /V and, for a visible signature, /AP change. The object keeps its number and
        // generation, so existing references to the field lead to the new version.
        std::map<std::string, std::string> changes{{"/V", new_ref(sig_number)}};
        if (visible)
            changes["/AP"] = "<< /N " + new_ref(form_number) + " >>";
        objects.push_back({field_number, field_generation, rewrite_dictionary(field, changes)});
    } else {
        // /F 132 is 4 + 128, the Print and Locked annotation flags.
        std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + text_string(field_name) + " /V " +
                             new_ref(sig_number) + " /F 132 /Rect [ ";
        widget += visible ? format_number(look.x0) + " " + format_number(look.y0) + " " + format_number(look.x1) +
                                " " + format_number(look.y1)
                          : std::string("0 0 0 0");
        widget += " ]";
        // /P must be a reference, so it is left out when the page is not an indirect object.
        if (look.page_index >= 0 && pages[size_t(look.page_index)].isIndirect()) {
            QPDFObjectHandle page = pages[size_t(look.page_index)];
            widget += " /P " + object_ref(page.getObjectID(), page.getGeneration());
        }
        if (visible)
            widget += " /AP << /N " + new_ref(form_number) + " >>";
        widget += " >>";
        objects.push_back({field_number, 0, std::move(widget)});

        // A new widget must also be listed in the page's /Annots. If that array is its own object,
        // only the array is rewritten; otherwise the whole page is, with the extended array inside
        // it.
        if (look.page_index >= 0) {
            QPDFObjectHandle page = pages[size_t(look.page_index)];
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (annots.isIndirect())
                objects.push_back({annots.getObjectID(), annots.getGeneration(), array_with(annots, field_ref)});
            else
                objects.push_back({page.getObjectID(), page.getGeneration(),
                                   rewrite_dictionary(page, {{"/Annots", array_with(annots, field_ref)}})});
        }
    }

    // The AcroForm.
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (form.isDictionary()) {
        QPDFObjectHandle flags = form.getKey("/SigFlags");
        // Bits 1 and 2 say that signatures exist and that the file may only be appended to. Other
        // bits already set are kept.
        const long long sig_flags = flags.isInteger() ? (flags.getIntValue() | 3) : 3;
        std::map<std::string, std::string> changes{{"/SigFlags", std::to_string(sig_flags)}};
        QPDFObjectHandle fields = form.getKey("/Fields");
        // An indirect form can be rewritten alone. A direct one lives inside the catalog, so the
        // catalog has to be rewritten around it. An existing field is already in /Fields, but the
        // form still needs the new flags.
        if (form.isIndirect()) {
            if (!existing) {
                if (fields.isIndirect())
                    objects.push_back({fields.getObjectID(), fields.getGeneration(), array_with(fields, field_ref)});
                else
                    changes["/Fields"] = array_with(fields, field_ref);
            }
            objects.push_back({form.getObjectID(), form.getGeneration(), rewrite_dictionary(form, changes)});
        } else {
            if (!existing)
                changes["/Fields"] = array_with(fields, field_ref);
            objects.push_back({catalog.getObjectID(), catalog.getGeneration(),
                               rewrite_dictionary(catalog, {{"/AcroForm", rewrite_dictionary(form, changes)}})});
        }
    } else {
        // Without a form, a new one is created that lists this field alone, and the catalog is
        // rewritten to point to it.
        const int32_t form_object = next_free++;
        objects.push_back({form_object, 0, "<< /Fields [ " + new_ref(field_number) + " ] /SigFlags 3 >>"});
        objects.push_back({catalog.getObjectID(), catalog.getGeneration(),
                           rewrite_dictionary(catalog, {{"/AcroForm", new_ref(form_object)}})});
    }

    // No object twice.
    {
        // A section can hold one offset per object number. If, for example, a page's /Annots and
        // the form's /Fields were the same array object, one of the two rewrites would be lost, so
        // this is refused.
        std::set<int32_t> numbers;
        for (const auto& o : objects)
            if (!numbers.insert(o.number).second)
                return refusal("object " + std::to_string(o.number) + " would be written twice — nothing was written");
    }

    // The output.
    std::string out;
    out.reserve(pdf.size() + 2 * options.reserved_size + 65536);
    out = pdf;
    // The first new object must begin on a fresh line. The added newline belongs to the revision,
    // after the original bytes.
    if (out.back() != '\n' && out.back() != '\r')
        out += '\n';
    std::vector<XrefEntry> written;
    size_t range_at = 0, gap_at = 0;
    for (const auto& o : objects) {
        const int64_t body = append_object(out, written, o.number, o.generation, o.body);
        // Only the first object written can match; its body offset turns the two measured
        // positions into file offsets.
        if (o.number == sig_number && o.generation == 0 && written.size() == 1) {
            range_at = size_t(body) + range_in_body;
            gap_at = size_t(body) + gap_in_body;
        }
    }
    // Starts from H so that /Size never shrinks when only old objects are rewritten.
    int32_t highest = H;
    for (const auto& e : written)
        highest = std::max(highest, e.number);
    const std::string carried = trailer_carry(trailer);
    if (classic) {
        // The entries must be in the same ascending order as the runs, since k walks through them
        // in step.
        std::sort(written.begin(), written.end(), [](auto& a, auto& b) { return a.number < b.number; });
        const size_t xref_at = out.size();
        out += "xref\n";
        size_t k = 0;
        std::vector<int32_t> numbers;
        for (const auto& e : written)
            numbers.push_back(e.number);
        for (const auto& [first, count] : xref_runs(numbers)) {
            out += std::to_string(first) + " " + std::to_string(count) + "\n";
            for (int32_t j = 0; j < count; ++j, ++k) {
                char line[32];
                // Each entry must be exactly 20 bytes: 10 offset digits, 5 generation digits, the
                // letter n, separators and a two-byte line end. Offset 15 gives "0000000015 00000
                // n" followed by a space and a newline.
                std::snprintf(line, sizeof line, "%010lld %05d n \n", static_cast<long long>(written[k].offset),
                              int(written[k].generation));
                out += line;
            }
        }
        out += "trailer\n<< /Size " + std::to_string(int64_t(highest) + 1) + " /Prev " + std::to_string(prev) +
               carried + " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    } else {
        // The stream takes the next free number, above all others in the file, so its number plus
        // 1 is the new /Size. It also lists itself, which is why its entry is added before
        // sorting.
        const int32_t xref_number = next_free++;
        const auto xref_at = int64_t(out.size());
        written.push_back({xref_number, 0, xref_at});
        std::sort(written.begin(), written.end(), [](auto& a, auto& b) { return a.number < b.number; });
        std::string entries, index;
        std::vector<int32_t> numbers;
        for (const auto& e : written) {
            // The row below has 4 bytes for the offset, so 4 GiB is the limit.
            if (e.offset >= (int64_t(1) << 32))
                return refusal("this document is too large for a signature revision — nothing was written");
            const auto off = uint64_t(e.offset);
            const auto gen = uint32_t(e.generation);
            // One row matching /W [ 1 4 2 ]: type 1, the offset and the generation, high byte
            // first. Offset 0x12345 with generation 0 gives 01 00 01 23 45 00 00.
            const char row[7] = {1, char(off >> 24), char(off >> 16), char(off >> 8), char(off), char(gen >> 8),
                                 char(gen)};
            entries.append(row, 7);
            numbers.push_back(e.number);
        }
        for (const auto& [first, count] : xref_runs(numbers))
            index += " " + std::to_string(first) + " " + std::to_string(count);
        out += std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(int64_t(xref_number) + 1) +
               " /Index [" + index + " ] /Prev " + std::to_string(prev) + " /W [ 1 4 2 ] /Length " +
               std::to_string(entries.size()) + carried + " >>\nstream\n" + entries +
               "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    }

    // Patch the gap.
    const size_t G = gap_at;
    // G is the offset of '<' and E that of '>'. With G = 1000 and 512 reserved bytes, E is 1000 +
    // 1 + 1024 = 2025.
    const size_t E = G + 1 + 2 * options.reserved_size;
    if (E >= out.size())
        return refusal("internal: the /Contents gap ran past the end of the file");
    // Confirms the computed positions against the real bytes before anything is patched.
    if (out[G] != '<' || out[E] != '>')
        return refusal("internal: the /Contents gap is not where it was measured");
    SignResult result;
    // The signed parts are everything before '<' and everything after '>'. In the example above
    // that is 1000 bytes from 0, then the rest from 2026.
    result.byte_range = {0, int64_t(G), int64_t(E + 1), int64_t(out.size() - (E + 1))};
    const std::string range_text = byte_range_text(result.byte_range);
    if (range_text.empty())
        return refusal("this document is too large for a signature ByteRange");
    // Must come before signing, because the byte range lies inside the signed bytes. It has the
    // same length as the placeholder, so no offset moves.
    out.replace(range_at, kByteRangeWidth, range_text);

    // Read back before the signer is asked: a revision that readers do not
    // take as written (a damaged file read otherwise once something is
    // appended, a field they do not list) would be a signature nobody sees.
    if (!reads_back_signed(out, read(pdf).size(), field_number, result.byte_range))
        return refusal("the signature would not be found where readers look for it when the signed file is read "
                       "back — the document was not touched");

    // Sign.
    // The signer sees the output with the gap taken out. The gap lies in the
    // appended revision, so cutting it out and putting it back moves only the
    // revision's tail, not the signed document (no second file-sized buffer).
    std::string der, error;
    const std::string gap = out.substr(G, E + 1 - G);
    out.erase(G, gap.size());
    const bool signed_ok = signer(out, der, error);
    // The gap goes back before the outcome is checked, so out has its full layout again and G is
    // valid for the hex digits.
    out.insert(G, gap);
    if (!signed_ok)
        return refusal(error.empty() ? "the document could not be signed" : error);
    if (der.empty())
        return refusal("the signer produced no signature — nothing was written");
    // Both sizes count DER bytes; the gap has room for twice as many hex digits.
    if (der.size() > options.reserved_size)
        return refusal("the signature is larger than the space reserved for it (" + std::to_string(der.size()) +
                       " > " + std::to_string(options.reserved_size) + " bytes) — the document was not touched");
    const std::string hex = hex_upper(der);
    // Overwrites the leading zeros only. The gap is outside the byte range, so filling it does not
    // change what was signed.
    out.replace(G + 1, hex.size(), hex);

    // Last check of the central rule, that the original document is an unchanged prefix of the
    // output.
    if (out.compare(0, pdf.size(), pdf) != 0)
        return refusal("internal: the original bytes were disturbed — nothing was written");

    result.ok = true;
    result.bytes = std::move(out);
    result.cms_size = der.size();
    result.reserved_size = options.reserved_size;
    // In a file with cross-reference streams this count includes the new stream itself.
    result.objects_appended = int32_t(written.size());
    result.field_object = field_number;
    result.signature_object = sig_number;
    result.field_name = field_name;
    result.notes.push_back("incremental update: the original " + std::to_string(pdf.size()) +
                           " bytes are untouched and remain the file's prefix");
    result.notes.push_back("/ID kept unchanged (deterministic incremental save)");
    if (!visible)
        result.notes.push_back("invisible signature: the field signs the document and draws nothing");
    return result;
}

}  // namespace

SignResult sign(const std::string& pdf, const SignOptions& options, const Signer& signer)
{
    if (pdf.empty())
        return refusal("no document bytes to sign");
    if (!signer)
        return refusal("no signer was supplied");
    if (options.reserved_size < kMinReserved || options.reserved_size > kMaxReserved)
        return refusal("the reserved /Contents size is out of range");
    // qpdf reports many defects by throwing, even late in compose. Any std::exception, including
    // one from the signer, ends here as a refusal.
    try {
        return compose(pdf, options, signer);
    } catch (const std::exception& e) {
        return refusal(std::string("the document could not be read for signing: ") + e.what());
    }
}

}  // namespace pdfsig
