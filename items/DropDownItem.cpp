/*
 * Keeps a list of entries and builds a new QMenu from it each time the drop-down is opened.
 * Entries and their enabled state must be set before showDropdown, which copies them into actions,
 * runs the menu until it closes and reports the outcome through the index properties and their
 * signals. An index is a position in the list, separators included.
 */
#include "DropDownItem.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace {

DropDownItem::MenuRunner &menuRunner()
{
    static DropDownItem::MenuRunner instance;
    return instance;
}

const char *const dropDownStyle = "QMenu { background-color: #303030; color: #d0d0d0; }"
                                  "QMenu::item { padding: 2px 25px 2px 20px; border: 2px solid transparent; }"
                                  "QMenu::item::selected::enabled { background: #606060; border-width: 2px; }"
                                  "QMenu::item::disabled {  color: #808080; }";

} // namespace

DropDownItem::DropDownItem(QQuickItem *parent)
    : QQuickItem(parent)
{
}

DropDownItem::MenuRunner DropDownItem::setMenuRunner(MenuRunner runner)
{
    MenuRunner previous = menuRunner();
    menuRunner() = std::move(runner);
    return previous;
}

void DropDownItem::setQmlView(QObject *view)
{
    QWidget *widget = qobject_cast<QWidget *>(view);
    if (widget == m_view)
        return;
    m_view = widget;
    emit qmlViewChanged();
}

void DropDownItem::setSelectedIdx(int index)
{
    if (index == m_selected)
        return;
    // Not checked against the entries; showDropdown passes over an index it cannot use.
    m_selected = index;
    emit selectedIdxChanged();
}

void DropDownItem::addItem(const QString &name)
{
    m_entries.append(Entry {name, name == QLatin1String("---"), false, false});
}

void DropDownItem::addItem(const QString &name, bool isChecked)
{
    m_entries.append(Entry {name, name == QLatin1String("---"), true, isChecked});
}

void DropDownItem::addList(const QVariant &list)
{
    for (const QVariant &element : list.toList())
        addItem(element.toString());
}

void DropDownItem::clear()
{
    m_entries.clear();
}

void DropDownItem::setItemEnabled(int index, bool enabled)
{
    if (index >= 0 && index < m_entries.size())
        m_entries[index].enabled = enabled;
}

void DropDownItem::itemHovered(QAction *item)
{
    if (!item)
        return;
    for (int i = 0; i < m_entries.size(); ++i) {
        // The index is found by comparing texts, so the first of several equal entries is the one
        // reported.
        if (m_entries[i].text != item->text())
            continue;
        if (i != m_hovered) {
            m_hovered = i;
            emit hoveredIdxChanged();
        }
        return;
    }
}

void DropDownItem::showDropdown(int x, int y)
{
    if (m_entries.isEmpty() || m_showing)
        return;
    // The menu has no parent, so it outlives this item if the QML deletes it, and it is freed on
    // each way out.
    auto menu = std::make_unique<QMenu>();
    menu->setMinimumWidth(int(width()));
    menu->setStyleSheet(QString::fromLatin1(dropDownStyle));
    QList<QAction *> actions;
    for (const Entry &entry : std::as_const(m_entries)) {
        QAction *action = menu->addAction(entry.text);
        action->setSeparator(entry.separator);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        action->setEnabled(entry.enabled);
        actions.append(action);
    }
    connect(menu.get(), &QMenu::hovered, this, &DropDownItem::itemHovered);

    const QPoint pos = m_view ? m_view->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    // exec places this action at pos, so the selected entry opens at the given point. Index 0 or
    // one out of range gives null, and the menu's corner goes there instead.
    QAction *under = m_selected > 0 && m_selected < actions.size() ? actions[m_selected] : nullptr;

    emit dropDownOpened();
    // The menu's event loop runs the QML, which may clear the entries or
    // delete this item: only the menu's own actions are trusted afterwards.
    QPointer<DropDownItem> self(this);
    m_showing = true;
    QAction *chosen = menuRunner() ? menuRunner()(menu.get(), pos, under) : menu->exec(pos, under);
    if (!self)
        return;
    // Cleared before the signals below, so that a handler may open the menu again.
    m_showing = false;
    if (chosen) {
        m_selected = int(actions.indexOf(chosen));
        // Sent even when the same entry is chosen again, unlike in setSelectedIdx.
        emit selectedIdxChanged();
    }
    if (m_hovered != -1) {
        m_hovered = -1;
        emit hoveredIdxChanged();
    }
    emit dropDownClosed();
}
