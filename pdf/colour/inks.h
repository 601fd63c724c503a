// The inks of a document: every colourant its Separation and DeviceN colour
// spaces name, with its full-strength colour and tint evaluator, scanned once
// and cached on the document until its highest object number changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

#include "pdf/colour/color_spec.h"

namespace pdfm {

class Doc;

struct DocInk {
    // The colourant name without its slash.
    std::string name;
    // The colour-space array the ink was first found in; (0, 0) for a direct
    // or minted array.
    QPDFObjGen source;
    // First found in a DeviceN array (else a Separation array).
    bool device_n = false;
    // Named by a Separation or DeviceN space of a live minted object.
    bool minted = false;
    // "Cyan", "Magenta", "Yellow" or "Black".
    bool process = false;
    // /FunctionType of the tint transform; -1 when it could not be read.
    int tint_type = -1;
    // The ink at full strength in its alternate space (DeviceGray, DeviceRGB,
    // DeviceCMYK, ICCBased or Lab; DeviceGray when the alternate could not be
    // reduced). No profile, names, base or tint of its own.
    colr::ColorSpec alternate;
    // This ink alone at a tint: (tint, 1, out, n); empty when the tint
    // transform could not be read or prepared.
    colr::TintFn tint;
};

// A spot ink as the separation plates see it.
struct SpotInk {
    std::string name;
    colr::ColorSpec spec;  // the ink's alternate colour
    colr::TintFn tint;
    double density = 1.0;
    bool in_file = true;  // not minted
};

class InkCache {
public:
    std::vector<DocInk> inks;
    std::vector<std::string> notes;
    // The document's highest object number when scanned.
    int64_t stamp = -1;
};

// The document's inks in scan order (page ColorSpace resources, then every
// Separation and DeviceN array of the file, then minted arrays; the first
// array naming an ink decides its data), rescanning when the cache is
// missing or stale. The scan's notes are appended to `notes` when given.
// Never throws. The caller holds the document lock.
std::vector<DocInk> document_inks(Doc& doc, std::vector<std::string>* notes = nullptr);

// The document's inks that are not process inks, in the same order.
std::vector<SpotInk> separation_spot_inks(Doc& doc);

// Finds a Separation array of the file for a colourant (a leading "/" is
// ignored); writes its object id. False when none names it or the document
// cannot be read.
bool find_separation_space(Doc& doc, const std::string& name, QPDFObjGen* id = nullptr);

}  // namespace pdfm
