// The lossless node tree of an SVG document.
//
// Every construct of the source that is not an element keeps its exact source
// text in `raw`; elements keep their name, their attributes (each with its own
// source text), the rest of the start tag in `tail` and their end tag, so that
// writing an untouched tree gives back the bytes that were read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

enum class NodeKind : int32_t {
  Document = 0,
  Element = 1,
  Text = 2,
  Comment = 3,
  CData = 4,
  ProcessingInstruction = 5,
  Declaration = 6,
  StrayEndTag = 7,
};

// Element ids of the element-name table (see tag_of).
enum TagId : int32_t {
  kTagSvg = 0,
  kTagG = 1,
  kTagPath = 2,
  kTagRect = 3,
  kTagCircle = 4,
  kTagEllipse = 5,
  kTagLine = 6,
  kTagPolyline = 7,
  kTagPolygon = 8,
  kTagText = 9,
  kTagTspan = 10,
  kTagImage = 11,
  kTagUse = 12,
  kTagDefs = 13,
  kTagLinearGradient = 14,
  kTagRadialGradient = 15,
  kTagStop = 16,
  kTagPattern = 17,
  kTagClipPath = 18,
  kTagFilter = 19,
  kTagMeshGradient = 20,
  kTagMeshRow = 21,
  kTagMeshPatch = 22,
  kTagFilterPrimitive = 23,
  kTagOther = 24,
};

// One attribute of an element.
struct Attr {
  std::string ws;        // text that preceded the attribute in the source (" " for a new one)
  std::string name;      // qualified name as written
  bool hasValue = false; // false for a bare name
  char quote = '"';      // '"' or '\'', 0 for an unquoted value, '"' for a bare name
  std::string value;     // decoded value: what consumers read
  std::string raw;       // complete source text: leading text, name, '=', quotes, undecoded value
  bool dirty = false;    // set by an edit: written rebuilt from ws/name/quote/value
};

// One node of the tree. Children are held by value: a reference to a node is
// valid only until the child list of its parent or of an ancestor changes.
//
// The fields every walk of the tree reads (kind, tag, nid, stamp, the child
// and attribute lists) come first, in the node's first 72 bytes: a pass over
// a large subtree that is no longer in cache (numbering, indexing, taking it
// out of the index) then meets one or two cache lines per node, not three.
struct Node {
  NodeKind kind = NodeKind::Document;
  int32_t tag = kTagOther;
  uint64_t nid = 0;      // node id; 0 = none
  // Change stamp, kept by the scene that holds the node (see
  // Scene::stamp_epoch): a value unique in the process, renewed whenever the
  // node is reached for an edit; 0 until a scene stamps it.
  uint64_t stamp = 0;
  std::vector<Node> children;
  std::vector<Attr> attrs;
  bool selfClosing = false;
  std::string name;      // qualified element name
  std::string raw;       // whole source text of non-element nodes
  std::string startTag;  // the whole start tag as read ("<" through ">"); not used by the writer
  std::string endTag;    // end tag as written; empty when self-closing or closed implicitly
  std::string tail;      // from the end of the last attribute (or the name) through ">"

  Node() = default;
  // Copying and destroying work without recursion, so that a tree of any
  // depth (a file of a million nested tags) can be copied and freed.
  Node(const Node& other);
  Node& operator=(const Node& other);
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  ~Node();

  bool is_element() const { return kind == NodeKind::Element; }

  // First attribute whose local name equals `local` exactly ("href" also
  // finds "xlink:href"; a prefixed name finds nothing).
  const Attr* find_attr(std::string_view local) const;
  Attr* find_attr(std::string_view local);
  std::optional<std::string> attr_opt(std::string_view local) const;
  // The attribute's value, or "" when absent.
  const std::string& attr(std::string_view local) const;
  bool has_attr(std::string_view local) const { return find_attr(local) != nullptr; }
  const std::string& href() const { return attr("href"); }
  // The value read as a number from its start (leading whitespace skipped,
  // any unit ignored); `def` when absent, empty or not starting with a number.
  double attr_num(std::string_view local, double def) const;

  // Edits of a detached node (nodes in a scene change through a Transaction).
  // Removes every attribute whose qualified name is exactly `qname`.
  void erase_attr(std::string_view qname);
  // The first attribute named exactly `qname` takes the value, double quotes
  // and no source text, so it is rebuilt in its place; otherwise a new
  // attribute (one blank before it, double quotes) is appended.
  void put_attr(std::string_view qname, std::string_view value);

  // Depth-first, pre-order search of this subtree (this node included).
  const Node* find(uint64_t id) const;
  Node* find(uint64_t id);
};

// What the reader produces: the document node and reading statistics.
struct Document {
  Node root;                              // kind Document, tag 24, nid 1
  int32_t elements = 0;
  int32_t elementsKnown = 0;              // tag below 24
  int32_t elementsUnknown = 0;            // tag 24
  int32_t textNodes = 0;
  int32_t comments = 0;
  int32_t cdataSections = 0;
  int32_t processingInstructions = 0;
  int32_t declarations = 0;
  int32_t strayEndTags = 0;
  int32_t unclosedElements = 0;           // still open at the end of the input
  std::vector<std::string> unknownNames;  // distinct local names with tag 24, first occurrence order
  std::vector<uint32_t> unknownNameCounts;
};

// The part of a qualified name after its last colon.
std::string_view local_name(std::string_view qname);
// local_name(qname) == local for a `local` that holds no colon, without
// searching qname for its last colon: the qualified name must end with
// `local`, right after a colon or as a whole.
inline bool has_local_name(std::string_view qname, std::string_view local) {
  const size_t n = local.size();
  if (qname.size() < n) return false;
  // Most names asked about differ in their last letter: that one test spares
  // the comparison of the rest (a call of memcmp for each attribute name).
  if (n != 0 && qname.back() != local.back()) return false;
  if (qname.size() == n) return qname == local;
  return qname[qname.size() - n - 1] == ':' && qname.ends_with(local);
}

// The first attribute of each local name (names without a colon), found in
// one pass over el's list, null for a name it lacks: asked of every element
// drawn, bounded or moved, whose list spans many cache lines.
template <size_t N>
void find_attrs(const Node& el, const std::string_view (&names)[N], const Attr* (&out)[N]) {
  for (const Attr*& a : out) a = nullptr;
  size_t left = N;
  for (const Attr& a : el.attrs) {
    for (size_t k = 0; k < N; ++k)
      if (!out[k] && has_local_name(a.name, names[k])) {
        out[k] = &a;
        --left;
        break;
      }
    if (left == 0) return;
  }
}
// Element id of a qualified element name by the element-name table.
int32_t tag_of(std::string_view qname);

// strtod in the "C" locale: a host that switches the process to a locale
// with a decimal comma must not change how attribute numbers read.
double c_strtod(const char* text, char** end);

// A copy of the node with its subtree for a caller that edits the node's
// own attributes: its attribute list has room for `room` more, and its start
// tag as read (which nothing reads, and which edits leave behind) is not
// copied. The node's own attributes whose local names are among `drop`
// are left out (the others keep their order), as if erased from the copy.
Node copy_for_edit(const Node& node, size_t room, std::initializer_list<std::string_view> drop = {});

// The nodes from a child of top down to the first node in pre-order that
// carries the nid, both included; false (out empty) when none does.
bool chain_to(const Node& top, uint64_t nid, std::vector<const Node*>& out);

// Whitespace in the reader, writer and preparation: space, tab, LF, FF, CR.
inline bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// s without the XML whitespace at either end.
inline std::string_view trim_xml_space(std::string_view s) {
  while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace svgscene

// Small node helpers shared with the document model.

// Searches the descendants of `root` (root itself never matches) for `nid`;
// on success stores the parent's nid and the child index and answers true.
bool vxm_find_parent_and_index(const svgscene::Node& root, uint64_t nid, uint64_t& parent_nid,
                               size_t& index);
// Extent of the element's own stroke outside its outline, times `factor`.
double vxm_scaled_stroke_width(const svgscene::Node& el, double factor);
// Share of the stroke outside the outline: 0 inside, 1 outside, 0.5 centred.
double vxm_stroke_align_factor(const svgscene::Node& el);
double vxm_attr_x(const svgscene::Node& el, double def);
double vxm_attr_y(const svgscene::Node& el, double def);
