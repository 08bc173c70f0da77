#ifndef DAUBRICK_CLEARSELECTIONCOMMAND_H
#define DAUBRICK_CLEARSELECTIONCOMMAND_H

#include "BitmapCommand.h"

#include <QColor>

// Fills the selected pixels of the selected layer's edit surface with a
// colour; a transparent colour removes their coverage and keeps their
// colours. Without a selection it acts on the whole layer.
class ClearSelectionCommand : public BitmapCommand
{
    Q_OBJECT
public:
    using BitmapCommand::BitmapCommand;

    void apply(Project *project) override;

    QColor colour = QColor(0, 0, 0, 0);
};

#endif
