// The save options dictionary of a full save, read into the core's options.
#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "models/pdf/pdf_model_error.h"
#include "pdf/save/save.h"

// Reads "streams", "objectStreams", "recompressImages", "imageTargetDPI",
// "imageJPEGQuality" and "rewrite" in that order; absent keys keep their
// defaults and other keys are ignored. A null value means every default. The
// first key whose value is not accepted answers none with error 6 naming it
// (a value that is not a dictionary names the empty key).
std::optional<pdfm::SaveOptions> vxm_pdf_save_options(const nlohmann::json& options, VXMPdfModelError* error);
