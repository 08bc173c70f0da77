#include "FilterRegistry.h"

#include "Filter.h"

#include <QHash>
#include <QList>
#include <QMutex>

namespace {

// Adjustment layers are made and destroyed by commands, which may run off the
// GUI thread, so the two containers share a lock.
struct Registry
{
    QMutex lock;
    QHash<QString, FilterFactory> factories;
    QList<Filter *> created;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void registerFilterClass(const QString &className, FilterFactory factory)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    r.factories.insert(className, factory);
}

Filter *createFilter(const QString &className)
{
    Registry &r = registry();
    FilterFactory factory;
    {
        QMutexLocker locker(&r.lock);
        factory = r.factories.value(className, nullptr);
    }
    if (!factory)
        return nullptr;
    Filter *filter = factory();
    if (filter) {
        QMutexLocker locker(&r.lock);
        r.created.append(filter);
    }
    return filter;
}

void destroyFilter(Filter *filter)
{
    if (!filter)
        return;
    Registry &r = registry();
    {
        QMutexLocker locker(&r.lock);
        r.created.removeAll(filter);
    }
    delete filter;
}

void deleteAllFilters()
{
    Registry &r = registry();
    QList<Filter *> all;
    {
        QMutexLocker locker(&r.lock);
        all.swap(r.created);
    }
    qDeleteAll(all);
}
