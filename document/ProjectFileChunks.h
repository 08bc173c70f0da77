#ifndef DAUBRICK_PROJECTFILECHUNKS_H
#define DAUBRICK_PROJECTFILECHUNKS_H

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QtGlobal>

#include <deque>
#include <memory>

class ImageSurfaceBase;

// The channel planes of a project file's surface elements are compressed and
// inflated on worker threads, a few chunks ahead of the stream, and handed
// over in file order: the bytes of a file do not depend on the threads.
// Only a few chunks are in flight at any time (at most twice as many planes
// as threads while saving, two more tiles than threads while opening, and no
// more than ChunkBytesInFlight of their data), so memory stays bounded
// whatever the size of the picture.
namespace ProjectFileChunks {

// zlib's level for every plane a project file stores.
constexpr int CompressionLevel = 5;
constexpr qint64 ChunkBytesInFlight = qint64(64) << 20;

// Threads that work on planes: 0 (the default) uses every core; 1 does all
// the work on the calling thread, one chunk at a time.
void setThreadCount(int threads);
int threadCount();

} // namespace ProjectFileChunks

// Extracts and compresses the row chunks of a surface, in order. The surface
// must not change while this object lives; its destructor waits for the
// workers still reading it.
class ChunkCompressor {
public:
    struct Chunk {
        int y = 0;
        int rows = 0;
        QList<QByteArray> planes; // compressed, one a channel
        bool complete = false; // every plane was extracted in full
    };

    explicit ChunkCompressor(const ImageSurfaceBase *surface);
    ~ChunkCompressor();
    ChunkCompressor(const ChunkCompressor &) = delete;
    ChunkCompressor &operator=(const ChunkCompressor &) = delete;

    // The next chunk from the top; false after the last.
    bool next(Chunk *chunk);

private:
    struct Plane;
    struct Pending;
    void topUp();

    const ImageSurfaceBase *m_surface;
    int m_rows;
    int m_channels;
    int m_nextY = 0;
    int m_threads;
    int m_planesInFlight = 0;
    qint64 m_bytesInFlight = 0;
    std::deque<std::unique_ptr<Pending>> m_pending;
};

// Inflates the planes of a surface element's tiles and writes them into the
// surface on worker threads. The caller checks each tile against the surface
// and each plane's stored size before adding it, and must not touch the
// surface's pixels, bounds or flags until finish() returned; the destructor
// waits for the workers too, so that a failed read can drop the surface.
class ChunkInflater {
public:
    explicit ChunkInflater(ImageSurfaceBase *surface);
    ~ChunkInflater();
    ChunkInflater(const ChunkInflater &) = delete;
    ChunkInflater &operator=(const ChunkInflater &) = delete;

    // Queues planes for channels firstChannel, firstChannel + 1 ... of the
    // tile (in surface coordinates). False once any plane queued so far
    // failed to inflate to exactly its tile.
    bool add(const QRect &tile, int firstChannel, const QList<QByteArray> &planes);
    // Waits for every plane queued; false when any failed.
    bool finish();
    // Whether any pixel was written.
    bool wrote() const { return m_wrote; }

private:
    struct Job;
    void retireFirst();

    ImageSurfaceBase *m_surface;
    int m_threads;
    qint64 m_bytesInFlight = 0;
    bool m_failed = false;
    bool m_wrote = false;
    std::deque<std::unique_ptr<Job>> m_jobs;
};

#endif
