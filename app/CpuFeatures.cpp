/*
 * Reads the processor's cpuid leaves and turns single register bits into feature flags. Reading
 * and decoding are separate steps, so cpuFeaturesFromLeaves() also works on leaves filled in by
 * hand.
 */
#include "CpuFeatures.h"

#include <cpuid.h>

CpuFeatures cpuFeatures;

namespace {
bool bit(unsigned int reg, int n)
{
    // Example: with 0x04000000 in standardEdx, bit 26 gives 1, so sse2 is true.
    return (reg >> n) & 1u;
}
} // namespace

CpuFeatures cpuFeaturesFromLeaves(const CpuIdLeaves &l)
{
    CpuFeatures f;
    if (l.highestStandard != 0) {
        f.sse3 = bit(l.standardEcx, 0);
        f.ssse3 = bit(l.standardEcx, 9);
        f.fma3 = bit(l.standardEcx, 12);
        f.sse41 = bit(l.standardEcx, 19);
        f.sse42 = bit(l.standardEcx, 20);
        f.avx = bit(l.standardEcx, 28);
        f.mmx = bit(l.standardEdx, 23);
        f.sse = bit(l.standardEdx, 25);
        f.sse2 = bit(l.standardEdx, 26);
    }
    // The limit is strict because leaf 0x80000001 has to exist; a highest leaf of exactly
    // 0x80000000 offers nothing beyond itself.
    if (l.highestExtended > 0x80000000u) {
        f.sse4a = bit(l.extendedEcx, 6);
        f.xop = bit(l.extendedEcx, 11);
        f.fma4 = bit(l.extendedEcx, 16);
        f.x64 = bit(l.extendedEdx, 29);
    }
    return f;
}

CpuIdLeaves readCpuIdLeaves()
{
    CpuIdLeaves l;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    // Kept at once, since the next __cpuid overwrites all four variables.
    l.highestStandard = a;
    __cpuid(0x80000000u, a, b, c, d);
    l.highestExtended = a;
    if (l.highestStandard != 0) {
        __cpuid(1, a, b, c, d);
        l.standardEcx = c;
        l.standardEdx = d;
    }
    if (l.highestExtended > 0x80000000u) {
        __cpuid(0x80000001u, a, b, c, d);
        l.extendedEcx = c;
        l.extendedEdx = d;
    }
    return l;
}

void detectCpuFeatures()
{
    cpuFeatures = cpuFeaturesFromLeaves(readCpuIdLeaves());
}
