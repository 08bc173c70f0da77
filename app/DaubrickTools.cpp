#include "Daubrick.h"

#include "BasicTransformTool.h"
#include "BoxSelectTool.h"
#include "BrushTool.h"
#include "ChangeToolAction.h"
#include "CloneTool.h"
#include "CropTool.h"
#include "FilterBrushTool.h"
#include "FloodFillTool.h"
#include "FreeTransformTool.h"
#include "GradientTool.h"
#include "ImageCanvas.h"
#include "LassoSelectTool.h"
#include "MagicWandTool.h"
#include "MainView.h"
#include "MoveTool.h"
#include "Project.h"
#include "SpotHealTool.h"
#include "StraightenTool.h"
#include "TextTool.h"
#include "Tool.h"
#include "WarpTool.h"

#include <QKeySequence>

#include <initializer_list>
#include <utility>

namespace {

// One tool of the set: how it is built, the key the window gives it in place
// of the tool's own (null to keep the tool's), and the window member that
// keeps it for a menu entry (null for none).
struct ToolEntry {
    Tool *(*make)();
    const char *key;
    Tool *Daubrick::*member;
};

template<class T> Tool *make()
{
    return new T;
}

} // namespace

void Daubrick::createTools()
{
    // In tool-bar order, one line a tool, such as
    //     {&make<EraserBrush>, "X", nullptr}
    // A tool kept in a member is built after the others and listed after
    // them, in the order given here.
    // clang-format off
    const std::initializer_list<ToolEntry> toolSet = {
        {&make<MoveTool>, nullptr, nullptr},
        {&make<CropTool>, nullptr, nullptr},
        {&make<StraightenTool>, nullptr, nullptr},
        {&make<PaintBrush>, nullptr, nullptr},
        {&make<EraserBrush>, "X", nullptr},
        {&make<CloneTool>, nullptr, nullptr},
        {&make<SpotHealTool>, nullptr, nullptr},
        {&make<LassoSelectTool>, nullptr, nullptr},
        {&make<BoxSelectTool>, nullptr, nullptr},
        {&make<EllipseSelectTool>, "E", nullptr},
        {&make<MagicWandTool>, nullptr, nullptr},
        {&make<DodgeBurnTool>, nullptr, nullptr},
        {&make<FxBrushTool>, nullptr, nullptr},
        {&make<RedEyeReduceTool>, nullptr, nullptr},
        {&make<FloodFillTool>, nullptr, nullptr},
        {&make<GradientTool>, nullptr, nullptr},
        {&make<TextTool>, nullptr, nullptr},
        {&make<WarpTool>, nullptr, nullptr},
        {&make<BasicTransformTool>, nullptr, &Daubrick::m_rotateScaleTool},
        {&make<FreeTransformTool>, nullptr, &Daubrick::m_freeTransformTool},
        {&make<PerspectiveTransformTool>, nullptr, &Daubrick::m_perspectiveTool},
        {&make<SkewTransformTool>, nullptr, &Daubrick::m_skewTool},
    };
    // clang-format on

    const auto add = [this](Tool *tool, const char *key) {
        if (key)
            tool->setShortcut(QKeySequence(QLatin1String(key)));
        m_tools.append(addToolAction(tool));
    };
    for (const ToolEntry &entry : toolSet)
        if (!entry.member)
            add(entry.make(), entry.key);
    for (const ToolEntry &entry : toolSet)
        if (entry.member)
            this->*entry.member = entry.make();
    for (const ToolEntry &entry : toolSet)
        if (entry.member)
            add(this->*entry.member, entry.key);

    if (m_tools.count() > 0)
        setTool(qobject_cast<Tool *>(m_tools.get(0)));
}

Tool *Daubrick::addToolAction(Tool *tool)
{
    if (!tool || tool->shortcutKey().isEmpty())
        return tool;
    auto *action = new ChangeToolAction(tool, this);
    action->setShortcut(tool->shortcutKey());
    addAction(action);
    m_filterEditDisabledActions.append(action);
    if (isEditingAFilter())
        action->setEnabled(false);
    return tool;
}

void Daubrick::setTool(Tool *tool)
{
    // A call made while a change runs (the tools model confirming the
    // selection below, or the old tool asking for another as it is
    // deactivated) is dropped: the change under way decides the tool. The
    // new tool may ask for another as it is activated (a transform with
    // nothing to lift); that request is carried out once this change ends.
    if (m_changingTool) {
        if (m_activatingTool)
            m_toolAfterChange = tool;
        return;
    }
    if (m_deactivatingForCommand) {
        // A tool deactivated around a command asks to hand over: it does so
        // once the command has run, instead of being activated again.
        m_toolAfterCommand = tool;
        return;
    }
    m_changingTool = true;
    if (MainView *view = mainView())
        view->setColourDropping(false);
    Tool *old = m_currentTool;
    if (old && !old->isTransient())
        m_previousTool = old;
    m_tools.selectObject(tool);
    // The old tool finishes its work (a transform or move commits) while it
    // is still the current tool, on the project it works on.
    if (old && old != tool && old->isActive())
        old->deactivate(old->activeProject());
    // The last tool's hint is no help with the next one, which may put up
    // its own as it is activated.
    if (old != tool && !m_keepingHint)
        showStatusTip(QString(), false);
    m_currentTool = tool;
    // The canvas rebinds to the tool and makes it its project's tool; the
    // window's own project follows even when the canvas shows none.
    m_activatingTool = true;
    if (m_canvas)
        m_canvas->setTool(tool);
    if (m_project)
        m_project->setTool(tool);
    m_activatingTool = false;
    m_changingTool = false;
    Tool *next = std::exchange(m_toolAfterChange, nullptr);
    if (next && next != m_currentTool) {
        m_keepingHint = true;
        setTool(next);
        m_keepingHint = false;
    }
}

void Daubrick::onTransformRotateScale()
{
    if (m_rotateScaleTool)
        setTool(m_rotateScaleTool);
}

void Daubrick::onFreeTransform()
{
    if (m_freeTransformTool)
        setTool(m_freeTransformTool);
}

void Daubrick::onPerspectiveTransform()
{
    if (m_perspectiveTool)
        setTool(m_perspectiveTool);
}

void Daubrick::onSkewTransform()
{
    if (m_skewTool)
        setTool(m_skewTool);
}
