// What the document controller asks of a PDF document's engine about its
// pages: the current page and a change of page. The PDF engine implements it
// beside VXMEditorEngine; the controller finds it on its PDF engine. Main
// thread only.
#pragma once

#include <cstdint>

#include "engines/core/engine_result.h"

class VXMPdfPageNavigation {
 public:
  virtual ~VXMPdfPageNavigation() = default;
  virtual int64_t current_page_index() const = 0;
  // Goes to the page (an index outside the document or the current one is ignored).
  virtual void goToPage(int64_t index, VXMDone done) = 0;
};
