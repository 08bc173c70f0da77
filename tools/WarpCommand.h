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
    // layerCopy, when given, is the whole layer as the gesture found it; the
    // command keeps it as its undo copy when the layer still holds those
    // pixels, rather than copying the layer once more.
    explicit WarpCommand(std::unique_ptr<WarpStroke> gesture, std::unique_ptr<ImageSurfaceBase> layerCopy = nullptr);
    ~WarpCommand() override;

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    const WarpStroke *gesture() const { return m_gesture.get(); }

private:
    bool keepLayerCopy(ImageSurfaceBase *surface, const QRect &boundsBefore);

    std::unique_ptr<WarpStroke> m_gesture;
    std::unique_ptr<ImageSurfaceBase> m_layerCopy;
    Selection *m_selection = nullptr;
    // The selection mask's pixels; none when the whole layer was warped.
    std::unique_ptr<BitmapCommand> m_selectionCommand;
};

#endif
