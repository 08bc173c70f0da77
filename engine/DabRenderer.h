#ifndef DAUBRICK_DABRENDERER_H
#define DAUBRICK_DABRENDERER_H

// Lets round dabs into both planes of a paint surface take eight pixels at a
// time with AVX2 where the processor has it (the default); false keeps them
// to four with SSE2, so that tests and benchmarks can check both paths. The
// pixels are the same either way.
void setDabWideVectors(bool allowed);

#endif
