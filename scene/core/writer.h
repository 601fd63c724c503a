// Writes a node tree back as SVG text: source text where nothing was edited,
// rebuilt text for attributes that an edit set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

std::string serialize(const Node& node);
std::string serialize_document(const Node& node);
std::string serialize_document(const Document& doc);
// Appends the node's text (and its subtree's) to `out`.
void write_node(const Node& node, std::string& out);
// The same, leaving out every attribute whose qualified name is exactly
// `omit` (with the text before it); nothing is left out for an empty name.
void write_node(const Node& node, std::string& out, std::string_view omit);
// The text of a whole document as write_node writes it, but well-formed in
// its namespaces too: a prefix that an element or attribute uses where no
// declaration of it is in scope (an attribute an edit added, an element
// pasted from a drawing that declared it, one moved out of the element that
// declared it) gets a declaration on the document element, the node itself
// or a document's first element. Its namespace is the one another
// declaration of the prefix in the tree names, else the standard one of
// "xlink", "se" and "svg", else one made for the prefix. Nothing is added
// when every prefix is declared.
void write_document(const Node& node, std::string& out, std::string_view omit = {});
// The prefixes (other than "xml" and "xmlns") that names in the subtree use
// where the subtree declares none in scope, first use first.
std::vector<std::string> undeclared_prefixes(const Node& top);
std::string write_attr(const Attr& attr);
// Appends one attribute's text to `out`.
void append_attr(const Attr& attr, std::string& out);

}  // namespace svgscene
