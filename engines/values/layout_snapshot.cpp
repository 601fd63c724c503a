/*
 * Converts layout snapshots between the value and JSON by two decoding routes and one encoding
 * route. Text is first streamed by an event reader straight into a snapshot; if that declines, the
 * text is parsed again into a tree and read key by key. Both routes use the same take functions
 * and the same side lookup, which keeps their results alike. A new or renamed field therefore has
 * to be changed in the tree readers, in the event reader's key tables, masks and cases, and in the
 * writer.
 */
#include "engines/values/layout_snapshot.h"

#include "engines/values/json_fields.h"

using nlohmann::json;
using nlohmann::ordered_json;
using namespace vxm_json_fields;

// The text for single sits after the switch, so a value outside the enumeration also answers
// "single".
std::string_view vxm_raw_value(VXMLayoutPageSide side) {
  switch (side) {
    case VXMLayoutPageSide::left:
      return "left";
    case VXMLayoutPageSide::right:
      return "right";
    case VXMLayoutPageSide::single:
      break;
  }
  return "single";
}

std::optional<VXMLayoutPageSide> vxm_layout_page_side_from_raw(std::string_view raw) {
  // Searches through vxm_raw_value, so each spelling is kept in one place for both directions.
  for (VXMLayoutPageSide side : {VXMLayoutPageSide::left, VXMLayoutPageSide::right, VXMLayoutPageSide::single})
    if (vxm_raw_value(side) == raw) return side;
  return std::nullopt;
}

namespace {

// Declared ahead of readList, which calls read on a template type. Argument-dependent lookup does
// not reach into an unnamed namespace, so overloads first declared after the template would not be
// found.
bool read(const json& j, VXMLayoutSpread& s);
bool read(const json& j, VXMLayoutMaster& m);

bool read(const json& j, VXMLayoutMargins& m) {
  return j.is_object() && required(j, "top", m.top) && required(j, "bottom", m.bottom) &&
         required(j, "inside", m.inside) && required(j, "outside", m.outside);
}

bool read(const json& j, VXMLayoutPage& p) {
  if (!j.is_object()) return false;
  std::string side;
  auto margins = j.find("margins");
  // The && chain stops at the first failure, so margins is compared with end() before it is
  // dereferenced. A failure can leave p half filled; readList then discards it.
  if (!(required(j, "id", p.id) && required(j, "index", p.index) && required(j, "name", p.name) &&
        required(j, "widthPt", p.widthPt) && required(j, "heightPt", p.heightPt) &&
        optional(j, "masterId", p.masterId) && required(j, "masterPrefix", p.masterPrefix) &&
        required(j, "side", side) && margins != j.end() && read(*margins, p.margins) &&
        required(j, "columns", p.columns) && required(j, "gutterPt", p.gutterPt) &&
        optional(j, "thumbnailRevision", p.thumbnailRevision)))
    return false;
  const std::optional<VXMLayoutPageSide> s = vxm_layout_page_side_from_raw(side);
  if (!s) return false;
  p.side = *s;
  return true;
}

// Collects into a local list, so out changes only when every element was read. An empty array is
// accepted.
template <typename T>
bool readList(const json& object, const char* key, std::vector<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return false;
  std::vector<T> list;
  for (const json& e : *it) {
    T value;
    if (!read(e, value)) return false;
    list.push_back(std::move(value));
  }
  out = std::move(list);
  return true;
}

bool read(const json& j, VXMLayoutSpread& s) {
  return j.is_object() && required(j, "id", s.id) && readList(j, "pages", s.pages);
}

bool read(const json& j, VXMLayoutMaster& m) {
  return j.is_object() && required(j, "id", m.id) && required(j, "name", m.name) &&
         required(j, "prefix", m.prefix) && required(j, "pageCount", m.pageCount) &&
         optional(j, "basedOn", m.basedOn);
}

// Leaves the key out when there is no value; the readers take an absent key as empty, so the round
// trip keeps equality.
template <typename T>
void put(ordered_json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

ordered_json write(const VXMLayoutPage& p) {
  ordered_json j = ordered_json::object();
  j["id"] = p.id;
  j["index"] = p.index;
  j["name"] = p.name;
  j["widthPt"] = p.widthPt;
  j["heightPt"] = p.heightPt;
  put(j, "masterId", p.masterId);
  j["masterPrefix"] = p.masterPrefix;
  j["side"] = std::string(vxm_raw_value(p.side));
  // Each inner pair starts with a string, which makes the library build an object and not an array
  // of arrays.
  j["margins"] = ordered_json{{"top", p.margins.top},
                              {"bottom", p.margins.bottom},
                              {"inside", p.margins.inside},
                              {"outside", p.margins.outside}};
  j["columns"] = p.columns;
  j["gutterPt"] = p.gutterPt;
  put(j, "thumbnailRevision", p.thumbnailRevision);
  return j;
}

}  // namespace

std::optional<VXMLayoutSnapshot> VXMLayoutSnapshot::fromJSON(const json& j) {
  VXMLayoutSnapshot s;
  if (!j.is_object() || !readList(j, "masters", s.masters) || !readList(j, "spreads", s.spreads) ||
      !required(j, "currentPageIndex", s.currentPageIndex) || !optional(j, "editingMasterId", s.editingMasterId) ||
      !required(j, "facingPages", s.facingPages))
    return std::nullopt;
  return s;
}

namespace {

// Reads snapshot text straight into the value, without building the JSON
// tree first (the tree of a 1,000-page layout costs more than the rest of
// the PDF boot). It takes only the plain form the writer makes: every object
// with declared keys, each once. Anything else (an undeclared or repeated
// key, a missing key, a wrong type, text that is not JSON) makes it give up,
// and the tree reader decides. Values go through the same field readers, so
// whatever it accepts decodes exactly as the tree reader would.
class LayoutSnapshotDirectReader : public nlohmann::json_sax<json> {
 public:
  VXMLayoutSnapshot snapshot;
  bool complete = false;

  // Every scalar event is wrapped as a json value so that the shared take functions judge it. A
  // whole number written as 3.0 thus passes for an integer field, and 3.5 does not.
  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool v) override { return scalar(json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
  bool string(string_t& v) override { return scalar(json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  // Appends the new element first and then opens its frame. Later events write to back() of the
  // lists, which is right because only the last master, spread or page can still be open.
  bool start_object(std::size_t) override {
    if (frames_.empty()) return !complete && open(Ctx::top);
    switch (frames_.back().ctx) {
      case Ctx::masters:
        snapshot.masters.emplace_back();
        return open(Ctx::master);
      case Ctx::spreads:
        snapshot.spreads.emplace_back();
        return open(Ctx::spread);
      case Ctx::pages:
        snapshot.spreads.back().pages.emplace_back();
        return open(Ctx::page);
      case Ctx::page:
        // The one object allowed inside a page is the value of its "margins" key.
        return frames_.back().field == kPageMargins && open(Ctx::margins);
      default:
        return false;
    }
  }
  bool end_object() override {
    // Copied, because pop_back destroys the frame the tests below still need.
    const Frame f = frames_.back();
    frames_.pop_back();
    // Bits of optional keys are masked away before comparing. A master without "prefix" has at
    // most 0b11011, which masks to 0b01011 and differs from 0b01111, so it is refused.
    if ((f.seen & required_of(f.ctx)) != required_of(f.ctx)) return false;
    if (f.ctx == Ctx::top) complete = true;
    return true;
  }
  bool start_array(std::size_t) override {
    if (frames_.empty()) return false;
    const Frame& f = frames_.back();
    if (f.ctx == Ctx::top && f.field == kTopMasters) return open(Ctx::masters);
    if (f.ctx == Ctx::top && f.field == kTopSpreads) return open(Ctx::spreads);
    if (f.ctx == Ctx::spread && f.field == kSpreadPages) return open(Ctx::pages);
    return false;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  // Records which key the next value belongs to. The key's position in keys_of serves as both its
  // field number and its bit in seen.
  bool key(string_t& k) override {
    Frame& f = frames_.back();
    const std::vector<const char*>& keys = keys_of(f.ctx);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (k != keys[i]) continue;
      const uint32_t bit = 1u << i;
      // A repeated "masters" or "spreads" would append to the list already filled, while the tree
      // keeps the last value of a repeated key.
      if (f.seen & bit) return false;
      f.seen |= bit;
      f.field = int(i);
      return true;
    }
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Ctx { top, masters, master, spreads, spread, pages, page, margins };
  // One frame per open object or array. The field stays -1 in arrays and in an object before its
  // first key.
  struct Frame {
    Ctx ctx;
    uint32_t seen = 0;
    int field = -1;
  };
  // Field numbers of the keys that open a nested value.
  static constexpr int kTopMasters = 0, kTopSpreads = 1, kSpreadPages = 1, kPageMargins = 8;
  std::vector<Frame> frames_;

  bool open(Ctx c) {
    frames_.push_back(Frame{c});
    return true;
  }
  // The order here is a contract: the field constants, the masks in required_of and the case
  // numbers in scalar all count positions in these lists. Since seen has 32 bits, a list can hold
  // at most 32 keys.
  static const std::vector<const char*>& keys_of(Ctx c) {
    static const std::vector<const char*> top = {"masters", "spreads", "currentPageIndex", "editingMasterId",
                                                 "facingPages"};
    static const std::vector<const char*> master = {"id", "name", "prefix", "pageCount", "basedOn"};
    static const std::vector<const char*> spread = {"id", "pages"};
    static const std::vector<const char*> page = {"id",           "index", "name",    "widthPt",
                                                  "heightPt",     "masterId", "masterPrefix", "side",
                                                  "margins",      "columns",  "gutterPt", "thumbnailRevision"};
    static const std::vector<const char*> margins = {"top", "bottom", "inside", "outside"};
    static const std::vector<const char*> none;
    switch (c) {
      case Ctx::top: return top;
      case Ctx::master: return master;
      case Ctx::spread: return spread;
      case Ctx::page: return page;
      case Ctx::margins: return margins;
      default: return none;
    }
  }
  // The keys each object must hold, as bits of keys_of.
  static uint32_t required_of(Ctx c) {
    switch (c) {
      case Ctx::top: return 0b10111;        // all but editingMasterId
      case Ctx::master: return 0b01111;     // all but basedOn
      case Ctx::spread: return 0b11;
      // 0x7ff covers positions 0 to 10, which leaves out thumbnailRevision at 11; clearing 0x20
      // removes masterId at 5. The result is 0x7df.
      case Ctx::page: return 0x7ff & ~0x20u;  // all but masterId and thumbnailRevision
      case Ctx::margins: return 0b1111;
      default: return 0;
    }
  }

  // The counterpart of the optional reader for a value already in hand: null empties out, and a
  // wrong type fails without touching it.
  template <typename T>
  static bool opt(const json& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    T value{};
    if (!take(v, value)) return false;
    out = std::move(value);
    return true;
  }

  // Stores a value in the field named by the innermost frame. Keys that need an object or array
  // have no case that accepts a scalar, so "margins": 5 ends at the default and is refused.
  bool scalar(const json& v) {
    if (frames_.empty()) return false;
    const Frame& f = frames_.back();
    switch (f.ctx) {
      case Ctx::top:
        switch (f.field) {
          case 2: return take(v, snapshot.currentPageIndex);
          case 3: return opt(v, snapshot.editingMasterId);
          case 4: return take(v, snapshot.facingPages);
          default: return false;
        }
      case Ctx::master: {
        VXMLayoutMaster& m = snapshot.masters.back();
        switch (f.field) {
          case 0: return take(v, m.id);
          case 1: return take(v, m.name);
          case 2: return take(v, m.prefix);
          case 3: return take(v, m.pageCount);
          case 4: return opt(v, m.basedOn);
          default: return false;
        }
      }
      case Ctx::spread:
        return f.field == 0 && take(v, snapshot.spreads.back().id);
      case Ctx::page: {
        VXMLayoutPage& p = snapshot.spreads.back().pages.back();
        switch (f.field) {
          case 0: return take(v, p.id);
          case 1: return take(v, p.index);
          case 2: return take(v, p.name);
          case 3: return take(v, p.widthPt);
          case 4: return take(v, p.heightPt);
          case 5: return opt(v, p.masterId);
          case 6: return take(v, p.masterPrefix);
          case 7: {
            std::string side;
            if (!take(v, side)) return false;
            const std::optional<VXMLayoutPageSide> s = vxm_layout_page_side_from_raw(side);
            if (!s) return false;
            p.side = *s;
            return true;
          }
          case 9: return take(v, p.columns);
          case 10: return take(v, p.gutterPt);
          case 11: return opt(v, p.thumbnailRevision);
          default: return false;
        }
      }
      case Ctx::margins: {
        VXMLayoutMargins& m = snapshot.spreads.back().pages.back().margins;
        // Same order as the margins keys, so field 2 writes inside.
        double* slots[4] = {&m.top, &m.bottom, &m.inside, &m.outside};
        return f.field >= 0 && f.field < 4 && take(v, *slots[f.field]);
      }
      default:
        return false;  // a list holds objects only
    }
  }
};

}  // namespace

std::optional<VXMLayoutSnapshot> VXMLayoutSnapshot::fromJSONText(std::string_view text) {
  LayoutSnapshotDirectReader direct;
  // The last argument makes the parser demand the end of the text after the value, so trailing
  // characters fail this route. Whatever the reader gathered before a failure is dropped with it,
  // and the tree route starts again from the full text.
  if (json::sax_parse(text.begin(), text.end(), &direct, nlohmann::detail::input_format_t::json, true) &&
      direct.complete)
    return std::move(direct.snapshot);
  const std::optional<json> j = parse(text);
  return j ? fromJSON(*j) : std::nullopt;
}

// ordered_json keeps insertion order, so the order of the assignments is the order of the stored
// keys.
ordered_json VXMLayoutSnapshot::toJSON() const {
  ordered_json j = ordered_json::object();
  ordered_json ms = ordered_json::array();
  for (const VXMLayoutMaster& m : masters) {
    ordered_json o = ordered_json::object();
    o["id"] = m.id;
    o["name"] = m.name;
    o["prefix"] = m.prefix;
    o["pageCount"] = m.pageCount;
    put(o, "basedOn", m.basedOn);
    ms.push_back(std::move(o));
  }
  ordered_json ss = ordered_json::array();
  for (const VXMLayoutSpread& s : spreads) {
    ordered_json pages = ordered_json::array();
    for (const VXMLayoutPage& p : s.pages) pages.push_back(write(p));
    ss.push_back(ordered_json{{"id", s.id}, {"pages", std::move(pages)}});
  }
  j["masters"] = std::move(ms);
  j["spreads"] = std::move(ss);
  j["currentPageIndex"] = currentPageIndex;
  put(j, "editingMasterId", editingMasterId);
  j["facingPages"] = facingPages;
  return j;
}

// dump() without arguments writes compact text on one line and throws if a string is not valid
// UTF-8.
std::string VXMLayoutSnapshot::toJSONText() const { return toJSON().dump(); }
