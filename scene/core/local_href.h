// Hrefs that name local files: the rule images and style sheets brought in
// from outside a drawing share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace svgscene {

// "%hh" escapes decoded; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view s);

// "scheme:" with a scheme of letters, digits, "+", "-" or "." (two or more
// characters, so that a drive letter is not taken for one).
bool has_url_scheme(std::string_view s);

// The file a "file://" URL names (its path percent-decoded, without
// "?query" or "#fragment", "localhost" dropped); nullopt for an href that is
// no file URL.
std::optional<std::string> file_url_path(std::string_view href);

// The file a style sheet's href names inside `folder` (a relative path,
// percent-decoded, or a file URL): nullopt for any other URL scheme, an
// absolute path, or a name that leads out of the folder, symbolic links
// followed.
std::optional<std::string> path_inside_folder(std::string_view href, const std::string& folder);

}  // namespace svgscene
