// The annotation palettes' calls answered by the PDF document model.
#include "app/controller/pdf_model_calls.h"

#include "models/pdf/pdf_model.h"

// Reads the same model counter as contentRevision(), so the two interface names report one number.
int64_t VXMPdfModelCalls::annotationContentRevision() const { return model_->contentRevision(); }

std::string VXMPdfModelCalls::annotationsJSON() { return model_->annotationsJSON(); }

std::string VXMPdfModelCalls::notesJSONForPageIndex(int64_t page) { return model_->notesJSONForPageIndex(page); }

std::string VXMPdfModelCalls::markupsJSONForPageIndex(int64_t page) { return model_->markupsJSONForPageIndex(page); }

// Copies the model's paint into the interface's own struct, so callers need no model type. The
// fields are filled by position and must stay in the order fill, stroke, opacity.
std::optional<VXMPdfObjectToolPaint> VXMPdfModelCalls::objectToolPaint() {
  const std::optional<VXMObjectPaint> paint = model_->objectToolPaint();
  if (!paint) return std::nullopt;
  return VXMPdfObjectToolPaint{paint->fill, paint->stroke, paint->opacity};
}

// Assigns a field of the model directly instead of calling a method; an empty optional is passed
// on as it is.
void VXMPdfModelCalls::setNoteColorSetting(const std::optional<std::string>& hex) { model_->noteColorSetting = hex; }

int64_t VXMPdfModelCalls::addNoteAtPageIndex(int64_t page, double x, double y, const std::string& contents) {
  return model_->addNoteAtPageIndex(page, x, y, contents);
}

// The text and the open state travel together, so a caller changing one must also supply the
// current value of the other.
bool VXMPdfModelCalls::setNoteContentsForPageIndex(int64_t page, int64_t objNum, const std::string& contents,
                                                   bool open) {
  return model_->setNoteContentsForPageIndex(page, objNum, contents, open);
}

bool VXMPdfModelCalls::deleteNoteForPageIndex(int64_t page, int64_t objNum) {
  return model_->deleteNoteForPageIndex(page, objNum);
}

bool VXMPdfModelCalls::setNoteColorForPageIndex(int64_t page, int64_t objNum, double red, double green, double blue) {
  return model_->setNoteColorForPageIndex(page, objNum, red, green, blue);
}

bool VXMPdfModelCalls::deleteAnnotationForPageIndex(int64_t page, int64_t objNum) {
  return model_->deleteAnnotationForPageIndex(page, objNum);
}

// The samples are bytes held in a std::string, whose length counts zero bytes as well; rate,
// channels, bits and signedPCM travel beside them as separate values.
int64_t VXMPdfModelCalls::addSoundAtPageIndex(int64_t page, double x, double y, const std::string& samples,
                                              double rate, int64_t channels, int64_t bits, bool signedPCM) {
  return model_->addSoundAtPageIndex(page, x, y, samples, rate, channels, bits, signedPCM);
}

int64_t VXMPdfModelCalls::addStampAtPageIndex(int64_t page, double x, double y, const std::string& name,
                                              const std::string& text, double red, double green, double blue) {
  return model_->addStampAtPageIndex(page, x, y, name, text, red, green, blue);
}

// Each style value is its own optional, so "no width" and a width of 0 reach the model as
// different requests. The refusal pointer is passed through unchanged, null included.
bool VXMPdfModelCalls::restyleMarkupOnPageIndex(int64_t page, int64_t objNum,
                                                const std::optional<std::vector<double>>& color,
                                                const std::optional<std::vector<double>>& interior,
                                                std::optional<double> width, std::optional<double> opacity,
                                                const std::optional<std::vector<double>>& dash, std::string* refusal) {
  return model_->restyleMarkupOnPageIndex(page, objNum, color, interior, width, opacity, dash, refusal);
}
