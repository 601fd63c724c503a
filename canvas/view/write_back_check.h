// The write-back check (skia_view_write_back.cpp): when the canvas mirrors a
// peer's document, each edit it reports by nid texts is expected to come back
// in the peer's next text with these signatures (of the geometry, or of the
// attributes named); the check of that text counts the elements that came
// back identical and those that diverged. Main thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class VXMWriteBackCheck {
 public:
  // A new report: the expectations so far go. attrs: the attributes the
  // signatures are of (none: the geometry).
  void begin(std::vector<std::string> attrs = {}) {
    expected_.clear();
    attrs_ = std::move(attrs);
  }
  void expect(const std::string& nid, std::string signature) { expected_[nid] = std::move(signature); }
  const std::map<std::string, std::string>& expected() const { return expected_; }
  const std::vector<std::string>& attrs() const { return attrs_; }
  // Nothing is expected (an edit no peer mirrors).
  void drop() { begin(); }

  // The report went to the peer: its next text is to be checked.
  void markPending() { pending_ = true; }
  void clearPending() { pending_ = false; }
  bool pending() const { return pending_; }

  // The check's counts; the expectations go.
  void noteResult(int identical, int diverged) {
    identical_ = identical;
    diverged_ = diverged;
    divergedTotal_ += diverged;
    drop();
  }
  int identical() const { return identical_; }
  int diverged() const { return diverged_; }
  int divergedTotal() const { return divergedTotal_; }

 private:
  std::map<std::string, std::string> expected_;
  std::vector<std::string> attrs_;
  bool pending_ = false;
  int identical_ = 0, diverged_ = 0, divergedTotal_ = 0;
};
