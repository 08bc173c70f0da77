/*
 * Replaces the window, recent-file, preview and navigator objects so that QML can run without the
 * full program. QML calls reach the window, which writes each to a string log and then, for
 * property edits and some layer slots, builds a command and hands it to executeCommand() on the
 * current project. A property edit that spans several calls is held in one open command between
 * startCommand() and endCommand(). The two painted items follow a provider or a project through
 * signals and repaint when it changes. Tests register the items before loading QML, find items
 * with findItem() and read the logs afterwards.
 */
#ifndef DAUBRICK_QMLSTANDINS_H
#define DAUBRICK_QMLSTANDINS_H

// What the interface tests put in place of program parts the QML relies on:
// a window object that runs the undo operations and the layer slots the
// panels call, and the preview and navigator items where the program does
// not register its own yet.
//
// Include it, and end the including source with
//     #include "moc_QmlStandIns.cpp"

#include "Command.h"
#include "ImageCanvas.h"
#include "ImageProvider.h"
#include "Layer.h"
#include "LayerCommands.h"
#include "LayerMaskCommands.h"
#include "MainWindow.h"
#include "MergeLayerCommands.h"
#include "Project.h"
#include "PropertyCommand.h"

#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QTimer>

// The window as QML sees it: the undo operations for property changes, done
// as the program's window does them (one history entry per setWithUndo, one
// per startCommand ... endCommand), and the layer slots, each running its
// command on the project. Every call is logged by name.
class StandInWindow : public MainWindow
{
    Q_OBJECT
    Q_PROPERTY(float uiScale READ uiScale CONSTANT)
    Q_PROPERTY(bool isLayersPanelVisible MEMBER layersPanelVisible NOTIFY panelsChanged)
    Q_PROPERTY(bool isNavVisible MEMBER navVisible NOTIFY panelsChanged)
    Q_PROPERTY(QObject *openProjects READ openProjectsObject CONSTANT)
    Q_PROPERTY(QObject *recentProjects READ recentProjectsObject CONSTANT)
public:
    // The global appWindow points to the window built last. The project is borrowed: nothing here
    // deletes it, so it must outlive the calls made on this window.
    explicit StandInWindow(Project *p = nullptr) : current(p) { appWindow = this; }
    ~StandInWindow() override
    {
        // A command that was started but not ended is still owned here and is dropped without
        // being executed.
        delete openProperty;
        // Cleared only if it still points here, so destroying an older window does not unhook a
        // newer one.
        if (appWindow == this)
            appWindow = nullptr;
    }

    float uiScale() const { return scale; }
    QObject *openProjectsObject() { return openProjects; }
    QObject *recentProjectsObject() { return recentProjects; }

    Project *project() override { return current; }

    void executeCommand(Command *command, Tool *) override
    {
        if (!command)
            return;
        // The result settles ownership: on true the command is deleted here, on false it is left
        // alive. Callers therefore must not touch the pointer after this call.
        if (Command::executeOn(command, current))
            delete command;
    }

    Q_INVOKABLE void setWithUndo(const QString &name, QObject *target, const QString &property,
                                 const QVariant &value) override
    {
        // Logged before the checks, so an entry shows that QML made the call, not that a value
        // changed.
        log << QStringLiteral("setWithUndo %1").arg(property);
        if (!current)
            return;
        // An edit still open is finished first, so the two stay separate and in order. The log
        // then shows the extra call: startCommand a, setWithUndo b, endCommand.
        if (openProperty)
            endCommand();
        // Stops this change from being merged into the previous history entry.
        current->undoStack.breakMerge();
        auto *command = new PropertyCommand(target, property);
        command->setName(name);
        command->setValue(value);
        executeCommand(command, nullptr);
    }
    Q_INVOKABLE void setNoUndo(QObject *target, const QString &property, const QVariant &value) override
    {
        log << QStringLiteral("setNoUndo %1").arg(property);
        // Needs no project, unlike the undo variants. The new value is converted against the
        // property's present value before it is written.
        if (target)
            target->setProperty(property.toLatin1().constData(),
                                PropertyCommand::convertedValue(target->property(property.toLatin1().constData()), value));
    }
    Q_INVOKABLE void startCommand(const QString &name, QObject *target, const QString &property) override
    {
        log << QStringLiteral("startCommand %1").arg(property);
        // A second start while one is open is logged but ignored; the first command stays open
        // with its own target and name.
        if (!current || openProperty)
            return;
        current->undoStack.breakMerge();
        openProperty = new PropertyCommand(target, property);
        openProperty->setName(name);
    }
    Q_INVOKABLE void setUndoCommand(QObject *, const QString &property, const QVariant &value) override
    {
        log << QStringLiteral("setUndoCommand %1").arg(property);
        // The target is not compared, only the property name. A value for another property, or one
        // sent with no command open, is logged and dropped.
        if (current && openProperty && openProperty->propertyName() == property)
            openProperty->setValue(value);
    }
    Q_INVOKABLE void endCommand() override
    {
        log << QStringLiteral("endCommand");
        if (!current || !openProperty)
            return;
        PropertyCommand *command = openProperty;
        // Cleared before executing, because executeCommand() may delete the command and
        // openProperty would then dangle.
        openProperty = nullptr;
        executeCommand(command, nullptr);
    }
    Q_INVOKABLE void cancelCommand() override
    {
        log << QStringLiteral("cancelCommand");
        // The pending command is thrown away without being executed; with none open this does
        // nothing, as deleting null is harmless.
        delete openProperty;
        openProperty = nullptr;
    }

    // The layer slots the panel calls.
    Q_INVOKABLE void onSelectLayer(int index, bool addToSelected)
    {
        log << QStringLiteral("onSelectLayer %1").arg(index);
        auto *command = new SelectLayerCommand(index, addToSelected);
        executeCommand(command, nullptr);
    }
    Q_INVOKABLE void onReorderLayer(int layerIdx, int targetIdx)
    {
        log << QStringLiteral("onReorderLayer %1 %2").arg(layerIdx).arg(targetIdx);
        executeCommand(new ReorderLayerCommand(layerIdx, targetIdx), nullptr);
    }
    Q_INVOKABLE void onNewLayer() { log << QStringLiteral("onNewLayer"); executeCommand(new NewLayerCommand, nullptr); }
    Q_INVOKABLE void onDuplicateLayer()
    {
        log << QStringLiteral("onDuplicateLayer");
        executeCommand(new DuplicateLayerCommand, nullptr);
    }
    Q_INVOKABLE void deleteLayerLater()
    {
        log << QStringLiteral("deleteLayerLater");
        // Runs once control is back in the event loop, so a test must process events before it
        // checks the layers. The log entry is there at once. With this window as context, the call
        // is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this]() { executeCommand(new DeleteLayerCommand, nullptr); });
    }
    // From here to onDeleteMask() the slots only log; the project stays as it was.
    Q_INVOKABLE void mergeDownLater() { log << QStringLiteral("mergeDownLater"); }
    Q_INVOKABLE void mergeAllLater() { log << QStringLiteral("mergeAllLater"); }
    Q_INVOKABLE void onAddMaskShowSelection() { log << QStringLiteral("onAddMaskShowSelection"); }
    Q_INVOKABLE void onAddMaskHideSelection() { log << QStringLiteral("onAddMaskHideSelection"); }
    Q_INVOKABLE void onApplyMask() { log << QStringLiteral("onApplyMask"); }
    Q_INVOKABLE void onDeleteMask() { log << QStringLiteral("onDeleteMask"); }
    Q_INVOKABLE void onEnableMask()
    {
        log << QStringLiteral("onEnableMask");
        executeCommand(new EnableLayerMaskCommand(true), nullptr);
    }
    Q_INVOKABLE void onDisableMask()
    {
        log << QStringLiteral("onDisableMask");
        executeCommand(new EnableLayerMaskCommand(false), nullptr);
    }
    // From here to openProject() the slots only log. selectProject(), for instance, leaves the
    // current project unchanged.
    Q_INVOKABLE void onRasteriseLayer() { log << QStringLiteral("onRasteriseLayer"); }
    Q_INVOKABLE void onAddAdjustmentLayer(const QString &name) { log << QStringLiteral("onAddAdjustmentLayer ") + name; }
    Q_INVOKABLE void editAdjustmentLayer() { log << QStringLiteral("editAdjustmentLayer"); }
    Q_INVOKABLE void setSelectionFromMask(Layer *) { log << QStringLiteral("setSelectionFromMask"); }
    Q_INVOKABLE void setSelectionFromLayer(Layer *) { log << QStringLiteral("setSelectionFromLayer"); }
    Q_INVOKABLE void selectProject(int index) { log << QStringLiteral("selectProject %1").arg(index); }
    Q_INVOKABLE void onNewProject() { log << QStringLiteral("onNewProject"); }
    Q_INVOKABLE void onOpenProject() { log << QStringLiteral("onOpenProject"); }
    Q_INVOKABLE void openProject(const QString &path) { log << QStringLiteral("openProject ") + path; }

    // The calls that match the start, in order.
    QStringList calls(const QString &start) const
    {
        QStringList matching;
        // A plain prefix match: "onSelectLayer 1" also finds "onSelectLayer 12", and an empty
        // start returns the whole log.
        for (const QString &entry : log)
            if (entry.startsWith(start))
                matching << entry;
        return matching;
    }

    Project *current = nullptr;
    // Owned here, and non-null only between startCommand() and the endCommand() or cancelCommand()
    // that closes it.
    PropertyCommand *openProperty = nullptr;
    // Exposed as CONSTANT, like recentProjects and scale, so bindings do not notice later changes:
    // set these before the QML is loaded.
    QObject *openProjects = nullptr;
    QObject *recentProjects = nullptr;
    QStringList log;
    float scale = 1.0f;
    // Writing through the property emits panelsChanged; assigning the field directly does not, and
    // bindings would keep the old value. navVisible shares the signal.
    bool layersPanelVisible = true;
    bool navVisible = true;

signals:
    void panelsChanged();
};

// A recently used file as the welcome screen lists it.
class StandInRecentItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fullPath MEMBER fullPath CONSTANT)
    Q_PROPERTY(QString filename MEMBER filename CONSTANT)
    Q_PROPERTY(ImageProvider *preview READ preview CONSTANT)
    Q_PROPERTY(bool isValid READ isValid CONSTANT)
public:
    // The file name is what follows the last slash: "/a/b/c.png" gives "c.png", and a path without
    // a slash is taken whole.
    StandInRecentItem(const QString &path, const QImage &image)
        : fullPath(path), filename(path.section(QLatin1Char('/'), -1)), icon(image)
    {
    }
    // Points into this object, so the provider is gone as soon as the item is deleted.
    ImageProvider *preview() { return &icon; }
    // Tests only that a path was given; the disk is not consulted.
    bool isValid() const { return !fullPath.isEmpty(); }

    QString fullPath;
    QString filename;
    IconProvider icon;
};

// An image provider's picture fitted into the item over a dark checkerboard.
class StandInImagePreview : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(ImageProvider *imageProvider READ imageProvider WRITE setImageProvider NOTIFY imageChanged)
    Q_PROPERTY(QString tooltip MEMBER m_tooltip NOTIFY tooltipChanged)
    Q_PROPERTY(bool smooth MEMBER m_smooth NOTIFY smoothChanged)
public:
    explicit StandInImagePreview(QQuickItem *parent = nullptr) : QQuickPaintedItem(parent) {}

    ImageProvider *imageProvider() const { return m_provider; }
    void setImageProvider(ImageProvider *provider)
    {
        if (provider == m_provider)
            return;
        // Without this the old provider would go on triggering repaints after the switch.
        if (m_provider)
            disconnect(m_provider, nullptr, this, nullptr);
        m_provider = provider;
        if (provider)
            connect(provider, &ImageProvider::imageChanged, this, [this]() { update(); });
        emit imageChanged();
        update();
    }

    void paint(QPainter *painter) override
    {
        const QImage image = m_provider ? m_provider->image() : QImage();
        if (image.isNull() || width() < 1 || height() < 1)
            return;
        // Scaled to fit, then capped at the image's own size so small pictures are not enlarged.
        // In a 200 x 200 item, a 400 x 100 image becomes 200 x 50, while a 20 x 10 one first grows
        // to 200 x 100 and is cut back to 20 x 10, drawn at (90, 95).
        QSizeF size = QSizeF(image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        size = size.boundedTo(QSizeF(image.size()));
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        // Cells of 6 x 6 alternate by the parity of column plus row: (0, 0) is light, (6, 0) dark,
        // (6, 6) light again. Intersecting with the target trims cells at the right and bottom
        // edges.
        for (int y = 0; y < int(target.height()); y += 6)
            for (int x = 0; x < int(target.width()); x += 6)
                painter->fillRect(QRectF(target.x() + x, target.y() + y, 6, 6).intersected(target),
                                  ((x + y) / 6) % 2 ? QColor(0x9a, 0x9a, 0x9a) : QColor(0xc8, 0xc8, 0xc8));
        painter->setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
        painter->drawImage(target, image);
    }

signals:
    void imageChanged();
    void tooltipChanged();
    void smoothChanged();

private:
    // Becomes null by itself when the provider is deleted; paint() then draws nothing.
    QPointer<ImageProvider> m_provider;
    QString m_tooltip;
    bool m_smooth = true;
};

// The overview of the image with the canvas's view framed; it sizes itself
// to the image within 200 x 120 and logs the pointer calls it receives.
class StandInNavigator : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QObject *canvas READ canvas WRITE setCanvas NOTIFY canvasChanged)
    Q_PROPERTY(Project *project READ project WRITE setProject NOTIFY projectChanged)
public:
    explicit StandInNavigator(QQuickItem *parent = nullptr) : QQuickPaintedItem(parent) {}

    QObject *canvas() const { return m_canvas; }
    void setCanvas(QObject *canvas)
    {
        if (canvas == m_canvas)
            return;
        // An object that is not an ImageCanvas is stored as null, and canvas() returns null
        // afterwards.
        m_canvas = qobject_cast<ImageCanvas *>(canvas);
        emit canvasChanged();
    }
    Project *project() const { return m_project; }
    void setProject(Project *project)
    {
        if (project == m_project)
            return;
        if (m_project)
            disconnect(m_project, nullptr, this, nullptr);
        m_project = project;
        if (project) {
            connect(project, &Project::thumbChanged, this, [this]() { update(); });
            // The floor of 1 avoids dividing by a zero height.
            const float aspect = float(project->width) / float(std::max(1, project->height));
            int w = 200;
            int h = int(200 / aspect);
            // Width leads until the height reaches its limit. 1000 x 250 gives 200 x 50; 800 x 600
            // would give 200 x 150, so the height is set to 120 and the width becomes 160.
            if (h >= 120) {
                h = 120;
                w = int(aspect * 120);
            }
            // An image smaller than the box in both directions keeps its own size: 50 x 40 stays
            // so instead of growing to 150 x 120.
            if (project->width < w && project->height < h) {
                w = project->width;
                h = project->height;
            }
            // The size is worked out only when a project is assigned; thumbChanged just repaints,
            // and setting null keeps the last size.
            setSize(QSizeF(w, h));
        }
        emit projectChanged();
        update();
    }

    void paint(QPainter *painter) override
    {
        if (!m_project)
            return;
        // Laid down first so that transparent parts of the thumbnail show grey.
        painter->fillRect(QRectF(0, 0, width(), height()), QColor(0xc8, 0xc8, 0xc8));
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(0, 0, width(), height()), m_project->thumbnailImage());
        painter->setPen(Qt::black);
        // The half-pixel offset centres the one-pixel pen on whole pixels. At width 160 the black
        // frame lies on columns 0 and 159, the white one below on 1 and 158.
        painter->drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
        painter->setPen(Qt::white);
        painter->drawRect(QRectF(1.5, 1.5, width() - 3, height() - 3));
    }

    QStringList log;

public slots:
    // Entries read like "press 10 20 1": kind, x, y, then the button value.
    void onMousePressed(int x, int y, int button) { log << QStringLiteral("press %1 %2 %3").arg(x).arg(y).arg(button); }
    void onMouseReleased(int x, int y, int button) { log << QStringLiteral("release %1 %2 %3").arg(x).arg(y).arg(button); }
    void onMouseMoved(int x, int y, int buttons) { log << QStringLiteral("move %1 %2 %3").arg(x).arg(y).arg(buttons); }

signals:
    void canvasChanged();
    void projectChanged();

private:
    QPointer<ImageCanvas> m_canvas;
    QPointer<Project> m_project;
};

// Registers a stand-in for each item type the program does not register
// itself (yet), so that the interface loads in the tests either way.
// The item of that object name under item (item itself included), searched
// through the visual tree: list rows and pop-ups have no QObject parent to be
// found through.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // A null item is returned as null. Otherwise the search goes depth first, so when several
    // items share the name, the first one reached wins.
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Call this after the program has registered its own types and before loading QML that imports
// them. qmlTypeId() gives a negative id for an unknown name, so types already present are kept and
// a second call adds nothing.
inline void registerMissingQmlStandIns()
{
    const char *const uri = "Daubrick";
    if (qmlTypeId(uri, 1, 0, "ImagePreview") < 0)
        qmlRegisterType<StandInImagePreview>(uri, 1, 0, "ImagePreview");
    if (qmlTypeId(uri, 1, 0, "Navigator") < 0)
        qmlRegisterType<StandInNavigator>(uri, 1, 0, "Navigator");
}

#endif
