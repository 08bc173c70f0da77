#ifndef DAUBRICK_UNDOCOMMANDCOMMAND_H
#define DAUBRICK_UNDOCOMMANDCOMMAND_H

#include "Command.h"

// Steps the history back; never kept in it.
class UndoCommandCommand : public Command
{
    Q_OBJECT
public:
    UndoCommandCommand();
    void execute(Project *project) override;
};

// Steps the history forward; never kept in it.
class RedoCommandCommand : public Command
{
    Q_OBJECT
public:
    RedoCommandCommand();
    void execute(Project *project) override;
};

#endif
