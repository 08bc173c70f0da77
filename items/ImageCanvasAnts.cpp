#include "ImageCanvasAnts.h"

#include "ImageSurface.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {

// Truncation toward zero, defined for every float.
int antsTruncated(float v)
{
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

} // namespace

void MarchingAnts::update(const View &view, const ImageSurfaceBase *mask, int phase, bool findEdgeAgain,
                          std::optional<QRect> selectedWithin)
{
    const MaskGeometry geometry{mask, mask ? mask->size() : QSize(), mask ? mask->origin() : QPoint()};
    if (findEdgeAgain || !m_edgeValid || view != m_view || geometry != m_mask) {
        m_view = view;
        m_mask = geometry;
        findEdge(mask, selectedWithin);
        m_edgeValid = true;
        m_phase = -1;
    }
    if (phase != m_phase) {
        colour(phase);
        m_phase = phase;
    }
}

void MarchingAnts::draw(QPainter *painter) const
{
    if (m_image.isNull() || m_edgeBounds.isEmpty())
        return;
    // Everything outside the edge's bounds is transparent.
    painter->drawImage(m_origin + m_edgeBounds.topLeft(), m_image, m_edgeBounds);
}

void MarchingAnts::clearEdgePixels()
{
    if (m_image.isNull())
        return;
    const int rows = int(m_rowStart.size()) - 1;
    for (int r = 0; r < rows; ++r) {
        auto *out = reinterpret_cast<quint32 *>(m_image.scanLine(r));
        for (size_t i = size_t(m_rowStart[size_t(r)]); i < size_t(m_rowStart[size_t(r) + 1]); ++i)
            out[m_columns[i]] = 0;
    }
}

void MarchingAnts::colour(int phase)
{
    if (m_image.isNull())
        return;
    const int rows = int(m_rowStart.size()) - 1;
    for (int r = 0; r < rows; ++r) {
        const size_t begin = size_t(m_rowStart[size_t(r)]);
        const size_t end = size_t(m_rowStart[size_t(r) + 1]);
        if (begin == end)
            continue;
        // White where (a mod 8 > b mod 8) agrees with (bit 3 of a equals bit
        // 3 of b), for a = column - phase and b = row + phase: stripes 8
        // pixels wide running down and to the right, anchored at the corner
        // of the drawn area. Along a row the colour repeats every 16 columns.
        const int b = r + phase;
        const int v = b & 7;
        const bool bBit = (b & 8) != 0;
        quint32 stripe[16];
        for (int a = 0; a < 16; ++a)
            stripe[a] = (((a & 7) > v) == (((a & 8) != 0) == bBit)) ? 0xffffffffu : 0xff000000u;
        auto *out = reinterpret_cast<quint32 *>(m_image.scanLine(r));
        for (size_t i = begin; i < end; ++i)
            out[m_columns[i]] = stripe[(m_columns[i] - phase) & 15];
    }
}

void MarchingAnts::findEdge(const ImageSurfaceBase *mask, const std::optional<QRect> &selectedWithin)
{
    const View &view = m_view;
    const int startX = std::max(0, -view.x0);
    const int startY = std::max(0, -view.y0);
    const int imgW = view.x1 - view.x0 + 1;
    const int imgH = view.y1 - view.y0 + 1;
    const int cols = std::max(0, std::min(imgW - startX, view.itemWidth));
    const int rows = std::max(0, std::min(imgH - startY, view.itemHeight));
    m_origin = QPoint(std::max(0, view.x0), std::max(0, view.y0));
    if (m_image.width() != cols || m_image.height() != rows) {
        m_image = (cols > 0 && rows > 0) ? QImage(cols, rows, QImage::Format_ARGB32_Premultiplied) : QImage();
        if (!m_image.isNull())
            m_image.fill(0);
    } else {
        clearEdgePixels();
    }
    m_columns.clear();
    m_edgeBounds = QRect();
    if (m_image.isNull()) {
        m_rowStart.assign(1, 0);
        return;
    }
    m_rowStart.assign(size_t(rows) + 1, 0);
    if (!mask || mask->isEmpty())
        return;

    // Item pixels across the image span imgW - 1 intervals; an image one
    // pixel across spans none and its one column is the mask's first.
    const float sx = float(mask->width()) / float(std::max(1, imgW - 1));
    const float sy = float(mask->height()) / float(std::max(1, imgH - 1));
    const int maskW = mask->width();
    const int maskH = mask->height();
    const QPoint origin = mask->origin();
    auto rowOf = [&](int vy) { return antsTruncated(float(vy) * sy) - origin.y(); };

    // Per column, worked out once: entry i stands for item column
    // startX - 1 + i, so entry c is the column left of output column c and
    // entry c + 1 the column itself. A column outside the mask reads the
    // mask's first pixel and is masked off.
    const size_t n = size_t(cols) + 1;
    std::vector<int> maskColumn(n);
    std::vector<unsigned char> columnValid(n);
    for (size_t i = 0; i < n; ++i) {
        const int column = antsTruncated(float(startX - 1 + int(i)) * sx) - origin.x();
        const bool valid = column >= 0 && column < maskW;
        maskColumn[i] = valid ? column : 0;
        columnValid[i] = valid;
    }
    // Whether the pixel left of output column c can be read (given its row),
    // and the rule that closes the last column when the image's right edge
    // is inside the item.
    const size_t columns = size_t(cols);
    std::vector<unsigned char> leftReadable(columns);
    std::vector<unsigned char> closesRight(columns, 0);
    for (int c = 0; c < cols; ++c)
        leftReadable[size_t(c)] = columnValid[size_t(c)] && startX + c > 0;
    closesRight[columns - 1] = view.x1 + 1 <= view.itemWidth;
    const bool bottomEdgeInside = view.y1 + 1 <= view.itemHeight;

    // How many entries from i on read consecutive mask columns: near 100 %
    // whole runs of sixteen are read at once.
    std::vector<int> run(n, 0);
    for (size_t i = n; i-- > 0;) {
        if (!columnValid[i])
            continue;
        run[i] = (i + 1 < n && columnValid[i + 1] && maskColumn[i + 1] == maskColumn[i] + 1) ? run[i + 1] + 1 : 1;
    }

    // Only the mask pixels that may be selected are read: outside the given
    // rectangle every coverage is zero. At zoom below 1 this skips most of
    // the rows that the view samples, which is what finding the edge costs.
    QRect readable(0, 0, maskW, maskH);
    if (selectedWithin)
        readable &= selectedWithin->translated(-origin);
    std::vector<unsigned char> columnRead(n, 0);
    size_t readBegin = n, readEnd = 0;
    for (size_t i = 0; i < n; ++i) {
        if (columnValid[i] && maskColumn[i] >= readable.left() && maskColumn[i] <= readable.right()) {
            columnRead[i] = 1;
            readBegin = std::min(readBegin, i);
            readEnd = i + 1;
        }
    }
    if (readable.isEmpty())
        readBegin = readEnd = 0;

    // 1 where the pixel is selected (coverage above 127), else 0. False when
    // the row is known to hold nothing selected without reading it. The
    // columns of nextRow, the row read after this one, are fetched ahead:
    // at zoom below 1 the reads are far apart and wait on memory.
    const int *const columnOf = maskColumn.data();
    const int *const runOf = run.data();
    const unsigned char *const readsColumn = columnRead.data();
    auto selectedRow = [&](int row, bool present, unsigned char *__restrict out, int nextRow) {
        if (!present || row < readable.top() || row > readable.bottom() || readBegin >= readEnd) {
            std::memset(out, 0, n);
            return false;
        }
        std::memset(out, 0, readBegin);
        std::memset(out + readEnd, 0, n - readEnd);
        const unsigned int *pixels = mask->constPixels() + qsizetype(row) * maskW;
        const bool fetchAhead = nextRow >= readable.top() && nextRow <= readable.bottom();
        const unsigned int *ahead = mask->constPixels() + qsizetype(fetchAhead ? nextRow : row) * maskW;
        const __m128i lowByte = _mm_set1_epi32(0xff);
        const __m128i one = _mm_set1_epi8(1);
        const size_t end = readEnd;
        size_t i = readBegin;
        while (i < end) {
            if (runOf[i] >= 16) {
                const auto *from = reinterpret_cast<const __m128i *>(pixels + columnOf[i]);
                const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(from), lowByte),
                                                  _mm_and_si128(_mm_loadu_si128(from + 1), lowByte));
                const __m128i b = _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(from + 2), lowByte),
                                                  _mm_and_si128(_mm_loadu_si128(from + 3), lowByte));
                // Bit 7 of each coverage byte, moved to bit 0.
                const __m128i selected = _mm_and_si128(_mm_srli_epi16(_mm_packus_epi16(a, b), 7), one);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), selected);
                i += 16;
            } else {
                const int column = columnOf[i];
                if (fetchAhead)
                    _mm_prefetch(reinterpret_cast<const char *>(ahead + column), _MM_HINT_T0);
                out[i] = readsColumn[i] & ((pixels[column] & 0xffu) > 127u);
                ++i;
            }
        }
        return true;
    };

    std::vector<unsigned char> aboveRowSel(n);
    std::vector<unsigned char> currentRowSel(n);
    unsigned char *above = aboveRowSel.data();
    unsigned char *current = currentRowSel.data();
    int keptRow = 0;
    bool keptPresent = false, haveKept = false;
    bool aboveRead = false, currentRead = false;
    int lastRow = 0, lastAbove = 0;
    bool lastPresent = false, lastAbovePresent = false, haveLast = false;
    int minColumn = cols, maxColumn = -1, minRow = rows, maxRow = -1;
    for (int r = 0; r < rows; ++r) {
        const int vy = startY + r;
        const int currentRow = rowOf(vy);
        const bool currentPresent = currentRow >= 0 && currentRow < maskH;
        const int aboveRow = rowOf(vy - 1);
        const bool abovePresent = aboveRow >= 0 && aboveRow < maskH && vy > 0;
        const bool isLastRow = r == rows - 1;
        const int nextRow = isLastRow ? -1 : rowOf(vy + 1);
        const size_t rowBegin = m_columns.size();

        // Rows that read the same mask rows (a zoomed-in view) share their
        // edge; only the last row has a rule of its own.
        if (haveLast && !isLastRow && currentRow == lastRow && currentPresent == lastPresent && aboveRow == lastAbove
            && abovePresent == lastAbovePresent) {
            const size_t from = size_t(m_rowStart[size_t(r) - 1]);
            for (size_t i = from; i < rowBegin; ++i) {
                const int column = m_columns[i];
                m_columns.push_back(column);
            }
        } else {
            // The row above is usually the one read as current just before.
            const bool currentKept = haveKept && currentRow == keptRow && currentPresent == keptPresent;
            if (haveKept && aboveRow == keptRow && abovePresent == keptPresent) {
                if (currentKept) {
                    std::memcpy(above, current, n);
                    aboveRead = currentRead;
                } else {
                    std::swap(above, current);
                    aboveRead = currentRead;
                    currentRead = selectedRow(currentRow, currentPresent, current, nextRow);
                }
            } else {
                aboveRead = selectedRow(aboveRow, abovePresent, above, currentRow);
                if (!currentKept)
                    currentRead = selectedRow(currentRow, currentPresent, current, nextRow);
            }
            keptRow = currentRow;
            keptPresent = currentPresent;
            haveKept = true;

            // A pixel is on the edge when, with its left neighbour readable:
            // unselected beside a selected left or upper neighbour, or
            // selected beside an unselected one or closing the image's
            // right or bottom edge; without it: it or the one above is
            // selected. Sixteen pixels at a time, on bytes of 0 and 1.
            const unsigned char rowRule = isLastRow && bottomEdgeInside;
            const __m128i one = _mm_set1_epi8(1);
            const __m128i present = _mm_set1_epi8(char(currentPresent));
            const __m128i closesBottom = _mm_set1_epi8(char(rowRule));
            // Rows read as wholly unselected have no edge between them.
            int c = (aboveRead || currentRead) ? 0 : cols;
            for (; c + 16 <= cols; c += 16) {
                const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i *>(current + c + 1));
                const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + c + 1));
                const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(current + c));
                const __m128i readable = _mm_and_si128(
                    present, _mm_loadu_si128(reinterpret_cast<const __m128i *>(leftReadable.data() + c)));
                const __m128i closes = _mm_or_si128(
                    closesBottom, _mm_loadu_si128(reinterpret_cast<const __m128i *>(closesRight.data() + c)));
                const __m128i inside =
                    _mm_or_si128(_mm_or_si128(_mm_xor_si128(left, one), _mm_xor_si128(up, one)), closes);
                const __m128i withLeft = _mm_or_si128(_mm_and_si128(cur, inside),
                                                      _mm_andnot_si128(cur, _mm_or_si128(left, up)));
                const __m128i edge = _mm_or_si128(_mm_and_si128(readable, withLeft),
                                                  _mm_andnot_si128(readable, _mm_or_si128(cur, up)));
                unsigned bits = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(edge, _mm_setzero_si128())));
                while (bits) {
                    m_columns.push_back(c + __builtin_ctz(bits));
                    bits &= bits - 1;
                }
            }
            for (; c < cols; ++c) {
                const unsigned char cur = current[c + 1];
                const unsigned char up = above[c + 1];
                const unsigned char left = current[c];
                bool edge;
                if (currentPresent && leftReadable[size_t(c)])
                    edge = cur ? (!left || !up || closesRight[size_t(c)] || rowRule) : (left || up);
                else
                    edge = cur || up;
                if (edge)
                    m_columns.push_back(c);
            }
            lastRow = currentRow;
            lastPresent = currentPresent;
            lastAbove = aboveRow;
            lastAbovePresent = abovePresent;
            haveLast = true;
        }
        m_rowStart[size_t(r) + 1] = int(m_columns.size());
        if (m_columns.size() > rowBegin) {
            minRow = std::min(minRow, r);
            maxRow = r;
            minColumn = std::min(minColumn, m_columns[rowBegin]);
            maxColumn = std::max(maxColumn, m_columns.back());
        }
    }
    if (maxRow >= 0)
        m_edgeBounds = QRect(QPoint(minColumn, minRow), QPoint(maxColumn, maxRow));
}
