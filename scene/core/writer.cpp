#include "scene/core/writer.h"

#include <cstring>
#include <string_view>
#include <vector>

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

void write_element_open(const Node& n, std::string& out, std::string_view omit) {
  out += '<';
  out += n.name;
  const Attr* previous = nullptr;
  for (const Attr& a : n.attrs) {
    if (!omit.empty() && a.name == omit) continue;
    if (previous) out += open_value_closer(*previous, a);
    append_attr(a, out);
    previous = &a;
  }
  if (opened_empty_tag(n)) {
    out.append(n.tail, 0, n.tail.size() - 2);
    out += '>';
  } else {
    out += n.tail;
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
  // Iterative walk, so that deeply nested input cannot exhaust the stack.
  struct Frame {
    const Node* n;
    size_t i;
  };
  std::vector<Frame> stack;
  out.reserve(out.size() + text_size(node));
  auto open = [&](const Node& n) {
    switch (n.kind) {
      case NodeKind::Element:
        write_element_open(n, out, omit);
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

std::string serialize(const Node& node) {
  std::string out;
  write_node(node, out);
  return out;
}

std::string serialize_document(const Node& node) { return serialize(node); }

std::string serialize_document(const Document& doc) { return serialize(doc.root); }

}  // namespace svgscene
