// Where the text palettes find the document they act on, at the moment they
// ask: the palette manager's active document and, of it, its PDF engine when
// it has one, else its drawing engine (never a web editor engine). Main thread.
#pragma once

#include <memory>

class VXMDocManager;
class VXMEditorEngine;

namespace vxm::palettes {

std::shared_ptr<VXMDocManager> vxmTextActiveDocument();
// The document's PDF engine, else its drawing engine; none without either.
std::shared_ptr<VXMEditorEngine> vxmTextEngineOf(const std::shared_ptr<VXMDocManager>& doc);
// The active document's engine, or none.
std::shared_ptr<VXMEditorEngine> vxmActiveTextEngine();

}  // namespace vxm::palettes
