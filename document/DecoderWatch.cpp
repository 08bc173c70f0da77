/*
 * Measures a running process through /proc and the size of its result file, and compares that and
 * the time gone by with two limits. The caller loops over look(), a wait of waitMilliseconds() and
 * boundBy(), which sets the limits anew from what has been declared.
 */
#include "DecoderWatch.h"

#include "DecodeLimits.h"
#include "DecoderReportReader.h"
#include "DescriptorIo.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often the decoder's memory is looked at while it runs.
constexpr qint64 WatchMilliseconds = 10;

} // namespace

DecoderMemory decoderMemory(pid_t pid, int resultFd)
{
    DecoderMemory memory;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    StatmPages pages;
    // With own left at -1, total() is -1 too, so look() goes on and m_held becomes -1.
    if (!readStatm(path, pages))
        return memory;
    struct stat result;
    memory.written = fstat(resultFd, &result) == 0 ? qint64(result.st_size) : 0;
    memory.own = (pages.resident - pages.shared) * sysconf(_SC_PAGESIZE);
    return memory;
}

DecoderWatch::DecoderWatch(pid_t pid, int resultFd)
    : m_pid(pid)
    , m_resultFd(resultFd)
    , m_deadline(DecodeLimits::HeaderMilliseconds)
    , m_memoryLimit(DecodeLimits::BaseBytes)
{
    m_clock.start();
}

void DecoderWatch::boundBy(const DeclaredPicture &declared)
{
    if (!declared.reported)
        return;
    // Counted from the start of m_clock, not from this report, so repeated reports add no time of
    // their own.
    m_deadline = DecodeLimits::HeaderMilliseconds
                 + DecodeLimits::decodeMilliseconds(declared.pixels, declared.slowestFormat);
    m_memoryLimit = qMax(m_memoryLimit, DecodeLimits::decodeBytes(declared.bytes));
}

DecoderWatch::Verdict DecoderWatch::look()
{
    if (m_clock.elapsed() > m_deadline)
        return Verdict::TooSlow;
    const DecoderMemory measured = decoderMemory(m_pid, m_resultFd);
    if (measured.total() > m_memoryLimit)
        return Verdict::TooLarge;
    m_held = measured.own;
    return Verdict::Going;
}

int DecoderWatch::waitMilliseconds() const
{
    // Gives 10 with plenty of time left, 4 with 4 ms left and 1 once the deadline has passed.
    return int(qBound(qint64(1), m_deadline - m_clock.elapsed(), WatchMilliseconds));
}
