// A picture handed in by another program (the outside-control bus's
// ImportSignatureImage) becomes a signature: the photo dialog lifts the ink,
// the picture joins the library as "Signature from iPhone" and the
// Signatures palette shows. Main thread; blocks in its dialog and alert.
#pragma once

#include <QImage>
#include <functional>
#include <string>

class QWidget;

// True when a signature was added; false when the dialog was cancelled or
// the import failed (then the "Signature not imported" alert was shown).
bool vxmImportSignatureFromImage(const QImage& image, QWidget* parent);

// The failure alert's runner (tests record it): message, informative text.
std::function<void(const std::string& message, const std::string& detail)>& vxmSignatureImportAlert();
