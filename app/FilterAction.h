#ifndef DAUBRICK_FILTERACTION_H
#define DAUBRICK_FILTERACTION_H

#include <QAction>
#include <QKeySequence>

class Filter;
Q_MOC_INCLUDE("Filter.h")

// A menu entry that runs one filter. The filter is made once, with the
// action, and kept: its parameters carry over from one use to the next.
// Made with the main window as parent, it hands the filter to the window's
// onFilterTriggered.
class FilterAction : public QAction
{
    Q_OBJECT
public:
    FilterAction(QObject *parent, const QString &title, const QString &filterClassName,
                 const QKeySequence &shortcut);

    // Null when no filter class of that name exists.
    Filter *filter() const { return m_filter; }

signals:
    void filterTriggered(Filter *filter);

private slots:
    void onTriggered();

private:
    Filter *m_filter;
};

#endif
