/*
 * Makes the C++ types known to the QML engine under one module name and version. Types that QML
 * documents instantiate are registered as creatable; the others are registered by name only, so
 * that QML can use their enums and typed properties while C++ makes the objects.
 */
#include "QmlTypes.h"

#include "BrushPresets.h"
#include "BrushPreviewItem.h"
#include "BrushSettings.h"
#include "ColourPicker.h"
#include "CurveEditorItem.h"
#include "DialogView.h"
#include "DropDownItem.h"
#include "Filter.h"
#include "Gradient.h"
#include "GradientPreviewItem.h"
#include "Histogram.h"
#include "HistogramItem.h"
#include "HueSaturationPicker.h"
#include "ImageCanvas.h"
#include "ImagePreviewItem.h"
#include "ImageProvider.h"
#include "InfoWidget.h"
#include "Layer.h"
#include "LevelsFilter.h"
#include "MouseWheelArea.h"
#include "NavigatorItem.h"
#include "ProgressDisplayItem.h"
#include "Project.h"
#include "ResizeCanvasDialog.h"
#include "SaveProjectDialog.h"
#include "Spline1D.h"
#include "ToneEQItem.h"
#include "ToneEQLevels.h"
#include "Tool.h"

#include <QQmlEngine>

// Must run before QML that imports the module is loaded, or the import and the type names in it
// fail to resolve.
void registerQmlTypes()
{
    const char *const uri = "Daubrick";
    // The string is the name QML documents use and need not match the class: MouseWheelArea is
    // WheelArea there. Renaming a class leaves QML untouched, but changing a string breaks the
    // documents that use it. Each class here needs a default constructor, since the engine creates
    // the objects itself.
    qmlRegisterType<MouseWheelArea>(uri, 1, 0, "WheelArea");
    qmlRegisterType<ImageCanvas>(uri, 1, 0, "ImageCanvas");
    qmlRegisterType<NavigatorItem>(uri, 1, 0, "Navigator");
    qmlRegisterType<ColourPicker>(uri, 1, 0, "ColourPicker");
    qmlRegisterType<HueSaturationPicker>(uri, 1, 0, "HueSaturationPicker");
    qmlRegisterType<ImagePreviewItem>(uri, 1, 0, "ImagePreview");
    qmlRegisterType<DropDownItem>(uri, 1, 0, "DropDown");
    qmlRegisterType<HistogramItem>(uri, 1, 0, "HistogramItem");
    qmlRegisterType<CurveEditorItem>(uri, 1, 0, "CurveEditor");
    qmlRegisterType<ToneEQItem>(uri, 1, 0, "ToneEQ");
    qmlRegisterType<ProgressDisplayItem>(uri, 1, 0, "ProgressRing");
    qmlRegisterType<BrushPreviewItem>(uri, 1, 0, "BrushPreview");
    qmlRegisterType<GradientPreviewItem>(uri, 1, 0, "GradientPreview");
    qmlRegisterType<InfoItem>(uri, 1, 0, "InfoItem");

    // Shared by the calls below as the message QML reports when a document tries to create one of
    // these types.
    const QString none;
    qmlRegisterUncreatableType<Project>(uri, 1, 0, "Project", none);
    qmlRegisterUncreatableType<Layer>(uri, 1, 0, "Layer", none);
    qmlRegisterUncreatableType<Filter>(uri, 1, 0, "Filter", none);
    qmlRegisterUncreatableType<Tool>(uri, 1, 0, "Tool", none);
    qmlRegisterUncreatableType<ImageProvider>(uri, 1, 0, "ImageProvider", none);
    qmlRegisterUncreatableType<Histogram>(uri, 1, 0, "Histogram", none);
    qmlRegisterUncreatableType<Spline1D>(uri, 1, 0, "Spline1D", none);
    qmlRegisterUncreatableType<LevelInfo>(uri, 1, 0, "LevelInfo", none);
    qmlRegisterUncreatableType<LevelsFilter>(uri, 1, 0, "LevelsFilter", none);
    qmlRegisterUncreatableType<ToneEQLevels>(uri, 1, 0, "ToneEQLevels", none);
    qmlRegisterUncreatableType<BrushPreset>(uri, 1, 0, "BrushPreset", none);
    // Qt Quick has types of its own named Gradient and GradientStop.
    qmlRegisterUncreatableType<Gradient>(uri, 1, 0, "ColourGradient", none);
    qmlRegisterUncreatableType<GradientStop>(uri, 1, 0, "ColourGradientStop", none);
    qmlRegisterUncreatableType<BrushSettings>(uri, 1, 0, "BrushSettings", none);
    qmlRegisterUncreatableType<DialogView>(uri, 1, 0, "DialogView", none);
    qmlRegisterUncreatableType<InfoWidget>(uri, 1, 0, "InfoWidget", none);
    qmlRegisterUncreatableType<ResizeCanvasController>(uri, 1, 0, "ResizeCanvasController", none);
    // The QML name here drops the Controller ending that ResizeCanvasController keeps.
    qmlRegisterUncreatableType<SaveProjectController>(uri, 1, 0, "SaveProject", none);
}
