/*
 * Keeps one global pointer to the installed services and gives every virtual service a default
 * that does nothing or returns an empty result. install() swaps the pointer and instance() reads
 * it, with no locking around either.
 */
#include "AppServices.h"

#include <QRect>

namespace {
AppServices *installedServices = nullptr;
} // namespace

AppServices::~AppServices()
{
    // After install(A) and install(B), destroying A must leave B installed, so only the current
    // instance clears the pointer.
    if (installedServices == this)
        installedServices = nullptr;
}

AppServices *AppServices::instance()
{
    return installedServices;
}

AppServices *AppServices::install(AppServices *services)
{
    // Nothing is deleted here: the caller can reinstall the returned instance later.
    AppServices *previous = installedServices;
    installedServices = services;
    return previous;
}

void AppServices::showStatusTip(const QString &, bool) {}
void AppServices::showMessage(const QString &, const QString &) {}
void AppServices::zoomFit() {}
void AppServices::executeCommand(Command *, Tool *) {}
void AppServices::startCommand(const QString &, QObject *, const QString &) {}
void AppServices::startCompositeCommand(const QString &) {}
void AppServices::setUndoCommand(QObject *, const QString &, const QVariant &) {}
void AppServices::endCommand() {}
Project *AppServices::project() { return nullptr; }
void AppServices::setTool(Tool *) {}
Tool *AppServices::currentTool() { return nullptr; }
Tool *AppServices::previousTool() { return nullptr; }
Filter *AppServices::activeFilter() { return nullptr; }
void AppServices::setClipboardRect(const QRect &) {}
QRect AppServices::clipboardRect() { return QRect(); }
void AppServices::clearArrowCursorOverride() {}
QWidget *AppServices::windowWidget() { return nullptr; }
