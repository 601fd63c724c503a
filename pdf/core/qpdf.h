#pragma once
// The qpdf headers the PDF engine uses. The build switches qpdf's legacy
// PointerHolder compatibility off for everything that links the engine.

#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
