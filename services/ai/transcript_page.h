// The AI console's transcript as one HTML page: each line a block styled by
// its role, its text escaped and then given a small subset of Markdown
// (fenced code, bullet lists, three heading levels, inline code, bold,
// italic, http(s) links), so the only markup on the page is the markup
// written here. The page scrolls to its end when it loads.
#pragma once

#include <string>
#include <vector>

#include "services/ai/ai_backend.h"

std::string transcriptPageHTML(const std::vector<VXMAIConsoleLine>& lines);
std::string markdownBlocksToHTML(const std::string& text);
// On escaped text.
std::string inlineMarkdownToHTML(const std::string& escaped);
std::string escapeHTML(const std::string& text);
