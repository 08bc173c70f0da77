/*
 * Passes a changed colour on to the edited object's property.
 */
#include "ColourDialog.h"

#include <QVariant>

ColourController::ColourController(const QColor &colour, QObject *target, const char *propertyName)
    : m_colour(colour)
    , m_target(target)
    , m_propertyName(propertyName)
{
}

void ColourController::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    // Written before the signal goes out, so that listeners find the target already changed.
    if (m_target && !m_propertyName.isEmpty())
        m_target->setProperty(m_propertyName.constData(), QVariant::fromValue(colour));
    emit colourChanged();
}
