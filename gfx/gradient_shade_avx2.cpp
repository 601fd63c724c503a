// The gradients' loops (gradient_shade_kernels.h) for processors with AVX2,
// which shadeGradient takes where the processor has it. Compiled with AVX2
// and without fused multiply-adds (gfx/CMakeLists.txt): the same pixels as
// the baseline loops.
#if defined(__x86_64__) && defined(__AVX2__)
#define VXM_GRADIENT_SHADE_ISA avx2
#include "gfx/gradient_shade_kernels.h"
#endif
