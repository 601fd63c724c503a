#include "pdf/core/repair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf/core/doc.h"
#include "pdf/core/filters.h"
#include "pdf/core/pdf_chars.h"

namespace pdfm {

namespace repair_detail {

// How much of an object's text is read for its dictionary, and of the text
// behind a "trailer" keyword for the trailer's.
constexpr size_t kDictWindow = 64 * 1024;
constexpr size_t kTrailerWindow = 4096;
// Trailers read, newest first.
constexpr size_t kMaxTrailers = 1024;
// Object streams read while searching, and the items each may list.
constexpr size_t kMaxObjectStreams = 100000;
constexpr long long kMaxStreamItems = 1000000;
// The widest index a cross-reference stream row of ours holds.
constexpr int kMaxIndex = 0xffff;

bool digit(char c) { return c >= '0' && c <= '9'; }

// At `at` stands the keyword `word`, with no regular character around it.
bool keyword_at(const std::string& s, size_t at, const char* word, size_t len)
{
    if (s.compare(at, len, word) != 0)
        return false;
    if (at > 0 && is_pdf_regular(s[at - 1]))
        return false;
    return at + len >= s.size() || !is_pdf_regular(s[at + len]);
}

// "N G obj" ending at the "obj" at `obj`: its number, generation and start.
bool header_before(const std::string& s, size_t obj, long long& number, long long& generation, size_t& start)
{
    if (!keyword_at(s, obj, "obj", 3))
        return false;
    size_t i = obj;
    auto white = [&] {
        const size_t was = i;
        while (i > 0 && is_pdf_white(s[i - 1]))
            --i;
        return i < was;
    };
    auto integer = [&](long long& v, size_t max_digits) {
        const size_t end = i;
        while (i > 0 && digit(s[i - 1]) && end - i < max_digits)
            --i;
        if (i == end || (i > 0 && digit(s[i - 1])))
            return false;
        v = 0;
        for (size_t k = i; k < end; ++k)
            v = v * 10 + (s[k] - '0');
        return true;
    };
    if (!white() || !integer(generation, 5) || !white() || !integer(number, 10))
        return false;
    if (i > 0 && is_pdf_regular(s[i - 1]))
        return false;
    start = i;
    return true;
}

// The first keyword `word` at or after `from`, or npos.
size_t find_keyword(const std::string& s, size_t from, const char* word, size_t len)
{
    for (size_t p = s.find(word, from, len); p != std::string::npos; p = s.find(word, p + 1, len))
        if (keyword_at(s, p, word, len))
            return p;
    return std::string::npos;
}

// Where the data behind the keyword "stream" at `at` begins (after its end
// of line).
size_t stream_data_start(const std::string& s, size_t at)
{
    size_t p = at + 6;
    if (p < s.size() && s[p] == '\r')
        ++p;
    if (p < s.size() && s[p] == '\n')
        ++p;
    return p;
}

// Reads an unsigned integer of at most `max_digits` digits at `i`, after
// white space, and moves `i` past it.
bool read_integer(std::string_view s, size_t& i, long long& v, size_t max_digits)
{
    while (i < s.size() && is_pdf_white(s[i]))
        ++i;
    const size_t from = i;
    v = 0;
    while (i < s.size() && digit(s[i]) && i - from < max_digits)
        v = v * 10 + (s[i++] - '0');
    return i > from && (i >= s.size() || !digit(s[i]));
}

// Reads "n g R" at `i`, after white space, and moves `i` past it.
bool read_reference(std::string_view s, size_t& i, long long& number, long long& generation)
{
    size_t j = i;
    if (!read_integer(s, j, number, 10) || !read_integer(s, j, generation, 5))
        return false;
    while (j < s.size() && is_pdf_white(s[j]))
        ++j;
    if (j >= s.size() || s[j] != 'R' || (j + 1 < s.size() && is_pdf_regular(s[j + 1])))
        return false;
    i = j + 1;
    return true;
}

// Where the value of the first entry `key` of a dictionary's text begins
// (behind the name, which is not the start of a longer one), or npos.
size_t value_of_key(std::string_view text, std::string_view key)
{
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) {
        const size_t behind = at + key.size();
        if (behind >= text.size() || !is_pdf_regular(text[behind]))
            return behind;
    }
    return std::string_view::npos;
}

// A direct "/Length n" in a dictionary's text (not "/Length n g R").
bool direct_length(std::string_view dict, long long& length)
{
    const size_t at = value_of_key(dict, "/Length");
    if (at == std::string_view::npos)
        return false;
    size_t i = at;
    long long number = 0, generation = 0;
    if (read_reference(dict, i, number, generation))
        return false;
    i = at;
    return read_integer(dict, i, length, 15);
}

// One object definition found by the text search.
struct Plain {
    long long number = 0;
    int generation = 0;
    size_t offset = 0;
    // Its text behind "obj", up to "stream" or "endobj" (at most kDictWindow
    // bytes, and never into the next definition found).
    size_t head_at = 0;
    size_t head_len = 0;
    bool stream = false;

    std::string head(const std::string& file) const { return file.substr(head_at, head_len); }
    bool head_holds(const std::string& file, const char* what) const
    {
        return std::string_view(file).substr(head_at, head_len).find(what) != std::string_view::npos;
    }
};

struct Scan {
    std::vector<Plain> objects;
    // Where each "trailer" keyword outside stream data lies.
    std::vector<size_t> trailers;
    bool open_stream_at_end = false;
};

// The next place of a word at or after a position (as a keyword, with no
// regular character around it, unless `anywhere`), for positions that never
// go back: each search goes on from the last, so that a scan of the whole
// file reads each byte about once for each word.
class NextWord {
public:
    NextWord(const std::string& s, const char* word, bool anywhere = false)
        : s_(s), word_(word), len_(std::strlen(word)), anywhere_(anywhere)
    {
    }
    size_t at_or_after(size_t from)
    {
        if (none_from_ != std::string::npos && from >= none_from_)
            return std::string::npos;
        if (found_ != std::string::npos && found_ >= from)
            return found_;
        found_ = anywhere_ ? s_.find(word_, from, len_) : find_keyword(s_, from, word_, len_);
        if (found_ == std::string::npos)
            none_from_ = from;
        return found_;
    }

private:
    const std::string& s_;
    const char* word_;
    size_t len_;
    bool anywhere_;
    size_t found_ = std::string::npos;
    // A search from here found nothing.
    size_t none_from_ = std::string::npos;
};

// Every "N G obj" outside stream data, in file order; stream data is
// passed over by its direct /Length when "endstream" follows it there, else
// up to the next "endstream". Linear in the size of the file.
Scan scan(const std::string& s, long long max_number)
{
    Scan out;
    // "trailer" is also taken right behind garbage (a damaged table's end):
    // only what follows it must not run on.
    NextWord endobj_at(s, "endobj"), stream_at(s, "stream"), trailer_at(s, "trailer", true);
    NextWord endstream_at(s, "endstream", true);
    size_t from = 0;
    auto note_trailers = [&](size_t a, size_t b) {
        for (size_t t = trailer_at.at_or_after(a); t != std::string::npos && t < b; t = trailer_at.at_or_after(t + 7))
            if (t + 7 >= s.size() || !is_pdf_regular(s[t + 7]))
                out.trailers.push_back(t);
    };
    size_t obj = from;
    while (from < s.size()) {
        obj = s.find("obj", std::max(from, obj));
        long long number = 0, generation = 0;
        size_t start = 0;
        while (obj != std::string::npos && !header_before(s, obj, number, generation, start))
            obj = s.find("obj", obj + 3);
        if (obj == std::string::npos) {
            note_trailers(from, s.size());
            break;
        }
        note_trailers(from, start);
        const size_t body = obj + 3;
        const size_t endobj = endobj_at.at_or_after(body);
        const size_t stream = stream_at.at_or_after(body);
        const bool is_stream = stream != std::string::npos && (endobj == std::string::npos || stream < endobj);
        const size_t head_end = is_stream ? stream : endobj == std::string::npos ? s.size() : endobj;
        const bool counted = number > 0 && number <= max_number && generation < 65535;
        if (counted) {
            Plain p;
            p.number = number;
            p.generation = static_cast<int>(generation);
            p.offset = start;
            p.head_at = body;
            p.head_len = std::min(head_end - body, kDictWindow);
            p.stream = is_stream;
            out.objects.push_back(p);
        }
        if (!is_stream) {
            from = endobj == std::string::npos ? body : endobj + 6;
            continue;
        }
        const size_t data = stream_data_start(s, stream);
        long long length = 0;
        size_t end = std::string::npos;
        if (direct_length(std::string_view(s).substr(body, std::min(stream - body, kDictWindow)), length) &&
            static_cast<unsigned long long>(length) <= s.size() - data) {
            size_t after = data + static_cast<size_t>(length);
            while (after < s.size() && is_pdf_white(s[after]))
                ++after;
            if (s.compare(after, 9, "endstream") == 0)
                end = after;
        }
        if (end == std::string::npos)
            end = endstream_at.at_or_after(data);
        if (end == std::string::npos) {
            out.open_stream_at_end = counted;
            break;
        }
        from = end + 9;
    }
    // No head reaches into the next definition.
    for (size_t i = 0; i + 1 < out.objects.size(); ++i) {
        Plain& p = out.objects[i];
        const size_t next = out.objects[i + 1].offset;
        if (next > p.head_at)
            p.head_len = std::min(p.head_len, next - p.head_at);
    }
    return out;
}

// The first object parsed from `text` in `q`'s context, or null.
QPDFObjectHandle parse_first(QPDF& q, const std::string& text)
{
    try {
        auto input = std::make_shared<BufferInputSource>("pdfm repair", text);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle h = QPDFObjectHandle::parse(input, "pdfm repair", tokenizer, empty, nullptr, &q);
        return empty ? QPDFObjectHandle::newNull() : h;
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

bool has_type(QPDFObjectHandle dict, const char* type)
{
    if (!dict.isDictionary())
        return false;
    QPDFObjectHandle t = dict.getKey("/Type");
    return t.isName() && t.getName() == type;
}

// The reference that is the value of `key` in a dictionary's text, as
// "n g R", when it names an object found; "" otherwise.
std::string reference_in(const std::string& text, const char* key, const std::set<long long>& known)
{
    size_t i = value_of_key(text, key);
    long long number = 0, generation = 0;
    if (i == std::string_view::npos || !read_reference(text, i, number, generation) || !known.count(number) ||
        generation > 65535)
        return "";
    return std::to_string(number) + " " + std::to_string(generation) + " R";
}

void put_be(std::string& out, unsigned long long v, int width)
{
    for (int k = width - 1; k >= 0; --k)
        out += static_cast<char>((v >> (8 * k)) & 0xff);
}

// The cross-reference stream naming `entries` (numbered in order) and the
// trailer entries, written as object `self` at `at`.
std::string xref_stream(const std::vector<std::pair<int, FoundObjects::Entry>>& entries, int self, size_t at,
                        const std::string& trailer)
{
    unsigned long long widest = at;
    for (const auto& [n, e] : entries)
        widest = std::max<unsigned long long>(widest, e.type == 1 ? static_cast<unsigned long long>(e.offset)
                                                                   : static_cast<unsigned long long>(e.stream));
    int width = 1;
    while (width < 8 && (widest >> (8 * width)) != 0)
        ++width;
    std::string rows, index;
    size_t i = 0;
    auto row = [&](int type, unsigned long long a, unsigned b) {
        rows += static_cast<char>(type);
        put_be(rows, a, width);
        put_be(rows, b, 2);
    };
    while (i < entries.size()) {
        const int first = entries[i].first;
        int count = 0;
        while (i < entries.size() && entries[i].first == first + count) {
            const FoundObjects::Entry& e = entries[i].second;
            if (e.type == 1)
                row(1, static_cast<unsigned long long>(e.offset), static_cast<unsigned>(e.generation));
            else
                row(2, static_cast<unsigned long long>(e.stream), static_cast<unsigned>(e.index));
            ++i;
            ++count;
        }
        index += (index.empty() ? "" : " ") + std::to_string(first) + " " + std::to_string(count);
    }
    index += (index.empty() ? "" : " ") + std::to_string(self) + " 1";
    row(1, at, 0);
    return std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) + " /W [1 " +
           std::to_string(width) + " 2] /Index [" + index + "]" + trailer + " /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
}

std::string reading_with(const std::string& bytes, const FoundObjects& found, const std::string& trailer)
{
    std::string out = bytes;
    out += found.open_stream_at_end ? "\nendstream\nendobj\n" : "\n";
    // The items of damaged object streams, copied out as plain objects.
    std::vector<std::pair<int, FoundObjects::Entry>> entries = found.entries;
    for (auto& [n, e] : entries) {
        if (e.type != 3)
            continue;
        e.type = 1;
        e.generation = 0;
        e.offset = static_cast<long long>(out.size());
        out += std::to_string(n) + " 0 obj\n" + found.copies[static_cast<size_t>(e.index)] + "\nendobj\n";
    }
    const int self = rebuilt_xref_number(found);
    const size_t at = out.size();
    out += xref_stream(entries, self, at, trailer);
    out += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    return out;
}

std::string kept_trailer(const FoundObjects& found)
{
    std::string t;
    if (!found.info.empty())
        t += " /Info " + found.info;
    if (!found.id.empty())
        t += " /ID " + found.id;
    if (!found.encrypt.empty())
        t += " /Encrypt " + found.encrypt;
    return t;
}

} // namespace repair_detail

FoundObjects find_objects(const std::string& bytes, const std::string& password, const OpenLimits& limits)
{
    using namespace repair_detail;
    FoundObjects found;
    Scan scanned = scan(bytes, limits.max_declared_size);
    found.open_stream_at_end = scanned.open_stream_at_end;

    // The plain definitions, the last of each number standing.
    std::map<int, FoundObjects::Entry> table;
    std::map<int, const Plain*> plain_of;
    for (const Plain& p : scanned.objects) {
        FoundObjects::Entry e;
        e.type = 1;
        e.offset = static_cast<long long>(p.offset);
        e.generation = p.generation;
        e.position = e.offset;
        table[static_cast<int>(p.number)] = e;
        plain_of[static_cast<int>(p.number)] = &p;
    }
    if (table.empty())
        return found;
    std::set<long long> known;
    for (const auto& [n, e] : table)
        known.insert(n);

    // The last trailer that reads as a dictionary, or cross-reference stream
    // dictionary, gives the values the file's trailer held.
    QPDF scratch;
    scratch.setSuppressWarnings(true);
    scratch.emptyPDF();
    // The trailers: each "trailer" keyword's dictionary, and each
    // cross-reference stream's. The last one gives the values the file's
    // trailer held; its references are read from its text, so that a value
    // the parser refuses elsewhere in it (a number too large, say) loses no
    // more than itself.
    struct Trailer {
        size_t position;
        std::string text;
    };
    std::vector<Trailer> trailers;
    const size_t first_trailer = scanned.trailers.size() > kMaxTrailers ? scanned.trailers.size() - kMaxTrailers : 0;
    for (size_t i = first_trailer; i < scanned.trailers.size(); ++i) {
        const size_t t = scanned.trailers[i] + 7;
        const size_t window = std::min(kTrailerWindow, bytes.size() - std::min(t, bytes.size()));
        const size_t end = std::string_view(bytes).substr(t, window).find("startxref");
        trailers.push_back({scanned.trailers[i], bytes.substr(t, end == std::string_view::npos ? window : end)});
    }
    // The encryption dictionary: the one a trailer names, or else the last
    // object that is one.
    std::string object_encrypt;
    for (const Plain& p : scanned.objects) {
        if (p.stream && p.head_holds(bytes, "/XRef") && trailers.size() < 2 * kMaxTrailers)
            trailers.push_back({p.offset, p.head(bytes)});
        if (!p.stream && p.head_holds(bytes, "/Filter") &&
            (p.head_holds(bytes, "/Standard") || p.head_holds(bytes, "PubSec"))) {
            QPDFObjectHandle d = parse_first(scratch, p.head(bytes));
            QPDFObjectHandle filter = d.isDictionary() ? d.getKey("/Filter") : QPDFObjectHandle::newNull();
            if (filter.isName() && (filter.getName() == "/Standard" || filter.getName() == "/Adobe.PubSec") &&
                d.hasKey("/V") && plain_of[static_cast<int>(p.number)] == &p)
                object_encrypt = std::to_string(p.number) + " " + std::to_string(p.generation) + " R";
        }
    }
    // Newest first; each value is taken from the newest trailer holding it
    // (an update's trailer may be cut short, an older one whole).
    std::sort(trailers.begin(), trailers.end(),
              [](const Trailer& a, const Trailer& b) { return a.position > b.position; });
    // An encryption dictionary among the objects means the file is
    // encrypted even where no trailer names it (one cut short before it).
    bool encrypted = !object_encrypt.empty();
    std::string trailer_root;
    for (const Trailer& t : trailers) {
        encrypted = encrypted || t.text.find("/Encrypt") != std::string::npos;
        if (found.info.empty())
            found.info = reference_in(t.text, "/Info", known);
        if (found.encrypt.empty())
            found.encrypt = reference_in(t.text, "/Encrypt", known);
        if (trailer_root.empty())
            trailer_root = reference_in(t.text, "/Root", known);
        if (!found.id.empty())
            continue;
        // A trailer cut short at the end of the file is read as if closed.
        QPDFObjectHandle dict = parse_first(scratch, t.text);
        for (const char* close : {">", ">>"})
            if (!dict.isDictionary())
                dict = parse_first(scratch, t.text + close);
        QPDFObjectHandle id = dict.isDictionary() ? dict.getKey("/ID") : QPDFObjectHandle::newNull();
        if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString() &&
            id.getArrayItem(1).isString())
            found.id = id.unparseBinary();
    }
    if (encrypted && found.encrypt.empty())
        found.encrypt = object_encrypt;
    // A reading without the encryption dictionary, or without the /ID that
    // the older methods (before version 5) make the key from, would show
    // encrypted bytes as they are stored.
    bool id_needed = true;
    if (!found.encrypt.empty()) {
        const auto plain = plain_of.find(std::atoi(found.encrypt.c_str()));
        QPDFObjectHandle dict = plain == plain_of.end() ? QPDFObjectHandle::newNull()
                                                        : parse_first(scratch, plain->second->head(bytes));
        QPDFObjectHandle v = dict.isDictionary() ? dict.getKey("/V") : QPDFObjectHandle::newNull();
        id_needed = !v.isInteger() || v.getIntValue() < 5;
    }
    if (encrypted && (found.encrypt.empty() || (found.id.empty() && id_needed))) {
        found.encryption_lost = true;
        return found;
    }
    if (!encrypted)
        found.encrypt.clear();

    // A first reading of the plain definitions reads the object streams
    // (decrypted, when the file is encrypted) and the catalogs.
    for (const auto& [n, e] : table)
        found.entries.emplace_back(n, e);
    const std::string first = reading_with(bytes, found, kept_trailer(found));
    found.entries.clear();
    struct Located {
        QPDFObjGen og;
        long long position;
    };
    std::vector<Located> catalogs;
    Located trailer_catalog{QPDFObjGen(), -1};
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("pdfm repair", first.data(), first.size(), password.c_str());
        size_t streams_read = 0;
        // What the object streams decode to, together.
        uint64_t decoded = 0;
        for (const auto& [n, e] : std::map<int, FoundObjects::Entry>(table)) {
            const Plain& p = *plain_of[n];
            const bool objstm = p.stream && p.head_holds(bytes, "/ObjStm");
            const bool catalog = !p.stream && p.head_holds(bytes, "/Catalog");
            if (!objstm && !catalog)
                continue;
            try {
                QPDFObjectHandle h = q.getObject(n, e.generation);
                if (catalog && has_type(h, "/Catalog")) {
                    catalogs.push_back({h.getObjGen(), e.position});
                    continue;
                }
                // A catalog whose text the reading does not take as a
                // dictionary (a damaged close, say) is read as far as it
                // goes, closed where it breaks off, and copied out.
                if (catalog && !h.isDictionary()) {
                    QPDFObjectHandle salvaged = parse_first(q, p.head(bytes));
                    if (!salvaged.isDictionary())
                        salvaged = parse_first(q, p.head(bytes) + " >>");
                    if (has_type(salvaged, "/Catalog")) {
                        FoundObjects::Entry copy;
                        copy.type = 3;
                        copy.index = static_cast<int>(found.copies.size());
                        copy.position = e.position;
                        found.copies.push_back(salvaged.unparseBinary());
                        table[n] = copy;
                        catalogs.push_back({QPDFObjGen(n, 0), e.position});
                    }
                    continue;
                }
                if (!objstm || !h.isStream() || !has_type(h.getDict(), "/ObjStm") ||
                    ++streams_read > kMaxObjectStreams)
                    continue;
                QPDFObjectHandle count = h.getDict().getKey("/N");
                QPDFObjectHandle first_at = h.getDict().getKey("/First");
                if (!count.isInteger() || !first_at.isInteger() || count.getIntValue() <= 0 ||
                    count.getIntValue() > kMaxStreamItems || first_at.getIntValue() < 0)
                    continue;
                // What qpdf decodes it reads again from the stream; what
                // only our decoders read (the items before damage in the
                // stream's data) is copied out into the rebuilt reading.
                if (decoded >= limits.max_decoded_stream)
                    continue;
                const uint64_t budget = limits.max_decoded_stream - decoded;
                std::string data;
                bool whole = true;
                try {
                    data = decode_stream_bounded(h, qpdf_dl_generalized, budget);
                } catch (const std::length_error&) {
                    continue;
                } catch (const std::exception&) {
                    DecodedStream own = decode_stream_data(h, budget);
                    if (own.unsupported || !own.codec.empty())
                        continue;
                    data = std::move(own.data);
                    whole = false;
                }
                decoded += data.size();
                // The header: pairs of object number and offset.
                std::vector<std::pair<long long, long long>> items;
                size_t i = 0;
                for (long long k = 0; k < count.getIntValue() && k <= kMaxIndex; ++k) {
                    long long number = 0, offset = 0;
                    if (!read_integer(data, i, number, 10) || !read_integer(data, i, offset, 15))
                        break;
                    items.emplace_back(number, offset);
                }
                const size_t base = static_cast<size_t>(first_at.getIntValue());
                for (size_t k = 0; k < items.size(); ++k) {
                    const auto [number, offset] = items[k];
                    if (number <= 0 || number > limits.max_declared_size || number == n)
                        continue;
                    const size_t at = base + static_cast<size_t>(offset);
                    // An item ends where the next begins; the last of a
                    // damaged stream's may be cut short.
                    const bool last = k + 1 == items.size();
                    const size_t end = last ? data.size() : base + static_cast<size_t>(items[k + 1].second);
                    if (offset < 0 || at >= end || end > data.size() || (last && !whole))
                        continue;
                    FoundObjects::Entry c;
                    c.position = e.position;
                    if (whole) {
                        c.type = 2;
                        c.stream = n;
                        c.index = static_cast<int>(k);
                    } else {
                        c.type = 3;
                        c.index = static_cast<int>(found.copies.size());
                    }
                    // The definition nearer the end of the file stands.
                    auto slot = table.find(static_cast<int>(number));
                    if (slot != table.end() && slot->second.position >= c.position)
                        continue;
                    table[static_cast<int>(number)] = c;
                    ++found.compressed;
                    const std::string text = data.substr(at, end - at);
                    if (!whole)
                        found.copies.push_back(text);
                    // A catalog among the stream's items.
                    if (text.find("/Catalog") != std::string::npos && has_type(parse_first(q, text), "/Catalog"))
                        catalogs.push_back({QPDFObjGen(static_cast<int>(number), 0), c.position});
                }
            } catch (const std::exception&) {
                // An object stream that does not decode lists nothing readable.
            }
        }
        // The object the file's trailer names as its catalog, when its /Type
        // says otherwise (damaged, or never written) but it holds a page tree:
        // tried after every catalog that says it is one.
        int number = 0, generation = 0;
        if (std::sscanf(trailer_root.c_str(), "%d %d R", &number, &generation) == 2) {
            try {
                QPDFObjectHandle h = q.getObject(number, generation);
                auto it = table.find(number);
                if (h.isDictionary() && h.getKey("/Pages").isDictionary() && it != table.end() &&
                    it->second.type == 1)
                    trailer_catalog = {QPDFObjGen(number, generation), it->second.position};
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
        // The first reading failed (a wrong password, say): only the plain
        // definitions are known, and no catalog.
    }

    for (const auto& [n, e] : table)
        found.entries.emplace_back(n, e);
    // A catalog counts only where its number's standing definition is it.
    std::stable_sort(catalogs.begin(), catalogs.end(),
                     [](const Located& a, const Located& b) { return a.position > b.position; });
    for (const Located& c : catalogs) {
        auto it = table.find(c.og.getObj());
        if (it == table.end() || it->second.position != c.position)
            continue;
        if (std::find(found.catalogs.begin(), found.catalogs.end(), c.og) == found.catalogs.end())
            found.catalogs.push_back(c.og);
    }
    if (trailer_catalog.position >= 0 &&
        std::find(found.catalogs.begin(), found.catalogs.end(), trailer_catalog.og) == found.catalogs.end())
        found.catalogs.push_back(trailer_catalog.og);
    return found;
}

int rebuilt_xref_number(const FoundObjects& found)
{
    return found.entries.empty() ? 1 : found.entries.back().first + 1;
}

std::string rebuilt_reading(const std::string& bytes, const FoundObjects& found, QPDFObjGen root)
{
    using namespace repair_detail;
    return reading_with(bytes, found,
                        " /Root " + std::to_string(root.getObj()) + " " + std::to_string(root.getGen()) + " R" +
                            kept_trailer(found));
}

} // namespace pdfm
