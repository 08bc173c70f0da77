#ifndef DAUBRICK_SHAREDWORDS_H
#define DAUBRICK_SHAREDWORDS_H

#include <atomic>
#include <cstddef>

// Pixels one thread stores while another reads them without a lock: a
// display level the render threads fill while the pointer samples it, a
// distance map its worker fills while the compositor shows it. Every pixel is
// one aligned word, stored and loaded whole; a reader sees the old value or
// the new one, and no order among different words is promised.

inline unsigned int loadSharedWord(const unsigned int *word)
{
    return std::atomic_ref<unsigned int>(*const_cast<unsigned int *>(word)).load(std::memory_order_relaxed);
}

inline void storeSharedWord(unsigned int *word, unsigned int value)
{
    std::atomic_ref<unsigned int>(*word).store(value, std::memory_order_relaxed);
}

// count words from every stride-th word of src into dst.
inline void storeSharedWords(unsigned int *dst, const unsigned int *src, size_t count, size_t stride)
{
    for (size_t i = 0, o = 0; i < count; ++i, o += stride)
        storeSharedWord(dst + i, src[o]);
}

#endif
