#ifndef DAUBRICK_SCOPEDWAITCURSOR_H
#define DAUBRICK_SCOPEDWAITCURSOR_H

#include "AppServices.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

// Shows the wait cursor while a long command runs. Only the GUI thread of a
// GUI application has a cursor to change; elsewhere it does nothing.
class ScopedWaitCursor
{
public:
    ScopedWaitCursor()
        : m_active(qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                   && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (!m_active)
            return;
        // A menu's arrow override still pending would otherwise sit under the
        // wait cursor, and the canvas would pop the wait cursor in its place.
        if (AppServices *services = AppServices::instance())
            services->clearArrowCursorOverride();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~ScopedWaitCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }

    ScopedWaitCursor(const ScopedWaitCursor &) = delete;
    ScopedWaitCursor &operator=(const ScopedWaitCursor &) = delete;

private:
    bool m_active;
};

#endif
