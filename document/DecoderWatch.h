#ifndef DAUBRICK_DECODERWATCH_H
#define DAUBRICK_DECODERWATCH_H

#include <QElapsedTimer>
#include <QtGlobal>

#include <sys/types.h>

struct DeclaredPicture;

// The memory a decoder holds: what it has allocated of its own (resident
// and not shared with files or shared memory, which for a decoder is what
// its libraries map), which the kernel's out-of-memory killer counts as the
// decoder's, and the result it has written so far, which may never be
// mapped; -1 for each once it is gone.
struct DecoderMemory
{
    qint64 own = -1;
    qint64 written = 0;
    qint64 total() const { return own < 0 ? -1 : own + written; }
};

DecoderMemory decoderMemory(pid_t pid, int resultFd);

// Watches a decoder from its start on, against the time and memory of a
// header's reading at first, then what the size it reports allows, and
// says when it has had its share of either. What it measures the decoder
// to hold is measured here, never taken from the decoder's word.
class DecoderWatch
{
public:
    enum class Verdict { Going, TooSlow, TooLarge };

    DecoderWatch(pid_t pid, int resultFd);

    // The bounds of the picture declared so far.
    void boundBy(const DeclaredPicture &declared);
    // Looks at the decoder now.
    Verdict look();
    // The memory of its own the decoder held when last looked at; -1 once
    // it is gone.
    qint64 held() const { return m_held; }
    // How long to wait for it before it is looked at again.
    int waitMilliseconds() const;

private:
    pid_t m_pid;
    int m_resultFd;
    QElapsedTimer m_clock;
    qint64 m_deadline;
    qint64 m_memoryLimit;
    qint64 m_held = 0;
};

#endif
