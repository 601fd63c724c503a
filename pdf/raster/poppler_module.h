// The entry points of the program's poppler module (libvxm_poppler.so, built
// from poppler_module.cpp): plain C, so that page_image.cpp opens it on first
// use (platform/core/shared_library.h) and takes each one by name, and only
// the module links poppler. Not thread-safe on one document.
#pragma once

#include <cstdint>

extern "C" {

struct VXMPopplerModuleDoc;

// From now on poppler's complaints about damaged files (on standard error)
// are dropped.
void vxm_poppler_quiet();

// The document in bytes (read in place: they outlive it); null when poppler
// cannot open them or the document is locked.
VXMPopplerModuleDoc* vxm_poppler_open(const char* bytes, int size);
void vxm_poppler_close(VXMPopplerModuleDoc* doc);
int vxm_poppler_page_count(const VXMPopplerModuleDoc* doc);

// The boxes vxm_poppler_page_box reads.
enum { VXM_POPPLER_MEDIA_BOX = 0, VXM_POPPLER_CROP_BOX = 1 };

// Page pageIndex's box in points and its own quarter turns (its /Rotate);
// 0 for a page poppler cannot make.
int vxm_poppler_page_box(const VXMPopplerModuleDoc* doc, int pageIndex, int box, double* width, double* height,
                         int* quarters);

// Page pageIndex drawn with antialiasing, at xres x yres dots per inch, its
// top-left width x height pixels, turned by turns quarters beyond its own
// /Rotate, on paper (0xAARRGGBB), into argb: width x height premultiplied
// 0xAARRGGBB pixels, rows of width. *drawnWidth and *drawnHeight get the size
// poppler made (the pixels beyond it are left as they were); 0 when it made none.
int vxm_poppler_render(const VXMPopplerModuleDoc* doc, int pageIndex, double xres, double yres, int width, int height,
                       int turns, uint32_t paper, uint32_t* argb, int* drawnWidth, int* drawnHeight);

}  // extern "C"
