#pragma once
// The qpdf headers the PDF engine uses, with qpdf's legacy PointerHolder
// compatibility switched off (it is unused here, and leaving the switch
// undefined makes every file that includes qpdf warn).

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
