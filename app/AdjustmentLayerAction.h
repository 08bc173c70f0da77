#ifndef DAUBRICK_ADJUSTMENTLAYERACTION_H
#define DAUBRICK_ADJUSTMENTLAYERACTION_H

#include <QAction>

// An entry of the New Adjustment Layer menu: asks its parent (the main
// window) for a new adjustment layer holding a filter of the named class.
class AdjustmentLayerAction : public QAction
{
    Q_OBJECT
public:
    AdjustmentLayerAction(QObject *parent, const QString &title, const QString &filterClassName);

    QString filterName() const { return m_filterName; }

signals:
    void newAdjustmentLayerTriggered(const QString &filterName);

private slots:
    void onTriggered();

private:
    QString m_filterName;
};

#endif
