#ifndef DAUBRICK_TESTS_ANSWEREDMENUS_H
#define DAUBRICK_TESTS_ANSWEREDMENUS_H

#include "DropDownItem.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QStringList>

// Answers the QML widgets' drop-down menus in place of the modal menu, and
// records what each one offered. `answers` holds the entry to choose for
// each menu in turn; -1, or no answer left, dismisses the menu.
class AnsweredMenus
{
public:
    struct Shown {
        QStringList texts;
        QList<bool> enabled;
        QList<bool> checked;
        int under = -1; // the entry placed under the point
        QPoint pos;
        int minimumWidth = 0;
    };

    QList<int> answers;
    QList<Shown> shown;

    AnsweredMenus()
    {
        m_previous = DropDownItem::setMenuRunner([this](QMenu *menu, const QPoint &pos, QAction *at) -> QAction * {
            const QList<QAction *> actions = menu->actions();
            Shown run;
            run.pos = pos;
            run.minimumWidth = menu->minimumWidth();
            run.under = at ? int(actions.indexOf(at)) : -1;
            for (QAction *action : actions) {
                run.texts << action->text();
                run.enabled << action->isEnabled();
                run.checked << action->isChecked();
            }
            shown << run;
            const int answer = answers.isEmpty() ? -1 : answers.takeFirst();
            return answer >= 0 && answer < actions.size() && actions[answer]->isEnabled() ? actions[answer] : nullptr;
        });
    }
    ~AnsweredMenus() { DropDownItem::setMenuRunner(m_previous); }
    AnsweredMenus(const AnsweredMenus &) = delete;
    AnsweredMenus &operator=(const AnsweredMenus &) = delete;

private:
    DropDownItem::MenuRunner m_previous;
};

#endif
