#include "scene/core/writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

namespace {

void append_escaped(const std::string& v, char delim, std::string& out) {
  size_t run = 0;  // start of the pending run of bytes copied unchanged
  auto flush = [&](size_t i) {
    if (i > run) out.append(v.data() + run, i - run);
  };
  for (size_t i = 0; i < v.size(); ++i) {
    const char* rep = nullptr;
    switch (v[i]) {
      case '\t': rep = "&#x9;"; break;
      case '\n': rep = "&#xA;"; break;
      case '\r': rep = "&#xD;"; break;
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '"': if (delim == '"') rep = "&quot;"; break;
      case '\'': if (delim == '\'') rep = "&apos;"; break;
      default: break;
    }
    if (rep) {
      flush(i);
      out.append(rep);
      run = i + 1;
    }
  }
  flush(v.size());
}

size_t escaped_size(const std::string& v, char delim) {
  size_t n = v.size();
  for (char c : v) {
    switch (c) {
      case '\t': case '\n': case '\r': n += 4; break;
      case '&': n += 4; break;
      case '<': n += 3; break;
      case '"': if (delim == '"') n += 5; break;
      case '\'': if (delim == '\'') n += 5; break;
      default: break;
    }
  }
  return n;
}

// An attribute read as a name, "=" and nothing more (`<rect fill=/>`) takes
// the next text of the tag as its value when read again, unless that text
// begins with a stray ">" (which ended the value when it was read). An
// attribute written after it by an edit would be swallowed, so the empty
// value first gets its quotes; untouched input always reads back as it was.
std::string_view open_value_closer(const Attr& a, const Attr& next) {
  if (a.dirty || !a.hasValue || a.quote != 0 || !a.value.empty()) return {};
  const std::string& lead = !next.dirty ? next.raw : !next.ws.empty() ? next.ws : next.name;
  return !lead.empty() && lead[0] == '>' ? std::string_view() : std::string_view("\"\"");
}

size_t attr_size(const Attr& a) {
  if (!a.dirty) return a.raw.size();
  size_t n = a.ws.size() + a.name.size();
  if (a.hasValue) n += 3 + escaped_size(a.value, a.quote ? a.quote : '"');
  return n;
}

// An element read as an empty-element tag ("<defs/>") that an edit gave
// children: its tag is written open (the "/" of its tail left out) and it
// gets an end tag, so that the children stay inside it. Once the children
// are gone again it is written as it was read.
bool opened_empty_tag(const Node& n) {
  return n.kind == NodeKind::Element && !n.children.empty() && n.endTag.empty() && n.tail.size() >= 2 &&
         n.tail.compare(n.tail.size() - 2, 2, "/>") == 0;
}

// Exact length of the text of a subtree, so the output is sized once.
size_t text_size(const Node& root) {
  size_t total = 0;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    switch (n->kind) {
      case NodeKind::Element:
        total += 1 + n->name.size() + n->tail.size() + n->endTag.size();
        if (opened_empty_tag(*n)) total += 2 + n->name.size();  // "</" name, less the "/" left out, plus ">"

        for (size_t i = 0; i < n->attrs.size(); ++i) {
          if (i > 0) total += open_value_closer(n->attrs[i - 1], n->attrs[i]).size();
          total += attr_size(n->attrs[i]);
        }
        break;
      case NodeKind::Document:
        break;
      default:
        total += n->raw.size();
        continue;
    }
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return total;
}

void write_element_open(const Node& n, std::string& out, std::string_view omit, std::string_view added) {
  out += '<';
  out += n.name;
  const Attr* previous = nullptr;
  for (const Attr& a : n.attrs) {
    if (!omit.empty() && a.name == omit) continue;
    if (previous) out += open_value_closer(*previous, a);
    append_attr(a, out);
    previous = &a;
  }
  if (!added.empty()) {
    // An attribute read without a value takes the next text as its value:
    // the declarations must not follow such a name directly.
    if (previous && !previous->dirty && previous->hasValue && previous->quote == 0 && previous->value.empty())
      out += "\"\"";
    out += added;
  }
  if (opened_empty_tag(n)) {
    out.append(n.tail, 0, n.tail.size() - 2);
    out += '>';
  } else {
    out += n.tail;
  }
}


// The prefix of a qualified name ("" for none).
std::string_view name_prefix(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos || colon == 0 ? std::string_view() : qname.substr(0, colon);
}

// Whether the text can stand as a prefix in a declaration (an XML name
// without a colon; bytes beyond ASCII are taken as name characters).
bool declarable_prefix(std::string_view p) {
  if (p.empty()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    const bool start = c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(start || (i > 0 && (c == '-' || c == '.' || (c >= '0' && c <= '9'))))) return false;
  }
  // "xml" and "xmlns" are bound by XML itself and may not be declared.
  return p != "xml" && p != "xmlns";
}

// The namespace a prefix that no declaration names is given: the standard
// ones by their own names, any other a name of its own (what such a name
// meant is not known; declared, the file reads everywhere).
std::string known_namespace(std::string_view prefix) {
  if (prefix == "xlink") return "http://www.w3.org/1999/xlink";
  if (prefix == "se") return std::string(kSeNamespaceUri);
  if (prefix == "svg") return "http://www.w3.org/2000/svg";
  return "urn:x-vxm:undeclared:" + std::string(prefix);
}

// The prefixes the subtree's names use where no declaration of them is in
// scope (first use first), and the declarations met on the way (prefix,
// namespace).
struct PrefixUse {
  std::vector<std::string_view> missing;
  std::vector<std::pair<std::string_view, std::string_view>> seen;
};

PrefixUse prefix_use(const Node& top, std::string_view omit) {
  struct Frame {
    const Node* n;
    size_t next;
    size_t declared;  // scope entries this element added
  };
  PrefixUse r;
  std::vector<std::string_view> scope;
  std::vector<Frame> stack;
  auto use = [&](std::string_view qname) {
    const std::string_view p = name_prefix(qname);
    if (p.empty() || p == "xml" || p == "xmlns" || !declarable_prefix(p)) return;
    if (std::find(scope.begin(), scope.end(), p) != scope.end()) return;
    if (std::find(r.missing.begin(), r.missing.end(), p) == r.missing.end()) r.missing.push_back(p);
  };
  auto enter = [&](const Node& n) {
    size_t declared = 0;
    for (const Attr& a : n.attrs) {
      if ((!omit.empty() && a.name == omit) || !a.hasValue || a.value.empty()) continue;
      const std::string_view name = a.name;
      if (name.size() <= 6 || name.substr(0, 6) != "xmlns:") continue;
      scope.push_back(name.substr(6));
      r.seen.emplace_back(name.substr(6), a.value);
      ++declared;
    }
    use(n.name);
    for (const Attr& a : n.attrs) {
      if (!omit.empty() && a.name == omit) continue;
      if (a.name != "xmlns" && name_prefix(a.name) != "xmlns") use(a.name);
    }
    stack.push_back({&n, 0, declared});
  };
  if (top.kind == NodeKind::Element)
    enter(top);
  else
    stack.push_back({&top, 0, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.n->children.size()) {
      const Node& c = f.n->children[f.next++];
      if (c.kind == NodeKind::Element)
        enter(c);
      else if (c.kind == NodeKind::Document)
        stack.push_back({&c, 0, 0});
      continue;
    }
    scope.resize(scope.size() - f.declared);
    stack.pop_back();
  }
  return r;
}

// The declarations (" xmlns:p=\"uri\"") the document element needs so that
// every prefix used in the tree is declared where it is used; "" when every
// one already is. A prefix declared somewhere else in the tree takes that
// declaration's namespace (an element moved out of the one that declared it).
std::string missing_declarations(const Node& top, std::string_view omit) {
  const PrefixUse use = prefix_use(top, omit);
  std::string out;
  for (std::string_view p : use.missing) {
    std::string uri;
    for (const auto& [prefix, ns] : use.seen)
      if (prefix == p) {
        uri = std::string(ns);
        break;
      }
    if (uri.empty()) uri = known_namespace(p);
    out += " xmlns:";
    out += p;
    out += "=\"";
    append_escaped(uri, '"', out);
    out += '"';
  }
  return out;
}

// The element the declarations go on: the node itself, or the first element
// of a document.
const Node* document_element(const Node& node) {
  if (node.kind == NodeKind::Element) return &node;
  if (node.kind != NodeKind::Document) return nullptr;
  for (const Node& c : node.children)
    if (c.kind == NodeKind::Element) return &c;
  return nullptr;
}

void write_tree(const Node& node, std::string& out, std::string_view omit, const Node* declaring,
                std::string_view added) {
  // Iterative walk, so that deeply nested input cannot exhaust the stack.
  struct Frame {
    const Node* n;
    size_t i;
  };
  std::vector<Frame> stack;
  out.reserve(out.size() + text_size(node) + added.size());
  auto open = [&](const Node& n) {
    switch (n.kind) {
      case NodeKind::Element:
        write_element_open(n, out, omit, &n == declaring ? added : std::string_view());
        break;
      case NodeKind::Document:
        break;
      default:
        out += n.raw;
        return false;
    }
    return true;
  };
  if (!open(node)) return;
  stack.push_back({&node, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i < f.n->children.size()) {
      const Node& c = f.n->children[f.i++];
      if (open(c)) stack.push_back({&c, 0});
      continue;
    }
    if (f.n->kind == NodeKind::Element) {
      if (opened_empty_tag(*f.n)) {
        out += "</";
        out += f.n->name;
        out += '>';
      } else {
        out += f.n->endTag;
      }
    }
    stack.pop_back();
  }
}

}  // namespace

void append_attr(const Attr& a, std::string& out) {
  if (!a.dirty) {
    out += a.raw;
    return;
  }
  out += a.ws;
  out += a.name;
  if (!a.hasValue) return;
  char delim = a.quote ? a.quote : '"';
  out += '=';
  out += delim;
  append_escaped(a.value, delim, out);
  out += delim;
}

std::string write_attr(const Attr& attr) {
  std::string s;
  append_attr(attr, s);
  return s;
}

void write_node(const Node& node, std::string& out) { write_node(node, out, {}); }

void write_node(const Node& node, std::string& out, std::string_view omit) {
  write_tree(node, out, omit, nullptr, {});
}

std::vector<std::string> undeclared_prefixes(const Node& top) {
  std::vector<std::string> out;
  for (std::string_view p : prefix_use(top, {}).missing) out.emplace_back(p);
  return out;
}

void write_document(const Node& node, std::string& out, std::string_view omit) {
  const Node* declaring = document_element(node);
  const std::string added = declaring ? missing_declarations(node, omit) : std::string();
  write_tree(node, out, omit, declaring, added);
}

std::string serialize(const Node& node) {
  std::string out;
  write_node(node, out);
  return out;
}

std::string serialize_document(const Node& node) { return serialize(node); }

std::string serialize_document(const Document& doc) { return serialize(doc.root); }

}  // namespace svgscene
