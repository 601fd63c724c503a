// The pages of a document the fuzz targets check (header only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/core/doc.h"

namespace vxmfuzz {

// The rows of the pages shown, in page order (deleted and stray rows left out).
inline std::vector<int32_t> live_rows(const pdfm::Doc& doc) {
  std::vector<int32_t> out;
  for (int32_t r : doc.page_order)
    if (r >= 0 && static_cast<size_t>(r) < doc.rows.size() && !doc.rows[static_cast<size_t>(r)].deleted)
      out.push_back(r);
  return out;
}

}  // namespace vxmfuzz
