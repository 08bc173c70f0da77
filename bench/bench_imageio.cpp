// Image files in and out at full size: PNG export of a 24-megapixel
// composite (the wait for "Save As"), and opening 24-megapixel photos (JPEG
// stored upright and turned, progressive JPEG, PNG, TIFF) as projects next
// to FreeImage's own decode of the same files. Opening decodes in the
// decoder program, so these rows count its start and the hand-over too.
// Beside them, opening a 3-megapixel file of each of the other formats the
// tests make (tests/common/MadeImageFiles.h), and the tests' camera raw
// file: most of their decoders read the file a few bytes at a time. And
// PNGs of 64 x 64 (what an open costs beside the decoding) and of 12000 x
// 12000 at 24 bits, each opened as a project and onto a layer.
//
// The source builds at older revisions of the program too, as
// scripts/bench-compare.sh builds it there: it calls nothing of the program
// but Project::fromImageFile, loadImageFile and exportImage.
#include "BenchMain.h"
#include "ImageExport.h"
#include "ImageImport.h"
#include "MadeImageFiles.h"
#include "PageFaults.h"
#include "ProcessTreeCpu.h"
#include "Project.h"
#include "SaveSettings.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// A photograph-like composite: smooth gradients with a little noise, so that
// the encoder's filters and deflate see realistic work.
std::vector<unsigned int> composite(int w, int h)
{
    std::vector<unsigned int> pixels(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned noise = (seed >> 28) & 7;
            const unsigned r = (x * 255 / w + noise) & 0xff;
            const unsigned g = (y * 255 / h + noise) & 0xff;
            const unsigned b = ((x + y) * 255 / (w + h)) & 0xff;
            pixels[size_t(y) * w + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

void BM_PngExport(benchmark::State &state)
{
    const int w = 6000, h = 4000;
    const std::vector<unsigned int> pixels = composite(w, h);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("composite.png"));
    SaveSettings settings;
    settings.format = SaveSettings::Png;
    for (auto _ : state) {
        if (!exportImage(path, pixels.data(), w, h, 72, settings, nullptr))
            state.SkipWithError("export failed");
    }
    const double bytes = double(w) * h * 4;
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;

// A minimal EXIF block holding nothing but the orientation.
QByteArray exifWithOrientation(int orientation)
{
    const unsigned char bytes[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, // header, IFD at 8
                                   1, 0,                                                  // one entry
                                   0x12, 0x01, 3, 0, 1, 0, 0, 0, BYTE(orientation), 0, 0, 0,
                                   0, 0, 0, 0}; // no next IFD
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// Where the files the rows open are kept: a folder named by
// DAUBRICK_BENCH_FILES, shared by every process of a run (so that
// scripts/bench-compare.sh writes them once, not once a process), or a
// temporary one of this process's own. A file already there is taken as it
// is; each is written under another name and then renamed, so that none is
// ever seen half written.
class BenchFiles
{
public:
    BenchFiles()
        : m_shared(qEnvironmentVariable("DAUBRICK_BENCH_FILES"))
    {
        if (!m_shared.isEmpty())
            QDir().mkpath(m_shared);
    }
    bool valid() const { return m_shared.isEmpty() ? m_own.isValid() : QFileInfo(m_shared).isDir(); }
    QString filePath(const QString &name) const
    {
        return m_shared.isEmpty() ? m_own.filePath(name) : m_shared + QLatin1Char('/') + name;
    }
    // The file, written by write (given a path) unless it is there already;
    // false when it could not be.
    bool make(const QString &path, const std::function<bool(const QString &)> &write) const
    {
        if (QFileInfo::exists(path))
            return true;
        const QString partial = path + QStringLiteral(".%1.partial").arg(QCoreApplication::applicationPid());
        const bool written = write(partial) && QFile::rename(partial, path);
        QFile::remove(partial);
        return written || QFileInfo::exists(path);
    }

private:
    QString m_shared;
    QTemporaryDir m_own;
};

const BenchFiles &benchFiles()
{
    static const BenchFiles instance;
    return instance;
}

// The 24-megapixel photos, written once: JPEGs upright and tagged as
// turned, a progressive JPEG, a PNG and a TIFF.
enum Photo { Upright = 1, Turned = 6, Progressive = 10, Png = 11, Tiff = 12 };

class Photos
{
public:
    Photos()
    {
        const std::vector<unsigned int> pixels = composite(PhotoWidth, PhotoHeight);
        FIBITMAP *b = FreeImage_Allocate(PhotoWidth, PhotoHeight, 24);
        for (int y = 0; y < PhotoHeight; ++y) {
            BYTE *row = FreeImage_GetScanLine(b, PhotoHeight - 1 - y);
            for (int x = 0; x < PhotoWidth; ++x) {
                const unsigned p = pixels[size_t(y) * PhotoWidth + x];
                row[3 * x + FI_RGBA_BLUE] = BYTE(p);
                row[3 * x + FI_RGBA_GREEN] = BYTE(p >> 8);
                row[3 * x + FI_RGBA_RED] = BYTE(p >> 16);
            }
        }
        const auto save = [b](FREE_IMAGE_FORMAT format, int flags) {
            return [b, format, flags](const QString &path) {
                return bool(FreeImage_Save(format, b, QFile::encodeName(path).constData(), flags));
            };
        };
        const BenchFiles &files = benchFiles();
        m_ok = files.valid() && files.make(QFile::decodeName(path(Upright)), save(FIF_JPEG, 90))
               && files.make(QFile::decodeName(path(Progressive)), save(FIF_JPEG, 90 | JPEG_PROGRESSIVE))
               && files.make(QFile::decodeName(path(Png)), save(FIF_PNG, PNG_Z_DEFAULT_COMPRESSION))
               && files.make(QFile::decodeName(path(Tiff)), save(FIF_TIFF, TIFF_DEFAULT));
        const QByteArray exif = exifWithOrientation(6);
        FITAG *tag = FreeImage_CreateTag();
        FreeImage_SetTagKey(tag, "ExifRaw");
        FreeImage_SetTagType(tag, FIDT_BYTE);
        FreeImage_SetTagCount(tag, DWORD(exif.size()));
        FreeImage_SetTagLength(tag, DWORD(exif.size()));
        FreeImage_SetTagValue(tag, exif.constData());
        FreeImage_SetMetadata(FIMD_EXIF_RAW, b, "ExifRaw", tag);
        FreeImage_DeleteTag(tag);
        m_ok = m_ok && files.make(QFile::decodeName(path(Turned)), save(FIF_JPEG, 90));
        FreeImage_Unload(b);
    }
    bool ok() const { return m_ok; }
    QByteArray path(int photo) const
    {
        const char *suffix = photo == Png ? "png" : photo == Tiff ? "tif" : "jpg";
        return QFile::encodeName(
            benchFiles().filePath(QStringLiteral("photo-%1.%2").arg(photo).arg(QLatin1String(suffix))));
    }

private:
    bool m_ok = false;
};

const Photos &photos()
{
    static const Photos instance;
    return instance;
}

// The photo the row names; empty, with the row skipped, when it could not
// be written.
QString photoFor(benchmark::State &state)
{
    if (!photos().ok()) {
        state.SkipWithError("no test photo");
        return QString();
    }
    return QFile::decodeName(photos().path(int(state.range(0))));
}

// The reference: FreeImage's bare decode of the file into its own 24-bit
// bitmap.
void BM_DecodeFreeImage(benchmark::State &state)
{
    const QByteArray path = photos().path(int(state.range(0)));
    if (!photos().ok()) {
        state.SkipWithError("no test photo");
        return;
    }
    benchfaults::Counter faults(state);
    for (auto _ : state) {
        FIBITMAP *b = FreeImage_Load(FreeImage_GetFileType(path.constData(), 0), path.constData(), 0);
        if (!b)
            state.SkipWithError("decode failed");
        FreeImage_Unload(b);
    }
}

// Opens the file as "Open" does, once an iteration. Once before the loop
// too, untimed: a row runs alone in its process, so that open bears what
// only a program's first one does (the decoder program's start, which the
// program makes at its own start, ahead of need, and memory made ready for
// no picture yet), which a loop of a row's few iterations would count as
// the cost of every open.
void openAsProject(benchmark::State &state, const QString &path)
{
    delete Project::fromImageFile(path);
    benchfaults::Counter faults(state);
    benchcpu::Counter cpu(state);
    for (auto _ : state) {
        Project *project = Project::fromImageFile(path);
        if (!project)
            state.SkipWithError("open failed");
        delete project;
    }
}

// What "Open" does with an image file, up to a project whose layer holds the
// pixels.
void BM_OpenProject(benchmark::State &state)
{
    const QString path = photoFor(state);
    if (path.isEmpty())
        return;
    openAsProject(state, path);
}

// The files of the other formats, each written when a row first needs it.
class MadeFiles
{
public:
    static constexpr int Width = 2048;
    static constexpr int Height = 1536;

    // The file of the kind; empty when it could not be written.
    QString path(madeimages::Kind kind)
    {
        if (kind == madeimages::Kind::CameraRaw)
            return QStringLiteral(DAUBRICK_BENCH_TESTDATA "/") + QLatin1String(madeimages::cameraRawSample());
        const auto known = m_paths.find(kind);
        if (known != m_paths.end())
            return known->second;
        QString path;
        for (const madeimages::Format &format : madeimages::formats()) {
            if (format.kind == kind)
                path = benchFiles().filePath(QStringLiteral("made.%1").arg(QLatin1String(format.suffix)));
        }
        const auto write = [kind](const QString &to) { return madeimages::writeMadeImage(kind, to, Width, Height); };
        if (!benchFiles().valid() || path.isEmpty() || !benchFiles().make(path, write))
            path.clear();
        m_paths[kind] = path;
        return path;
    }

private:
    std::map<madeimages::Kind, QString> m_paths;
};

MadeFiles &madeFiles()
{
    static MadeFiles instance;
    return instance;
}

// Runs a row's loop on a file, or skips the row where the file could not
// be written.
using FileRow = void (*)(benchmark::State &, const QString &);
void onFile(benchmark::State &state, const QString &path, FileRow row)
{
    if (path.isEmpty()) {
        state.SkipWithError("no test file");
        return;
    }
    row(state, path);
}

// "Open" of a file of one of the other formats.
void openMadeFile(benchmark::State &state, madeimages::Kind kind)
{
    onFile(state, madeFiles().path(kind), openAsProject);
}

// A small picture, where what every open costs beside the decoding shows:
// a PNG of 64 x 64, written once a run.
QString smallPng()
{
    const QString path = benchFiles().filePath(QStringLiteral("small.png"));
    const auto write = [](const QString &to) {
        FIBITMAP *b = FreeImage_Allocate(64, 64, 24);
        if (!b)
            return false;
        for (int y = 0; y < 64; ++y) {
            BYTE *row = FreeImage_GetScanLine(b, y);
            for (int i = 0; i < 3 * 64; ++i)
                row[i] = BYTE(i * 5 + y * 3);
        }
        const bool saved = FreeImage_Save(FIF_PNG, b, QFile::encodeName(to).constData(), PNG_DEFAULT);
        FreeImage_Unload(b);
        return saved;
    };
    return benchFiles().valid() && benchFiles().make(path, write) ? path : QString();
}

// "Open" of the small PNG.
void BM_OpenSmallPng(benchmark::State &state)
{
    onFile(state, smallPng(), openAsProject);
}

// Two opens of the small PNG right after a 24-megapixel photo, the JPEG
// (whose pixels a decoder keeps in memory of its own) or the PNG (in its
// heap): what the memory made ready for a picture the photo's size costs
// the opens that follow it. The photo's own open is left out of the time
// and of tree_cpu_ms, which counts the two small opens an iteration.
void BM_OpenSmallPngAfterPhoto(benchmark::State &state)
{
    const QString photo = photoFor(state);
    const QString small = smallPng();
    if (photo.isEmpty() || small.isEmpty()) {
        state.SkipWithError("no test file");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        delete Project::fromImageFile(photo);
        state.ResumeTiming();
        const double before = benchcpu::treeSeconds();
        for (int i = 0; i < 2; ++i) {
            Project *project = Project::fromImageFile(small);
            if (!project)
                state.SkipWithError("open failed");
            delete project;
        }
        cpu += benchcpu::treeSeconds() - before;
    }
    state.counters["tree_cpu_ms"] = cpu * 1000.0 / double(qMax<benchmark::IterationCount>(1, state.iterations()));
}

// A large picture of 24 bits a pixel, whose memory the program makes ready
// while it is decoded: a PNG of 12000 x 12000, a smooth gradient with a
// little noise, written once with the fastest compression so that making it
// costs a few seconds.
constexpr int LargeSide = 12000;

QString largePng()
{
    const QString path = benchFiles().filePath(QStringLiteral("large-%1.png").arg(LargeSide));
    const auto write = [](const QString &to) {
        FIBITMAP *b = FreeImage_Allocate(LargeSide, LargeSide, 24);
        if (!b)
            return false;
        uint32_t seed = 2718;
        for (int y = 0; y < LargeSide; ++y) {
            BYTE *row = FreeImage_GetScanLine(b, y);
            for (int x = 0; x < LargeSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const unsigned noise = (seed >> 30) & 1;
                row[3 * x + FI_RGBA_RED] = BYTE(x * 255 / LargeSide + noise);
                row[3 * x + FI_RGBA_GREEN] = BYTE(y * 255 / LargeSide + noise);
                row[3 * x + FI_RGBA_BLUE] = BYTE((x + y) * 255 / (2 * LargeSide));
            }
        }
        const bool saved = FreeImage_Save(FIF_PNG, b, QFile::encodeName(to).constData(), PNG_Z_BEST_SPEED);
        FreeImage_Unload(b);
        return saved;
    };
    return benchFiles().valid() && benchFiles().make(path, write) ? path : QString();
}

// "Open" of the large PNG, up to a project whose layer holds the pixels.
void BM_OpenLargePng(benchmark::State &state)
{
    onFile(state, largePng(), openAsProject);
}

// "Open Onto Layer": the file to the 32-bit, upright bitmap, each
// iteration, after one untimed (see openAsProject).
void importRepeatedly(benchmark::State &state, const QString &path)
{
    FreeImage_Unload(loadImageFile(path));
    benchfaults::Counter faults(state);
    benchcpu::Counter cpu(state);
    for (auto _ : state) {
        FIBITMAP *bitmap = loadImageFile(path);
        if (!bitmap)
            state.SkipWithError("import failed");
        FreeImage_Unload(bitmap);
    }
}

// "Open Onto Layer" of the large PNG: the file to the 32-bit, upright
// bitmap.
void BM_ImportLargePng(benchmark::State &state)
{
    onFile(state, largePng(), importRepeatedly);
}

// "Open Onto Layer" of the small PNG.
void BM_ImportSmallPng(benchmark::State &state)
{
    onFile(state, smallPng(), importRepeatedly);
}

// A row of BM_OpenProject for each of them, named by its format.
bool registerMadeFileRows()
{
    for (const madeimages::Format &format : madeimages::formats()) {
        const madeimages::Kind kind = format.kind;
        const std::string name = std::string("BM_OpenProject/") + format.name;
        benchmark::RegisterBenchmark(name.c_str(), [kind](benchmark::State &state) { openMadeFile(state, kind); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}

// The import alone: the file to the 32-bit, upright bitmap.
void BM_JpegImport(benchmark::State &state)
{
    const QString path = photoFor(state);
    if (!path.isEmpty())
        importRepeatedly(state, path);
}

} // namespace

BENCHMARK(BM_PngExport)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
// Rows by photo: 1 and 6 the JPEG upright and turned, 10 progressive, 11 the
// PNG, 12 the TIFF.
BENCHMARK(BM_DecodeFreeImage)->ArgName("photo")->Arg(Upright)->Arg(Turned)->Arg(Progressive)->Arg(Png)->Arg(Tiff)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegImport)->ArgName("photo")->Arg(Upright)->Arg(Turned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenProject)->ArgName("photo")->Arg(Upright)->Arg(Turned)->Arg(Progressive)->Arg(Png)->Arg(Tiff)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSmallPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportSmallPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSmallPngAfterPhoto)->ArgName("photo")->Arg(Upright)->Arg(Png)->Iterations(10)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenLargePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportLargePng)->Unit(benchmark::kMillisecond)->UseRealTime();
// Then BM_OpenProject/<format>, one row for each format of
// tests/common/MadeImageFiles.h.
[[maybe_unused]] const bool madeFileRowsRegistered = registerMadeFileRows();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchmain::runWithFreeImage(argc, argv);
}
