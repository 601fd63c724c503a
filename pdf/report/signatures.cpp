/*
 * Reads the signature fields of the form into a report, writes it as JSON, and forecasts which
 * signatures a save, a new file or a redaction would break. The forecasts all start from
 * signatures_covering_file, which calls read_signatures afresh and keeps the rows with a usable
 * byte range. The save forecast then asks planned_tier, and the redaction forecast compares the
 * marks' boxes with the signature widgets. No state is kept between calls.
 */
#include "pdf/report/signatures.h"

#include <cctype>
#include <exception>
#include <map>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/forms/form.h"
#include "pdf/outline/reader.h"
#include "pdf/redact/marks.h"
#include "pdf/save/save.h"

namespace pdfd {

namespace {

// A range running past the end of the text answers false, so callers may probe beyond it. The cast
// is needed because isdigit is undefined for negative char values.
bool digits(const std::string& s, size_t at, size_t n)
{
    if (at + n > s.size())
        return false;
    for (size_t i = at; i < at + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// A missing or non-string entry becomes empty, which the JSON writers leave out.
std::string text_of(QPDFObjectHandle v)
{
    return v.isString() ? v.getUTF8Value() : std::string();
}

}  // namespace

std::string date_display(const std::string& pdf_date)
{
    const std::string s = pdf_date.rfind("D:", 0) == 0 ? pdf_date.substr(2) : pdf_date;
    if (!digits(s, 0, 4))
        return pdf_date;
    std::string out = s.substr(0, 4);
    // The separators go before month, day, hour, minute and second. "D:2024031510" takes "03",
    // "15" and "10", fails at the minutes and gives "2024-03-15 10".
    static const char* const lead[] = {"-", "-", " ", ":", ":"};
    for (size_t k = 0; k < 5 && digits(s, 4 + 2 * k, 2); ++k)
        out += lead[k] + s.substr(4 + 2 * k, 2);
    // The search starts after the year and doesn't depend on how many fields the loop took, so a
    // shortened date keeps its offset.
    const size_t zone = s.find_first_of("+-Z", 4);
    if (zone == std::string::npos)
        return out;
    if (s[zone] == 'Z')
        return out + " UTC";
    if (!digits(s, zone + 1, 2))
        return out;
    out += " " + s.substr(zone, 3);
    size_t at = zone + 3;
    // The apostrophe is optional: "+01'30'" and "+0130" both give "+01:30". A lone "+01" has no
    // minutes left to read and gives "+01:00".
    if (at < s.size() && s[at] == '\'')
        ++at;
    return out + ":" + (digits(s, at, 2) ? s.substr(at, 2) : std::string("00"));
}

SignatureReport read_signatures(pdfm::Doc& doc)
{
    SignatureReport report;
    if ((doc.source().empty() && doc.rows.empty()) || !doc.qpdf)
        return report;
    try {
        QPDFObjectHandle acroform = doc.qpdf->getRoot().getKey("/AcroForm");
        if (!acroform.isDictionary())
            return report;
        QPDFObjectHandle flags = acroform.getKey("/SigFlags");
        if (flags.isInteger()) {
            report.hasSigFlags = true;
            report.sigFlags = static_cast<int32_t>(flags.getIntValue());
            // Bit 1 says signatures exist and bit 2 asks for appended saves, so a value of 3 sets
            // both.
            report.signaturesExist = (report.sigFlags & 1) != 0;
            report.appendOnly = (report.sigFlags & 2) != 0;
        }
        // Live pages numbered in page order, by object.
        std::map<QPDFObjGen, int32_t> numbers;
        int32_t number = 0;
        for (int32_t row : doc.page_order) {
            if (row < 0 || static_cast<size_t>(row) >= doc.rows.size() || doc.rows[size_t(row)].deleted)
                continue;
            // The number advances for direct page objects too, although they can't be looked up by
            // id; otherwise later pages would be numbered too low. With the second of four pages
            // deleted, the last one is page 3.
            ++number;
            QPDFObjectHandle page = doc.rows[size_t(row)].page;
            if (page.isIndirect())
                numbers.emplace(page.getObjGen(), number);
        }
        const int64_t file_length = static_cast<int64_t>(doc.source().size());
        std::vector<std::pair<SignatureRow, QPDFObjectHandle>> found;
        detail::walk_fields(
            acroform,
            [&](const detail::FieldNode& node) {
                // Below the top level a node without a name is a widget of its parent, not a
                // field, and entering it could list one signature twice.
                if (node.ft != "/Sig" || !(node.depth == 0 || node.has_name))
                    return;
                QPDFObjectHandle v = node.value;
                if (!v.isDictionary()) {
                    // A field whose kids are named is a grouping node; the kids are visited as
                    // fields themselves, so it isn't counted as an empty one.
                    if (!node.kids_named)
                        ++report.emptyFields;
                    return;
                }
                SignatureRow row;
                row.field = node.full_name;
                QPDFObjectHandle sub = v.getKey("/SubFilter");
                if (sub.isName())
                    row.subFilter = sub.getName().substr(1);
                row.signer = text_of(v.getKey("/Name"));
                row.reason = text_of(v.getKey("/Reason"));
                const std::string m = text_of(v.getKey("/M"));
                row.date = m.empty() ? m : date_display(m);
                QPDFObjectHandle range = v.getKey("/ByteRange");
                if (range.isArray() && range.getArrayNItems() > 1) {
                    // Offsets and lengths come in pairs; a trailing odd number is dropped, so 5
                    // entries are read as 4.
                    const int n = range.getArrayNItems() / 2 * 2;
                    bool valid = true;
                    int64_t covered = 0;
                    for (int i = 0; i < n && valid; i += 2) {
                        QPDFObjectHandle a = range.getArrayItem(i), b = range.getArrayItem(i + 1);
                        // One bad number discards the whole range: the row is still reported, with
                        // its coverage unknown.
                        if (!a.isInteger() || !b.isInteger() || a.getIntValue() < 0 || b.getIntValue() < 0) {
                            valid = false;
                            break;
                        }
                        const long long off = a.getIntValue(), len = b.getIntValue();
                        // The sum is tested before it is made, since offset plus length can exceed
                        // 64 bits; it is then pinned at INT64_MAX.
                        const int64_t end = len > INT64_MAX - off ? INT64_MAX : off + len;
                        // This is the furthest end reached, not the sum of the lengths. [0 1000
                        // 3000 500] gives 3500: a file of 3500 bytes counts as wholly covered, one
                        // of 4000 sets neither flag, and one of 3000 is overrun.
                        covered = std::max<int64_t>(covered, end);
                    }
                    if (valid && covered > 0) {
                        row.coverageKnown = true;
                        row.coveredBytes = covered;
                        row.coversWholeFile = file_length > 0 && covered == file_length;
                        row.beyondEndOfFile = file_length > 0 && covered > file_length;
                        report.documentLevel = true;
                    }
                }
                QPDFObjectHandle obj = node.obj, kids = node.kids;  // qpdf's queries are not const
                // A field merged with its widget carries /P itself; otherwise the first kid's is
                // used. A page that is absent or no longer live leaves the number at 0.
                QPDFObjectHandle p = obj.getKey("/P");
                if (!p.isDictionary() && kids.isArray() && kids.getArrayNItems() > 0)
                    p = kids.getArrayItem(0).getKey("/P");
                if (p.isIndirect()) {
                    auto it = numbers.find(p.getObjGen());
                    if (it != numbers.end())
                        row.page = it->second;
                }
                ++report.count;
                report.rows.push_back(std::move(row));
            },
            {});
    } catch (const std::exception&) {
        // Rows gathered before the exception are dropped, so a caller gets a complete walk or the
        // empty report, not a part.
        return SignatureReport();
    }
    return report;
}

std::string signatures_json(const SignatureReport& r)
{
    // Empty fields alone, or just the flag, are enough for a full object.
    if (r.count == 0 && r.emptyFields == 0 && !r.signaturesExist)
        return "{}";
    std::string out = "{";
    // The trailing comma is always right here, because signaturesExist follows unconditionally.
    if (r.hasSigFlags)
        out += "\"sigFlags\":" + std::to_string(r.sigFlags) + ",";
    out += std::string("\"signaturesExist\":") + (r.signaturesExist ? "true" : "false") +
           ",\"appendOnly\":" + (r.appendOnly ? "true" : "false") + ",\"count\":" + std::to_string(r.count) +
           ",\"emptyFields\":" + std::to_string(r.emptyFields) +
           ",\"documentLevel\":" + (r.documentLevel ? "true" : "false");
    if (!r.rows.empty()) {
        out += ",\"fields\":[";
        for (size_t i = 0; i < r.rows.size(); ++i) {
            const SignatureRow& row = r.rows[i];
            out += i ? ",{" : "{";
            bool first = true;
            auto text = [&](const char* key, const std::string& value) {
                if (value.empty())
                    return;
                out += std::string(first ? "\"" : ",\"") + key + "\":";
                pdfo::json_escape(value, out);
                first = false;
            };
            // For numbers and booleans, which go in unquoted. Both helpers share `first`, so the
            // comma comes out right whichever members are left out.
            auto raw = [&](const char* key, const std::string& value) {
                out += std::string(first ? "\"" : ",\"") + key + "\":" + value;
                first = false;
            };
            text("field", row.field);
            text("subFilter", row.subFilter);
            text("signer", row.signer);
            text("date", row.date);
            text("reason", row.reason);
            if (row.page > 0)
                raw("page", std::to_string(row.page));
            // Without a usable range the coverage members are omitted, so a reader can tell
            // unknown from false.
            if (row.coverageKnown) {
                raw("coveredBytes", std::to_string(row.coveredBytes));
                raw("coversWholeFile", row.coversWholeFile ? "true" : "false");
                if (row.beyondEndOfFile)
                    raw("beyondEndOfFile", "true");
            }
            out += "}";
        }
        out += "]";
    }
    return out + "}";
}

namespace {

// The signatures whose byte range reaches into the file as opened.
std::vector<SignatureRow> signatures_covering_file(pdfm::Doc& doc) {
    std::vector<SignatureRow> out;
    // The range is a direct member of the returned report, which keeps that temporary alive for
    // the whole loop and lets its rows be moved out.
    for (SignatureRow& row : read_signatures(doc).rows)
        if (row.coverageKnown) out.push_back(std::move(row));
    return out;
}

}  // namespace

std::vector<SignatureRow> signatures_broken_by_save(pdfm::Doc& doc, int32_t mode, const pdfm::SaveOptions& options)
{
    // The forecast reads the file's bytes: only a signed file asks it.
    std::vector<SignatureRow> covering = signatures_covering_file(doc);
    // Tiers 1 and 2 keep the opened bytes in place and tier 0 writes nothing, so just 3 breaks
    // signatures. An append that fails while being written falls back to a rebuild, which this
    // answer can't foresee.
    if (covering.empty() || pdfm::planned_tier(doc, mode, options) != 3)
        return {};
    return covering;
}

std::vector<SignatureRow> signatures_broken_by_new_file(pdfm::Doc& doc) { return signatures_covering_file(doc); }

BrokenByRedaction signatures_broken_by_redaction(pdfm::Doc& doc, int32_t page_row)
{
    BrokenByRedaction out;
    out.signatures = signatures_covering_file(doc);
    // The flags run parallel to `signatures` and are sized before anything can throw. If reading
    // marks or fields fails, the list stays whole and the flags set so far stand.
    out.widget_redacted.assign(out.signatures.size(), false);
    if (out.signatures.empty())
        return out;
    try {
        std::map<std::string, size_t> by_field;
        for (size_t i = 0; i < out.signatures.size(); ++i)
            by_field.emplace(out.signatures[i].field, i);
        // The marks' boxes by page row.
        std::map<int32_t, std::vector<pdfm::RedactBox>> boxes;
        for (size_t r = 0; r < doc.rows.size(); ++r) {
            // `page_row` narrows the widget flags alone; the list of broken signatures is the same
            // for any page.
            if (page_row >= 0 && static_cast<int32_t>(r) != page_row)
                continue;
            for (const pdfm::RedactMark& m : pdfm::list_redaction_marks(doc, static_cast<int32_t>(r)))
                boxes[static_cast<int32_t>(r)].insert(boxes[static_cast<int32_t>(r)].end(), m.boxes.begin(),
                                                      m.boxes.end());
        }
        // A widget that a box touches goes with the redaction.
        for (const pdfform::Field& f : pdfform::read(doc).fields) {
            auto at = by_field.find(f.name);
            if (f.kind != pdfform::FieldKind::signature || at == by_field.end())
                continue;
            for (const pdfform::Widget& w : f.widgets) {
                auto on = boxes.find(w.page_row);
                if (!w.has_rect || on == boxes.end())
                    continue;
                // Touching edges count as overlap: a widget from x 100 to 200 meets a box starting
                // at x 200 if their heights also meet. The test relies on both rectangles having
                // their lower corner first.
                for (const pdfm::RedactBox& b : on->second)
                    if (w.rect[2] >= b.x0 && w.rect[0] <= b.x1 && w.rect[3] >= b.y0 && w.rect[1] <= b.y1)
                        out.widget_redacted[at->second] = true;
            }
        }
    } catch (const std::exception&) {
    }
    return out;
}

std::string broken_signatures_json(const std::vector<SignatureRow>& rows)
{
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        out += i ? ",{" : "{";
        // A row with no field, signer or page still writes "{}", so array positions match the rows
        // passed in.
        bool first = true;
        auto text = [&](const char* key, const std::string& value) {
            if (value.empty())
                return;
            out += std::string(first ? "\"" : ",\"") + key + "\":";
            pdfo::json_escape(value, out);
            first = false;
        };
        text("field", rows[i].field);
        text("signer", rows[i].signer);
        if (rows[i].page > 0)
            out += std::string(first ? "\"" : ",\"") + "page\":" + std::to_string(rows[i].page);
        out += "}";
    }
    return out + "]";
}

}  // namespace pdfd
