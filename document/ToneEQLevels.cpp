#include "ToneEQLevels.h"

#include "Spline1D.h"

#include <QVariantMap>

#include <cmath>

namespace {

// Beyond -1..1 a band's moving control point reaches or passes its
// neighbour; two points at one x make the curve divide by zero.
float boundedLevel(float value)
{
    return qBound(-1.0f, value, 1.0f);
}

// A stored value that is missing, not a number or infinite reads as 0.
float storedLevel(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return 0.0f;
    bool ok = false;
    const float value = it->toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return 0.0f;
    return boundedLevel(value);
}

void replacePoints(Spline1D &curve, std::initializer_list<std::pair<float, float>> points)
{
    curve.fromVariant(QVariantList());
    for (const auto &[x, y] : points)
        curve.addPoint(x, y);
}

} // namespace

ToneEQLevels::ToneEQLevels(QObject *parent)
    : QObject(parent)
{
}

void ToneEQLevels::setLevel(std::atomic<float> &level, float value)
{
    // A value that is not a number never counts as a change, nor does an
    // infinite one, which has no place on the scale either.
    if (!std::isfinite(value))
        return;
    value = boundedLevel(value);
    if (value == level.load(std::memory_order_relaxed))
        return;
    level.store(value, std::memory_order_relaxed);
    emit valueChanged();
}

void ToneEQLevels::setHighlights(float value)
{
    setLevel(m_highlights, value);
}

void ToneEQLevels::setLights(float value)
{
    setLevel(m_lights, value);
}

void ToneEQLevels::setDarks(float value)
{
    setLevel(m_darks, value);
}

void ToneEQLevels::setShadows(float value)
{
    setLevel(m_shadows, value);
}

void ToneEQLevels::applyToSplines(Spline1D curves[4]) const
{
    if (!curves)
        return;
    const float h = highlights();
    const float l = lights();
    const float d = darks();
    const float s = shadows();
    // Shadows and highlights slide one point across the diagonal (up and
    // left for a positive value); lights and darks lift two points, lights
    // more at the top, darks more at the bottom. The curves are replaced,
    // not extended, so a caller may reuse them from pass to pass.
    replacePoints(curves[0], {{0.0f, 0.0f}, {0.125f - 0.1f * s, 0.125f + 0.1f * s}, {0.5f, 0.5f}, {0.75f, 0.75f}, {1.0f, 1.0f}});
    replacePoints(curves[1], {{0.0f, 0.0f}, {0.25f, 0.25f + 0.1f * l}, {0.75f, 0.75f + 0.2f * l}, {1.0f, 1.0f}});
    replacePoints(curves[2], {{0.0f, 0.0f}, {0.25f, 0.25f + 0.2f * d}, {0.75f, 0.75f + 0.1f * d}, {1.0f, 1.0f}});
    replacePoints(curves[3], {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.875f - 0.1f * h, 0.875f + 0.1f * h}, {1.0f, 1.0f}});
}

QVariant ToneEQLevels::toVariant() const
{
    QVariantMap map;
    map.insert(QStringLiteral("highlights"), highlights());
    map.insert(QStringLiteral("lights"), lights());
    map.insert(QStringLiteral("darks"), darks());
    map.insert(QStringLiteral("shadows"), shadows());
    return map;
}

void ToneEQLevels::fromVariant(const QVariant &v)
{
    const QVariantMap map = v.toMap();
    // Older project files spell the highlights key "highlghts".
    const QString highlightsKey = map.contains(QStringLiteral("highlights"))
        ? QStringLiteral("highlights")
        : QStringLiteral("highlghts");
    m_highlights.store(storedLevel(map, highlightsKey), std::memory_order_relaxed);
    m_lights.store(storedLevel(map, QStringLiteral("lights")), std::memory_order_relaxed);
    m_darks.store(storedLevel(map, QStringLiteral("darks")), std::memory_order_relaxed);
    m_shadows.store(storedLevel(map, QStringLiteral("shadows")), std::memory_order_relaxed);
}
