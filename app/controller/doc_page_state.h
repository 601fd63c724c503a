// The document controller's layout and pages: the PDF engine's page layout
// as last reported, the page count and current page of a document without a
// PDF model, the organise-pages grid and the pages model. Written by
// doc_manager_layout_pages.cpp, doc_manager_layout_dialogs.cpp and
// doc_manager_page_display.cpp; every other area only reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engines/values/layout_snapshot.h"
#include "gfx/geometry.h"

class VXMPagesModelPort;

struct VXMDocPageState {
  std::optional<VXMLayoutSnapshot> layout_snapshot;
  // The page count and page of a document without a PDF engine.
  int64_t page_count = 0;
  int64_t current_page_index = 0;
  // The organise-pages grid: the zoom before it showed, its world rectangle while it shows.
  std::optional<double> organize_zoom_before;
  std::optional<gfx::Rect> organize_grid_world;
  // The pages model behind the sidebar and the "Pages" palette (made on first read).
  std::shared_ptr<VXMPagesModelPort> pages_vm_;
};
