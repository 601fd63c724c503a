#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include <zlib.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "pdf/core/doc.h"
#include "pdf/save/string_guard.h"
#include "pdf/save/tiers.h"

namespace pdfm::detail {

namespace {

// How far from the end the startxref keyword is looked for.
constexpr size_t kTailWindow = 4096;

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Dictionary text "<< ... >>" with more entries before its closing ">>".
std::string with_entries(const std::string& dict, const std::string& entries) {
    size_t close = dict.rfind(">>");
    if (close == std::string::npos) return "<<" + entries + " >>";
    return dict.substr(0, close) + entries.substr(1) + " >>";
}

// Is there "N G obj" at pos (after whitespace)?
bool object_header_at(const std::string& file, size_t pos) {
    while (pos < file.size() && is_space(file[pos])) ++pos;
    int fields = 0;
    for (; fields < 2; ++fields) {
        size_t start = pos;
        while (pos < file.size() && std::isdigit(static_cast<unsigned char>(file[pos]))) ++pos;
        if (pos == start) return false;
        size_t sp = pos;
        while (pos < file.size() && is_space(file[pos])) ++pos;
        if (pos == sp) return false;
    }
    return file.compare(pos, 3, "obj") == 0;
}

void put_be(std::string& out, unsigned long long v, int width) {
    for (int k = width - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
}

// Object number -> (byte offset, generation) of each object the update writes.
using Offsets = std::map<int, std::pair<size_t, int>>;

// Calls fn(first, count, iterator at first) for each run of consecutive object
// numbers, as a cross-reference section lists them.
template <typename Fn>
void for_each_run(const Offsets& offsets, Fn fn) {
    auto it = offsets.begin();
    while (it != offsets.end()) {
        auto run_end = it;
        int first = it->first, count = 0;
        while (run_end != offsets.end() && run_end->first == first + count) {
            ++run_end;
            ++count;
        }
        fn(first, count, it);
        it = run_end;
    }
}

// Lexing of the file's own bytes, as a reader reads an object: how far its
// tokens reach, and whether one of them is still open at the file's end.
bool lex_is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

enum class Lexed { Token, Open, End };

// Reads the token at `pos` (after white space and comments) into
// [start, pos); Open when a string or hex string has no end in the file,
// End when there is no token before the end.
Lexed lex_token(std::string_view s, size_t& pos, size_t& start) {
    while (pos < s.size()) {
        if (is_space(s[pos])) {
            ++pos;
        } else if (s[pos] == '%') {
            while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r') ++pos;
        } else {
            break;
        }
    }
    start = pos;
    if (pos >= s.size()) return Lexed::End;
    const char c = s[pos];
    if (c == '(') {
        size_t depth = 1;
        for (++pos; pos < s.size(); ++pos) {
            if (s[pos] == '\\') {
                ++pos;
            } else if (s[pos] == '(') {
                ++depth;
            } else if (s[pos] == ')' && --depth == 0) {
                ++pos;
                return Lexed::Token;
            }
        }
        return Lexed::Open;
    }
    if (c == '<' && pos + 1 < s.size() && s[pos + 1] == '<') {
        pos += 2;
        return Lexed::Token;
    }
    if (c == '<') {
        const size_t close = s.find('>', pos);
        if (close == std::string_view::npos) return Lexed::Open;
        pos = close + 1;
        return Lexed::Token;
    }
    if (c == '>' && pos + 1 < s.size() && s[pos + 1] == '>') {
        pos += 2;
        return Lexed::Token;
    }
    if (lex_is_delimiter(c) && c != '/') {
        ++pos;
        return Lexed::Token;
    }
    ++pos;
    while (pos < s.size() && !is_space(s[pos]) && !lex_is_delimiter(s[pos])) ++pos;
    return Lexed::Token;
}

bool lex_integer(std::string_view t) {
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

// Whether the reading of the object whose header is at `pos` runs to the
// end of the file: its value, or the token a reader takes after it for
// "endobj", is a string, hex string, dictionary or array still open there,
// or its stream has no "endstream" after it. Bytes appended to such a file
// would become part of that object and change how it reads. `last_endstream`
// is where the file's last "endstream" starts (npos: none).
bool object_open_at_end(std::string_view s, size_t pos, size_t last_endstream) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    const size_t obj = s.find("obj", pos);
    if (obj == std::string_view::npos) return false;
    pos = obj + 3;
    auto ended_after = [&](size_t at) { return last_endstream != std::string_view::npos && last_endstream >= at; };
    size_t start = 0;
    int depth = 0;
    bool any = false;
    while (!any || depth > 0) {
        const Lexed l = lex_token(s, pos, start);
        if (l == Lexed::Open) return true;
        if (l == Lexed::End) return depth > 0;
        const std::string_view t = s.substr(start, pos - start);
        if (depth == 0 && t == "stream") return !ended_after(pos);
        if (depth == 0 && t == "endobj") return false;
        if (t == "<<" || t == "[")
            ++depth;
        else if ((t == ">>" || t == "]") && depth > 0)
            --depth;
        any = true;
    }
    // After the value: a reference's generation and "R", then the token
    // read for "endobj" or "stream".
    for (int k = 0; k < 3; ++k) {
        const Lexed l = lex_token(s, pos, start);
        if (l != Lexed::Token) return l == Lexed::Open;
        const std::string_view t = s.substr(start, pos - start);
        if (t == "stream") return !ended_after(pos);
        if (!lex_integer(t) && t != "R") return false;
    }
    return false;
}

}  // namespace

std::string deflate_bytes(const std::string& data) {
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    std::string out(cap, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("stream compression failed");
    out.resize(cap);
    return out;
}

long long find_startxref(const std::string& file) {
    size_t from = file.size() > kTailWindow ? file.size() - kTailWindow : 0;
    size_t at = std::string::npos;
    for (size_t p = file.find("startxref", from); p != std::string::npos; p = file.find("startxref", p + 1)) at = p;
    if (at == std::string::npos) return -1;
    size_t p = at + 9;
    while (p < file.size() && is_space(file[p])) ++p;
    size_t start = p;
    long long v = 0;
    while (p < file.size() && std::isdigit(static_cast<unsigned char>(file[p])) && p - start < 18)
        v = v * 10 + (file[p++] - '0');
    if (p == start || v <= 0 || static_cast<size_t>(v) >= file.size()) return -1;
    return v;
}

AppendPoint append_point(const Doc& doc) {
    AppendPoint point;
    auto refuse = [&point](std::string why) {
        point.refusal = std::move(why);
        return point;
    };
    if (doc.authored_security.present)
        return refuse("security change: written by the full rebuild (an encryption change has no incremental "
                      "expression)");
    if (doc.encrypted_at_open)
        return refuse("encrypted file: incremental append would need the file's encryption keys (P3 uses the full "
                      "rebuild instead)");
    const std::string& src = doc.source();
    const long long prev = find_startxref(src);
    if (prev < 0) return refuse("no parseable startxref in the file tail");
    // A file repaired for odd values alone keeps a cross-reference table
    // that finds its objects: a revision appended to it is read as written.
    if (doc.repaired_beyond_values())
        return refuse("the file needed repair to open; an appended revision would build on the damaged original");
    // An object of the file whose reading runs to its end would read
    // otherwise once a revision follows it: such a file is written whole.
    {
        const std::string_view text(src);
        const size_t last_endstream = text.rfind("endstream");
        for (const auto& [og, entry] : doc.qpdf->getXRefTable()) {
            if (entry.getType() != 1 || entry.getOffset() < 0 ||
                static_cast<unsigned long long>(entry.getOffset()) >= src.size())
                continue;
            const size_t at = static_cast<size_t>(entry.getOffset());
            if (object_header_at(src, at) && object_open_at_end(text, at, last_endstream))
                return refuse("object " + std::to_string(og.getObj()) +
                              " runs to the end of the file, where an appended revision would extend it");
        }
    }
    size_t p = static_cast<size_t>(prev);
    while (p < src.size() && is_space(src[p])) ++p;
    bool stream_xref;
    if (src.compare(p, 4, "xref") == 0)
        stream_xref = false;
    else if (object_header_at(src, p))
        stream_xref = true;
    else
        return refuse("the cross-reference section named by startxref cannot be found");
    if (!doc.qpdf->getRoot().isIndirect())
        return refuse("the file's catalog is written inside its trailer, where an appended revision cannot name it");
    point.prev = prev;
    point.stream_xref = stream_xref;
    return point;
}

TierOutput write_incremental(const Doc& doc, const Plan& plan, const AppendPoint& point, SaveReport& report) {
    TierOutput result;
    const std::string& src = doc.source();
    if (!point.refusal.empty() || point.prev < 0) {
        result.error = point.refusal.empty() ? "no place to append a revision was found" : point.refusal;
        return result;
    }
    const long long prev = point.prev;
    const bool stream_xref = point.stream_xref;
    if (!plan.catalog_override_error.empty()) {
        result.error = plan.catalog_override_error;
        return result;
    }
    QPDFObjectHandle trailer = doc.qpdf->getTrailer();
    QPDFObjectHandle root = doc.qpdf->getRoot();
    report.xref_stream = stream_xref;

    // The new trailer's /Size is one more than the highest object number
    // of the file (whatever its own /Size says: a wrong one is not carried
    // on) and of the revision; a cross-reference stream takes the first
    // number no object of the file, no reference in it and no minted
    // object has.
    long long size = 0;
    for (const auto& [og, entry] : doc.qpdf->getXRefTable()) size = std::max<long long>(size, og.getObj() + 1);
    QPDFObjectHandle declared = trailer.getKey("/Size");
    if (declared.isInteger() && declared.getIntValue() > size &&
        declared.getIntValue() - 1 <= doc.limits.max_declared_size)
        size = declared.getIntValue();

    // The appended revision alone; its offsets count from the start of the
    // file, whose bytes (the source's) stay where they are.
    std::string out;
    size_t body = 0;
    for (const auto& [num, o] : plan.objects) body += o.text.size() + o.data.size() + 64;
    out.reserve(body + 64 * plan.objects.size() + 256);
    if (!src.empty() && src.back() != '\n' && src.back() != '\r') out += '\n';
    const size_t base = src.size();

    Offsets offsets;
    for (const auto& [num, o] : plan.objects) {
        offsets[num] = {base + out.size(), o.og.getGen()};
        out += std::to_string(num) + " " + std::to_string(o.og.getGen()) + " obj\n";
        switch (o.kind) {
            case PlannedObject::Text:
                out += o.text;
                out += "\nendobj\n";
                break;
            case PlannedObject::NewStream:
            case PlannedObject::StoredStream: {
                std::string data;
                std::string dict = o.text;
                if (o.kind == PlannedObject::StoredStream) {
                    std::shared_ptr<Buffer> raw = doc.qpdf->getObject(o.og).getRawStreamData();
                    data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
                } else if (o.data.empty()) {
                    // Nothing, under no filter (readers take empty filtered
                    // data for damage).
                    if (o.encoded && plan.minted) {
                        DictText d = DictText::from(parse_text(*plan.minted->scratch, dict, "pdfm::empty", false));
                        d.erase("/Filter");
                        d.erase("/DecodeParms");
                        dict = d.str();
                    }
                } else if (o.encoded) {
                    data = o.data;
                } else {
                    data = deflate_bytes(o.data);
                    dict = with_entries(dict, " /Filter /FlateDecode");
                }
                out += with_entries(dict, " /Length " + std::to_string(data.size()));
                out += "\nstream\n";
                out += data;
                out += "\nendstream\nendobj\n";
                break;
            }
        }
    }
    report.objects_appended = static_cast<int32_t>(plan.objects.size());
    // A reader that checks where a long string has reached must find each
    // written object there, not one of the file's object streams.
    std::set<long long> object_streams;
    for (const auto& [og, entry] : doc.qpdf->getXRefTable())
        if (entry.getType() == 2) object_streams.insert(entry.getObjStreamNumber());
    if (!object_streams.empty() && *object_streams.rbegin() >= static_cast<long long>(base)) {
        for (auto it = offsets.begin(); it != offsets.end(); ++it) {
            const size_t from = it->second.first - base;
            auto next = std::next(it);
            const size_t to = next == offsets.end() ? out.size() : next->second.first - base;
            std::vector<size_t> checks = string_checks(out, from, to);
            for (size_t& c : checks) c += base;
            if (cut_short(it->second.first, checks, object_streams)) {
                result.error = "object " + std::to_string(it->first) +
                               " would sit where poppler takes a long string of it for one of the file's object "
                               "streams";
                return result;
            }
        }
    }

    int max_num = plan.objects.empty() ? 0 : plan.objects.rbegin()->first;
    std::string tail_entries = " /Root " + ref_text(root.getObjGen());
    // The file's /Info as it stands (an object, or a dictionary written in
    // the trailer); a value of another kind names no information.
    if (QPDFObjectHandle info = trailer.getKey("/Info"); info.isIndirect())
        tail_entries += " /Info " + ref_text(info.getObjGen());
    else if (info.isDictionary())
        tail_entries += " /Info " + object_text(info);
    // The file's /ID when it is the pair of strings it should be; one of
    // another shape, or holding what could not be read, is not carried on.
    if (QPDFObjectHandle id = trailer.getKey("/ID"); well_formed_id(id))
        tail_entries += " /ID " + object_text(id, false);
    tail_entries += " /Prev " + std::to_string(prev);

    if (!stream_xref) {
        long long new_size = std::max<long long>(size, max_num + 1);
        size_t xref_at = base + out.size();
        out += "xref\n";
        for_each_run(offsets, [&](int first, int count, Offsets::const_iterator it) {
            out += std::to_string(first) + " " + std::to_string(count) + "\n";
            for (int k = 0; k < count; ++k, ++it) {
                char line[32];
                std::snprintf(line, sizeof line, "%010llu %05d n\r\n",
                              static_cast<unsigned long long>(it->second.first), it->second.second);
                out += line;
            }
        });
        out += "trailer\n<< /Size " + std::to_string(new_size) + tail_entries + " >>\nstartxref\n" +
               std::to_string(xref_at) + "\n%%EOF\n";
    } else {
        const long long free_number =
            std::max({size, max_num + 1LL, static_cast<long long>(doc.highest_source_object()) + 1});
        if (free_number >= std::numeric_limits<int32_t>::max()) {
            result.error = "no object number is left for the cross-reference stream";
            return result;
        }
        const int xref_num = static_cast<int>(free_number);
        long long new_size = xref_num + 1;
        size_t xref_at = base + out.size();
        offsets[xref_num] = {xref_at, 0};
        int width = 1;
        while (width < 8 && (xref_at >> (8 * width)) != 0) ++width;
        std::string rows, index;
        for_each_run(offsets, [&](int first, int count, Offsets::const_iterator it) {
            index += (index.empty() ? "" : " ") + std::to_string(first) + " " + std::to_string(count);
            for (int k = 0; k < count; ++k, ++it) {
                rows += '\x01';
                put_be(rows, it->second.first, width);
                put_be(rows, static_cast<unsigned>(it->second.second), 2);
            }
        });
        std::string data = deflate_bytes(rows);
        out += std::to_string(xref_num) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(new_size) +
               " /W [1 " + std::to_string(width) + " 2] /Index [" + index + "]" + tail_entries +
               " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    }
    result.bytes = SavedBytes(doc.shared_source(), std::move(out));
    result.ok = true;
    return result;
}

}  // namespace pdfm::detail
