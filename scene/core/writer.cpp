#include "scene/core/writer.h"

#include <cstring>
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

size_t attr_size(const Attr& a) {
  if (!a.dirty) return a.raw.size();
  size_t n = a.ws.size() + a.name.size();
  if (a.hasValue) n += 3 + escaped_size(a.value, a.quote ? a.quote : '"');
  return n;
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
        for (const Attr& a : n->attrs) total += attr_size(a);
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
  for (const Attr& a : n.attrs)
    if (omit.empty() || a.name != omit) append_attr(a, out);
  out += n.tail;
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
    if (f.n->kind == NodeKind::Element) out += f.n->endTag;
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
