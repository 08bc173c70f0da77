#ifndef DAUBRICK_WARPCOMMAND_H
#define DAUBRICK_WARPCOMMAND_H

#include "BitmapCommand.h"

#include <memory>

struct WarpStroke;

// Warps the selected layer (and, with a selection, the selection with it)
// by one gesture, in parallel strips of rows, with undo.
class WarpCommand : public BitmapCommand {
    Q_OBJECT
public:
    explicit WarpCommand(std::unique_ptr<WarpStroke> gesture);
    ~WarpCommand() override;

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    const WarpStroke *gesture() const { return m_gesture.get(); }

private:
    std::unique_ptr<WarpStroke> m_gesture;
    Selection *m_selection = nullptr;
    // The selection mask's pixels; none when the whole layer was warped.
    std::unique_ptr<BitmapCommand> m_selectionCommand;
};

#endif
