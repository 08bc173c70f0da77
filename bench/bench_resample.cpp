#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <sys/resource.h>
#include <vector>

#include "ImageSurface.h"
#include "PageFaults.h"
#include "QuadWarp.h"
#include "SurfaceRescale.h"

#ifdef DAUBRICK_BENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

std::unique_ptr<ImageSurfaceBase> noiseSurface(int w, int h)
{
    auto s = std::make_unique<ImageSurfaceBase>(w, h);
    QRandomGenerator rng(1234);
    unsigned int *p = s->pixels();
    for (qsizetype i = 0, n = qsizetype(w) * h; i < n; ++i)
        p[i] = rng.generate() | 0x80000000u;
    return s;
}

// The CPU time of every thread of the process (the pool's and OpenCV's
// workers too) per iteration: on a shared machine it moves far less with
// the load than the wall clock does.
class ProcessCpu
{
public:
    explicit ProcessCpu(benchmark::State &state) : m_state(state), m_start(seconds()) { }
    void report()
    {
        const double iterations = m_state.iterations() > 0 ? double(m_state.iterations()) : 1.0;
        m_state.counters["cpu_ms_per_iter"] = (seconds() - m_start) * 1000.0 / iterations;
    }

private:
    static double seconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    benchmark::State &m_state;
    double m_start;
};

// Destination megapixels per second.
void setRate(benchmark::State &state, qint64 pixels)
{
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// Every row resamples the same 6000 x 4000 pixels on 8 threads.
constexpr int sourceWidth = 6000;
constexpr int sourceHeight = 4000;

const ImageSurfaceBase &benchSource()
{
    static const auto source = noiseSurface(sourceWidth, sourceHeight);
    return *source;
}

void useThreads(int count)
{
    QThreadPool::globalInstance()->setMaxThreadCount(count);
}

// As a layer is scaled: the surface takes a fresh buffer of the new size.
// The source is borrowed, so the loop holds no copy of it.
void rescaleFresh(benchmark::State &state, int w, int h, int threads = 8)
{
    useThreads(threads);
    const ImageSurfaceBase &source = benchSource();
    benchfaults::Counter faults(state);
    ProcessCpu cpu(state);
    for (auto _ : state) {
        ImageSurfaceBase s(const_cast<unsigned int *>(source.constPixels()), sourceWidth, sourceHeight);
        s.rescale(QRect(0, 0, w, h));
        benchmark::DoNotOptimize(s.constPixels());
    }
    faults.report();
    cpu.report();
    setRate(state, qint64(w) * h);
}

// Source to a destination kept across iterations, as the reference rows do.
void rescaleReused(benchmark::State &state, int w, int h)
{
    useThreads(8);
    const ImageSurfaceBase &source = benchSource();
    ImageSurfaceBase destination(w, h);
    destination.fill(0);
    benchfaults::Counter faults(state);
    ProcessCpu cpu(state);
    for (auto _ : state) {
        rescaleInto(source, destination.pixels(), destination.size());
        benchmark::DoNotOptimize(destination.constPixels());
    }
    faults.report();
    cpu.report();
    setRate(state, qint64(w) * h);
}

void BM_RescaleDown_6000x4000_to_1500x1000(benchmark::State &state)
{
    rescaleFresh(state, 1500, 1000);
}
BENCHMARK(BM_RescaleDown_6000x4000_to_1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescaleDown_6000x4000_to_1500x1000_reused(benchmark::State &state)
{
    rescaleReused(state, 1500, 1000);
}
BENCHMARK(BM_RescaleDown_6000x4000_to_1500x1000_reused)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescaleUp_6000x4000_to_9000x6000(benchmark::State &state)
{
    rescaleFresh(state, 9000, 6000);
}
BENCHMARK(BM_RescaleUp_6000x4000_to_9000x6000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on one thread: eight must be faster, fresh memory and all.
void BM_RescaleUp_6000x4000_to_9000x6000_oneThread(benchmark::State &state)
{
    rescaleFresh(state, 9000, 6000, 1);
    useThreads(8);
}
BENCHMARK(BM_RescaleUp_6000x4000_to_9000x6000_oneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescaleUp_6000x4000_to_9000x6000_reused(benchmark::State &state)
{
    rescaleReused(state, 9000, 6000);
}
BENCHMARK(BM_RescaleUp_6000x4000_to_9000x6000_reused)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef DAUBRICK_BENCH_OPENCV
// The reference rows: OpenCV's resize of the same pixels into a destination
// kept across iterations, on 8 threads.
void openCvResize(benchmark::State &state, int w, int h, int interpolation)
{
    cv::setNumThreads(8);
    const ImageSurfaceBase &source = benchSource();
    const cv::Mat src(sourceHeight, sourceWidth, CV_8UC4, const_cast<unsigned int *>(source.constPixels()));
    cv::Mat dst(h, w, CV_8UC4, cv::Scalar::all(0));
    benchfaults::Counter faults(state);
    ProcessCpu cpu(state);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(w, h), 0, 0, interpolation);
        benchmark::DoNotOptimize(dst.data);
    }
    faults.report();
    cpu.report();
    setRate(state, qint64(w) * h);
}

void BM_OpenCV_ResizeArea_6000x4000_to_1500x1000(benchmark::State &state)
{
    openCvResize(state, 1500, 1000, cv::INTER_AREA);
}
BENCHMARK(BM_OpenCV_ResizeArea_6000x4000_to_1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCV_ResizeCubic_6000x4000_to_9000x6000(benchmark::State &state)
{
    openCvResize(state, 9000, 6000, cv::INTER_CUBIC);
}
BENCHMARK(BM_OpenCV_ResizeCubic_6000x4000_to_9000x6000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A perspective quad about the size of the source, slightly tilted.
constexpr float perspective[4][2] = {{150.0f, 80.0f}, {3900.0f, 300.0f}, {3700.0f, 2900.0f}, {60.0f, 2700.0f}};

void BM_WarpQuad_4000x3000_perspective_oneThread(benchmark::State &state)
{
    const auto source = noiseSurface(4000, 3000);
    ImageSurfaceBase dst(4000, 3000);
    const QRect area = quadBounds(perspective).toAlignedRect() & dst.bounds();
    for (auto _ : state) {
        warpQuad(&dst, source.get(), perspective, StepRect(dst.bounds()));
        benchmark::DoNotOptimize(dst.constPixels());
    }
    setRate(state, qint64(area.width()) * area.height());
}
BENCHMARK(BM_WarpQuad_4000x3000_perspective_oneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the transform commands run it: 256-row strips on the global pool.
void BM_WarpQuad_4000x3000_perspective_strips(benchmark::State &state)
{
    const auto source = noiseSurface(4000, 3000);
    ImageSurfaceBase dst(4000, 3000);
    const QRect area = quadBounds(perspective).toAlignedRect() & dst.bounds();
    std::vector<StepRect> strips;
    for (int y = 0; y < dst.height(); y += 256)
        strips.emplace_back(0, y, dst.width() - 1, std::min(y + 255, dst.height() - 1));
    for (auto _ : state) {
        QtConcurrent::blockingMap(strips, [&](const StepRect &r) { warpQuad(&dst, source.get(), perspective, r); });
        benchmark::DoNotOptimize(dst.constPixels());
    }
    setRate(state, qint64(area.width()) * area.height());
}
BENCHMARK(BM_WarpQuad_4000x3000_perspective_strips)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
