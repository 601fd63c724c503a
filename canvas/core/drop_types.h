// The file types the canvas accepts when files are dropped on it: pictures,
// SVG drawings, layered image files and PDF documents.
#pragma once

#include <set>
#include <string>
#include <string_view>

// The accepted extensions, lower-case and without the dot; made once.
const std::set<std::string, std::less<>>& vxmAcceptedDropExtensions();

// Whether a file path (or the path part of a URL) names an accepted file: its
// extension, lower-cased, is in the set. A name without an extension is refused.
bool vxmAcceptsDroppedFile(std::string_view path);
