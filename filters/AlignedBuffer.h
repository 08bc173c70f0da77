#ifndef DAUBRICK_ALIGNEDBUFFER_H
#define DAUBRICK_ALIGNEDBUFFER_H

#include <QtGlobal>
#include <emmintrin.h>
#include <limits>

// A 16-byte-aligned array of four-float vectors for one kernel call; empty
// (data() null) when the count is unreasonable or memory is short, never an
// exception.
class VectorBuffer
{
public:
    explicit VectorBuffer(qint64 count)
    {
        if (count > 0 && count <= std::numeric_limits<qint64>::max() / qint64(sizeof(__m128)))
            m_data = static_cast<__m128 *>(_mm_malloc(size_t(count) * sizeof(__m128), 16));
    }
    ~VectorBuffer() { _mm_free(m_data); }
    VectorBuffer(const VectorBuffer &) = delete;
    VectorBuffer &operator=(const VectorBuffer &) = delete;

    __m128 *data() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    __m128 *m_data = nullptr;
};

#endif
