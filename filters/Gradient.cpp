/*
 * Keeps an editable list of colour stops as an item model and renders it into image pixels.
 * Adding, removing, sorting and loading stops change the list under a write lock; colour lookups
 * and fills copy the stops into plain values under a read lock and work on the sorted copy. A fill
 * turns that copy into a table of 1024 colours, then takes each pixel from a position along the
 * gradient to a table index to a pixel value. Presets are further gradients in one process-wide
 * list, read from XML. Stops travel between gradients as variant lists, so toVariant and
 * fromVariant have to agree on keys and types.
 */
#include "Gradient.h"

#include "ImageSurface.h"
#include "KissRandom.h"
#include "ObjectModel.h"
#include "VariantXml.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <type_traits>

namespace {

// 0..1, NaN as 0.
float unitClamped(float v)
{
    // The negated comparison is what catches a NaN: every comparison with it is false, so `v <=
    // 0.0f` would let it through.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// Rounds a level to the nearest whole one, ties to even in the default rounding mode: 127.5 gives
// 128, 126.5 gives 126.
int gradientByte(float v)
{
    return int(std::lrintf(std::clamp(v, 0.0f, 255.0f)));
}

QString gradientTr(const char *text)
{
    return QCoreApplication::translate("Gradient", text);
}

} // namespace

// Stores the values as given, without the clamping the setters do; addStop and fromVariant clamp
// before they get here.
GradientStop::GradientStop(const QColor &col, float alpha, float pos, QObject *parent)
    : QObject(parent), m_col(col), m_alpha(alpha), m_pos(pos)
{
}

void GradientStop::setCol(const QColor &col)
{
    if (col == m_col)
        return;
    m_col = col;
    emit somethingChanged();
}

void GradientStop::setAlpha(float alpha)
{
    alpha = unitClamped(alpha);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    emit somethingChanged();
}

// Moves the stop along the gradient but not within the list, which can be out of order until
// sortStops runs. Colour lookups and fills stay right meanwhile because sortedValues sorts its own
// copy.
void GradientStop::setPos(float pos)
{
    pos = unitClamped(pos);
    if (pos == m_pos)
        return;
    m_pos = pos;
    emit somethingChanged();
}

Gradient::Gradient() = default;

Gradient::~Gradient()
{
    // The stops are also children of this object. Deleting a child takes it off its parent's list,
    // so the QObject destructor does not free it again.
    qDeleteAll(m_stops);
}

int Gradient::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_stops.size());
}

QVariant Gradient::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid() || index.row() < 0 || index.row() >= m_stops.size())
        return {};
    return QVariant::fromValue<QObject *>(m_stops.at(index.row()));
}

QHash<int, QByteArray> Gradient::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

void Gradient::setSelectedStop(QObject *stop)
{
    // Null, or an object that is not a GradientStop, clears the selection.
    auto *s = qobject_cast<GradientStop *>(stop);
    if (s == m_selected)
        return;
    m_selected = s;
    emit selectedStopChanged();
}

int Gradient::selectedStopIdx() const
{
    // Looked up on demand rather than stored, so it stays right when a sort moves the selected
    // stop. Gives -1 with no selection.
    return m_selected ? int(m_stops.indexOf(m_selected)) : -1;
}

void Gradient::setSelectedStopIdx(int idx)
{
    // An index out of range leaves the selection as it is.
    if (idx >= 0 && idx < m_stops.size())
        setSelectedStop(m_stops.at(idx));
}

QObject *Gradient::presets() const
{
    return presetList();
}

GradientStop *Gradient::getStop(int idx) const
{
    return idx >= 0 && idx < m_stops.size() ? m_stops.at(idx) : nullptr;
}

// Creates a stop owned by this gradient and chains its change signal to gradientChanged, so an
// edit of one stop is reported as a change of the whole. The caller puts it in the list.
GradientStop *Gradient::makeStop(const QColor &col, float alpha, float pos)
{
    auto *stop = new GradientStop(col, alpha, pos, this);
    connect(stop, SIGNAL(somethingChanged()), this, SIGNAL(gradientChanged()));
    return stop;
}

void Gradient::addStop(const QColor &col, float alpha, float pos)
{
    if (m_stops.size() >= MaxStops)
        return;
    {
        Tsan::WriteLocker locker(&m_lock);
        const int row = int(m_stops.size());
        beginInsertRows(QModelIndex(), row, row);
        // A NaN position would leave the sort without an order.
        GradientStop *stop = makeStop(col, unitClamped(alpha), unitClamped(pos));
        // Appended first and moved by the sort, so views see an insertion at the end followed by a
        // layout change. The sort is stable, so a new stop at 0.5 among 0, 0.5 and 1 lands after
        // the one already at 0.5.
        m_stops.append(stop);
        endInsertRows();
        m_selected = stop;
        sortLocked();
    }
    // The sort announces the selection and the look whether or not they
    // changed.
    emit gradientChanged();
    emit selectedStopChanged();
    emit numStopsChanged();
}

// Does nothing for null or for a stop of another gradient. The stop leaves the list under the lock
// but is freed only after the lock is released and the selection change announced: by then no
// reader can find it in the list and listeners have been told to move on.
void Gradient::removeStop(GradientStop *stop)
{
    GradientStop *removed = nullptr;
    bool selectionChanged = false;
    {
        Tsan::WriteLocker locker(&m_lock);
        const int row = stop ? int(m_stops.indexOf(stop)) : -1;
        // A gradient keeps at least two stops.
        if (row < 0 || m_stops.size() <= 2)
            return;
        beginRemoveRows(QModelIndex(), row, row);
        removed = m_stops.takeAt(row);
        endRemoveRows();
        if (m_selected == removed) {
            // The stop before the removed one takes over the selection: removing row 2 selects row
            // 1, removing row 0 selects the new first stop.
            m_selected = m_stops.at(std::max(row - 1, 0));
            selectionChanged = true;
        }
    }
    if (selectionChanged)
        emit selectedStopChanged();
    delete removed;
    emit numStopsChanged();
    emit gradientChanged();
}

// The caller holds the write lock. Persistent indexes have to follow their stops, not their rows,
// or views would keep pointing at the wrong stop after the sort.
void Gradient::sortLocked()
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<GradientStop *> old = m_stops;
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const GradientStop *a, const GradientStop *b) { return a->pos() < b->pos(); });
    QModelIndexList after;
    after.reserve(before.size());
    // Goes from old row to stop to new row: with positions 0.8, 0.2, 0.5 an index on row 0 moves
    // to row 2.
    for (const QModelIndex &i : before)
        after.append(index(int(m_stops.indexOf(old.value(i.row())))));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void Gradient::sortStops()
{
    {
        Tsan::WriteLocker locker(&m_lock);
        sortLocked();
    }
    emit gradientChanged();
    // The selected stop is the same, but its row may differ, and selectedStopIdx is notified by
    // this signal too.
    emit selectedStopChanged();
}

// Needs stops in ascending position. No stops give transparent black, and positions before the
// first or after the last stop take that stop's values unchanged.
Gradient::Values Gradient::evaluate(float pos, const std::vector<StopValues> &stops)
{
    if (stops.empty())
        return {0.0f, 0.0f, 0.0f, 0.0f};
    pos = unitClamped(pos);
    const StopValues &first = stops.front();
    const StopValues &last = stops.back();
    auto valuesOf = [](const StopValues &s) { return Values{s.alpha, s.red, s.green, s.blue}; };
    if (stops.size() == 1 || pos <= first.pos)
        return valuesOf(first);
    if (pos >= last.pos)
        return valuesOf(last);
    // The early returns guarantee first.pos < pos < last.pos, so the search ends inside the list
    // with stops[i - 1].pos < pos <= stops[i].pos. The divisor below is therefore above zero even
    // when stops share a position; such stops make a hard edge.
    size_t i = 1;
    while (i < stops.size() && stops[i].pos < pos)
        ++i;
    const StopValues &f = stops[i - 1];
    const StopValues &n = stops[i];
    // Between stops at 0.2 and 0.6, position 0.3 gives t = 0.25: three quarters of the first stop
    // and one quarter of the second.
    const float t = (pos - f.pos) / (n.pos - f.pos);
    const Values a = valuesOf(f);
    const Values b = valuesOf(n);
    Values out;
    // Alpha is blended like the colours and does not weight them, so a fully transparent stop
    // still tints its neighbourhood.
    for (int c = 0; c < 4; ++c)
        out[c] = (1.0f - t) * a[c] + t * b[c];
    return out;
}

namespace {

// Opacity comes from the stop's own alpha; the alpha inside its QColor is ignored.
Gradient::StopValues valuesOfStop(const GradientStop *s)
{
    const QColor c = s->col();
    return {s->pos(), s->alpha(), float(c.red()) / 255.0f, float(c.green()) / 255.0f, float(c.blue()) / 255.0f};
}

} // namespace

// Takes no lock and does not sort: the caller keeps the list ordered and unchanged during the
// call.
Gradient::Values Gradient::evaluate(float pos, const QList<GradientStop *> &stops)
{
    std::vector<StopValues> values;
    values.reserve(stops.size());
    for (const GradientStop *s : stops)
        values.push_back(valuesOfStop(s));
    return evaluate(pos, values);
}

// Only the copying happens under the lock, so an editor waits no longer than that. Stops at equal
// positions keep their list order, which decides the two sides of a hard edge.
std::vector<Gradient::StopValues> Gradient::sortedValues() const
{
    std::vector<StopValues> values;
    {
        Tsan::ReadLocker locker(&m_lock);
        values.reserve(m_stops.size());
        for (const GradientStop *s : m_stops)
            values.push_back(valuesOfStop(s));
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const StopValues &a, const StopValues &b) { return a.pos < b.pos; });
    return values;
}

QColor Gradient::evaluateCol(float pos)
{
    const Values v = evaluate(pos, sortedValues());
    // Entry 0 of the values is alpha, so the colour starts at 1; the result is opaque and
    // evaluateAlpha gives the opacity.
    return QColor(gradientByte(v[1] * 255.0f), gradientByte(v[2] * 255.0f), gradientByte(v[3] * 255.0f));
}

float Gradient::evaluateAlpha(float pos)
{
    const Values v = evaluate(pos, sortedValues());
    // Rounded to a whole level, as a pixel would hold it: 0.5 becomes 128 / 255, about 0.502.
    return float(gradientByte(v[0] * 255.0f)) / 255.0f;
}

void Gradient::loadFromPreset(int presetIdx)
{
    ObjectModel *list = presetList();
    auto *preset = presetIdx >= 0 && presetIdx < list->count() ? qobject_cast<Gradient *>(list->get(presetIdx))
                                                               : nullptr;
    // An index out of range or an entry that is not a Gradient changes nothing, and loading a
    // gradient into itself is skipped.
    if (!preset || preset == this)
        return;
    const QVariantList stops = preset->toVariant().toList();
    QList<GradientStop *> old;
    {
        Tsan::WriteLocker locker(&m_lock);
        // Removing rows 0 to -1 is not a valid model change, so an empty list skips the
        // announcement.
        if (!m_stops.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, int(m_stops.size()) - 1);
            old.swap(m_stops);
            endRemoveRows();
        }
        m_selected = nullptr;
    }
    // Nothing may show a stop about to be freed.
    emit selectedStopChanged();
    // addStop selects what it adds, so the last stop of the preset ends up selected.
    for (const QVariant &item : stops) {
        const QVariantMap s = item.toMap();
        addStop(s.value(QStringLiteral("Col")).value<QColor>(), s.value(QStringLiteral("Alpha")).toFloat(),
                s.value(QStringLiteral("Pos")).toFloat());
    }
    qDeleteAll(old);
    emit numStopsChanged();
    emit gradientChanged();
}

void Gradient::saveAsPreset()
{
    auto *preset = new Gradient;
    // A copy through variants gives the preset stops of its own, so later edits here do not reach
    // it.
    preset->fromVariant(toVariant());
    presetList()->append(preset);
}

void Gradient::removePreset(int)
{
}

QVariant Gradient::toVariant() const
{
    QVariantList list;
    Tsan::ReadLocker locker(&m_lock);
    for (const GradientStop *s : m_stops) {
        QVariantMap map;
        // Stored as a QColor, the only type fromVariant takes for a colour.
        map.insert(QStringLiteral("Col"), s->col());
        map.insert(QStringLiteral("Alpha"), double(s->alpha()));
        map.insert(QStringLiteral("Pos"), double(s->pos()));
        list.append(map);
    }
    return list;
}

// Anything but a list leaves the gradient without stops, and items that are not maps are skipped.
// A missing colour counts as black, a missing alpha or position as 0. The stops keep the order of
// the list; they are not sorted here.
void Gradient::fromVariant(const QVariant &list)
{
    const QVariantList items = list.toList();
    QList<GradientStop *> old;
    {
        Tsan::WriteLocker locker(&m_lock);
        beginResetModel();
        old.swap(m_stops);
        for (const QVariant &item : items) {
            if (item.typeId() != QMetaType::QVariantMap || m_stops.size() >= MaxStops)
                continue;
            const QVariantMap s = item.toMap();
            const QVariant col = s.value(QStringLiteral("Col"));
            m_stops.append(makeStop(col.typeId() == QMetaType::QColor ? col.value<QColor>() : QColor(),
                                    unitClamped(s.value(QStringLiteral("Alpha")).toFloat()),
                                    unitClamped(s.value(QStringLiteral("Pos")).toFloat())));
        }
        m_selected = m_stops.isEmpty() ? nullptr : m_stops.first();
        endResetModel();
    }
    // The old selection is about to be freed, so the selection always counts
    // as changed.
    emit selectedStopChanged();
    qDeleteAll(old);
    emit numStopsChanged();
    emit gradientChanged();
}

std::vector<Gradient::Values> Gradient::colourTable() const
{
    // One snapshot serves the whole table, so an edit made meanwhile cannot mix two states of the
    // gradient in it.
    const std::vector<StopValues> stops = sortedValues();
    std::vector<Values> table(TableSize);
    for (int j = 0; j < TableSize; ++j)
        table[size_t(j)] = evaluate(float(j) * 0.0009775171f, stops);
    return table;
}

int Gradient::tableIndex(float t, bool wrap)
{
    const float v = t * float(TableSize);
    // What the processor's truncating conversion gives: the most negative
    // int for a NaN or a value out of range.
    const int n = v >= -2147483648.0f && v < 2147483648.0f ? int(v) : INT_MIN;
    // The mask works because the table size is a power of two, and it wraps negative values the
    // right way: t = 1.25 gives 1280 and so 256, t = -0.25 gives -256 and so 768. At t = 1
    // wrapping starts over at entry 0, while clamping gives 1023. INT_MIN becomes entry 0 either
    // way.
    if (wrap)
        return n & (TableSize - 1);
    return std::clamp(n, 0, TableSize - 1);
}

void Gradient::fill(ImageSurfaceBase *dst, const QPoint &start, const QPoint &end, bool dither, bool wrap,
                    bool reverse, GradientType type, const StepRect &rect) const
{
    // The table is a snapshot of the stops; the pixels need no lock.
    fillFromTable(colourTable(), dst, start, end, dither, wrap, reverse, type, rect);
}

namespace {

// The geometry of one fill: the direction from start to end as a unit
// vector, the reciprocal of its length and its angle.
struct GradientGeometry
{
    // sx and sy are the start point, from which pixel coordinates are measured; ux and uy are the
    // direction, k the reciprocal length and a0 the angle.
    float sx, sy, ux, uy, k, a0;
};

// Gives the place along the gradient, 0 at the start and 1 after one full length or turn, for a
// pixel given relative to the start. The shape is a template argument, so the choice is made once
// per fill and not per pixel.
template<int Type>
float gradientPosition(const GradientGeometry &g, float px, float py)
{
    constexpr float twoPi = 6.2831853f;
    if constexpr (Type == Gradient::Linear) {
        // The dot product is the distance along the line in pixels, so pixels on a line across the
        // direction share a colour.
        return (px * g.ux + py * g.uy) * g.k;
    } else if constexpr (Type == Gradient::Radial) {
        return std::sqrt(px * px + py * py) * g.k;
    } else if constexpr (Type == Gradient::Angle) {
        // The difference of two angles lies between minus and plus one turn. Adding a turn to the
        // negative ones gives 0..1, counted from the direction of the end point.
        float d = std::atan2(py, px) - g.a0;
        if (d < 0.0f)
            d += twoPi;
        return d / twoPi;
    } else {
        // Any other type puts every pixel at position 0.
        return 0.0f;
    }
}

// One row of a fill. Without dither each pixel is a whole table entry; with
// it three draws (blue, green, red) are added to the entry's levels, which
// are then clamped, rounded to nearest even and packed in one go.
template<int Type, bool Dither>
void fillGradientRow(unsigned int *out, int x, int xb, int step, float py, bool wrap, const GradientGeometry &g,
                     const quint32 *pixels, const float *levels, KissRandom &random)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255.0f);
    // x and the pointer advance together, so with a step above 1 the pixels in between are left as
    // they were.
    for (; x <= xb; x += step, out += step) {
        const float t = gradientPosition<Type>(g, float(x) - g.sx, py);
        const int index = Gradient::tableIndex(t, wrap);
        if constexpr (!Dither) {
            *out = pixels[index];
        } else {
            // Each draw as a 32-bit number over 2^32.
            const float blue = float(double(random.nextInt()) * (1.0 / 4294967296.0));
            // The draws are separate statements to fix their order. Changing it, or the three
            // draws per pixel, changes the pattern a given seed produces.
            const float green = float(double(random.nextInt()) * (1.0 / 4294967296.0));
            const float red = float(double(random.nextInt()) * (1.0 / 4294967296.0));
            // Levels are kept blue, green, red, alpha: the byte order of a
            // pixel in memory.
            __m128 v = _mm_add_ps(_mm_load_ps(levels + index * 4), _mm_set_ps(0.0f, red, green, blue));
            // A draw can lift a level past 255, so it is limited before rounding. A level of 99.7
            // with a draw of 0.6 becomes 100, with 0.9 it becomes 101. Alpha has 0 added and is
            // only rounded.
            v = _mm_min_ps(_mm_max_ps(v, zero), top);
            const __m128i i = _mm_cvtps_epi32(v);
            // Narrows the four levels from 32 to 16 to 8 bits; the lowest four bytes are then the
            // pixel.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
            *out = quint32(_mm_cvtsi128_si32(packed));
        }
    }
}

// The generator is passed by reference, so each row continues the sequence where the previous row
// stopped instead of repeating its noise.
template<int Type>
void fillGradientRows(ImageSurfaceBase *dst, int xa, int xb, int ya, int yb, int step, bool dither, bool wrap,
                      const GradientGeometry &g, const quint32 *pixels, const float *levels, KissRandom &random)
{
    for (int y = ya; y <= yb; y += step) {
        const float py = float(y) - g.sy;
        unsigned int *out = dst->pixelPtr(xa, y);
        if (dither)
            fillGradientRow<Type, true>(out, xa, xb, step, py, wrap, g, pixels, levels, random);
        else
            fillGradientRow<Type, false>(out, xa, xb, step, py, wrap, g, pixels, levels, random);
    }
}

} // namespace

void Gradient::fillFromTable(const std::vector<Values> &table, ImageSurfaceBase *dst, const QPoint &start,
                             const QPoint &end, bool dither, bool wrap, bool reverse, GradientType type,
                             const StepRect &rect)
{
    // A step below 1 would divide by zero or never advance, and a table of another size would be
    // read past its end.
    if (!dst || dst->isEmpty() || rect.step < 1 || table.size() != size_t(TableSize))
        return;
    const int step = rect.step;
    // The pixels of rect that dst holds, on rect's grid.
    const QRect b = dst->bounds();
    // Moves the start by whole steps to the first grid column inside dst, so clipping does not
    // shift the grid: x0 = -5 with step 4 and left edge 0 moves by 8 to 3.
    const int xa = rect.x0 < b.left() ? rect.x0 + (b.left() - rect.x0 + step - 1) / step * step : rect.x0;
    const int ya = rect.y0 < b.top() ? rect.y0 + (b.top() - rect.y0 + step - 1) / step * step : rect.y0;
    const int xb = std::min(rect.x1, b.right());
    const int yb = std::min(rect.y1, b.bottom());
    if (xa > xb || ya > yb)
        return;

    GradientGeometry g;
    g.sx = float(start.x());
    g.sy = float(start.y());
    const float dx = float(end.x() - start.x());
    const float dy = float(end.y() - start.y());
    const float l2 = dx * dx + dy * dy;
    // One Newton step on the reciprocal square root; a zero length gives a
    // NaN, and so table entry 0 everywhere.
    const float k0 = 1.0f / std::sqrt(l2);
    g.k = k0 * (3.0f - l2 * k0 * k0) * 0.5f;
    // k is used twice for a linear fill, here to make the direction a unit vector and again to
    // scale the distance. From (0, 0) to (200, 0), ux is 1 and a pixel at x = 50 gets 50 / 200 =
    // 0.25.
    g.ux = dx * g.k;
    g.uy = dy * g.k;
    g.a0 = std::atan2(g.uy, g.ux);

    // The table in the order it is read, as levels and as whole pixels.
    struct alignas(16) Levels
    {
        // fillGradientRow reads an entry with one aligned load, which needs 16-byte alignment;
        // four floats per entry keep every entry on such a boundary.
        float v[TableSize * 4];
    };
    std::unique_ptr<Levels> levels(new Levels);
    std::unique_ptr<quint32[]> pixels(new quint32[TableSize]);
    for (int i = 0; i < TableSize; ++i) {
        // Reversing swaps the table ends, so positions and wrapping are computed the same way in
        // both directions.
        const Values &v = table[size_t(reverse ? TableSize - 1 - i : i)];
        float *l = &levels->v[i * 4];
        l[0] = v[3] * 255.0f;
        l[1] = v[2] * 255.0f;
        l[2] = v[1] * 255.0f;
        l[3] = v[0] * 255.0f;
        // Alpha goes in the top byte and blue in the lowest, so opaque red is 0xFFFF0000. The
        // colours are not multiplied by alpha.
        pixels[size_t(i)] = quint32(gradientByte(l[3])) << 24 | quint32(gradientByte(l[2])) << 16
                            | quint32(gradientByte(l[1])) << 8 | quint32(gradientByte(l[0]));
    }

    KissRandom random;
    // Seeded from the corner before clipping. The arithmetic is unsigned, so negative corners and
    // overflow wrap in a defined way.
    random.seedState((quint32(rect.x0) + quint32(rect.y0) * quint32(dst->width())) * 1394453441u + 1234567u);
    // The argument's type carries the shape, which turns the run-time type into the template
    // argument the row functions need.
    const auto rows = [&](auto shape) {
        fillGradientRows<decltype(shape)::value>(dst, xa, xb, ya, yb, step, dither, wrap, g, pixels.get(),
                                                 levels->v, random);
    };
    switch (type) {
    case Linear: rows(std::integral_constant<int, Linear>()); break;
    case Radial: rows(std::integral_constant<int, Radial>()); break;
    case Angle: rows(std::integral_constant<int, Angle>()); break;
    // A type read from a preset or project can be any int; an unknown one fills with the first
    // table entry.
    default: rows(std::integral_constant<int, -1>()); break;
    }
}

ObjectModel *Gradient::presetList()
{
    // Lives to the end of the process, like the presets it lists.
    static ObjectModel *list = new ObjectModel;
    return list;
}

bool Gradient::loadPresets(const QString &path, QString *error)
{
    ObjectModel *list = presetList();
    // Emptied before the file is opened, so every failure below leaves no presets.
    list->deleteAll();
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(gradientTr("Cannot open %1: %2").arg(path, file.errorString()));
    // A sequential device such as a pipe has no size to check in advance.
    if (file.isSequential() || file.size() > MaxPresetFileBytes)
        return fail(gradientTr("%1 is not a gradient preset file of a readable size").arg(path));
    // One byte beyond the limit is asked for, so a file that grew after the size check is noticed
    // and not silently cut off.
    const QByteArray data = file.read(MaxPresetFileBytes + 1);
    if (data.size() > MaxPresetFileBytes)
        return fail(gradientTr("%1 is too large for gradient presets").arg(path));

    QXmlStreamReader reader(data);
    if (!reader.readNextStartElement() || reader.name() != u"GradientPresets")
        return fail(reader.hasError() ? gradientTr("%1 is damaged (line %2: %3)")
                                            .arg(path).arg(reader.lineNumber()).arg(reader.errorString())
                                      : gradientTr("%1 holds no gradient presets").arg(path));
    // Read whole before anything is listed, so that a damaged file gives no
    // presets rather than some.
    std::vector<std::unique_ptr<Gradient>> read;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Gradient") {
            // Elements of other names are skipped with their content and do not count towards the
            // limit.
            reader.skipCurrentElement();
            continue;
        }
        if (read.size() >= size_t(MaxPresets))
            return fail(gradientTr("%1 holds too many gradient presets").arg(path));
        const QVariant value = variantFromXml(&reader);
        // A plain value leaves the reader on the element's start.
        if (reader.isStartElement())
            reader.skipCurrentElement();
        auto gradient = std::make_unique<Gradient>();
        gradient->fromVariant(value);
        read.push_back(std::move(gradient));
    }
    // The loop above ends at the root's end tag or at an error. Reading on to the end of the
    // document also finds damage after the root.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError())
        return fail(gradientTr("%1 is damaged (line %2: %3)")
                        .arg(path).arg(reader.lineNumber()).arg(reader.errorString()));
    for (auto &gradient : read)
        list->append(gradient.release());
    return true;
}
