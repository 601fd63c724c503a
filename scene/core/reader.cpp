#include "scene/core/reader.h"

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "scene/core/text_scan.h"

namespace svgscene {

namespace {

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tries to decode one reference starting at text[i] == '&'. On success
// appends the decoded bytes and answers the index after the ';'.
size_t decode_one(std::string_view t, size_t i, std::string& out) {
  std::string_view rest = t.substr(i);
  struct Named {
    std::string_view ref;
    char ch;
  };
  static constexpr Named kNamed[] = {
      {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  for (const Named& n : kNamed) {
    if (rest.substr(0, n.ref.size()) == n.ref) {
      out += n.ch;
      return i + n.ref.size();
    }
  }
  if (rest.size() < 2 || rest[1] != '#') return 0;
  size_t p = i + 2;
  bool hex = p < t.size() && (t[p] == 'x' || t[p] == 'X');
  if (hex) ++p;
  uint32_t value = 0;
  bool overflow = false;
  size_t digits = 0;
  while (p < t.size()) {
    int d = hex ? hex_digit(t[p]) : (t[p] >= '0' && t[p] <= '9' ? t[p] - '0' : -1);
    if (d < 0) break;
    if (!overflow) {
      value = value * (hex ? 16 : 10) + uint32_t(d);
      if (value >= 0x110000) overflow = true;
    }
    ++p;
    ++digits;
  }
  if (digits == 0 || overflow || p >= t.size() || t[p] != ';') return 0;
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  append_utf8(out, value);
  return p + 1;
}

struct Reader {
  std::string_view in;
  Document doc;
  uint64_t next_nid = 2;
  std::vector<Node*> stack;
  // Children of the open node at each depth are gathered here and moved into
  // an exactly sized child list when the node closes: one allocation per
  // list instead of a growing one. Only the innermost list grows, so the
  // open nodes (which live in the lists of their parents) stay in place.
  std::vector<std::vector<Node>> pending;
  std::unordered_map<std::string_view, size_t> unknown_index;

  void open(Node* n) {
    stack.push_back(n);
    if (pending.size() < stack.size()) pending.resize(stack.size());
  }

  void close_to(size_t depth) {
    while (stack.size() > depth) {
      std::vector<Node>& kids = pending[stack.size() - 1];
      Node* n = stack.back();
      n->children.reserve(kids.size());
      for (Node& k : kids) n->children.push_back(std::move(k));
      kids.clear();
      stack.pop_back();
    }
  }

  Node& add_child(NodeKind kind) {
    Node& n = pending[stack.size() - 1].emplace_back();
    n.kind = kind;
    n.nid = next_nid++;
    return n;
  }

  // Raw node running from p through the first `end` marker found at or after
  // `search_from`, or to the end of the input.
  size_t raw_through(NodeKind kind, size_t p, size_t search_from, std::string_view end) {
    size_t e = in.find(end, search_from);
    size_t stop = e == std::string_view::npos ? in.size() : e + end.size();
    Node& n = add_child(kind);
    n.raw.assign(in.data() + p, stop - p);
    return stop;
  }

  void run() {
    doc.root.kind = NodeKind::Document;
    doc.root.tag = kTagOther;
    doc.root.nid = 1;
    open(&doc.root);
    size_t p = 0;
    const size_t n = in.size();
    while (p < n) {
      if (in[p] != '<') {
        const void* lt = std::memchr(in.data() + p, '<', n - p);
        size_t e = lt ? size_t(static_cast<const char*>(lt) - in.data()) : n;
        Node& t = add_child(NodeKind::Text);
        t.raw.assign(in.data() + p, e - p);
        ++doc.textNodes;
        p = e;
        continue;
      }
      std::string_view rest = in.substr(p);
      if (rest.starts_with("<!--")) {
        p = raw_through(NodeKind::Comment, p, p + 4, "-->");
        ++doc.comments;
      } else if (rest.starts_with("<![CDATA[")) {
        p = raw_through(NodeKind::CData, p, p + 9, "]]>");
        ++doc.cdataSections;
      } else if (rest.starts_with("<?")) {
        p = raw_through(NodeKind::ProcessingInstruction, p, p + 2, "?>");
        ++doc.processingInstructions;
      } else if (rest.starts_with("<!")) {
        size_t q = p + 2;
        int depth = 0;
        size_t stop = n;
        for (; q < n; ++q) {
          char c = in[q];
          if (c == '[') {
            ++depth;
          } else if (c == ']') {
            if (depth > 0) --depth;
          } else if (c == '>' && depth == 0) {
            stop = q + 1;
            break;
          }
        }
        Node& d = add_child(NodeKind::Declaration);
        d.raw.assign(in.data() + p, stop - p);
        ++doc.declarations;
        p = stop;
      } else if (rest.starts_with("</")) {
        p = end_tag(p);
      } else {
        if (!start_tag(p, p)) break;
      }
    }
    doc.unclosedElements = int32_t(stack.size() - 1);
    close_to(0);
  }

  size_t end_tag(size_t p) {
    const size_t n = in.size();
    const void* gt = p + 2 < n ? std::memchr(in.data() + p + 2, '>', n - p - 2) : nullptr;
    size_t stop = gt ? size_t(static_cast<const char*>(gt) - in.data()) + 1 : n;
    size_t q = p + 2;
    while (q < stop && is_xml_space(in[q])) ++q;
    size_t ns = q;
    while (q < stop && !is_xml_space(in[q]) && in[q] != '>') ++q;
    std::string_view name = in.substr(ns, q - ns);
    // Innermost open element with this exact name, else with this local name.
    size_t found = 0;
    for (size_t i = stack.size(); i-- > 1;) {
      if (stack[i]->name == name) {
        found = i;
        break;
      }
    }
    if (!found) {
      std::string_view ln = local_name(name);
      for (size_t i = stack.size(); i-- > 1;) {
        if (local_name(stack[i]->name) == ln) {
          found = i;
          break;
        }
      }
    }
    if (found) {
      stack[found]->endTag.assign(in.data() + p, stop - p);
      close_to(found);
    } else {
      Node& s = add_child(NodeKind::StrayEndTag);
      s.raw.assign(in.data() + p, stop - p);
      ++doc.strayEndTags;
    }
    return stop;
  }

  // Reads a start tag at p; answers false when reading stops (no closing '>').
  bool start_tag(size_t p, size_t& next) {
    const size_t n = in.size();
    size_t q = p + 1;
    while (q < n && !is_xml_space(in[q]) && in[q] != '>' && in[q] != '/') ++q;
    size_t name_end = q;
    // First '>' outside quotes.
    size_t g = n;
    size_t equals = 0;  // a close guess of the attribute count
    char quote = 0;
    for (size_t i = name_end; i < n; ++i) {
      char c = in[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        ++equals;
      } else if (c == '>') {
        g = i;
        break;
      }
    }
    if (g == n) {
      Node& t = add_child(NodeKind::Text);
      t.raw.assign(in.data() + p, n - p);
      ++doc.textNodes;
      next = n;
      return false;
    }
    Node& el = add_child(NodeKind::Element);
    el.selfClosing = g > p && in[g - 1] == '/';
    el.name.assign(in.data() + p + 1, name_end - p - 1);
    el.startTag.assign(in.data() + p, g + 1 - p);
    el.tag = tag_of(el.name);
    size_t region_end = el.selfClosing ? g - 1 : g;
    if (region_end < name_end) region_end = name_end;
    el.attrs.reserve(equals);
    size_t attrs_end = read_attrs(el, name_end, region_end);
    el.tail.assign(in.data() + attrs_end, g + 1 - attrs_end);

    ++doc.elements;
    if (el.tag < kTagOther) {
      ++doc.elementsKnown;
    } else {
      ++doc.elementsUnknown;
      std::string_view ln = local_name(std::string_view(in.data() + p + 1, name_end - p - 1));
      auto it = unknown_index.find(ln);
      if (it == unknown_index.end()) {
        unknown_index.emplace(ln, doc.unknownNames.size());
        doc.unknownNames.emplace_back(ln);
        doc.unknownNameCounts.push_back(1);
      } else {
        ++doc.unknownNameCounts[it->second];
      }
    }
    if (!el.selfClosing) open(&el);
    next = g + 1;
    return true;
  }

  // Reads the attributes in [b, e); answers where the last one ended (or b).
  size_t read_attrs(Node& el, size_t b, size_t e) {
    size_t pos = b;
    size_t last_end = b;
    // Start of the text that will lead the next attribute. Bytes skipped where
    // a name should begin ("/", "=", a stray ">") stay in it, so nothing of
    // the source is lost.
    size_t lead = b;
    while (pos < e) {
      while (pos < e && is_xml_space(in[pos])) ++pos;
      if (pos >= e) break;
      char c = in[pos];
      if (c == '/') {
        ++pos;
        continue;
      }
      size_t ns = pos;
      while (pos < e && !is_xml_space(in[pos]) && in[pos] != '=' && in[pos] != '>' &&
             in[pos] != '/')
        ++pos;
      if (pos == ns) {
        ++pos;  // '=' or a stray '>'
        continue;
      }
      Attr& a = el.attrs.emplace_back();
      a.ws.assign(in.data() + lead, ns - lead);
      a.name.assign(in.data() + ns, pos - ns);
      size_t attr_end = pos;
      size_t q = pos;
      while (q < e && is_xml_space(in[q])) ++q;
      if (q < e && in[q] == '=') {
        ++q;
        while (q < e && is_xml_space(in[q])) ++q;
        a.hasValue = true;
        if (q >= e) {
          a.quote = 0;
          attr_end = q;
        } else if (in[q] == '"' || in[q] == '\'') {
          char qc = in[q];
          a.quote = qc;
          size_t vs = q + 1;
          const void* close = vs < e ? std::memchr(in.data() + vs, qc, e - vs) : nullptr;
          size_t ve = close ? size_t(static_cast<const char*>(close) - in.data()) : e;
          set_value(a, in.substr(vs, ve - vs));
          attr_end = close ? ve + 1 : e;
        } else {
          a.quote = 0;
          size_t vs = q;
          size_t ve = vs;
          while (ve < e && !is_xml_space(in[ve]) && in[ve] != '>') ++ve;
          set_value(a, in.substr(vs, ve - vs));
          attr_end = ve;
        }
      } else {
        a.hasValue = false;
        a.quote = '"';
      }
      a.raw.assign(in.data() + lead, attr_end - lead);
      pos = attr_end;
      last_end = attr_end;
      lead = attr_end;
    }
    return last_end;
  }

  static void set_value(Attr& a, std::string_view v) {
    if (v.find('&') == std::string_view::npos)
      a.value.assign(v.data(), v.size());
    else
      a.value = decode_entities(v);
  }
};

}  // namespace

std::string decode_entities(std::string_view text) {
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.data(), amp);
  size_t i = amp;
  while (i < text.size()) {
    char c = text[i];
    if (c == '&') {
      size_t after = decode_one(text, i, out);
      if (after) {
        i = after;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

namespace {
std::atomic<uint64_t> g_reader_parses{0};
}  // namespace

uint64_t parse_svg_count() { return g_reader_parses.load(std::memory_order_relaxed); }

Document parse_svg(std::string_view text) {
  g_reader_parses.fetch_add(1, std::memory_order_relaxed);
  Reader r;
  r.in = text;
  r.run();
  return std::move(r.doc);
}

namespace {


// The pass of Reader above over the text, keeping only the elements'
// extents: the same markers end comments, sections, instructions and
// declarations, a start tag ends at its first ">" outside quotes, and an end
// tag closes the innermost open element of its exact name, else of its local
// name, and every element opened after it.
struct OutlineReader {
  std::string_view in;
  std::vector<OutlineElement> out;
  std::vector<int32_t> open;  // indices into out, outermost first
  // With it set, the pass stops at the first top-level element whose tag is
  // svg and sets found.
  bool stop_at_svg_root = false;
  bool found = false;

  size_t past(size_t search_from, std::string_view end) const {
    const size_t e = in.find(end, search_from);
    return e == std::string_view::npos ? in.size() : e + end.size();
  }

  void close_to(size_t depth, size_t at, size_t last_end) {
    // The innermost ones were closed by the end tag of an element around
    // them: their text ends where that tag starts.
    while (open.size() > depth + 1) {
      out[size_t(open.back())].end = at;
      open.pop_back();
    }
    out[size_t(open.back())].end = last_end;
    open.pop_back();
  }

  size_t end_tag(size_t p) {
    const size_t n = in.size();
    const void* gt = p + 2 < n ? std::memchr(in.data() + p + 2, '>', n - p - 2) : nullptr;
    const size_t stop = gt ? size_t(static_cast<const char*>(gt) - in.data()) + 1 : n;
    size_t q = p + 2;
    while (q < stop && is_xml_space(in[q])) ++q;
    const size_t ns = q;
    while (q < stop && !is_xml_space(in[q]) && in[q] != '>') ++q;
    const std::string_view name = in.substr(ns, q - ns);
    size_t found = open.size();
    for (size_t i = open.size(); i-- > 0;)
      if (out[size_t(open[i])].name == name) {
        found = i;
        break;
      }
    if (found == open.size()) {
      const std::string_view ln = local_name(name);
      for (size_t i = open.size(); i-- > 0;)
        if (local_name(out[size_t(open[i])].name) == ln) {
          found = i;
          break;
        }
    }
    if (found != open.size()) close_to(found, p, stop);
    return stop;
  }

  // Answers false when the start tag has no closing ">": the reader then
  // takes the rest as text.
  bool start_tag(size_t p, size_t& next) {
    const size_t n = in.size();
    size_t q = p + 1;
    while (q < n && !is_xml_space(in[q]) && in[q] != '>' && in[q] != '/') ++q;
    const size_t name_end = q;
    size_t g = n;
    char quote = 0;
    for (size_t i = name_end; i < n; ++i) {
      const char c = in[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        g = i;
        break;
      }
    }
    if (g == n) return false;
    if (stop_at_svg_root && open.empty() && tag_of(in.substr(p + 1, name_end - p - 1)) == kTagSvg) {
      found = true;
      return false;
    }
    OutlineElement& e = out.emplace_back();
    e.begin = p;
    e.start_end = g + 1;
    e.end = g + 1;
    e.parent = open.empty() ? -1 : open.back();
    e.name = in.substr(p + 1, name_end - p - 1);
    const bool self_closing = g > p && in[g - 1] == '/';
    if (!self_closing) open.push_back(int32_t(out.size() - 1));
    next = g + 1;
    return true;
  }

  void run() {
    size_t p = 0;
    const size_t n = in.size();
    while (p < n) {
      if (in[p] != '<') {
        const void* lt = std::memchr(in.data() + p, '<', n - p);
        p = lt ? size_t(static_cast<const char*>(lt) - in.data()) : n;
        continue;
      }
      const std::string_view rest = in.substr(p);
      if (rest.starts_with("<!--")) {
        p = past(p + 4, "-->");
      } else if (rest.starts_with("<![CDATA[")) {
        p = past(p + 9, "]]>");
      } else if (rest.starts_with("<?")) {
        p = past(p + 2, "?>");
      } else if (rest.starts_with("<!")) {
        size_t q = p + 2;
        int depth = 0;
        size_t stop = n;
        for (; q < n; ++q) {
          const char c = in[q];
          if (c == '[') {
            ++depth;
          } else if (c == ']') {
            if (depth > 0) --depth;
          } else if (c == '>' && depth == 0) {
            stop = q + 1;
            break;
          }
        }
        p = stop;
      } else if (rest.starts_with("</")) {
        p = end_tag(p);
      } else if (!start_tag(p, p)) {
        break;
      }
    }
    for (int32_t i : open) out[size_t(i)].end = n;  // still open at the end of the text
  }
};

}  // namespace

bool has_svg_root(std::string_view text) {
  OutlineReader r;
  r.in = text;
  r.stop_at_svg_root = true;
  r.run();
  return r.found;
}

std::vector<OutlineElement> outline_svg(std::string_view text) {
  OutlineReader r;
  r.in = text;
  // Room for as many elements as the text has "<", so that a large outline
  // is never moved while it grows.
  size_t marks = 0;
  for (const char *p = text.data(), *end = p + text.size();
       p < end && (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr; ++p)
    ++marks;
  r.out.reserve(marks);
  r.run();
  return std::move(r.out);
}

}  // namespace svgscene
