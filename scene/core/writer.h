// Writes a node tree back as SVG text: source text where nothing was edited,
// rebuilt text for attributes that an edit set.
#pragma once

#include <string>
#include <string_view>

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
std::string write_attr(const Attr& attr);
// Appends one attribute's text to `out`.
void append_attr(const Attr& attr, std::string& out);

}  // namespace svgscene
