#ifndef DAUBRICK_APPSERVICES_H
#define DAUBRICK_APPSERVICES_H

class Command;
class Filter;
class Project;
class QObject;
class QRect;
class QString;
class QVariant;
class QWidget;
class Tool;

// What the document, commands, filters, tools and items ask of the
// application window. They sit below the window and never include it: the
// window installs itself as the one instance, and a test installs one that
// records. Every default is a harmless no-op, so code that finds nothing
// installed simply goes without a window.
class AppServices
{
public:
    AppServices() = default;
    // Uninstalls this instance if it is still the installed one.
    virtual ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // The installed instance; null when there is none (no window yet, or a
    // test without one). GUI thread only, like the window.
    static AppServices *instance();
    // Installs `services` (null uninstalls); returns the one installed before.
    static AppServices *install(AppServices *services);

    virtual void showStatusTip(const QString &tip, bool isError);
    // An informational message box with one Ok button; rich text, as the
    // message dialog takes it.
    virtual void showMessage(const QString &title, const QString &text);
    virtual void zoomFit();

    virtual void executeCommand(Command *command, Tool *sender);
    virtual void startCommand(const QString &name, QObject *target, const QString &property);
    virtual void startCompositeCommand(const QString &name);
    virtual void setUndoCommand(QObject *target, const QString &property, const QVariant &value);
    virtual void endCommand();

    virtual Project *project();
    virtual void setTool(Tool *tool);
    virtual Tool *currentTool();
    virtual Tool *previousTool();
    virtual Filter *activeFilter();

    virtual void setClipboardRect(const QRect &rect);
    virtual QRect clipboardRect();
    virtual void clearArrowCursorOverride();

    // The window as a widget: the parent of dialogs, and the object their
    // QML sees as "app". Null when there is no window.
    virtual QWidget *windowWidget();
};

#endif
