// Vertical interval index over page-like bands: which bands overlap a range of
// y. Used by the canvas for pages, spread gaps and ruler runs, and by the PDF
// model's page layout.
#pragma once

#include <cstddef>
#include <vector>

class VXMPageBandIndex {
 public:
  struct Band {
    double top = 0;
    double bottom = 0;
    std::size_t index = 0;
  };

  VXMPageBandIndex() = default;
  // Bands are stably sorted by top; bands with a non-finite edge are left out.
  explicit VXMPageBandIndex(std::vector<Band> bands);

  // The indexes of every band that overlaps [top, bottom] (edges touching
  // count), ascending.
  std::vector<std::size_t> query(double top, double bottom) const;

  const std::vector<Band>& bands() const { return bands_; }
  bool empty() const { return bands_.empty(); }

 private:
  std::vector<Band> bands_;
  std::vector<double> bottoms_;  // running maximum of bottom up to each position
};
