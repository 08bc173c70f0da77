#include "ClearSelectionDialog.h"

#include <QSettings>

namespace {
const char *const keyClearTransparent = "ClearTransparent";
const char *const keyClearColour = "ClearColour";
} // namespace

ClearSelectionController::ClearSelectionController()
{
    const QSettings settings;
    m_fillTransparent = settings.value(QLatin1String(keyClearTransparent), true).toBool();
    const QVariant colour = settings.value(QLatin1String(keyClearColour), QColor(255, 255, 255, 255));
    // A colour is taken as it is and a text such as "#ff0000" converts;
    // anything that does not convert gives an invalid colour.
    m_fillCol = colour.value<QColor>();
}

void ClearSelectionController::setFillTransparent(bool on)
{
    if (on == m_fillTransparent)
        return;
    m_fillTransparent = on;
    emit fillTransparentChanged();
}

void ClearSelectionController::setFillCol(const QColor &colour)
{
    if (colour == m_fillCol)
        return;
    m_fillCol = colour;
    emit fillColourChanged();
}

void ClearSelectionController::saveSettings() const
{
    QSettings settings;
    settings.setValue(QLatin1String(keyClearTransparent), m_fillTransparent);
    settings.setValue(QLatin1String(keyClearColour), QVariant::fromValue(m_fillCol));
}
