// The reader of numeric field text: a plain number or an arithmetic
// expression of numbers, + - * / and parentheses, with a comma read as the
// decimal point. Plain C++.
#pragma once

#include <optional>
#include <string_view>

namespace vxm::fields {

// The value of the text, or none when it reads as neither a number nor an
// expression, or its value is not finite.
std::optional<double> evaluate(std::string_view text);

}  // namespace vxm::fields
