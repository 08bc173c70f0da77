/*
 * Sets up a brush for marking blemishes, previews its stroke with a difference blend and creates
 * the SpotHealCommand that does the healing.
 */
#include "SpotHealTool.h"

#include "BlendModes.h"
#include "SpotHealCommand.h"

#include <QUuid>

SpotHealTool::SpotHealTool()
{
    settings.setBrush(QUuid());
    settings.setHardness(0.9f);
    settings.setSpacing(0.15f);
    settings.setFlow(1.0f);
    settings.setSmudge(0.0f);
    // The difference of white and a channel value v is 255 - v, so a covered 200 shows as 55.
    // Another base colour would no longer show the stroke as an inversion.
    settings.setBaseCol(QColor(255, 255, 255));
    settings.setMaxSize(100.0f);
    setShortcut(QKeySequence(QStringLiteral("H")));
}

ImageSurfaceBase *SpotHealTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                 const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                 const StepRect &rect, const StrokeLook &look)
{
    const BlendDifference difference;
    difference.blendMasked(dst, base, stroke, selectionMask, rect, look.opacity);
    return dst;
}

QString SpotHealTool::toolName()
{
    return tr("Spot Heal Tool");
}

QString SpotHealTool::basicControls()
{
    return QStringLiteral("ToolControls/SpotHeal.qml");
}

QString SpotHealTool::icon()
{
    return QStringLiteral("Images/Icons/SpotHeal");
}

BitmapCommand *SpotHealTool::createStrokeCommand()
{
    return new SpotHealCommand(this);
}
