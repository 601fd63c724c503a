// The Pathfinder palette's view model: the nine operations (five shape modes,
// four pathfinders), which of them the selection's operands allow, why the
// others are off, the status line, and the operand query, whose older
// answers are dropped once a newer query started. Plain C++, main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/core/engine_values.h"

class VXMEditorEngine;

namespace vxm::palettes {

struct VXMPathfinderOp {
  std::string op;     // the engine's key; also the cell's identity
  std::string title;  // the cell's accessible name
  std::string blurb;  // the enabled cell's tooltip; the disabled one's start
  bool extended = false;  // run through the extended pathfinder command

  static const std::vector<VXMPathfinderOp>& shapeModes();
  static const std::vector<VXMPathfinderOp>& pathfinders();
};

class VXMPathfinderPaletteModel {
 public:
  // Where answered counts go besides the model (the document's copies that
  // menu validation reads).
  using Publish = std::function<void(const VXMPathfinderOperands&)>;
  // Runs an operation through the document controller; done is called in
  // every case.
  using Perform = std::function<void(const VXMPathfinderOp& op, std::function<void()> done)>;

  VXMPathfinderPaletteModel(bool hasDocument, Publish publish, Perform perform);

  bool hasDocument() const { return has_document_; }
  const VXMPathfinderOperands& operands() const { return operands_; }
  int64_t tick() const { return tick_; }

  bool isEnabled(const VXMPathfinderOp& op) const;
  // The tooltip of a disabled cell: the blurb and the first reason that holds.
  std::string disabledHelp(const VXMPathfinderOp& op) const;
  std::string help(const VXMPathfinderOp& op) const { return isEnabled(op) ? op.blurb : disabledHelp(op); }
  std::string statusText() const;

  // The query's key: document, selected-element model, selection count and
  // tick joined by "/".
  static std::string refreshKey(const void* document, const void* selectedPanel, int64_t selectionCount,
                                int64_t tick);
  // Asks the engine for the operands (none: no operands, nothing published).
  // An answer to an earlier query than the last is dropped; a failure counts
  // as no operands.
  void query(const std::shared_ptr<VXMEditorEngine>& engine);
  // Runs the operation (nothing without a document); its end raises the tick.
  void perform(const VXMPathfinderOp& op);

  // Called after every change of the counts or the tick.
  std::function<void()> changed;

 private:
  void store(const VXMPathfinderOperands& v, bool publish);

  bool has_document_;
  Publish publish_;
  Perform perform_;
  VXMPathfinderOperands operands_;
  int64_t tick_ = 0;
  std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
};

}  // namespace vxm::palettes
