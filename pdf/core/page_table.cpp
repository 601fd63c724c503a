/*
 * Builds the page rows of a document straight from the file's bytes and its cross-reference table,
 * asking qpdf mainly for handles. Reader turns the bytes of one object into linked Value slots,
 * Objects caches the result by object number, and TableReader walks the page tree depth first,
 * adding a row at each leaf and checking /Count at the end. An unexpected tree shape or media box
 * abandons the whole table with a reason, while a crop box, rotation or resource table that cannot
 * be read here sends just that page's part through qpdf. Values point into the byte string, which
 * must stay unchanged and alive for the whole reading.
 */
#include "pdf/core/page_table.h"

#include "pdf/core/pdf_chars.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <set>
#include <string_view>

namespace pdfm {

namespace page_table_detail {

// Dictionaries a page's attributes and names are looked up in (the page
// included), as page_row.cpp's walk up /Parent.
constexpr int kInheritLevels = 64;
// Deepest nesting of arrays and dictionaries read inside one object.
constexpr int kMaxNesting = 32;

// The order must match the `tables` array in names_of, which pairs the two by position.
const char* const kResourceKeys[7] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                      "/Shading", "/Pattern", "/Properties"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Stands for "no value" in three roles: the end of a chain, an absent key and a failed read. Slot
// 0 is a real value, so an index must be compared with kNone and not tested for truth.
constexpr uint32_t kNone = 0xffffffffu;

// One value as read here, kept in one array for the whole reading: the items
// of an array and the entries of a dictionary are chained by index. Strings
// keep no value (nothing here reads one).
struct Value {
    // null comes first and is the default, so a slot fresh from add() is already a valid null; the
    // reader returns it untouched for the token "null".
    enum class Kind : uint8_t { null, boolean, integer, real, name, string, ref, array, dict };
    Kind kind = Kind::null;
    // The token of an integer, a real or a name (with its slash).
    std::string_view text;
    // The key of a dictionary entry.
    std::string_view key;
    long long integer = 0;
    QPDFObjGen ref;
    // For an array or a dictionary, `first` is its first child and `count` the number of children;
    // `next` is this value's own following sibling. An empty container has first == kNone and
    // count 0, which differs from a container that is absent.
    uint32_t first = kNone;
    uint32_t next = kNone;
    uint32_t count = 0;
};

// Slots are named by index because add() may move the array: a Value reference or pointer must not
// be used after anything that can read another object. The string views inside a slot survive such
// a move, since they point into the file's bytes.
class Values {
public:
    const Value& operator[](uint32_t i) const { return v_[i]; }
    Value& operator[](uint32_t i) { return v_[i]; }
    uint32_t add()
    {
        v_.emplace_back();
        return static_cast<uint32_t>(v_.size() - 1);
    }
    void reserve(size_t n) { v_.reserve(n); }

    // A dictionary's value for a key; kNone when absent or null, as qpdf's
    // getKey answers a null and hasKey is false for it.
    uint32_t get(uint32_t dict, std::string_view key) const
    {
        // Accepting kNone or a value that is not a dictionary lets callers look up a key without
        // testing the holder first.
        if (dict == kNone || v_[dict].kind != Value::Kind::dict)
            return kNone;
        for (uint32_t c = v_[dict].first; c != kNone; c = v_[c].next)
            if (v_[c].key == key)
                return v_[c].kind == Value::Kind::null ? kNone : c;
        return kNone;
    }

private:
    std::vector<Value> v_;
};

enum class Number { none, integer, real };

// The plain forms of PDF numbers: an optional minus, digits with at most
// one point, at least one digit; integers of at most 18 digits.
Number number_form(std::string_view t)
{
    // For example "-12" is an integer, "4." and ".5" are reals, and "-", "+3" and "1.2.3" are
    // none.
    size_t i = 0;
    if (i < t.size() && t[i] == '-')
        ++i;
    size_t digits = 0, points = 0;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i]))
            ++digits;
        else if (t[i] == '.')
            ++points;
        else
            return Number::none;
    }
    if (digits == 0 || points > 1)
        return Number::none;
    if (points == 1)
        return Number::real;
    // Eighteen digits stay below the limit of a long long (about 9.2e18), so integer_of cannot
    // overflow on text that passed here.
    return digits <= 18 ? Number::integer : Number::none;
}

// Expects text that number_form has classed as an integer; characters are not checked again.
// Leading zeros are harmless: "007" gives 7.
long long integer_of(std::string_view t)
{
    bool negative = !t.empty() && t[0] == '-';
    long long v = 0;
    for (size_t i = negative ? 1 : 0; i < t.size(); ++i)
        v = v * 10 + (t[i] - '0');
    return negative ? -v : v;
}

// A number's value as qpdf gives it.
double number_value(const Value& v)
{
    if (v.kind == Value::Kind::integer)
        return static_cast<double>(v.integer);
    // The conversion of a real is left to qpdf, so that a box read here has the same doubles as
    // one read through qpdf.
    return QPDFObjectHandle::newReal(std::string(v.text)).getNumericValue();
}

// Reads one object from the bytes, accepting only what qpdf reads the same
// way without a warning; anything else makes the reading fail.
class Reader {
public:
    // Keeps references to the bytes and the slots; `at` must be the offset of the object's header.
    Reader(const std::string& s, size_t at, Values& values) : s_(s), i_(at), v_(values) {}

    // The object behind the header "num gen obj" here, up to endobj (or the
    // stream keyword, for a dictionary: `is_stream`); kNone when it does not
    // read cleanly.
    uint32_t object(int num, int gen, bool& is_stream)
    {
        is_stream = false;
        std::string_view t = run();
        // No white space is skipped before the number, so an offset that does not land exactly on
        // it gives an empty or wrong token and fails. Comparing both numbers with the table's
        // entry catches an offset that leads to some other object.
        if (number_form(t) != Number::integer || integer_of(t) != num)
            return kNone;
        skip_white();
        t = run();
        if (number_form(t) != Number::integer || integer_of(t) != gen)
            return kNone;
        skip_white();
        if (run() != "obj")
            return kNone;
        const uint32_t out = value(0);
        if (out == kNone)
            return kNone;
        skip_white();
        t = run();
        if (t == "endobj")
            return out;
        // The value slot of a stream holds only its dictionary; the data after the keyword is not
        // read. `is_stream` is the sole difference from a plain dictionary, so callers must test
        // it as well as the kind.
        if (t == "stream" && v_[out].kind == Value::Kind::dict) {
            is_stream = true;
            return out;
        }
        return kNone;
    }

private:
    void skip_white()
    {
        const size_t n = s_.size();
        while (i_ < n) {
            if (is_pdf_white(s_[i_])) {
                ++i_;
            } else if (s_[i_] == '%') {
                // A comment runs up to the line end, which the next turn of the outer loop then
                // skips as white space.
                while (i_ < n && s_[i_] != '\n' && s_[i_] != '\r')
                    ++i_;
            } else {
                return;
            }
        }
    }

    // A run of regular characters (possibly empty).
    std::string_view run()
    {
        const size_t start = i_;
        while (i_ < s_.size() && is_pdf_regular(s_[i_]))
            ++i_;
        return std::string_view(s_).substr(start, i_ - start);
    }

    // Reads a value into a new slot; its index, or kNone.
    uint32_t value(int depth)
    {
        // Bounds the recursion on deeply nested input: the outermost value has depth 0, so depth
        // 32 is still read and 33 fails the object.
        if (depth > kMaxNesting)
            return kNone;
        skip_white();
        if (i_ >= s_.size())
            return kNone;
        // The slot is taken before any children are read, so a container's index is lower than
        // theirs. On failure the slot stays in the array with nothing linking to it.
        const uint32_t out = v_.add();
        const char c = s_[i_];
        if (c == '/') {
            const size_t start = i_++;
            const std::string_view body = run();
            if (body.empty())
                return kNone;
            // Names are compared as raw text, so one with a # escape, which could spell the same
            // name differently, is refused instead of decoded.
            for (char b : body)
                if (b == '#' || static_cast<unsigned char>(b) < 0x21 ||
                    static_cast<unsigned char>(b) > 0x7e)
                    return kNone;
            v_[out].kind = Value::Kind::name;
            v_[out].text = std::string_view(s_).substr(start, i_ - start);
            return out;
        }
        if (c == '(')
            return literal_string() ? string_at(out) : kNone;
        if (c == '<') {
            if (i_ + 1 < s_.size() && s_[i_ + 1] == '<')
                return dictionary(out, depth) ? out : kNone;
            return hex_string() ? string_at(out) : kNone;
        }
        if (c == '[') {
            ++i_;
            v_[out].kind = Value::Kind::array;
            uint32_t last = kNone;
            for (;;) {
                // Skipping white space here lets the closing bracket be seen before value() is
                // called, which would refuse it as a delimiter.
                skip_white();
                if (i_ >= s_.size())
                    return kNone;
                if (s_[i_] == ']') {
                    ++i_;
                    return out;
                }
                const uint32_t item = value(depth + 1);
                if (item == kNone)
                    return kNone;
                link(out, last, item);
            }
        }
        // A closing bracket or another delimiter that starts no value ends up here, for example
        // the ">>" in a dictionary whose last key has no value.
        if (is_pdf_delimiter(c))
            return kNone;
        const std::string_view t = run();
        if (t == "true" || t == "false") {
            v_[out].kind = Value::Kind::boolean;
            return out;
        }
        if (t == "null")
            return out;
        const Number form = number_form(t);
        if (form == Number::real) {
            v_[out].kind = Value::Kind::real;
            v_[out].text = t;
            return out;
        }
        if (form != Number::integer)
            return kNone;
        const long long number = integer_of(t);
        v_[out].kind = Value::Kind::integer;
        v_[out].text = t;
        v_[out].integer = number;
        // "num gen R" is a reference; an integer followed by anything else
        // stays an integer.
        const size_t after = i_;
        // Looks ahead over two tokens. In "[0 0 612 792]" the first 0 is followed by 0 and then
        // 612, not R, so the position returns to just after the first 0; in "12 0 R" all three
        // tokens become one reference.
        skip_white();
        const std::string_view g = run();
        if (number_form(g) == Number::integer && g[0] != '-') {
            skip_white();
            if (run() == "R") {
                const long long gen = integer_of(g);
                // The range test comes before the casts to int below. A sequence that has the form
                // of a reference but is out of range fails the object instead of being taken as
                // separate integers.
                if (t[0] == '-' || number <= 0 || number > INT_MAX || gen > 65535)
                    return kNone;
                v_[out].kind = Value::Kind::ref;
                v_[out].ref = QPDFObjGen(static_cast<int>(number), static_cast<int>(gen));
                return out;
            }
        }
        i_ = after;
        return out;
    }

    // Appends a child in constant time; `last` belongs to the caller's loop and must start as
    // kNone for each new container.
    void link(uint32_t parent, uint32_t& last, uint32_t child)
    {
        if (last == kNone)
            v_[parent].first = child;
        else
            v_[last].next = child;
        last = child;
        ++v_[parent].count;
    }

    uint32_t string_at(uint32_t out)
    {
        v_[out].kind = Value::Kind::string;
        return out;
    }

    bool dictionary(uint32_t out, int depth)
    {
        i_ += 2;
        v_[out].kind = Value::Kind::dict;
        uint32_t last = kNone;
        for (;;) {
            skip_white();
            if (i_ + 1 < s_.size() && s_[i_] == '>' && s_[i_ + 1] == '>') {
                i_ += 2;
                return true;
            }
            if (i_ >= s_.size() || s_[i_] != '/')
                return false;
            // The key is read as an ordinary value, which applies the same name rules to it. Its
            // slot is never linked: only its text is kept, as the `key` of the item that follows.
            const uint32_t key = value(depth + 1);
            if (key == kNone)
                return false;
            const std::string_view name = v_[key].text;
            for (uint32_t c = v_[out].first; c != kNone; c = v_[c].next)
                if (v_[c].key == name)
                    return false; // a repeated key
            const uint32_t item = value(depth + 1);
            if (item == kNone)
                return false;
            v_[item].key = name;
            link(out, last, item);
        }
    }

    // Starts on the opening parenthesis, which raises `open` to 1, and ends after the one that
    // brings it back to 0. The character after a backslash is skipped, so in "(a\)b)" the first
    // ")" does not close the string.
    bool literal_string()
    {
        int open = 0;
        for (; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '\\') {
                ++i_;
            } else if (c == '(') {
                ++open;
            } else if (c == ')' && --open == 0) {
                ++i_;
                return true;
            }
        }
        return false;
    }

    bool hex_string()
    {
        for (++i_; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '>') {
                ++i_;
                return true;
            }
            if (!is_hex(c) && !is_pdf_white(c))
                return false;
        }
        return false;
    }

    const std::string& s_;
    size_t i_;
    Values& v_;
};

// The outcome of reading one object. `done` with `value` still kNone records a failed attempt, so
// an object that does not read is not tried again.
struct Parsed {
    uint32_t value = kNone;
    bool is_stream = false;
    bool done = false;
};

// The objects read here, each read once (object numbers are dense: the
// table is indexed by number, a generation other than 0 kept apart).
class Objects {
public:
    Objects(const std::string& bytes, const std::map<QPDFObjGen, QPDFXRefEntry>& xref)
        : bytes_(bytes), xref_(xref)
    {
        const size_t highest = xref.empty() ? 0 : static_cast<size_t>(std::max(xref.rbegin()->first.getObj(), 0));
        // The table is limited by the number of entries so that one huge object number cannot
        // force a huge allocation: 10 entries with highest number 1000000 give min(1000000, 84) +
        // 1 = 85 slots, and higher numbers go to others_.
        slots_.resize(std::min(highest, 2 * xref.size() + 64) + 1);
        values.reserve(std::min<size_t>(xref.size(), 4096) * 12 + 64);
    }

    // The object stored plainly under a number, read; null when it is not
    // in the table, lies in an object stream, or does not read cleanly.
    const Parsed* get(QPDFObjGen og)
    {
        const int num = og.getObj();
        const bool by_number = og.getGen() == 0 && num > 0 && static_cast<size_t>(num) < slots_.size();
        // The returned pointer stays valid while other objects are read: slots_ is never resized
        // after construction, and a map does not move its elements.
        Parsed& slot = by_number ? slots_[static_cast<size_t>(num)] : others_[og];
        if (!slot.done) {
            slot.done = true;
            auto entry = xref_.find(og);
            // Type 1 is an object stored directly at a file offset, as opposed to one inside an
            // object stream. The offset is checked against the size before the reader starts
            // there.
            if (entry != xref_.end() && entry->second.getType() == 1 && entry->second.getOffset() > 0 &&
                entry->second.getOffset() < static_cast<qpdf_offset_t>(bytes_.size())) {
                Reader reader(bytes_, static_cast<size_t>(entry->second.getOffset()), values);
                slot.value = reader.object(num, og.getGen(), slot.is_stream);
            }
        }
        return slot.value == kNone ? nullptr : &slot;
    }

    Values values;

private:
    const std::string& bytes_;
    const std::map<QPDFObjGen, QPDFXRefEntry>& xref_;
    std::vector<Parsed> slots_;
    std::map<QPDFObjGen, Parsed> others_;
};

// A page or an inner node of the tree; `parent` is an index into the same vector, -1 for the root,
// and `depth` counts steps from the root.
struct Node {
    QPDFObjGen og;
    uint32_t dict = kNone;
    int32_t parent = -1;
    int32_t depth = 0;
};

// Serves a single read(). The file's references are followed through objects_, and q_ supplies the
// catalog, the handles stored in rows and the fallback for single pages.
class TableReader {
public:
    TableReader(QPDF& q, const std::string& bytes, const std::map<QPDFObjGen, QPDFXRefEntry>& xref)
        : q_(q), objects_(bytes, xref), v_(objects_.values)
    {
    }

    PlainPageTable read(int32_t max_depth)
    {
        PlainPageTable t;
        // Hands back a fresh table holding just the reason, so rows gathered before the failure do
        // not reach the caller.
        auto fail = [&](std::string why) {
            PlainPageTable none;
            none.why = std::move(why);
            return none;
        };
        // The root has depth 0, so a page at depth 62 has a chain of 63 dictionaries, within the
        // 64 that add_row collects. The walk up from any accepted page therefore reaches the root.
        const int32_t deepest = std::min<int32_t>(max_depth, kInheritLevels - 2);
        QPDFObjectHandle root_ref = q_.getRoot().getKey("/Pages");
        if (!root_ref.isIndirect())
            return fail("the catalog's /Pages is not a reference");
        const Parsed* root = objects_.get(root_ref.getObjGen());
        if (!root || root->is_stream || v_[root->value].kind != Value::Kind::dict)
            return fail("the page tree's root does not read here");
        if (!is_name(v_.get(root->value, "/Type"), "/Pages"))
            return fail("the page tree's root is not a /Pages node");
        if (v_.get(root->value, "/Parent") != kNone)
            return fail("the page tree's root has a /Parent");
        const uint32_t root_kids = v_.get(root->value, "/Kids");
        if (root_kids == kNone || v_[root_kids].kind != Value::Kind::array)
            return fail("the page tree's root has no /Kids array");

        std::vector<Node> nodes{{root_ref.getObjGen(), root->value, -1, 0}};
        std::set<QPDFObjGen> reached{root_ref.getObjGen()};
        // A node whose kids are being visited, with the slot of the next kid to take; kNone means
        // that the node is finished.
        struct Frame {
            int32_t node;
            uint32_t next;
        };
        std::vector<Frame> stack{{0, v_[root_kids].first}};
        while (!stack.empty()) {
            const int32_t at = stack.back().node;
            const uint32_t kid_at = stack.back().next;
            if (kid_at == kNone) {
                stack.pop_back();
                continue;
            }
            // The frame moves on before the kid is handled, so that after a descent into a subtree
            // the walk resumes at the next sibling. This keeps the rows in the order the tree
            // lists the pages.
            stack.back().next = v_[kid_at].next;
            const Value& kid = v_[kid_at];
            if (kid.kind != Value::Kind::ref)
                return fail("a /Kids entry is not a reference");
            // Copied out because the read below may add slots and move the array, which would
            // leave `kid` dangling.
            const QPDFObjGen og = kid.ref;
            // Stops cycles as well as a page or subtree listed twice, so the walk ends and no
            // object gets two rows.
            if (!reached.insert(og).second)
                return fail("the page tree reaches an object twice");
            const Parsed* object = objects_.get(og);
            if (!object || object->is_stream || v_[object->value].kind != Value::Kind::dict)
                return fail("a page tree object does not read here");
            const uint32_t dict = object->value;
            const uint32_t parent = v_.get(dict, "/Parent");
            if (parent == kNone || v_[parent].kind != Value::Kind::ref ||
                v_[parent].ref != nodes[static_cast<size_t>(at)].og)
                return fail("a /Parent does not name the node that lists it");
            const uint32_t type = v_.get(dict, "/Type");
            const int32_t depth = nodes[static_cast<size_t>(at)].depth + 1;
            if (depth > deepest)
                return fail("the page tree is nested too deep to read here");
            // Having /Kids decides between an inner node and a page; /Type must then agree. An
            // empty array still counts as a node, one with no pages below it.
            if (const uint32_t sub = v_.get(dict, "/Kids"); sub != kNone) {
                if (depth == deepest)
                    return fail("the page tree is nested too deep to read here");
                if (v_[sub].kind != Value::Kind::array || !is_name(type, "/Pages"))
                    return fail("a node is not a /Pages node with a /Kids array");
                nodes.push_back({og, dict, at, depth});
                stack.push_back({static_cast<int32_t>(nodes.size() - 1), v_[sub].first});
                continue;
            }
            if (!is_name(type, "/Page"))
                return fail("a page is not of /Type /Page");
            nodes.push_back({og, dict, at, depth});
            std::string why;
            if (!add_row(t, nodes, static_cast<int32_t>(nodes.size() - 1), why))
                return fail(why);
        }
        if (t.rows.empty())
            return fail("the page tree holds no page");
        // Each node's /Count is the number of pages below it (readers that
        // count by it find other pages than the tree lists).
        std::vector<long long> below(nodes.size(), 0);
        for (const Node& n : nodes) {
            if (v_.get(n.dict, "/Kids") != kNone)
                continue;
            for (int32_t at = n.parent; at >= 0; at = nodes[static_cast<size_t>(at)].parent)
                ++below[static_cast<size_t>(at)];
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (v_.get(nodes[i].dict, "/Kids") == kNone)
                continue;
            const uint32_t count = v_.get(nodes[i].dict, "/Count");
            if (count == kNone || v_[count].kind != Value::Kind::integer || v_[count].integer != below[i])
                return fail("a /Count is not the number of pages below its node");
        }
        t.read = true;
        return t;
    }

private:
    // Takes the result of get() directly, kNone included. References are not followed, so a /Type
    // given as a reference does not match.
    bool is_name(uint32_t v, std::string_view name) const
    {
        return v != kNone && v_[v].kind == Value::Kind::name && v_[v].text == name;
    }

    // Four numbers of an array, as read_box reads them; false for any other form.
    bool four_numbers(uint32_t v, double out[4]) const
    {
        // The count check also keeps the writes within out[4].
        if (v == kNone || v_[v].kind != Value::Kind::array || v_[v].count != 4)
            return false;
        int i = 0;
        for (uint32_t c = v_[v].first; c != kNone; c = v_[c].next) {
            if (v_[c].kind != Value::Kind::integer && v_[c].kind != Value::Kind::real)
                return false;
            out[i++] = number_value(v_[c]);
        }
        return true;
    }

    // Looks through nested arrays and dictionaries but does not follow references, so the depth is
    // bounded by the nesting limit of the reader.
    bool holds_reference(uint32_t v) const
    {
        if (v_[v].kind == Value::Kind::ref)
            return true;
        for (uint32_t c = v_[v].first; c != kNone; c = v_[c].next)
            if (holds_reference(c))
                return true;
        return false;
    }

    // The object a value names, for a reference; the value itself
    // otherwise. False when a reference names what is not read here.
    bool follow(uint32_t v, uint32_t& out, bool& is_stream)
    {
        is_stream = false;
        out = v;
        if (v_[v].kind != Value::Kind::ref)
            return true;
        const Parsed* p = objects_.get(v_[v].ref);
        if (!p)
            return false;
        out = p->value;
        is_stream = p->is_stream;
        return true;
    }

    // The resource tables of a page, as read_page_names gathers them; false
    // when a value has a form only qpdf may read.
    bool names_of(const std::vector<uint32_t>& chain, PageNameTables& names)
    {
        // Same order as kResourceKeys.
        NameTable* const tables[7] = {&names.xobject, &names.font,    &names.extgstate, &names.colorspace,
                                      &names.shading, &names.pattern, &names.properties};
        for (const uint32_t level : chain) {
            const uint32_t res_value = v_.get(level, "/Resources");
            if (res_value == kNone)
                continue;
            uint32_t res = kNone;
            bool stream = false;
            if (!follow(res_value, res, stream))
                return false;
            // A /Resources that is not a dictionary does not end the search: the next level up is
            // tried. An empty dictionary does end it, through the break below.
            if (stream || v_[res].kind != Value::Kind::dict)
                continue;
            for (int k = 0; k < 7; ++k) {
                const uint32_t sub_value = v_.get(res, kResourceKeys[k]);
                if (sub_value == kNone)
                    continue;
                uint32_t sub = kNone;
                if (!follow(sub_value, sub, stream))
                    return false;
                if (stream || v_[sub].kind != Value::Kind::dict)
                    continue;
                NameTable& table = *tables[k];
                for (uint32_t e = v_[sub].first; e != kNone; e = v_[e].next) {
                    const Value& v = v_[e];
                    if (v.kind == Value::Kind::null)
                        continue;
                    if (v.kind != Value::Kind::ref)
                        return false; // a direct value: qpdf's handle is the one to keep
                    // The reference and the name are copied before get(), which can move the slots
                    // and invalidate `v`.
                    const QPDFObjGen og = v.ref;
                    std::string name(v.key);
                    const Parsed* target = objects_.get(og);
                    if (!target)
                        return false;
                    if (!target->is_stream && v_[target->value].kind == Value::Kind::null)
                        continue; // qpdf reads the object as null, which names nothing
                    if (table.count(name))
                        continue;
                    NameEntry entry;
                    entry.ref = og;
                    entry.object = q_.getObject(og);
                    entry.direct = false;
                    table.emplace(std::move(name), std::move(entry));
                }
            }
            break; // the nearest /Resources replaces what the levels above hold
        }
        return true;
    }

    // Appends the row for nodes[leaf]. False, with `why` set, makes read() drop the whole table,
    // so the row already appended does not need to be removed.
    bool add_row(PlainPageTable& t, const std::vector<Node>& nodes, int32_t leaf, std::string& why)
    {
        // Collects the dictionaries from the page up to the root, nearest first, so the first hit
        // for a key is the inherited value that applies.
        chain_.clear();
        for (int32_t n = leaf; n >= 0 && chain_.size() < static_cast<size_t>(kInheritLevels);
             n = nodes[static_cast<size_t>(n)].parent)
            chain_.push_back(nodes[static_cast<size_t>(n)].dict);
        auto nearest = [&](std::string_view key) -> uint32_t {
            for (const uint32_t d : chain_)
                if (const uint32_t v = v_.get(d, key); v != kNone)
                    return v;
            return kNone;
        };

        PageRow& row = t.rows.emplace_back();
        const QPDFObjGen og = nodes[static_cast<size_t>(leaf)].og;
        // Must be set before the fallbacks below, which read from the row's page dictionary.
        row.page = q_.getObject(og);
        row.obj_num = og.getObj();
        row.obj_gen = og.getGen();

        // qpdf's walk gives a page without a media box of four numbers one
        // (with a warning): such a tree is read through qpdf.
        double numbers[4];
        if (!four_numbers(nearest("/MediaBox"), numbers)) {
            why = "a page has no media box of four numbers";
            return false;
        }
        Box media;
        // Four numbers that are not all finite do not fail the tree: the null media box passed on
        // below gives the row kLetterBox.
        const bool has_media = box_of_numbers(numbers, media);
        const uint32_t crop_value = nearest("/CropBox");
        const uint32_t rotate_value = nearest("/Rotate");
        // Only the forms that need a reference resolved go to qpdf. A direct but malformed
        // /CropBox counts as no crop box, and a direct /Rotate that is not a number as 0.
        if ((crop_value != kNone && holds_reference(crop_value)) ||
            (rotate_value != kNone && v_[rotate_value].kind == Value::Kind::ref)) {
            read_page_geometry(row);
            ++t.geometry_through_qpdf;
        } else {
            Box crop;
            const bool has_crop = four_numbers(crop_value, numbers) && box_of_numbers(numbers, crop);
            int32_t rotation = 0;
            if (rotate_value != kNone && v_[rotate_value].kind == Value::Kind::integer)
                rotation = normalise_rotation_integer(v_[rotate_value].integer);
            else if (rotate_value != kNone && v_[rotate_value].kind == Value::Kind::real)
                rotation = normalise_rotation_real(number_value(v_[rotate_value]));
            set_page_geometry(row, has_media ? &media : nullptr, has_crop ? &crop : nullptr, rotation);
        }

        if (!names_of(chain_, row.names)) {
            // names_of may have filled some tables before it gave up, so they are emptied and
            // qpdf's reading starts afresh.
            row.names = PageNameTables{};
            read_page_names(row);
            ++t.names_through_qpdf;
        }
        return true;
    }

    QPDF& q_;
    Objects objects_;
    // Refers to the slots inside objects_, so it must stay declared after that member, as members
    // are initialised in declaration order.
    Values& v_;
    std::vector<uint32_t> chain_;
};

} // namespace page_table_detail

PlainPageTable read_plain_page_table(QPDF& q, const std::string& bytes,
                                     const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                                     int32_t max_depth)
{
    // Exceptions from qpdf or from a failed allocation become a table with a reason. The rows own
    // their names as strings, so nothing returned points into `bytes` or the reader's slots.
    try {
        return page_table_detail::TableReader(q, bytes, xref).read(max_depth);
    } catch (const std::exception& e) {
        PlainPageTable none;
        none.why = std::string("the page table does not read here: ") + e.what();
        return none;
    }
}

} // namespace pdfm
