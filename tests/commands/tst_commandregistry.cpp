/*
 * Checks the path from a type name and a property map to a command, and from commands to an XML
 * log and back. createCommand looks the name up in a registry shared by the whole process, so the
 * types are registered before the first test and removed after the last. The log tests write
 * commands out, read them back as entries, rebuild commands from those entries, and compare
 * properties or the finished projects. Other tests feed incomplete, extreme or malformed input and
 * expect null, a failed command or a refused log, with the project left in order.
 */
#include "BitmapCommand.h"
#include "BitmapLayer.h"
#include "ClearSelectionCommand.h"
#include "Command.h"
#include "CommandLog.h"
#include "CommandRegistry.h"
#include "FloodFillCommand.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "SelectionCommands.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QMetaProperty>
#include <QTest>
#include "TestMain.h"
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace tst_commandregistry {

namespace {

// Records the order in which its properties are set.
class ProbeCommand : public Command
{
    Q_OBJECT
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha)
    Q_PROPERTY(int beta READ beta WRITE setBeta)
    Q_PROPERTY(int fixed READ fixed)
public:
    int alpha() const { return m_alpha; }
    // Notes the call before storing the value, so the list shows the sequence in which the setters
    // ran and not just the final state.
    void setAlpha(int v) { order.append(QStringLiteral("alpha")); m_alpha = v; }
    int beta() const { return m_beta; }
    void setBeta(int v) { order.append(QStringLiteral("beta")); m_beta = v; }
    // The property has no WRITE function, so an attempt to set it must leave this constant in
    // place.
    int fixed() const { return 7; }
    void execute(Project *) override {}

    QStringList order;

private:
    int m_alpha = 0;
    int m_beta = 0;
};

// Collects the declared properties, inherited ones included, so that two commands can be compared
// as maps. Index 0 is QObject's own objectName and is skipped. Properties added at run time under
// undeclared names are not seen here.
QVariantMap propertiesOf(const QObject *o)
{
    QVariantMap map;
    const QMetaObject *meta = o->metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i)
        map.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(o));
    return map;
}

// Wraps the points the way the verts and corners properties take them, as a list of variants that
// each hold a QPointF.
QVariantList points(std::initializer_list<QPointF> list)
{
    QVariantList out;
    for (const QPointF &p : list)
        out.append(p);
    return out;
}

// Runs the command on the project; tells whether the history kept it.
bool run(Command *c, Project &p)
{
    // The count is taken beforehand because the command may be gone by the time it is compared. A
    // command that fails leaves the count as it was and gives false; so would one that undoes,
    // since it adds no entry.
    const int before = p.undoStack.count();
    if (Command::executeOn(c, &p))
        delete c;
    return p.undoStack.count() == before + 1;
}

// Mask pixels are greys, so the lowest byte is the degree of selection: 0 is unselected, 255 fully
// selected, and 0xff808080 would give 128.
unsigned int selected(const Project &p, int x, int y)
{
    return p.selection->mask()->pixelAt(x, y) & 0xff;
}

// Puts the body inside the root element the reader accepts. The body is inserted as it stands,
// without escaping, so that tests can also pass broken markup.
QByteArray logOf(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><CaptainsLog>" + body + "</CaptainsLog>";
}

} // namespace

class TestCommandRegistry : public QObject
{
    Q_OBJECT
private slots:
    // The registry starts without these types as far as the tests are concerned; every
    // createCommand call in this class depends on this having run.
    void initTestCase() { registerCommandTypes(); }
    void cleanupTestCase() { unregisterCommandTypes(); }

    void registersExactlyTheKnownNames()
    {
        // The comparison is by position, so this list has to stay in alphabetical order and a new
        // type belongs at its sorted place. Test slots run in the order they are declared, so this
        // one sees the registry before a later one adds its ProbeCommand.
        const QStringList expected{
            "ClearSelectionCommand",  "CopyCommand",          "CreateLayerMaskCommand",
            "CutCommand",             "DeleteLayerCommand",   "DeleteLayerMaskCommand",
            "DuplicateLayerCommand",  "FlattenImageCommand",  "FloodFillCommand",
            "LoadSelectionFromLayerCommand", "MergeDownCommand", "MoveLayerCommand",
            "MoveSelectionCommand",   "NewLayerCommand",      "PasteCommand",
            "RedoCommandCommand",     "ResizeCanvasCommand",  "SelectAllCommand",
            "SelectBoxCommand",       "SelectEllipseCommand", "SelectLassoCommand",
            "SelectNoneCommand",      "TransformCommand",     "UndoCommandCommand",
        };
        // Guards the list itself, so that a type added or dropped here has to be a deliberate
        // change to the count as well.
        QCOMPARE(expected.size(), 24);
        QCOMPARE(registeredCommandTypes(), expected);
    }

    void factoriesBuildTheirClass_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        // There is one row for each registered type. The shown name cannot be derived from the
        // class name: SelectLassoCommand is shown as Lasso Select and MergeDownCommand as Merge
        // Layers.
        QTest::newRow("move selection") << "MoveSelectionCommand" << "Move Selection";
        QTest::newRow("box") << "SelectBoxCommand" << "Select Box";
        QTest::newRow("ellipse") << "SelectEllipseCommand" << "Select Ellipse";
        QTest::newRow("lasso") << "SelectLassoCommand" << "Lasso Select";
        QTest::newRow("all") << "SelectAllCommand" << "Select All";
        QTest::newRow("none") << "SelectNoneCommand" << "Select None";
        QTest::newRow("load") << "LoadSelectionFromLayerCommand" << "Load Selection";
        QTest::newRow("undo") << "UndoCommandCommand" << "Undo";
        QTest::newRow("redo") << "RedoCommandCommand" << "Redo";
        QTest::newRow("copy") << "CopyCommand" << "Copy";
        QTest::newRow("cut") << "CutCommand" << "Cut";
        QTest::newRow("paste") << "PasteCommand" << "Paste";
        QTest::newRow("clear") << "ClearSelectionCommand" << "Clear Selection";
        QTest::newRow("new layer") << "NewLayerCommand" << "New Layer";
        QTest::newRow("duplicate layer") << "DuplicateLayerCommand" << "Duplicate Layer";
        QTest::newRow("delete layer") << "DeleteLayerCommand" << "Delete Layer";
        QTest::newRow("move layer") << "MoveLayerCommand" << "Move Layer";
        QTest::newRow("add mask") << "CreateLayerMaskCommand" << "Add Layer Mask";
        QTest::newRow("delete mask") << "DeleteLayerMaskCommand" << "Delete Layer Mask";
        QTest::newRow("merge down") << "MergeDownCommand" << "Merge Layers";
        QTest::newRow("flatten") << "FlattenImageCommand" << "Flatten Image";
        QTest::newRow("flood fill") << "FloodFillCommand" << "Flood Fill";
        QTest::newRow("transform") << "TransformCommand" << "Transform";
        QTest::newRow("resize canvas") << "ResizeCanvasCommand" << "Resize Canvas";
    }
    void factoriesBuildTheirClass()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        // The caller owns what createCommand returns, hence the smart pointer; a command that is
        // run instead is passed on as a plain pointer, because the history may take it.
        std::unique_ptr<Command> c(createCommand(type, {}));
        QVERIFY(c);
        // The log stores the class name as the type, so a command can be rebuilt from a log only
        // if its class name equals the name it is registered under.
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()), type);
        QCOMPARE(c->name(), name);
        // A logged name replaces the factory's.
        std::unique_ptr<Command> renamed(createCommand(type, {{"name", "Crop Canvas"}}));
        QCOMPARE(renamed->name(), QStringLiteral("Crop Canvas"));
    }

    void defaultsBeforeTheMap()
    {
        // An empty map leaves the values that the factory and the constructor set. These matter
        // for replay, because a log that lacks a property falls back on them.
        std::unique_ptr<Command> load(createCommand("LoadSelectionFromLayerCommand", {}));
        QCOMPARE(load->property("layerIdx").toInt(), 0);
        QCOMPARE(load->property("useMask").toBool(), true);
        std::unique_ptr<Command> clear(createCommand("ClearSelectionCommand", {}));
        QCOMPARE(clear->property("colour").value<QColor>(), QColor(0, 0, 0, 0));
        std::unique_ptr<Command> newLayer(createCommand("NewLayerCommand", {}));
        QCOMPARE(newLayer->property("layerType").toInt(), int(Layer::LayerType_Paint));
        std::unique_ptr<Command> move(createCommand("MoveLayerCommand", {}));
        QCOMPARE(move->property("offset").toPoint(), QPoint(0, 0));
        std::unique_ptr<Command> mask(createCommand("CreateLayerMaskCommand", {}));
        QCOMPARE(mask->property("createFromSelection").toBool(), false);
        QCOMPARE(mask->property("invert").toBool(), false);
        std::unique_ptr<Command> transform(createCommand("TransformCommand", {}));
        // The list already has four entries by default, so having the right number of corners does
        // not tell whether corners were given.
        QCOMPARE(transform->property("corners").toList(), (QVariantList{QPointF(), QPointF(), QPointF(), QPointF()}));
        std::unique_ptr<Command> resize(createCommand("ResizeCanvasCommand", {}));
        QCOMPARE(resize->property("bound").toRect(), QRect());
        QCOMPARE(resize->property("clip").toBool(), false);
        std::unique_ptr<Command> fill(createCommand("FloodFillCommand", {}));
        auto *f = static_cast<FloodFillCommand *>(fill.get());
        QCOMPARE(f->pos, QPoint(0, 0));
        // An invalid colour means none was given, which is different from transparent black, the
        // default that ClearSelectionCommand uses.
        QVERIFY(!f->colour.isValid());
        QCOMPARE(f->tolerance, 0.0f);
        QCOMPARE(f->antialias, true);
        QCOMPARE(f->contiguous, true);
        QCOMPARE(f->lumaOnly, false);
        QCOMPARE(f->opacity, 1.0f);
        QCOMPARE(f->blendMode, 0);
        // The map in this test holds no surfaces, so a fill built by name starts with neither a
        // target nor a sample.
        QVERIFY(!f->target && !f->sample);
    }

    void unregisteredNamesGiveNull_data()
    {
        QTest::addColumn<QString>("type");
        // These names must give null instead of some default command, and the match is exact,
        // including case. Code that replays a log has to check for null before it runs the result.
        QTest::newRow("stroke") << "StrokeCommand";
        QTest::newRow("empty") << "";
        QTest::newRow("base class") << "Command";
        QTest::newRow("case differs") << "selectallcommand";
    }
    void unregisteredNamesGiveNull()
    {
        QFETCH(QString, type);
        QVERIFY(!createCommand(type, {{"name", "x"}}));
    }

    void propertiesAreSetInAscendingKeyOrder()
    {
        // The factory creates the object first and then lets applyCommandProperties write the map
        // into it, so values from the map win over the defaults.
        registerCommandType("ProbeCommand", [](const QVariantMap &p) -> Command * {
            auto *c = new ProbeCommand;
            applyCommandProperties(c, p);
            return c;
        });
        // Inserted out of order; a read-only property and an unknown key are
        // left without effect on the class's own properties.
        QVariantMap map;
        // QVariantMap sorts by key, so the setters see alpha before beta although beta is inserted
        // first. A command whose setters depend on each other can only count on this alphabetical
        // order.
        map.insert("beta", 2);
        map.insert("fixed", 9);
        map.insert("zeta", 5);
        map.insert("alpha", 1);
        std::unique_ptr<Command> c(createCommand("ProbeCommand", map));
        auto *probe = static_cast<ProbeCommand *>(c.get());
        QCOMPARE(probe->order, (QStringList{"alpha", "beta"}));
        QCOMPARE(probe->alpha(), 1);
        QCOMPARE(probe->beta(), 2);
        QCOMPARE(probe->fixed(), 7);
        // An undeclared key still ends up on the object as a dynamic property: it can be read back
        // by name but reaches no setter, which is why it is missing from the recorded order.
        QCOMPARE(probe->property("zeta").toInt(), 5);

        std::unique_ptr<Command> move(createCommand("MoveLayerCommand", {{"offset", QPoint(5, -3)}, {"name", "Nudge"}}));
        QCOMPARE(move->name(), QStringLiteral("Nudge"));
        QCOMPARE(move->property("offset").toPoint(), QPoint(5, -3));

        // Registering again replaces; the start-up registration restores the
        // real set.
        registerCommandType("SelectAllCommand", [](const QVariantMap &) -> Command * { return new ProbeCommand; });
        std::unique_ptr<Command> replaced(createCommand("SelectAllCommand", {}));
        QVERIFY(qobject_cast<ProbeCommand *>(replaced.get()));
        registerCommandTypes();
        std::unique_ptr<Command> restored(createCommand("SelectAllCommand", {}));
        QVERIFY(qobject_cast<SelectAllCommand *>(restored.get()));
    }

    void selectAllAndNoneFromAnEmptyMap()
    {
        Project p(6, 4);
        p.setIsActive(true);
        QVERIFY(run(createCommand("SelectAllCommand", {}), p));
        // Selecting everything makes the whole mask opaque white; the failed repeat right after it
        // must leave this state and the history alone.
        QVERIFY(p.selection->isUniform(0xffffffffu));
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Select All"));
        // Already all selected: fails its own check, no entry.
        QVERIFY(!run(createCommand("SelectAllCommand", {}), p));
        QVERIFY(run(createCommand("SelectNoneCommand", {}), p));
        QVERIFY(p.selection->isClear());
        // Undoing the select none step brings back the full selection and not the empty one the
        // project started with.
        p.undo();
        QVERIFY(p.selection->isUniform(0xffffffffu));
    }

    void missingValuesFailTheCommand_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("map");
        // Tells whether the command is expected to gain a history entry; where it is false the
        // project must also be unchanged.
        QTest::addColumn<bool>("kept");
        const QVariantList triangle = points({{1, 1}, {5, 1}, {3, 3}});
        QTest::newRow("box without bound") << "SelectBoxCommand" << QVariantMap{{"combineMode", 1}} << false;
        // A string that reads like a rectangle is not converted; the value has to hold a real
        // QRect, or the command fails as if nothing had been given.
        QTest::newRow("box with a string bound") << "SelectBoxCommand" << QVariantMap{{"bound", "1 1 2 2"}} << false;
        // The right edge is -5 + 2147483000 - 1 = 2147482994, which still fits an int, so this box
        // has to be refused for its size and not because a sum wrapped around.
        QTest::newRow("box beyond any image")
            << "SelectBoxCommand" << QVariantMap{{"bound", QRect(-5, -5, 2147483000, 10)}} << false;
        QTest::newRow("box") << "SelectBoxCommand" << QVariantMap{{"bound", QRect(1, 1, 2, 2)}} << true;
        QTest::newRow("ellipse without bound") << "SelectEllipseCommand" << QVariantMap{} << false;
        QTest::newRow("ellipse") << "SelectEllipseCommand" << QVariantMap{{"bound", QRect(0, 0, 4, 3)}} << true;
        QTest::newRow("lasso without verts") << "SelectLassoCommand" << QVariantMap{} << false;
        QTest::newRow("lasso, empty list") << "SelectLassoCommand" << QVariantMap{{"verts", QVariantList{}}} << false;
        // One point has a NaN and the other an infinity. With no finite point left there is no
        // outline, so the result is the same as for an empty list.
        QTest::newRow("lasso, nothing finite")
            << "SelectLassoCommand"
            << QVariantMap{{"verts", points({{std::nan(""), 1}, {1, std::numeric_limits<double>::infinity()}})}}
            << false;
        QTest::newRow("lasso") << "SelectLassoCommand" << QVariantMap{{"verts", triangle}} << true;
        QTest::newRow("flood fill without a surface")
            << "FloodFillCommand" << QVariantMap{{"pos", QPoint(1, 1)}, {"colour", QColor(Qt::red)}} << false;
        QTest::newRow("move selection") << "MoveSelectionCommand" << QVariantMap{{"offset", QPoint(1, 0)}} << true;
        // The corners run clockwise from the top left and form a 3 x 3 square. The test selects x
        // 2 to 4 and y 2 to 4, so this moves that square by one pixel right and down.
        const QVariantList moved = points({{3, 3}, {6, 3}, {6, 6}, {3, 6}});
        QTest::newRow("transform without corners") << "TransformCommand" << QVariantMap{} << false;
        QTest::newRow("transform, three corners")
            << "TransformCommand" << QVariantMap{{"corners", moved.mid(0, 3)}} << false;
        // The list has the right length, yet its third entry is a number. The number of corners
        // and the type of each one both matter.
        QTest::newRow("transform, a corner not a point")
            << "TransformCommand" << QVariantMap{{"corners", QVariantList{moved[0], moved[1], 7, moved[3]}}} << false;
        QTest::newRow("transform, a corner not finite")
            << "TransformCommand"
            << QVariantMap{{"corners", QVariantList{moved[0], moved[1], QPointF(std::nan(""), 0), moved[3]}}} << false;
        QTest::newRow("transform, a corner beyond any image")
            << "TransformCommand" << QVariantMap{{"corners", QVariantList{moved[0], moved[1], QPointF(1e12, 0), moved[3]}}}
            << false;
        QTest::newRow("transform") << "TransformCommand" << QVariantMap{{"corners", moved}} << true;
        QTest::newRow("resize without bound") << "ResizeCanvasCommand" << QVariantMap{{"clip", true}} << false;
        // A width of 0 makes the rectangle empty even though its height is 5; accepting it would
        // leave an image without pixels.
        QTest::newRow("resize, empty bound")
            << "ResizeCanvasCommand" << QVariantMap{{"bound", QRect(2, 2, 0, 5)}, {"clip", true}} << false;
        QTest::newRow("resize") << "ResizeCanvasCommand" << QVariantMap{{"bound", QRect(0, 0, 6, 6)}} << true;
    }
    void missingValuesFailTheCommand()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, map);
        QFETCH(bool, kept);
        Project p(8, 6);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 8, 6);
        p.insertLayer(layer, nullptr);
        p.setSelectedLayer(layer);
        {
            // The render threads composite the layer and the selection.
            QMutexLocker locker(&p.projectMutex);
            layer->surface()->fill(0xff000000u);
            // StepRect takes the first and last column and row, both included, so this selects x 2
            // to 4 and y 2 to 4. The bounds are refreshed inside the same lock because the fill
            // goes straight to the mask.
            p.selection->mask()->fillRect(0xffffffffu, StepRect(2, 2, 4, 4));
            p.selection->updateBounds();
        }
        Command *c = createCommand(type, map);
        QVERIFY(c);
        QCOMPARE(run(c, p), kept);
        // A rejected command must leave no trace: the canvas size, a selected pixel, an unselected
        // one and a layer pixel are looked at again.
        if (!kept) {
            QCOMPARE(QSize(p.width, p.height), QSize(8, 6));
            QCOMPARE(selected(p, 3, 3), 255u);
            QCOMPARE(selected(p, 0, 0), 0u);
            QCOMPARE(layer->surface()->pixelAt(1, 1), 0xff000000u);
        }
    }

    void replayedSelectionsRestoreWithoutALoggedRegion_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("after");
        // A 2 x 2 selection at (4, 1) of an 8 x 4 image, rows as text.
        QTest::newRow("replace box") << "SelectBoxCommand" << QVariantMap{{"bound", QRect(0, 0, 2, 2)}}
                                     << "##......|##......|........|........";
        QTest::newRow("replace lasso") << "SelectLassoCommand"
                                       << QVariantMap{{"verts", points({{0, 2}, {2, 2}, {2, 4}, {0, 4}})}}
                                       << "........|........|##......|##......";
        // An empty box is a valid way to deselect here: the command succeeds and gains a history
        // entry, unlike a box with no bound at all.
        QTest::newRow("empty box clears") << "SelectBoxCommand" << QVariantMap{{"bound", QRect(3, 3, 0, 0)}}
                                          << "........|........|........|........";
        // The selection at (4, 1) moves by (-3, 1) to (1, 2), so it fills columns 1 and 2 of the
        // last two rows.
        QTest::newRow("move") << "MoveSelectionCommand" << QVariantMap{{"offset", QPoint(-3, 1)}}
                              << "........|........|.##.....|.##.....";
    }
    void replayedSelectionsRestoreWithoutALoggedRegion()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, map);
        QFETCH(QString, after);
        Project p(8, 4);
        p.setIsActive(true);
        p.selection->mask()->fillRect(0xffffffffu, StepRect(4, 1, 5, 2));
        p.selection->updateBounds();
        // Draws the mask as text so that a failure shows the whole shape. Partly selected pixels
        // become a question mark, so a soft edge cannot pass for a hard one.
        auto rows = [&p] {
            QStringList out;
            for (int y = 0; y < 4; ++y) {
                QString row;
                for (int x = 0; x < 8; ++x)
                    row += selected(p, x, y) == 255 ? u'#' : selected(p, x, y) == 0 ? u'.' : u'?';
                out.append(row);
            }
            return out.join(u'|');
        };
        const QString before = rows();
        QVERIFY(run(createCommand(type, map), p));
        QCOMPARE(rows(), after);
        // With no region in the map the command has to cover the whole image. Undo must restore
        // both where the selection was and where it went, and a smaller region could miss one of
        // them.
        QCOMPARE(static_cast<BitmapCommand *>(p.undoStack.commandToUndo())->dirtyRegion, QRect(0, 0, 8, 4));
        p.undo();
        QCOMPARE(rows(), before);
        // The bounds are kept apart from the mask pixels, so the undo has to bring back both.
        QCOMPARE(p.selection->bounds(), QRect(4, 1, 2, 2));
        p.redo();
        QCOMPARE(rows(), after);
    }

    void replayedFloodFillFailsWithoutCrashing()
    {
        Project p(4, 4);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 4, 4);
        p.insertLayer(layer, nullptr);
        p.setSelectedLayer(layer);
        Command *c = createCommand("FloodFillCommand", {{"pos", QPoint(1, 1)}, {"colour", QColor(Qt::red)}});
        // Calls executeOn directly instead of the run helper, because the command is inspected
        // afterwards. A result of true means it still belongs to the test, which reads its failed
        // flag and then deletes it.
        QVERIFY(Command::executeOn(c, &p));
        QVERIFY(static_cast<HistoryCommand *>(c)->failed);
        delete c;
        QCOMPARE(p.undoStack.count(), 0);
        // The layer was never filled, so it is transparent, and the failed fill must keep it that
        // way.
        QCOMPARE(layer->surface()->pixelAt(1, 1), 0u);
    }

    void writeCommandXmlExample_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QByteArray>("xml");
        // The name appears twice, as an attribute of the command and as a property. A point is
        // written as its two numbers separated by a space.
        QTest::newRow("move layer") << "MoveLayerCommand" << QVariantMap{{"offset", QPoint(5, -3)}}
                                    << QByteArray("<Command Name=\"Move Layer\" Type=\"MoveLayerCommand\">"
                                                  "<Property Name=\"name\" Type=\"String\" Value=\"Move Layer\"/>"
                                                  "<Property Name=\"offset\" Type=\"Point\" Value=\"5 -3\"/>"
                                                  "</Command>");
        // Base class properties come first; a name XML cannot carry loses
        // only the characters it cannot carry in the attribute.
        QTest::newRow("move selection")
            << "MoveSelectionCommand" << QVariantMap{{"offset", QPoint(1, 2)}, {"name", QString("A\x01" "B")}}
            << QByteArray("<Command Name=\"AB\" Type=\"MoveSelectionCommand\">"
                          "<Property Name=\"name\"/>"
                          "<Property Name=\"dirtyRegion\" Type=\"Rect\" Value=\"0 0 0 0\"/>"
                          "<Property Name=\"offset\" Type=\"Point\" Value=\"1 2\"/>"
                          "</Command>");
    }
    void writeCommandXmlExample()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, map);
        QFETCH(QByteArray, xml);
        std::unique_ptr<Command> c(createCommand(type, map));
        QByteArray out;
        QXmlStreamWriter writer(&out);
        // writeCommandXml adds its attributes to an element that is already open and does not
        // close it, so the caller writes the start and the end tag. Nothing else may be written
        // between the start tag and the call.
        writer.writeStartElement("Command");
        QVERIFY(writeCommandXml(c.get(), &writer));
        writer.writeEndElement();
        QCOMPARE(out, xml);
    }

    void logRoundTrip()
    {
        // One entry for each registered type. The name with angle brackets, an ampersand and
        // quotes needs escaping, and fractions such as 4.25 or 0.5 are exact in binary, so they
        // can be compared for equality after the trip through text.
        const QList<QPair<QString, QVariantMap>> logged{
            {"SelectBoxCommand", {{"bound", QRect(1, 2, 3, 4)}, {"combineMode", 2}, {"featherSize", 3}}},
            {"SelectEllipseCommand", {{"bound", QRect(-1, 0, 5, 5)}, {"dirtyRegion", QRect(0, 0, 9, 9)}}},
            {"SelectLassoCommand", {{"verts", points({{0.5, 1}, {4.25, 2}, {3, 7.75}})}, {"combineMode", 1}}},
            {"MoveSelectionCommand", {{"offset", QPoint(-4, 9)}, {"name", "Nudge <&> \"it\""}}},
            {"SelectAllCommand", {}},
            {"SelectNoneCommand", {}},
            {"LoadSelectionFromLayerCommand", {{"layerIdx", 2}, {"useMask", false}}},
            {"UndoCommandCommand", {}},
            {"RedoCommandCommand", {}},
            {"CopyCommand", {}},
            {"CutCommand", {}},
            {"PasteCommand", {}},
            {"ClearSelectionCommand", {{"name", "Fill"}, {"colour", QColor(1, 2, 3, 255)}}},
            {"NewLayerCommand", {{"layerType", int(Layer::LayerType_Text)}}},
            {"DuplicateLayerCommand", {}},
            {"DeleteLayerCommand", {}},
            {"MoveLayerCommand", {{"offset", QPoint(-7, 12)}}},
            {"CreateLayerMaskCommand", {{"createFromSelection", true}, {"invert", true}}},
            {"DeleteLayerMaskCommand", {}},
            {"MergeDownCommand", {{"dirtyRegion", QRect(0, 0, 3, 3)}}},
            {"FlattenImageCommand", {}},
            {"TransformCommand", {{"corners", points({{1.5, 2}, {9, 2.25}, {9, 8}, {1, 8}})}, {"name", "Move Selection"}}},
            {"ResizeCanvasCommand", {{"bound", QRect(-2, 3, 40, 50)}, {"clip", true}, {"name", "Crop Canvas"}}},
            {"FloodFillCommand",
             {{"pos", QPoint(3, 4)}, {"tolerance", 0.25}, {"antialias", false}, {"contiguous", false},
              {"lumaOnly", true}, {"colour", QColor(10, 20, 30, 40)}, {"opacity", 0.5}, {"blendMode", 7}}},
        };
        QList<Command *> commands;
        for (const auto &entry : logged)
            commands.append(createCommand(entry.first, entry.second));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The commands are written without having been run, so the log holds exactly the values
        // they were built with.
        QVERIFY(writeCommandLog(&buffer, commands));
        buffer.close();

        QList<CommandLogEntry> entries;
        QString error;
        QVERIFY2(readCommandLog(buffer.data(), &entries, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(entries.size(), commands.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].type, QString::fromLatin1(commands[i]->metaObject()->className()));
            QCOMPARE(entries[i].name, commands[i]->name());
            // The entry read from the log goes through the same factory as the original. Comparing
            // the declared properties of both objects shows a value lost in writing, reading or
            // setting.
            std::unique_ptr<Command> rebuilt(createCommand(entries[i].type, entries[i].properties));
            QVERIFY(rebuilt);
            QCOMPARE(propertiesOf(rebuilt.get()), propertiesOf(commands[i]));
        }
        // None of these commands was run, so the list still owns them and no history will free
        // them.
        qDeleteAll(commands);
    }

    void replayedLogMatchesTheOriginalRun()
    {
        // The log is written as the commands are made; replaying it on a
        // copy of the starting image gives the same layers, pixels and
        // selection.
        const QList<QPair<QString, QVariantMap>> made{
            {"NewLayerCommand", {}},
            {"SelectBoxCommand", {{"bound", QRect(1, 1, 3, 2)}}},
            {"ClearSelectionCommand", {{"colour", QColor(200, 10, 20)}, {"name", "Fill Selection"}}},
            {"MoveLayerCommand", {{"offset", QPoint(2, 1)}}},
            {"SelectEllipseCommand", {{"bound", QRect(0, 0, 6, 5)}, {"combineMode", 2}}},
            {"DuplicateLayerCommand", {}},
            {"CreateLayerMaskCommand", {{"invert", true}}},
            {"UndoCommandCommand", {}},
            {"SelectAllCommand", {}},
            {"MergeDownCommand", {}},
            {"SelectBoxCommand", {{"bound", QRect(0, 0, 4, 3)}}},
            {"TransformCommand", {{"corners", points({{2, 1}, {7, 2}, {6.5, 5.5}, {1, 4}})}}},
            {"ResizeCanvasCommand", {{"bound", QRect(1, 1, 6, 4)}, {"clip", true}, {"name", "Crop Canvas"}}},
        };
        // Both runs begin with a project built by the same code, so a difference at the end comes
        // from the log. The caller owns the result.
        auto start = [] {
            auto *p = new Project(8, 6);
            p->setIsActive(true);
            auto *layer = new BitmapLayer(p, 8, 6);
            layer->surface()->fill(0xff336699u);
            p->insertLayer(layer, nullptr);
            p->setSelectedLayer(layer);
            return p;
        };
        std::unique_ptr<Project> direct(start());
        QBuffer log;
        log.open(QIODevice::WriteOnly);
        QList<Command *> commands;
        for (const auto &entry : made)
            commands.append(createCommand(entry.first, entry.second));
        // The log must be written before the loop that runs the commands, since that loop deletes
        // those the history does not keep, and writing afterwards would read freed objects.
        QVERIFY(writeCommandLog(&log, commands));
        for (Command *c : std::as_const(commands)) {
            if (Command::executeOn(c, direct.get()))
                delete c;
        }

        QList<CommandLogEntry> entries;
        QString error;
        QVERIFY2(readCommandLog(log.data(), &entries, &error), qPrintable(error));
        QCOMPARE(entries.size(), made.size());
        std::unique_ptr<Project> replayed(start());
        // The entries are replayed in log order, because each step works on the selection, the
        // selected layer and the history left by the one before. The undo in the middle, for
        // instance, takes back the mask created just ahead of it.
        for (const CommandLogEntry &entry : std::as_const(entries)) {
            Command *c = createCommand(entry.type, entry.properties);
            QVERIFY(c);
            if (Command::executeOn(c, replayed.get()))
                delete c;
        }

        QCOMPARE(QSize(replayed->width, replayed->height), QSize(direct->width, direct->height));
        // Comparing two runs would also pass if both did nothing, so some results are fixed: the
        // crop rectangle is 6 x 4, and that must be the final canvas size.
        QCOMPARE(QSize(direct->width, direct->height), QSize(6, 4));
        QCOMPARE(replayed->layers.size(), direct->layers.size());
        QCOMPARE(replayed->undoStack.count(), direct->undoStack.count());
        QCOMPARE(replayed->undoStack.commandToUndo()->name(), direct->undoStack.commandToUndo()->name());
        for (int i = 0; i < direct->layers.size(); ++i) {
            const ImageSurfaceBase *a = direct->layers[i]->bitmapSurface();
            const ImageSurfaceBase *b = replayed->layers[i]->bitmapSurface();
            QCOMPARE(b->bounds(), a->bounds());
            // The range goes two pixels beyond the 6 x 4 canvas on the left and top and four on
            // the right and bottom, to compare layer content that lies outside the canvas as well.
            for (int y = -2; y < 8; ++y)
                for (int x = -2; x < 10; ++x)
                    QCOMPARE(b->pixelAt(x, y), a->pixelAt(x, y));
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(selected(*replayed, x, y), selected(*direct, x, y));
        QCOMPARE(direct->undoStack.commandToUndo()->name(), QStringLiteral("Crop Canvas"));
        // One starting layer, plus a new one and a duplicate, makes three; the merge brings that
        // to two. The mask step is undone and does not change the number.
        QCOMPARE(direct->layers.size(), 2);
        // The logged fill replayed as a fill.
        const ImageSurfaceBase *top = replayed->layers[0]->bitmapSurface();
        // Counts pixels that are exactly the fill colour: 200, 10, 20 is c8, 0a, 14 in hex. Only
        // the presence of some is required, since the fill is moved, transformed and cropped
        // before this point.
        int filled = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                filled += top->pixelAt(x, y) == 0xffc80a14u;
        QVERIFY(filled > 0);
    }

    void readerSkipsWhatItDoesNotKnow()
    {
        // Unknown elements are skipped with everything inside them, so the command within Note
        // does not become an entry and the featherSize within Comment is not set. A property
        // without a name is dropped, and of two with the same name the later one counts.
        const QByteArray xml = logOf(
            "<Note><Command Name=\"hidden\" Type=\"SelectAllCommand\"/></Note>"
            "<Command Name=\"Box\" Type=\"SelectBoxCommand\">"
            "  <Property Name=\"combineMode\" Type=\"Int\" Value=\"1\"/>"
            "  <Comment><Property Name=\"featherSize\" Type=\"Int\" Value=\"9\"/></Comment>"
            "  <Property Name=\"combineMode\" Type=\"Int\" Value=\"2\"/>"
            "  <Property Type=\"Int\" Value=\"4\"/>"
            "  <Property Name=\"bound\" Type=\"Map\"><Element Name=\"k\" Type=\"Int\" Value=\"3\"/></Property>"
            "  <Property Name=\"odd\" Type=\"Size\" Value=\"1 2\"/>"
            "</Command>"
            "<Command Name=\"Stroke\" Type=\"StrokeCommand\"/>");
        QList<CommandLogEntry> entries;
        QString error;
        QVERIFY2(readCommandLog(xml, &entries, &error), qPrintable(error));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].name, QStringLiteral("Box"));
        QCOMPARE(entries[0].properties.value("combineMode"), QVariant(2));
        // A property is read by the type the log gives it, not by what the command expects, so
        // bound becomes a map here and the mismatch only shows when the command is built.
        QCOMPARE(entries[0].properties.value("bound"), QVariant(QVariantMap{{"k", 3}}));
        QVERIFY(entries[0].properties.contains("odd"));
        // A value of unknown type keeps its key but holds an invalid variant, so a caller has to
        // check the value and not just whether the key is there.
        QVERIFY(!entries[0].properties.value("odd").isValid());
        // The three are combineMode, bound and odd.
        QCOMPARE(entries[0].properties.size(), 3);
        // The box lacks a rectangle bound, so it is built failed.
        std::unique_ptr<Command> box(createCommand(entries[0].type, entries[0].properties));
        QVERIFY(static_cast<HistoryCommand *>(box.get())->failed);
        // The reader does not consult the registry: an unregistered type is still returned as an
        // entry, and it is createCommand that gives null for it.
        QCOMPARE(entries[1].type, QStringLiteral("StrokeCommand"));
        QVERIFY(!createCommand(entries[1].type, entries[1].properties));
    }

    void hostileLogsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");
        // A valid log that the truncation rows cut short, so that the missing end is the one thing
        // wrong with them.
        const QByteArray good = logOf("<Command Name=\"Box\" Type=\"SelectBoxCommand\">"
                                      "<Property Name=\"bound\" Type=\"Rect\" Value=\"1 1 2 2\"/></Command>");
        QTest::newRow("empty") << QByteArray() << "not well-formed";
        QTest::newRow("not xml") << QByteArray("\x01\x02garbage\xff") << "not well-formed";
        QTest::newRow("another root") << QByteArray("<FilterPreset Filter=\"x\"/>") << "Not a command log";
        QTest::newRow("truncated in a command") << good.left(good.indexOf("Value")) << "not well-formed";
        QTest::newRow("truncated before the root ends") << good.left(good.size() - 3) << "not well-formed";
        QTest::newRow("mismatched tags") << logOf("<Command><Property></Command></Property>") << "not well-formed";
        // The first log is complete in itself, but XML allows a single root element, so the second
        // one makes the whole input invalid.
        QTest::newRow("text after the root") << good + "<CaptainsLog/>" << "not well-formed";
        // Opening and closing tags match, so depth is the only ground for refusal. The limit has
        // to stop the reader early, since following such nesting by recursion could exhaust the
        // stack.
        QTest::newRow("deep nesting") << logOf(QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000))
                                      << "nested too deeply";
        // Values are nested inside a property here and not as unknown elements, so the depth limit
        // has to hold on that path too. Only one element is closed, and the expected message shows
        // that the depth is noticed before the missing end tags.
        QTest::newRow("deep map in a property")
            << logOf("<Command Type=\"SelectAllCommand\"><Property Name=\"p\" Type=\"Map\">"
                     + QByteArray("<Element Name=\"k\" Type=\"Map\">").repeated(200) + "</Element>")
            << "nested too deeply";
        QTest::newRow("huge count") << logOf(QByteArray("<Command/>").repeated(600000))
                                    << "too many elements";
        // The list alone reaches CommandLogMaxElements, and the root, the command and the property
        // around it take the total past the limit.
        QTest::newRow("huge list")
            << logOf("<Command Type=\"SelectLassoCommand\"><Property Name=\"verts\" Type=\"List\">"
                     + QByteArray("<Element/>").repeated(CommandLogMaxElements) + "</Property></Command>")
            << "too many elements";
        // The padding alone is CommandLogMaxBytes long, so the tags around it make the input
        // larger than permitted.
        QTest::newRow("too large") << logOf(QByteArray(CommandLogMaxBytes, ' ')) << "too large";
        // Each entity repeats the previous one ten times, so e stands for 10,000 copies of a, and
        // the name attribute, with ten of those, for 100,000. A few hundred bytes would grow
        // enormously if expanded, and the log must be refused instead.
        QTest::newRow("entity expansion")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
                          "<CaptainsLog><Command Name=\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"/></CaptainsLog>")
            << "not well-formed";
    }
    void hostileLogsAreRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        // Starts with an entry already in the list to show that a refused log empties it, so a
        // caller cannot replay old or half-read entries by mistake.
        QList<CommandLogEntry> entries{CommandLogEntry{"stale", "SelectAllCommand", {}}};
        QString message;
        QVERIFY(!readCommandLog(xml, &entries, &message));
        QVERIFY(entries.isEmpty());
        QVERIFY2(message.contains(error), qPrintable(message));

        // The same bytes go through the overload that reads from a device, which must refuse them
        // with the same reason. The buffer works on the array itself and does not copy it, so the
        // array has to outlive it.
        QBuffer device(&xml);
        device.open(QIODevice::ReadOnly);
        QVERIFY(!readCommandLog(&device, &entries, &message));
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    void oddValuesReplaySafely()
    {
        // Values a log may carry that no tool would make: each command runs
        // or fails, and the image stays as big as it was.
        const QByteArray xml = logOf(
            "<Command Type=\"SelectBoxCommand\"><Property Name=\"bound\" Type=\"Rect\" Value=\"-5 -5 2147483000 2147483000\"/>"
            "<Property Name=\"featherSize\" Type=\"Int\" Value=\"2000000000\"/>"
            "<Property Name=\"dirtyRegion\" Type=\"Rect\" Value=\"-2147483648 -2147483648 2147483647 2147483647\"/></Command>"
            "<Command Type=\"SelectEllipseCommand\"><Property Name=\"bound\" Type=\"Rect\" Value=\"2 2 -7 -7\"/>"
            "<Property Name=\"combineMode\" Type=\"Int\" Value=\"-3\"/></Command>"
            "<Command Type=\"SelectLassoCommand\"><Property Name=\"verts\" Type=\"List\">"
            "<Element Type=\"PointF\" Value=\"1e30 -1e30\"/><Element Type=\"Int\" Value=\"4\"/>"
            "<Element Type=\"PointF\" Value=\"3 3\"/></Property></Command>"
            "<Command Type=\"MoveSelectionCommand\"><Property Name=\"offset\" Type=\"Point\" Value=\"2147483647 -2147483648\"/></Command>"
            "<Command Type=\"LoadSelectionFromLayerCommand\"><Property Name=\"layerIdx\" Type=\"Int\" Value=\"-9\"/></Command>"
            "<Command Type=\"FloodFillCommand\"><Property Name=\"pos\" Type=\"Point\" Value=\"-1 99999\"/>"
            "<Property Name=\"tolerance\" Type=\"Real\" Value=\"1e308\"/></Command>"
            "<Command Type=\"MoveLayerCommand\"><Property Name=\"offset\" Type=\"Point\" Value=\"-2147483648 2147483647\"/></Command>"
            "<Command Type=\"NewLayerCommand\"><Property Name=\"layerType\" Type=\"Int\" Value=\"99\"/></Command>"
            "<Command Type=\"NewLayerCommand\"><Property Name=\"layerType\" Type=\"Int\" Value=\"3\"/></Command>"
            "<Command Type=\"UndoCommandCommand\"/><Command Type=\"RedoCommandCommand\"/>"
            "<Command Type=\"UndoCommandCommand\"/><Command Type=\"UndoCommandCommand\"/>");
        QList<CommandLogEntry> entries;
        QString error;
        // The reader accepts the log because it is well-formed; judging the values is left to the
        // commands.
        QVERIFY2(readCommandLog(xml, &entries, &error), qPrintable(error));
        QCOMPARE(entries.size(), 13);
        Project p(8, 6);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 8, 6);
        p.insertLayer(layer, nullptr);
        p.setSelectedLayer(layer);
        // The commands run in order on one project, so the undo and redo steps at the end act on
        // whatever the earlier ones left in the history, and may find nothing to undo.
        for (const CommandLogEntry &entry : std::as_const(entries)) {
            Command *c = createCommand(entry.type, entry.properties);
            QVERIFY(c);
            if (Command::executeOn(c, &p))
                delete c;
        }
        // Exact bounds matter here: a huge box, offset or feather must not make the mask or the
        // stroke buffer grow beyond the 8 x 6 image.
        QCOMPARE(p.selection->mask()->bounds(), QRect(0, 0, 8, 6));
        QCOMPARE(p.strokeBuffer->bounds(), QRect(0, 0, 8, 6));
    }
};

QTEST_MAIN(TestCommandRegistry)

} // namespace tst_commandregistry

#include "tst_commandregistry.moc"
