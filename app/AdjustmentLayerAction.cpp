/*
 * Turns a click on a menu entry into a signal that carries the entry's filter class name.
 */
#include "AdjustmentLayerAction.h"

#include "Daubrick.h"

AdjustmentLayerAction::AdjustmentLayerAction(QObject *parent, const QString &title, const QString &filterClassName)
    : QAction(title, parent)
    , m_filterName(filterClassName)
{
    connect(this, &QAction::triggered, this, &AdjustmentLayerAction::onTriggered);
    // With any other kind of parent the signal is still emitted, but nothing here connects it.
    if (auto *window = qobject_cast<Daubrick *>(parent))
        connect(this, &AdjustmentLayerAction::newAdjustmentLayerTriggered, window, &Daubrick::onAddAdjustmentLayer);
}

void AdjustmentLayerAction::onTriggered()
{
    emit newAdjustmentLayerTriggered(m_filterName);
}
