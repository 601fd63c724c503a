// What the user is told when the PDF model refuses to restyle a page's own
// text. The model answers a short machine reason, "code" or "code: detail"
// (the detail is written for developers); the log keeps that raw text and the
// alert shows the message chosen here from the code and, for some codes, from
// words in the detail (case-sensitive, first match wins).
#pragma once

#include <string>
#include <string_view>

namespace vxm_pdfrestyle {

// The code part: the first non-empty piece of the reason split at its first
// ":", trimmed; empty when there is none.
std::string refusal_code(std::string_view reason);

// The reason after the code and its separator, trimmed; empty when the code
// is the whole reason.
std::string refusal_detail(std::string_view reason);

// The message for the user.
std::string restyle_refusal_message(std::string_view reason);

// The alert title of a refused colour change.
std::string paint_refusal_title(std::string_view reason);

}  // namespace vxm_pdfrestyle
