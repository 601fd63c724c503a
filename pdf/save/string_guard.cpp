/*
 * Writes a document through qpdf and rescans the result for objects whose long strings would be
 * cut, moving to another object stream mode when it finds one. write_guarded drives this: each
 * attempt's bytes go to objects_cut_short, which takes the cross-reference table from a fresh
 * reading and slices the raw bytes into objects by offset. string_checks lists the risky places in
 * each slice, and cut_short compares them with the object stream numbers. The functions share no
 * state beyond what they pass to each other.
 */
#include "pdf/save/string_guard.h"

#include <algorithm>
#include <map>
#include <memory>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace pdfm::detail {

namespace {

// The bytes of a string such a reader reads before it checks where it is.
constexpr size_t kGuardCheckEvery = 128;

bool guard_is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool guard_is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool guard_is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool guard_is_octal(char c) { return c >= '0' && c <= '7'; }

// The keyword at `at` stands alone (a delimiter or white space, or the
// range's end, on each side).
bool guard_keyword_at(std::string_view text, size_t at, size_t to, std::string_view word) {
    // The size test is separate because the view goes on past `to`: a word that straddles the
    // range's end must not match.
    if (text.compare(at, word.size(), word) != 0 || at + word.size() > to) return false;
    const size_t after = at + word.size();
    return after == to || guard_is_white(text[after]) || guard_is_delimiter(text[after]);
}

}  // namespace

// One forward pass over raw bytes that skips comments, names and strings as units, so a
// parenthesis in a comment opens no string and a keyword inside a string does not end the scan.
// The places come out ascending, which cut_short relies on when it looks only at the last.
std::vector<size_t> string_checks(std::string_view text, size_t from, size_t to) {
    std::vector<size_t> checks;
    to = std::min(to, text.size());
    size_t i = from;
    bool token_start = true;  // the previous byte ended a token
    while (i < to) {
        const char c = text[i];
        if (c == '%') {
            while (i < to && text[i] != '\n' && text[i] != '\r') ++i;
            token_start = true;
            continue;
        }
        if (c == '(') {
            // A literal string: nested parentheses, escapes, line breaks
            // after a backslash that stand for nothing.
            size_t bytes = 0, depth = 1;
            ++i;
            // Call this only after `i` has moved past the byte, since the place recorded is the
            // one just behind it. With the opening parenthesis at 100 and plain text after it, the
            // 128th byte lies at 228 and 229 is recorded.
            auto one_byte = [&] {
                if (++bytes % kGuardCheckEvery == 0) checks.push_back(i);
            };
            while (i < to && depth > 0) {
                const char s = text[i];
                if (s == '\\') {
                    ++i;
                    if (i >= to) break;
                    const char e = text[i];
                    if (guard_is_octal(e)) {
                        // Up to three octal digits make one byte, so \101 counts once although it
                        // takes four characters.
                        for (int k = 0; k < 3 && i < to && guard_is_octal(text[i]); ++k) ++i;
                        one_byte();
                        continue;
                    }
                    if (e == '\r') {
                        ++i;
                        if (i < to && text[i] == '\n') ++i;
                        continue;
                    }
                    if (e == '\n') {
                        ++i;
                        continue;
                    }
                    // An escaped parenthesis lands here, so it counts as a byte and leaves the
                    // depth alone.
                    ++i;
                    one_byte();
                    continue;
                }
                if (s == '(') ++depth;
                // A nested closing parenthesis falls through and counts as a byte; the outermost
                // one ends the string uncounted.
                if (s == ')' && --depth == 0) {
                    ++i;
                    break;
                }
                ++i;
                one_byte();
            }
            token_start = true;
            continue;
        }
        // Tested before the hex string case, which would otherwise take a dictionary's opening for
        // a string.
        if (c == '<' && i + 1 < to && text[i + 1] == '<') {
            i += 2;
            token_start = true;
            continue;
        }
        if (c == '<') {
            // A hex string: two digits a byte, white space between them.
            size_t digits = 0;
            ++i;
            while (i < to && text[i] != '>') {
                // `i` is still on the digit here, unlike in the literal case, hence the + 1.
                if (guard_is_hex(text[i]) && ++digits % (2 * kGuardCheckEvery) == 0) checks.push_back(i + 1);
                ++i;
            }
            if (i < to) ++i;
            token_start = true;
            continue;
        }
        if (c == '/') {
            // A name (its bytes are no keyword).
            ++i;
            while (i < to && !guard_is_white(text[i]) && !guard_is_delimiter(text[i])) ++i;
            token_start = true;
            continue;
        }
        // Stopping here keeps binary stream data from being scanned as strings. token_start
        // prevents a match in the middle of a longer word such as endstream.
        if (token_start && (guard_keyword_at(text, i, to, "stream") || guard_keyword_at(text, i, to, "endobj"))) break;
        token_start = guard_is_white(c) || guard_is_delimiter(c);
        ++i;
    }
    return checks;
}

// Example: for offset 15, checks 150 and 278, and stream numbers 5 and 200, lower_bound skips 5
// and finds 200, which is not past 278, so the object is cut.
bool cut_short(size_t offset, const std::vector<size_t>& checks, const std::set<long long>& object_streams) {
    if (checks.empty()) return false;
    auto it = object_streams.lower_bound(static_cast<long long>(offset));
    return it != object_streams.end() && *it <= static_cast<long long>(checks.back());
}

std::vector<int> objects_cut_short(const std::string& bytes, const std::string& password, bool hex_key) {
    std::vector<int> out;
    std::map<QPDFObjGen, QPDFXRefEntry> table;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.setAttemptRecovery(false);
        if (hex_key) q.setPasswordIsHexKey(true);
        q.processMemoryFile("pdfm::string guard", bytes.data(), bytes.size(), password.c_str());
        // Copied out because `q` ends with this block while the table is still needed.
        table = q.getXRefTable();
    } catch (const std::exception&) {
        return out;
    }
    std::set<long long> object_streams;
    std::map<long long, int> whole;  // offset -> object number
    for (const auto& [og, entry] : table) {
        if (entry.getType() == 2)
            object_streams.insert(entry.getObjStreamNumber());
        else if (entry.getType() == 1)
            whole[entry.getOffset()] = og.getObj();
    }
    // Without object streams no entry holds a number in place of an offset, so nothing needs
    // scanning.
    if (object_streams.empty()) return out;
    const std::string_view text(bytes);
    for (auto it = whole.begin(); it != whole.end(); ++it) {
        const long long at = it->first;
        // Nothing of this object reaches past the next one.
        auto next = std::next(it);
        const size_t to = next == whole.end() ? bytes.size() : static_cast<size_t>(next->first);
        if (at < 0 || static_cast<size_t>(at) >= bytes.size()) continue;
        // Only objects that an object stream's number can reach.
        if (object_streams.lower_bound(at) == object_streams.end()) break;
        if (cut_short(static_cast<size_t>(at), string_checks(text, static_cast<size_t>(at), to), object_streams))
            out.push_back(it->second);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The modes tried are preserve, generate, disable; or generate, disable; or disable alone. The
// last output written is the one returned.
GuardedWrite write_guarded(QPDF& q, const std::function<void(QPDFWriter&)>& configure, qpdf_object_stream_e mode,
                           const std::string& password, bool hex_key) {
    GuardedWrite result;
    auto write = [&](qpdf_object_stream_e m) {
        QPDFWriter writer(q);
        configure(writer);
        // Set after configure, so the mode of this attempt overrides one chosen there. configure
        // must direct the output to memory, or there is no buffer to fetch below.
        writer.setObjectStreamMode(m);
        writer.write();
        std::shared_ptr<Buffer> buf = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    };
    std::vector<qpdf_object_stream_e> modes{mode};
    if (mode == qpdf_o_preserve) modes.push_back(qpdf_o_generate);
    if (mode != qpdf_o_disable) modes.push_back(qpdf_o_disable);
    std::string first_cut;
    for (size_t k = 0; k < modes.size(); ++k) {
        result.bytes = write(modes[k]);
        result.object_streams = modes[k];
        // Output without object streams cannot be cut this way, so it is accepted unchecked and
        // the loop always ends with a result.
        if (modes[k] == qpdf_o_disable) break;
        std::vector<int> cut = objects_cut_short(result.bytes, password, hex_key);
        if (cut.empty()) break;
        // Only the first failing attempt is recorded, listing at most eight object numbers; a
        // later failure just moves on to the next mode.
        if (first_cut.empty()) {
            for (size_t i = 0; i < cut.size() && i < 8; ++i)
                first_cut += (i ? ", " : "") + std::to_string(cut[i]);
            if (cut.size() > 8) first_cut += ", …";
        }
    }
    if (!first_cut.empty())
        result.note = std::string("object streams ") +
                      (result.object_streams == qpdf_o_generate ? "generated anew" : "not written") +
                      ": as first written, a long string of object(s) " + first_cut +
                      " reached a place that is an object stream's number, where poppler cuts such a string";
    return result;
}

}  // namespace pdfm::detail
