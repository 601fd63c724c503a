/*
 * Checks a JSON dictionary of save options key by key and fills the core's option struct. Three
 * small readers (choice, flag, ranged) answer true for an absent key and leave its default alone;
 * the first false ends the whole read, so a caller never gets partly read options.
 */
#include "models/pdf/pdf_save_options.h"

#include <cmath>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// A value the dictionary carries as a number (booleans are numbers there).
bool number_value(const nlohmann::json& v, double* out) {
  // Tested first because the JSON library does not count booleans as numbers.
  if (v.is_boolean()) {
    *out = v.get<bool>() ? 1 : 0;
    return true;
  }
  if (!v.is_number()) return false;
  *out = v.get<double>();
  // Infinities and NaN are refused, although out has been written by then; callers use it only on
  // true.
  return std::isfinite(*out);
}

}  // namespace

std::optional<pdfm::SaveOptions> vxm_pdf_save_options(const nlohmann::json& options, VXMPdfModelError* error) {
  pdfm::SaveOptions o;
  if (options.is_null()) return o;
  const auto malformed = [&](const std::string& key) -> std::optional<pdfm::SaveOptions> {
    if (error)
      *error = vxm_pdf_model_error(kVXMPdfErrorMalformedSaveOption, "pdf: malformed save option '" + key + "'.",
                                   kVXMPdfNothingWritten);
    return std::nullopt;
  };
  if (!options.is_object()) return malformed("");
  const auto choice = [&](const char* key, std::initializer_list<const char*> names, int32_t* into) {
    auto it = options.find(key);
    if (it == options.end()) return true;
    if (!it->is_string()) return false;
    // The position in the list is the value stored, so "recompress" stores 1. Reordering the names
    // would change what is saved.
    int32_t i = 0;
    for (const char* n : names) {
      if (it->get_ref<const std::string&>() == n) {
        *into = i;
        return true;
      }
      ++i;
    }
    return false;
  };
  const auto flag = [&](const char* key, bool* into) {
    auto it = options.find(key);
    if (it == options.end()) return true;
    double v = 0;
    if (!number_value(*it, &v)) return false;
    *into = v != 0;
    return true;
  };
  const auto ranged = [&](const char* key, double lo, double hi, double* into) {
    auto it = options.find(key);
    if (it == options.end()) return true;
    // number_value would turn true into 1, which lies inside both ranges, so booleans are turned
    // away first.
    if (it->is_boolean()) return false;
    double v = 0;
    if (!number_value(*it, &v) || v < lo || v > hi) return false;
    *into = v;
    return true;
  };
  if (!choice("streams", {"preserve", "recompress", "uncompress"}, &o.streams)) return malformed("streams");
  if (!choice("objectStreams", {"preserve", "disable", "generate"}, &o.objectStreams))
    return malformed("objectStreams");
  if (!flag("recompressImages", &o.recompressImages)) return malformed("recompressImages");
  // No upper limit in practice: infinity itself has already failed the finite check.
  if (!ranged("imageTargetDPI", 0, HUGE_VAL, &o.imageTargetDPI)) return malformed("imageTargetDPI");
  if (!ranged("imageJPEGQuality", 0, 1, &o.imageJPEGQuality)) return malformed("imageJPEGQuality");
  if (!flag("rewrite", &o.rewrite)) return malformed("rewrite");
  return o;
}
