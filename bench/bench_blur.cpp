// Blur throughput on a 6000 x 4000 RGBA surface at step 1 on 8 threads of the
// global thread pool: the recursive Gaussian at three radii (its cost must
// not grow with the radius) and the tent blur at radius 20. Pixels are random
// colours with random alpha. Reports megapixels per second and the page
// faults of each iteration.
//
// With OpenCV found, cv::GaussianBlur on the same pixels (a CV_8UC4 Mat over
// the source surface) on 8 threads is the reference row. The Gaussian's
// radius is its sigma in pixels (the recursive coefficients are formed from
// alpha = 1.695 / radius), so the reference runs at sigma = radius, with the
// kernel size OpenCV derives from sigma and edges extended by their end
// pixels as ours are.

#include "BenchMain.h"
#include "BlurFilter.h"
#include "FilterBench.h"
#include "GaussianBlurFilter.h"
#include "PageFaults.h"

#include <QCoreApplication>
#include <QThreadPool>

#ifdef DAUBRICK_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int threads = 8;

using filterbench::run;

void BM_Gaussian(benchmark::State &state)
{
    filterbench::surfaces();
    GaussianBlurFilter filter;
    filter.setRadius(float(state.range(0)));
    benchfaults::Counter faults(state);
    run(state, filter);
}
BENCHMARK(BM_Gaussian)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef DAUBRICK_BENCH_OPENCV
void BM_OpenCVGaussian(benchmark::State &state)
{
    filterbench::Surfaces &s = filterbench::surfaces();
    const cv::Mat source(filterbench::height, filterbench::width, CV_8UC4, s.source.pixels());
    cv::Mat result(filterbench::height, filterbench::width, CV_8UC4, s.result.pixels());
    const double sigma = double(state.range(0));
    cv::setNumThreads(threads);
    benchfaults::Counter faults(state);
    for (auto _ : state)
        cv::GaussianBlur(source, result, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    state.counters["MPix/s"] =
        benchmark::Counter(double(filterbench::width) * filterbench::height * 1e-6 * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCVGaussian)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_Tent(benchmark::State &state)
{
    filterbench::surfaces();
    BlurFilter filter;
    filter.setBlurSize(float(state.range(0)));
    benchfaults::Counter faults(state);
    run(state, filter);
}
BENCHMARK(BM_Tent)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    return benchmain::run(argc, argv);
}
