#ifndef DAUBRICK_CPUFEATURES_H
#define DAUBRICK_CPUFEATURES_H

// What the processor offers, filled once at start-up. Every flag is false
// until detectCpuFeatures() has run. Only sse2 decides anything: the program
// refuses to start without it.
struct CpuFeatures
{
    bool sse3 = false;
    bool ssse3 = false;
    bool fma3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool sse4a = false;
    bool xop = false;
    bool fma4 = false;
    bool x64 = false;
};

// The registers of the leaves the flags come from. A leaf the processor does
// not offer is never read, so its registers stay zero.
struct CpuIdLeaves
{
    unsigned int highestStandard = 0; // leaf 0, EAX
    unsigned int highestExtended = 0; // leaf 0x80000000, EAX
    unsigned int standardEcx = 0;     // leaf 1
    unsigned int standardEdx = 0;
    unsigned int extendedEcx = 0;     // leaf 0x80000001
    unsigned int extendedEdx = 0;
};

extern CpuFeatures cpuFeatures;

// Reads the processor and fills cpuFeatures.
void detectCpuFeatures();
// The flags that the given leaves report; leaf 1 counts only when the highest
// standard leaf is not 0, leaf 0x80000001 only when the highest extended leaf
// is above 0x80000000.
CpuFeatures cpuFeaturesFromLeaves(const CpuIdLeaves &leaves);
// The leaves of the processor this runs on.
CpuIdLeaves readCpuIdLeaves();

#endif
