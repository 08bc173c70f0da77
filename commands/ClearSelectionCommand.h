#ifndef DAUBRICK_CLEARSELECTIONCOMMAND_H
#define DAUBRICK_CLEARSELECTIONCOMMAND_H

#include "BitmapCommand.h"

#include <QColor>

// Fills the selected pixels of the selected layer's edit surface with a
// colour; a transparent colour removes their coverage and keeps their
// colours. Without a selection it acts on the whole layer.
//
// The colour is a property so that a fill rebuilt from a command log replays
// as the same fill.
class ClearSelectionCommand : public BitmapCommand
{
    Q_OBJECT
    Q_PROPERTY(QColor colour MEMBER colour NOTIFY colourChanged)
public:
    ClearSelectionCommand();
    explicit ClearSelectionCommand(const QString &name);

    void apply(Project *project) override;

    QColor colour = QColor(0, 0, 0, 0);

signals:
    void colourChanged();
};

#endif
