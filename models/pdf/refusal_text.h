// Engine refusals as text for the user. The engines refuse with texts meant
// for the log as well: "pdf: " in front, then the operation's own name
// ("page_delete: ", "fill field: ", a content editor's kind such as
// "verify-failed: "). Every road that shows such a text to the user (the
// canvas's alerts, the page commands' alerts, the PDF commands' alerts)
// passes it through vxmRefusalForUser, which keeps the reason and drops what
// only a developer reads. Plain C++.
#pragma once

#include <string>
#include <string_view>

// The text without each "pdf: " (at its start, or after a space where a
// sentence quotes a refusal) and the operation name after it (a word with "_"
// or "-" in it, such as "page_delete" or "verify-failed", or up to three
// lower-case words such as "fill field", with its ": "), and without such a
// joined word at its very start; when what was dropped began the text, the
// first letter in upper case and a full stop at the end when it ends without
// one (a refusal quoted inside a sentence leaves the sentence as it is). Any
// other text (a sentence written for the user, "the page tree cannot be
// read: ...") comes back as it was.
std::string vxmRefusalForUser(std::string_view text);
