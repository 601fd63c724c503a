// What the program sets up for the PDF vector importer, without loading the
// web engine (the importer itself is the web module's, opened on the first
// conversion: app/webeditor/web_entries.h).
#pragma once

namespace VXMPDFVectorImporter {

// Sets up the web engine before the application object exists: software
// rendering, and no sandbox under root.
void prepareWebEngine();
// Installs the importer as the document controller's PDF page converter.
// Without the web module a page is not converted (the import falls back to
// a picture of the page) and the log says why.
void registerVectorImporter();

}  // namespace VXMPDFVectorImporter
