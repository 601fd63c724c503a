#include "pdf/core/page_table.h"

#include <algorithm>
#include <climits>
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

const char* const kResourceKeys[7] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                      "/Shading", "/Pattern", "/Properties"};

bool is_white(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One object as read here; strings keep no value (nothing here reads one).
struct Value {
    enum class Kind : uint8_t { null, boolean, integer, real, name, string, ref, array, dict };
    Kind kind = Kind::null;
    // The token of an integer, a real or a name (with its slash).
    std::string_view text;
    long long integer = 0;
    QPDFObjGen ref;
    // Array items, or dictionary values in the order of `keys`.
    std::vector<Value> items;
    std::vector<std::string_view> keys;

    // A dictionary's value for a key; null when absent or null, as qpdf's
    // getKey answers a null and hasKey is false for it.
    const Value* get(std::string_view key) const
    {
        if (kind != Kind::dict)
            return nullptr;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return items[i].kind == Kind::null ? nullptr : &items[i];
        return nullptr;
    }
};

enum class Number { none, integer, real };

// The plain forms of PDF numbers: an optional minus, digits with at most
// one point, at least one digit; integers of at most 18 digits.
Number number_form(std::string_view t)
{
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
    return digits <= 18 ? Number::integer : Number::none;
}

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
    return QPDFObjectHandle::newReal(std::string(v.text)).getNumericValue();
}

// Reads one object from the bytes, accepting only what qpdf reads the same
// way without a warning; anything else makes the reading fail.
class Reader {
public:
    Reader(const std::string& s, size_t at) : s_(s), i_(at) {}

    // The object behind the header "num gen obj" here, up to endobj (or the
    // stream keyword, for a dictionary: `is_stream`).
    bool object(int num, int gen, Value& out, bool& is_stream)
    {
        is_stream = false;
        std::string_view t = run();
        if (number_form(t) != Number::integer || integer_of(t) != num)
            return false;
        skip_white();
        t = run();
        if (number_form(t) != Number::integer || integer_of(t) != gen)
            return false;
        skip_white();
        if (run() != "obj")
            return false;
        if (!value(out, 0))
            return false;
        skip_white();
        t = run();
        if (t == "endobj")
            return true;
        if (t == "stream" && out.kind == Value::Kind::dict) {
            is_stream = true;
            return true;
        }
        return false;
    }

private:
    void skip_white()
    {
        const size_t n = s_.size();
        while (i_ < n) {
            if (is_white(s_[i_])) {
                ++i_;
            } else if (s_[i_] == '%') {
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
        while (i_ < s_.size() && !is_white(s_[i_]) && !is_delimiter(s_[i_]))
            ++i_;
        return std::string_view(s_).substr(start, i_ - start);
    }

    bool value(Value& out, int depth)
    {
        if (depth > kMaxNesting)
            return false;
        skip_white();
        if (i_ >= s_.size())
            return false;
        const char c = s_[i_];
        if (c == '/') {
            const size_t start = i_++;
            const std::string_view body = run();
            if (body.empty())
                return false;
            for (char b : body)
                if (b == '#' || static_cast<unsigned char>(b) < 0x21 ||
                    static_cast<unsigned char>(b) > 0x7e)
                    return false;
            out.kind = Value::Kind::name;
            out.text = std::string_view(s_).substr(start, i_ - start);
            return true;
        }
        if (c == '(')
            return literal_string(out);
        if (c == '<') {
            if (i_ + 1 < s_.size() && s_[i_ + 1] == '<')
                return dictionary(out, depth);
            return hex_string(out);
        }
        if (c == '[') {
            ++i_;
            out.kind = Value::Kind::array;
            for (;;) {
                skip_white();
                if (i_ >= s_.size())
                    return false;
                if (s_[i_] == ']') {
                    ++i_;
                    return true;
                }
                out.items.emplace_back();
                if (!value(out.items.back(), depth + 1))
                    return false;
            }
        }
        if (is_delimiter(c))
            return false;
        const std::string_view t = run();
        if (t == "true" || t == "false") {
            out.kind = Value::Kind::boolean;
            return true;
        }
        if (t == "null") {
            out.kind = Value::Kind::null;
            return true;
        }
        const Number form = number_form(t);
        if (form == Number::real) {
            out.kind = Value::Kind::real;
            out.text = t;
            return true;
        }
        if (form != Number::integer)
            return false;
        out.kind = Value::Kind::integer;
        out.text = t;
        out.integer = integer_of(t);
        // "num gen R" is a reference; an integer followed by anything else
        // stays an integer.
        const size_t after = i_;
        skip_white();
        const std::string_view g = run();
        if (number_form(g) == Number::integer && g[0] != '-') {
            skip_white();
            if (run() == "R") {
                const long long gen = integer_of(g);
                if (t[0] == '-' || out.integer <= 0 || out.integer > INT_MAX || gen > 65535)
                    return false;
                out.kind = Value::Kind::ref;
                out.ref = QPDFObjGen(static_cast<int>(out.integer), static_cast<int>(gen));
                return true;
            }
        }
        i_ = after;
        return true;
    }

    bool dictionary(Value& out, int depth)
    {
        i_ += 2;
        out.kind = Value::Kind::dict;
        for (;;) {
            skip_white();
            if (i_ + 1 < s_.size() && s_[i_] == '>' && s_[i_ + 1] == '>') {
                i_ += 2;
                return true;
            }
            Value key;
            if (i_ >= s_.size() || s_[i_] != '/' || !value(key, depth + 1))
                return false;
            for (std::string_view k : out.keys)
                if (k == key.text)
                    return false; // a repeated key
            out.keys.push_back(key.text);
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1))
                return false;
        }
    }

    bool literal_string(Value& out)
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
                out.kind = Value::Kind::string;
                return true;
            }
        }
        return false;
    }

    bool hex_string(Value& out)
    {
        for (++i_; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '>') {
                ++i_;
                out.kind = Value::Kind::string;
                return true;
            }
            if (!is_hex(c) && !is_white(c))
                return false;
        }
        return false;
    }

    const std::string& s_;
    size_t i_;
};

struct Parsed {
    Value value;
    bool read = false;
    bool is_stream = false;
};

// The objects read here, each read once.
class Objects {
public:
    Objects(const std::string& bytes, const std::map<QPDFObjGen, QPDFXRefEntry>& xref)
        : bytes_(bytes), xref_(xref)
    {
    }

    // The object stored plainly under a number, read; null when it is not
    // in the table, lies in an object stream, or does not read cleanly.
    const Parsed* get(QPDFObjGen og)
    {
        auto known = cache_.find(og);
        if (known != cache_.end())
            return known->second->read ? known->second.get() : nullptr;
        auto made = std::make_unique<Parsed>();
        auto entry = xref_.find(og);
        if (entry != xref_.end() && entry->second.getType() == 1 && entry->second.getOffset() > 0 &&
            entry->second.getOffset() < static_cast<qpdf_offset_t>(bytes_.size())) {
            Reader reader(bytes_, static_cast<size_t>(entry->second.getOffset()));
            made->read = reader.object(og.getObj(), og.getGen(), made->value, made->is_stream);
        }
        const Parsed* answer = made->read ? made.get() : nullptr;
        cache_.emplace(og, std::move(made));
        return answer;
    }

private:
    const std::string& bytes_;
    const std::map<QPDFObjGen, QPDFXRefEntry>& xref_;
    std::map<QPDFObjGen, std::unique_ptr<Parsed>> cache_;
};

// Four numbers of an array, as read_box reads them; false for any other form.
bool four_numbers(const Value& v, double out[4])
{
    if (v.kind != Value::Kind::array || v.items.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const Value& item = v.items[static_cast<size_t>(i)];
        if (item.kind != Value::Kind::integer && item.kind != Value::Kind::real)
            return false;
        out[i] = number_value(item);
    }
    return true;
}

bool holds_reference(const Value& v)
{
    if (v.kind == Value::Kind::ref)
        return true;
    for (const Value& item : v.items)
        if (holds_reference(item))
            return true;
    return false;
}

struct Node {
    QPDFObjGen og;
    const Value* dict = nullptr;
    int32_t parent = -1;
    int32_t depth = 0;
};

class TableReader {
public:
    TableReader(QPDF& q, const std::string& bytes, const std::map<QPDFObjGen, QPDFXRefEntry>& xref)
        : q_(q), objects_(bytes, xref)
    {
    }

    PlainPageTable read(int32_t max_depth)
    {
        PlainPageTable t;
        auto fail = [&](std::string why) {
            PlainPageTable none;
            none.why = std::move(why);
            return none;
        };
        const int32_t deepest = std::min<int32_t>(max_depth, kInheritLevels - 2);
        QPDFObjectHandle root_ref = q_.getRoot().getKey("/Pages");
        if (!root_ref.isIndirect())
            return fail("the catalog's /Pages is not a reference");
        const Parsed* root = objects_.get(root_ref.getObjGen());
        if (!root || root->is_stream)
            return fail("the page tree's root does not read here");
        const Value* root_type = root->value.get("/Type");
        if (root->value.kind != Value::Kind::dict || !root_type || root_type->text != "/Pages")
            return fail("the page tree's root is not a /Pages node");
        if (root->value.get("/Parent"))
            return fail("the page tree's root has a /Parent");
        const Value* root_kids = root->value.get("/Kids");
        if (!root_kids || root_kids->kind != Value::Kind::array)
            return fail("the page tree's root has no /Kids array");

        std::vector<Node> nodes{{root_ref.getObjGen(), &root->value, -1, 0}};
        std::set<QPDFObjGen> reached{root_ref.getObjGen()};
        struct Frame {
            int32_t node;
            size_t next;
        };
        std::vector<Frame> stack{{0, 0}};
        while (!stack.empty()) {
            const int32_t at = stack.back().node;
            const Value& kids = *nodes[static_cast<size_t>(at)].dict->get("/Kids");
            if (stack.back().next >= kids.items.size()) {
                stack.pop_back();
                continue;
            }
            const Value& kid = kids.items[stack.back().next++];
            if (kid.kind != Value::Kind::ref)
                return fail("a /Kids entry is not a reference");
            if (!reached.insert(kid.ref).second)
                return fail("the page tree reaches an object twice");
            const Parsed* object = objects_.get(kid.ref);
            if (!object || object->is_stream || object->value.kind != Value::Kind::dict)
                return fail("a page tree object does not read here");
            const Value& dict = object->value;
            const Value* parent = dict.get("/Parent");
            if (!parent || parent->kind != Value::Kind::ref ||
                parent->ref != nodes[static_cast<size_t>(at)].og)
                return fail("a /Parent does not name the node that lists it");
            const Value* type = dict.get("/Type");
            const int32_t depth = nodes[static_cast<size_t>(at)].depth + 1;
            if (depth > deepest)
                return fail("the page tree is nested too deep to read here");
            if (const Value* sub = dict.get("/Kids")) {
                if (depth == deepest)
                    return fail("the page tree is nested too deep to read here");
                if (sub->kind != Value::Kind::array || !type || type->kind != Value::Kind::name ||
                    type->text != "/Pages")
                    return fail("a node is not a /Pages node with a /Kids array");
                nodes.push_back({kid.ref, &dict, at, depth});
                stack.push_back({static_cast<int32_t>(nodes.size() - 1), 0});
                continue;
            }
            if (!type || type->kind != Value::Kind::name || type->text != "/Page")
                return fail("a page is not of /Type /Page");
            nodes.push_back({kid.ref, &dict, at, depth});
            std::string why;
            if (!add_row(t, nodes, static_cast<int32_t>(nodes.size() - 1), why))
                return fail(why);
        }
        if (t.rows.empty())
            return fail("the page tree holds no page");
        t.read = true;
        return t;
    }

private:
    // The object a value names, for a reference; the value itself
    // otherwise. False when a reference names what is not read here.
    bool follow(const Value& v, const Value*& out, bool& is_stream)
    {
        is_stream = false;
        out = &v;
        if (v.kind != Value::Kind::ref)
            return true;
        const Parsed* p = objects_.get(v.ref);
        if (!p)
            return false;
        out = &p->value;
        is_stream = p->is_stream;
        return true;
    }

    // The resource tables of a page, as read_page_names gathers them; false
    // when a value has a form only qpdf may read.
    bool names_of(const std::vector<const Value*>& chain, PageNameTables& names)
    {
        for (const Value* level : chain) {
            const Value* res_value = level->get("/Resources");
            if (!res_value)
                continue;
            const Value* res = nullptr;
            bool stream = false;
            if (!follow(*res_value, res, stream))
                return false;
            if (stream || res->kind != Value::Kind::dict)
                continue;
            for (int k = 0; k < 7; ++k) {
                const Value* sub_value = res->get(kResourceKeys[k]);
                if (!sub_value)
                    continue;
                const Value* sub = nullptr;
                if (!follow(*sub_value, sub, stream))
                    return false;
                if (stream || sub->kind != Value::Kind::dict)
                    continue;
                NameTable& table = *names.by_key(kResourceKeys[k]);
                for (size_t e = 0; e < sub->keys.size(); ++e) {
                    const Value& v = sub->items[e];
                    if (v.kind == Value::Kind::null)
                        continue;
                    if (v.kind != Value::Kind::ref)
                        return false; // a direct value: qpdf's handle is the one to keep
                    const std::string name(sub->keys[e]);
                    const Parsed* target = objects_.get(v.ref);
                    if (!target)
                        return false;
                    if (!target->is_stream && target->value.kind == Value::Kind::null)
                        continue; // qpdf reads the object as null, which names nothing
                    if (table.count(name))
                        continue;
                    NameEntry entry;
                    entry.ref = v.ref;
                    entry.object = q_.getObject(v.ref);
                    entry.direct = false;
                    table.emplace(name, std::move(entry));
                }
            }
        }
        return true;
    }

    bool add_row(PlainPageTable& t, const std::vector<Node>& nodes, int32_t leaf, std::string& why)
    {
        std::vector<const Value*> chain;
        for (int32_t n = leaf; n >= 0 && chain.size() < static_cast<size_t>(kInheritLevels);
             n = nodes[static_cast<size_t>(n)].parent)
            chain.push_back(nodes[static_cast<size_t>(n)].dict);
        auto nearest = [&](std::string_view key) -> const Value* {
            for (const Value* d : chain)
                if (const Value* v = d->get(key))
                    return v;
            return nullptr;
        };

        PageRow row;
        const QPDFObjGen og = nodes[static_cast<size_t>(leaf)].og;
        row.page = q_.getObject(og);
        row.obj_num = og.getObj();
        row.obj_gen = og.getGen();

        // qpdf's walk gives a page without a media box of four numbers one
        // (with a warning): such a tree is read through qpdf.
        const Value* media_value = nearest("/MediaBox");
        double numbers[4];
        if (!media_value || !four_numbers(*media_value, numbers)) {
            why = "a page has no media box of four numbers";
            return false;
        }
        Box media;
        const bool has_media = box_of_numbers(numbers, media);
        const Value* crop_value = nearest("/CropBox");
        const Value* rotate_value = nearest("/Rotate");
        if ((crop_value && holds_reference(*crop_value)) ||
            (rotate_value && rotate_value->kind == Value::Kind::ref)) {
            read_page_geometry(row);
            ++t.geometry_through_qpdf;
        } else {
            Box crop;
            const bool has_crop =
                crop_value && four_numbers(*crop_value, numbers) && box_of_numbers(numbers, crop);
            int32_t rotation = 0;
            if (rotate_value && rotate_value->kind == Value::Kind::integer)
                rotation = normalise_rotation_integer(rotate_value->integer);
            else if (rotate_value && rotate_value->kind == Value::Kind::real)
                rotation = normalise_rotation_real(number_value(*rotate_value));
            set_page_geometry(row, has_media ? &media : nullptr, has_crop ? &crop : nullptr, rotation);
        }

        if (!names_of(chain, row.names)) {
            read_page_names(row);
            ++t.names_through_qpdf;
        }
        t.rows.push_back(std::move(row));
        return true;
    }

    QPDF& q_;
    Objects objects_;
};

} // namespace page_table_detail

PlainPageTable read_plain_page_table(QPDF& q, const std::string& bytes,
                                     const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                                     int32_t max_depth)
{
    try {
        return page_table_detail::TableReader(q, bytes, xref).read(max_depth);
    } catch (const std::exception& e) {
        PlainPageTable none;
        none.why = std::string("the page table does not read here: ") + e.what();
        return none;
    }
}

} // namespace pdfm
