/*
 * Compresses a surface's pixels into channel planes for saving and inflates such planes back into
 * pixels for opening, on a private thread pool or, when the thread count is 1, on the calling
 * thread. ChunkCompressor queues row chunks from the top and takes them from the front of its
 * queue, waiting for each, so the output order is fixed whatever order the workers end in.
 * ChunkInflater queues tiles whose workers write straight into the surface's pixel buffer, and it
 * remembers a failure until finish() reports it. Both count the bytes of queued work to bound
 * memory.
 */
#include "ProjectFileChunks.h"

#include "ImageSurface.h"
#include "TsanAnnotations.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {

// What each plane of a tile inflates into at a time before it is woven
// into the pixels.
constexpr qint64 InflateBlockBytes = 64 * 1024;

// Each compressor or inflater reads this once, in its constructor, so a change applies to the next
// one created and not to work under way.
std::atomic<int> requestedChunkThreads {0};

// A pool of its own: saving and opening hold the calling thread until their
// planes are done, whatever else has work queued on the global pool.
QThreadPool *chunkThreadPool()
{
    static QThreadPool pool;
    return &pool;
}

// Writes count consecutive channels of n pixels, one plane each; a
// monochrome surface stores its grey level in channel 0 and is opaque.
void weavePlanes(unsigned int *d, const uchar *const *planes, int count, int firstChannel, bool monochrome, int n)
{
    // The grey byte is repeated in the three colour channels under full alpha: 0x80 becomes
    // 0xff808080. Only the first plane is read.
    if (monochrome) {
        const uchar *g = planes[0];
        for (int i = 0; i < n; ++i)
            d[i] = 0xff000000u | unsigned(g[i]) * 0x010101u;
    } else if (count == 4 && firstChannel == 0) {
        const uchar *b = planes[0];
        const uchar *g = planes[1];
        const uchar *r = planes[2];
        const uchar *a = planes[3];
        for (int i = 0; i < n; ++i)
            d[i] = unsigned(b[i]) | unsigned(g[i]) << 8 | unsigned(r[i]) << 16 | unsigned(a[i]) << 24;
    } else {
        for (int p = 0; p < count; ++p) {
            // For channel 2 the shift is 16 and keep is 0xff00ffff, so the other channels survive.
            // Whole pixels are read and rewritten, so two workers must not share pixels even when
            // their channels differ.
            const int shift = (firstChannel + p) * 8;
            const unsigned int keep = ~(0xffu << shift);
            const uchar *s = planes[p];
            for (int i = 0; i < n; ++i)
                d[i] = (d[i] & keep) | unsigned(s[i]) << shift;
        }
    }
}

// Counts the streams that inflateInit accepted, so that every return path ends exactly those. The
// zeroed fields select zlib's default allocator.
struct InflateStreams {
    z_stream streams[4] = {};
    int open = 0;
    ~InflateStreams()
    {
        for (int i = 0; i < open; ++i)
            inflateEnd(&streams[i]);
    }
};

// Inflates the planes (u32 big-endian size, then a zlib stream; the sizes
// were checked) side by side, a block at a time, into the tile's pixels of
// a buffer stride pixels wide. Each stream must give exactly the tile's
// bytes and end there.
bool inflateTilePlanes(unsigned int *pixels, int stride, const QRect &tile, int firstChannel, bool monochrome,
                       const QList<QByteArray> &planes)
{
    const int count = int(planes.size());
    if (count < 1 || count > 4 || tile.isEmpty())
        return false;
    const qint64 total = qint64(tile.width()) * tile.height();
    InflateStreams z;
    for (int p = 0; p < count; ++p) {
        const QByteArray &data = planes.at(p);
        if (data.size() < 4 || inflateInit(&z.streams[p]) != Z_OK)
            return false;
        ++z.open;
        z.streams[p].next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData())) + 4;
        z.streams[p].avail_in = uInt(data.size() - 4);
    }
    const qint64 block = std::min(InflateBlockBytes, total);
    // Holds one block for each plane, end to end. A failed allocation becomes an ordinary false
    // instead of an exception inside a worker.
    std::unique_ptr<uchar[]> buffer(new (std::nothrow) uchar[size_t(block) * count]);
    if (!buffer)
        return false;
    const uchar *sources[4] = {};
    for (qint64 done = 0; done < total;) {
        const qint64 n = std::min(block, total - done);
        const bool last = done + n == total;
        for (int p = 0; p < count; ++p) {
            z_stream &stream = z.streams[p];
            stream.next_out = buffer.get() + block * p;
            stream.avail_out = uInt(n);
            // Before the last block a stream must fill its output and still be open; at the last
            // it must also end. A stream that is too short, too long or damaged fails one of these
            // tests.
            const int result = inflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (stream.avail_out != 0 || result != (last ? Z_STREAM_END : Z_OK))
                return false;
        }
        // The block runs on over the tile's rows.
        for (qint64 at = done, taken = 0; taken < n;) {
            // Blocks need not end at a row's end. A 300 x 300 tile has 90000 pixels, so its second
            // block starts at pixel 65536, which is row 218, column 136; the first run is then 164
            // pixels and whole rows follow.
            const int row = int(at / tile.width());
            const int column = int(at % tile.width());
            const int run = int(std::min<qint64>(n - taken, tile.width() - column));
            for (int p = 0; p < count; ++p)
                sources[p] = buffer.get() + block * p + taken;
            unsigned int *d = pixels + qsizetype(tile.y() + row) * stride + tile.x() + column;
            weavePlanes(d, sources, count, firstChannel, monochrome, run);
            at += run;
            taken += run;
        }
        done += n;
    }
    return true;
}

} // namespace

namespace ProjectFileChunks {

void setThreadCount(int threads)
{
    requestedChunkThreads.store(std::max(0, threads));
}

int threadCount()
{
    const int requested = requestedChunkThreads.load();
    return requested > 0 ? requested : std::max(1, QThread::idealThreadCount());
}

} // namespace ProjectFileChunks

// ---------------------------------------------------------------------------
// Saving

struct ChunkCompressor::Plane {
    QByteArray data;
    bool complete = false;
    QFuture<void> done;
};

// One row chunk under way; bytes is the amount it added to m_bytesInFlight, kept so that next()
// subtracts the same.
struct ChunkCompressor::Pending {
    int y = 0;
    int rows = 0;
    qint64 bytes = 0;
    std::vector<std::unique_ptr<Plane>> planes;
};

ChunkCompressor::ChunkCompressor(const ImageSurfaceBase *surface)
    : m_surface(surface)
    , m_rows(surface->chunkRows().height())
    , m_channels(surface->isMonochrome() ? 1 : 4)
    , m_threads(ProjectFileChunks::threadCount())
{
}

// Workers hold bare pointers to the planes and the surface, so neither may go away before they
// end.
ChunkCompressor::~ChunkCompressor()
{
    for (const auto &pending : m_pending) {
        for (const auto &plane : pending->planes) {
            plane->done.waitForFinished();
            Tsan::joined(plane.get());
        }
    }
}

void ChunkCompressor::topUp()
{
    const int width = m_surface->width();
    // With 8 threads and four channels the limit is 16 planes, or four chunks.
    const int height = m_surface->height();
    // On one thread each chunk is done before the next is made.
    const int planeLimit = m_threads == 1 ? m_channels : std::max(m_channels, 2 * m_threads);
    while (m_nextY < height) {
        const int rows = std::min(m_rows, height - m_nextY);
        // Counts each plane twice, for the extracted bytes and the compressed copy that exist
        // together: 1000 x 100 pixels in four channels count as 800000.
        const qint64 bytes = qint64(width) * rows * m_channels * 2;
        // An empty queue takes a chunk of whatever size, otherwise one larger than the byte limit
        // would never be queued.
        if (!m_pending.empty()
            && (m_planesInFlight + m_channels > planeLimit
                || m_bytesInFlight + bytes > ProjectFileChunks::ChunkBytesInFlight))
            return;
        auto pending = std::make_unique<Pending>();
        pending->y = m_nextY;
        pending->rows = rows;
        pending->bytes = bytes;
        for (int channel = 0; channel < m_channels; ++channel) {
            auto plane = std::make_unique<Plane>();
            // The plane lives on the heap, so this pointer stays good while its owner moves into
            // the queue.
            Plane *out = plane.get();
            const auto work = [surface = m_surface, y = m_nextY, width, rows, channel, out] {
                // Out of memory fails the save rather than reach the pool.
                try {
                    const QByteArray extracted = surface->extractChannel(0, y, width, rows, channel);
                    out->data = qCompress(extracted, ProjectFileChunks::CompressionLevel);
                    out->complete = extracted.size() == qsizetype(width) * rows && !out->data.isEmpty();
                } catch (const std::bad_alloc &) {
                    out->data = QByteArray();
                    out->complete = false;
                }
            };
            if (m_threads == 1)
                work();
            else
                out->done = QtConcurrent::run(chunkThreadPool(), Tsan::job(out, work));
            pending->planes.push_back(std::move(plane));
        }
        m_planesInFlight += m_channels;
        m_bytesInFlight += bytes;
        m_nextY += rows;
        m_pending.push_back(std::move(pending));
    }
}

bool ChunkCompressor::next(Chunk *chunk)
{
    topUp();
    if (m_pending.empty())
        return false;
    std::unique_ptr<Pending> first = std::move(m_pending.front());
    m_pending.pop_front();
    // The chunk's share is given back before waiting for it, which lets topUp() queue a successor
    // at once. On one thread that would compress a second chunk early, so it is left to the next
    // call.
    m_planesInFlight -= int(first->planes.size());
    m_bytesInFlight -= first->bytes;
    // The workers go on with the chunks behind while this one is written.
    if (m_threads > 1)
        topUp();
    chunk->y = first->y;
    chunk->rows = first->rows;
    chunk->planes.clear();
    chunk->complete = true;
    for (const auto &plane : first->planes) {
        plane->done.waitForFinished();
        Tsan::joined(plane.get());
        chunk->complete = chunk->complete && plane->complete;
        // The data may be taken only after the wait above, since the worker writes it until then.
        chunk->planes.append(std::move(plane->data));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Opening

struct ChunkInflater::Job {
    unsigned int *pixels = nullptr;
    int stride = 0;
    QRect tile;
    int firstChannel = 0;
    bool monochrome = false;
    QList<QByteArray> planes;
    qint64 bytes = 0;
    bool ok = false;
    QFuture<void> done;

    void run() { ok = inflateTilePlanes(pixels, stride, tile, firstChannel, monochrome, planes); }
};

ChunkInflater::ChunkInflater(ImageSurfaceBase *surface)
    : m_surface(surface)
    , m_threads(ProjectFileChunks::threadCount())
{
}

ChunkInflater::~ChunkInflater()
{
    finish();
}

// Waits for the oldest job, even if later ones are already done, and records its failure for good.
void ChunkInflater::retireFirst()
{
    std::unique_ptr<Job> first = std::move(m_jobs.front());
    m_jobs.pop_front();
    first->done.waitForFinished();
    Tsan::joined(first.get());
    m_bytesInFlight -= first->bytes;
    if (!first->ok)
        m_failed = true;
}

// May be called repeatedly, and add() can follow it; a failure once seen stays.
bool ChunkInflater::finish()
{
    while (!m_jobs.empty())
        retireFirst();
    return !m_failed;
}

bool ChunkInflater::add(const QRect &tile, int firstChannel, const QList<QByteArray> &planes)
{
    if (m_failed)
        return false;
    // Nothing to do counts as success: the reader sends an empty group for a tile without planes.
    if (planes.isEmpty() || tile.isEmpty())
        return true;
    if (!QRect(QPoint(0, 0), m_surface->size()).contains(tile) || firstChannel < 0
        || firstChannel + planes.size() > (m_surface->isMonochrome() ? 1 : 4)) {
        m_failed = true;
        return false;
    }
    // The tiles of a broken file may overlap: no two workers write the same
    // pixels at once.
    for (const auto &job : m_jobs) {
        // Draining the whole queue also keeps file order, so where tiles overlap the later one
        // wins.
        if (job->tile.intersects(tile)) {
            finish();
            break;
        }
    }
    // Adds an inflate block for each plane to the compressed bytes: four planes of 10000 bytes
    // count as 302144.
    qint64 bytes = InflateBlockBytes * planes.size();
    for (const QByteArray &plane : planes)
        bytes += plane.size();
    const int jobLimit = m_threads == 1 ? 1 : m_threads + 2;
    while (!m_jobs.empty()
           && (int(m_jobs.size()) >= jobLimit || m_bytesInFlight + bytes > ProjectFileChunks::ChunkBytesInFlight))
        retireFirst();
    // Retiring jobs to make room may have uncovered a failure.
    if (m_failed)
        return false;
    auto job = std::make_unique<Job>();
    // Workers keep this pointer, which is why the surface's bounds must not change before
    // finish().
    job->pixels = m_surface->pixels();
    job->stride = m_surface->width();
    job->tile = tile;
    job->firstChannel = firstChannel;
    job->monochrome = m_surface->isMonochrome();
    // The job's own list keeps the compressed bytes alive after the caller clears its group.
    job->planes = planes;
    job->bytes = bytes;
    // Set before the outcome is known, since even a failing tile may have written some blocks.
    m_wrote = true;
    if (m_threads == 1) {
        job->run();
        m_failed = !job->ok;
        return job->ok;
    }
    Job *j = job.get();
    j->done = QtConcurrent::run(chunkThreadPool(), Tsan::job(j, [j] { j->run(); }));
    m_bytesInFlight += bytes;
    m_jobs.push_back(std::move(job));
    return true;
}
