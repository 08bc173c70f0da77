#include "FilterAction.h"

#include "Daubrick.h"
#include "Filter.h"
#include "FilterRegistry.h"

FilterAction::FilterAction(QObject *parent, const QString &title, const QString &filterClassName,
                           const QKeySequence &shortcut)
    : QAction(title, parent)
    , m_filter(createFilter(filterClassName))
{
    if (!shortcut.isEmpty())
        setShortcut(shortcut);
    // A filter with a dialog says so, as menus do for any entry that asks
    // before it acts.
    if (m_filter && !m_filter->controls().isEmpty())
        setText(title + QStringLiteral("..."));
    connect(this, &QAction::triggered, this, &FilterAction::onTriggered);
    if (auto *window = qobject_cast<Daubrick *>(parent))
        connect(this, &FilterAction::filterTriggered, window, &Daubrick::onFilterTriggered);
}

void FilterAction::onTriggered()
{
    if (m_filter)
        emit filterTriggered(m_filter);
}
