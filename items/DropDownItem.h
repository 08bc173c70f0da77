#ifndef DAUBRICK_DROPDOWNITEM_H
#define DAUBRICK_DROPDOWNITEM_H

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;

// A native pop-up menu for the QML combo boxes, context menus and menu
// buttons: they fill it with entries ("---" is a separator), open it at a
// point of the view and read back the chosen entry (selectedIdx) and, while
// it is open, the entry under the pointer (hoveredIdx).
class DropDownItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject *qmlView READ qmlView WRITE setQmlView NOTIFY qmlViewChanged)
    Q_PROPERTY(int selectedIdx READ selectedIdx WRITE setSelectedIdx NOTIFY selectedIdxChanged)
    Q_PROPERTY(int hoveredIdx READ hoveredIdx NOTIFY hoveredIdxChanged)
public:
    struct Entry {
        QString text;
        bool separator = false;
        bool checkable = false;
        bool checked = false;
        bool enabled = true;
    };

    explicit DropDownItem(QQuickItem *parent = nullptr);

    QObject *qmlView() const { return m_view.data(); }
    // The widget whose coordinates showDropdown receives; anything else
    // means screen coordinates.
    void setQmlView(QObject *view);
    int selectedIdx() const { return m_selected; }
    void setSelectedIdx(int index);
    int hoveredIdx() const { return m_hovered; }
    const QList<Entry> &entries() const { return m_entries; }

    Q_INVOKABLE void addList(const QVariant &list);
    Q_INVOKABLE void addItem(const QString &name);
    Q_INVOKABLE void addItem(const QString &name, bool isChecked);
    Q_INVOKABLE void clear();
    // Greys out an entry (it cannot be chosen); out-of-range indices are
    // ignored.
    Q_INVOKABLE void setItemEnabled(int index, bool enabled);
    // Runs the menu modally at the point; returns once it has closed. A call
    // while the menu is already showing does nothing.
    Q_INVOKABLE void showDropdown(int x, int y);

    // Runs a menu at a global point, with `at` (when not null) under it, and
    // returns the chosen action or null. Every drop-down runs its menu
    // through here, so that tests can choose without a modal loop.
    using MenuRunner = std::function<QAction *(QMenu *menu, const QPoint &pos, QAction *at)>;
    // Returns the runner that was installed before; an empty one restores
    // QMenu::exec.
    static MenuRunner setMenuRunner(MenuRunner runner);

public slots:
    void itemHovered(QAction *item);

signals:
    void qmlViewChanged();
    void selectedIdxChanged();
    void hoveredIdxChanged();
    void dropDownOpened();
    void dropDownClosed();

private:
    QPointer<QWidget> m_view;
    QList<Entry> m_entries;
    int m_selected = 0;
    int m_hovered = -1;
    bool m_showing = false;
};

#endif
