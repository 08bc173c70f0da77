#ifndef DAUBRICK_FILTERFIXTURES_H
#define DAUBRICK_FILTERFIXTURES_H

// Filter settings that differ from whatever a filter starts with, found from
// its parameter map alone, so that a test covers every filter there is.

#include <QMetaType>
#include <QPointF>
#include <QVariant>

namespace filterfixtures {

// Numbers move, flags flip, a list of points (a curve) is turned upside
// down; anything else (enumerations, names) stays.
inline QVariant perturbed(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = perturbed(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list) {
            if (item.typeId() == QMetaType::QPointF) {
                const QPointF p = item.toPointF();
                item = QPointF(p.x(), 1.0 - p.y());
            } else {
                item = perturbed(item);
            }
        }
        return list;
    }
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Int:
        return value.toInt() == 0 ? 3 : value.toInt() / 2 + 5;
    case QMetaType::Float:
        return value.toFloat() == 0.0f ? 0.3f : value.toFloat() * 0.5f + 0.1f;
    case QMetaType::Double:
        return value.toDouble() == 0.0 ? 0.3 : value.toDouble() * 0.5 + 0.1;
    default:
        return value;
    }
}

} // namespace filterfixtures

#endif
