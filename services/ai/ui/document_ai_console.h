// The document's AI console, made on first use and kept with the document's
// controller: its transcript is kept under the document's file path (none
// while untitled), read afresh at every save. Main thread.
#pragma once

class VXMAIConsoleVM;
class VXMDocManager;

VXMAIConsoleVM& vxmDocumentAIConsole(VXMDocManager& doc);
