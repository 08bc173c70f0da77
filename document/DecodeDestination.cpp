#include "DecodeDestination.h"

#include "DecoderReportReader.h"

namespace {

// The smallest picture whose pixels' memory is made ready while it is
// decoded: a megapixel, whose first touch costs a few milliseconds.
constexpr qint64 MinPreparedPixels = 1000 * 1000;
// The most memory made ready at each look at the decoder, so that the
// watch looks again within a few milliseconds: a picture of 400 MB is
// ready in a tenth of a second, well before it is decoded.
constexpr qint64 PopulateStepBytes = qint64(64) << 20;

} // namespace

DecodeDestination::DecodeDestination(PixelTarget target, bool pixelsFromDecoderMemory, pid_t pid, int pidfd)
    : m_target(target)
    , m_fromDecoderMemory(pixelsFromDecoderMemory)
    , m_process{pid, pidfd, target == PixelTarget::Bitmap}
{
}

void DecodeDestination::prepare(const DeclaredPicture &declared, qint64 held)
{
    if (!m_fromDecoderMemory || declared.pixels < MinPreparedPixels || held <= 0)
        return;
    if (m_target != PixelTarget::Layer)
        return;
    if (!m_memory && held >= declared.pixels)
        m_memory = PixelMemory::allocate(4 * declared.pixels);
    populate(qMin(held, m_populated + PopulateStepBytes));
}

void DecodeDestination::populate(qint64 bytes)
{
    if (!m_memory)
        return;
    const qint64 to = qMin(bytes, m_memory->size());
    if (to <= m_populated)
        return;
    m_memory->populate(m_populated, to);
    m_populated = to;
}

// Only where the pixels lie where they were first said to, never past what
// was made ready, and never past the memory the decoder holds.
void DecodeDestination::copyPixelsDone(const DecoderReport &report, qint64 held)
{
    char *into = m_memory ? static_cast<char *>(m_memory->data()) : nullptr;
    const qint64 room = m_memory ? m_memory->size() : 0;
    DecoderProcess &process = m_process;
    if (!into || report.address == 0 || (process.copiedFrom && process.copiedFrom != quint64(report.address)))
        return;
    const quint64 bytes = quint64(qBound<qint64>(0, report.bytes, qMin(room, held)));
    if (bytes <= process.copiedBytes)
        return;
    process.copiedFrom = quint64(report.address);
    populate(qint64(bytes));
    if (!readDecoderMemory(process, process.copiedFrom + process.copiedBytes, into + process.copiedBytes,
                           bytes - process.copiedBytes)) {
        process.copiedFrom = process.copiedBytes = 0;
        return;
    }
    process.copiedBytes = bytes;
}

DecoderProcess DecodeDestination::handOver()
{
    DecoderProcess process = m_process;
    process.memory = m_memory;
    return process;
}
