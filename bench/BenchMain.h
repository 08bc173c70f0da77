// The end of every benchmark's main(): once the program has set up what its
// benchmarks need, run those the command line selects.
#pragma once

#include <FreeImage.h>
#include <benchmark/benchmark.h>

namespace benchmain {

inline int run(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// For benchmarks that load or save images through FreeImage.
inline int runWithFreeImage(int argc, char **argv)
{
    FreeImage_Initialise();
    run(argc, argv);
    FreeImage_DeInitialise();
    return 0;
}

} // namespace benchmain
