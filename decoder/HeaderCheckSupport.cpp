/*
 * Gathers what a header reader reports into one result: the largest claims within the limit and
 * the first refusal message. Refusing doesn't stop the reader, so callers test refused() between
 * steps. Sizes from product() go to claimBytes(), which turns down its -1.
 */
#include "HeaderCheckSupport.h"

#include "ImageDecode.h"

#include <limits>

namespace HeaderCheck {

Verdict::Verdict(const char *format, qint64 maxBytes)
    : m_format(QString::fromLatin1(format))
    , m_maxBytes(maxBytes)
{
    result.checked = true;
}

void Verdict::claim(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return;
    if (!importSizeAllowed(width, height, m_maxBytes))
        refuse(importText("The image is too large to open (%1 x %2 pixels).").arg(width).arg(height));
    else
        result.declaredPixels = qMax(result.declaredPixels, width * height);
}

void Verdict::claimBytes(qint64 bytes)
{
    // Dividing avoids overflowing a multiplied limit; with a limit of 100, 399 bytes pass and 400
    // are refused.
    if (bytes < 0 || bytes / 4 >= m_maxBytes)
        tooMuchMemory();
    else
        result.declaredBytes = qMax(result.declaredBytes, bytes);
}

void Verdict::tooMuchMemory()
{
    refuse(importText("The image is too large to open: its %1 file asks for more memory than an image may take.")
               .arg(m_format));
}

void Verdict::damaged()
{
    refuse(importText("The %1 file is damaged or incomplete.").arg(m_format));
}

void Verdict::refuse(const QString &message)
{
    if (result.error.isEmpty())
        result.error = message;
}

qint64 product(std::initializer_list<qint64> factors)
{
    qint64 p = 1;
    for (qint64 f : factors) {
        if (f < 0)
            return -1;
        // Tested before multiplying, since signed overflow is undefined; a zero factor skips the
        // division, and returns 0 unless earlier factors already overflowed.
        if (f != 0 && p > std::numeric_limits<qint64>::max() / f)
            return std::numeric_limits<qint64>::max();
        p *= f;
    }
    return p;
}

} // namespace HeaderCheck
