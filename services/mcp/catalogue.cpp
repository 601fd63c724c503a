/*
 * Joins the entry arrays of three builders into one shared array, and hands callers their own copy
 * of it, filtered by one setting. The first request for the joined array runs the three builders,
 * and later requests reuse the result. The filter reads that shared array and never alters it, so
 * a call with the setting off has no effect on a later call with it on. Names are not checked for
 * duplicates, so two entries with the same name would both be listed.
 */
#include "services/mcp/catalogue.h"

namespace mcp {

// The entries are copied out of the builders' arrays, so this array refers to nothing in them. If
// a builder throws, the static stays uninitialised, the exception reaches the caller, and the next
// call tries again.
const nlohmann::json& allToolEntries() {
  static const nlohmann::json all = [] {
    // Starts as an explicit array because a default-constructed json is null, which would be the
    // result if the lists held no entries.
    nlohmann::json out = nlohmann::json::array();
    // The list holds pointers because a braced list cannot hold references. The inner loop appends
    // entry by entry; pushing each list whole would give an array of three arrays instead of one
    // flat array.
    for (const auto* list : {&coreToolEntries(), &documentToolEntries(), &extraToolEntries()})
      for (const auto& entry : *list) out.push_back(entry);
    return out;
  }();
  return all;
}

// Returns by value, so a caller may change its result without touching the shared array. Nothing
// is cached here, and each call copies the entries it returns. With the setting off, the core list
// gives 33 of its 34 entries, and "undo", which follows "compare_page", moves from index 32 to 31.
nlohmann::json toolCatalogue(bool renderCompareToolsEnabled) {
  if (renderCompareToolsEnabled) return allToolEntries();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& entry : allToolEntries()) {
    // Uses find because operator[] on a const json must not be given a key that is absent.
    const auto name = entry.find("name");
    // The end test has to come first, since an end iterator must not be dereferenced. The match is
    // exact and case-sensitive, so the literal here must change together with the entry's name in
    // coreToolEntries, or the tool would stay listed with the setting off.
    if (name != entry.end() && name->is_string() && *name == "compare_page") continue;
    out.push_back(entry);
  }
  return out;
}

}  // namespace mcp
