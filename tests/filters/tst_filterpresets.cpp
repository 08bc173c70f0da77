#include "AdjustmentLayer.h"
#include "BrightnessContrastFilter.h"
#include "CurvesFilter.h"
#include "FilterPresets.h"
#include "FilterRegistry.h"
#include "Project.h"
#include "ProjectFile.h"
#include "ThresholdFilter.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_filterpresets {

namespace {

// A filter with a text parameter, which a preset cannot carry when it holds
// a control character.
class LabelFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
public:
    LabelFilter() : PointFilter(QStringLiteral("Label")) {}
    QString label() const { return m_label; }
    void setLabel(const QString &l)
    {
        // Setting the label it already has emits no signal.
        if (l == m_label)
            return;
        m_label = l;
        emit labelChanged();
        emit parameterChanged();
    }
    // Left empty because the tests only save this filter's parameters and never render with it.
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
signals:
    void labelChanged();

private:
    // Free of control characters, so a save with the initial label succeeds and leaves a good file
    // to compare with later.
    QString m_label = QStringLiteral("plain");
};

// A file that cannot be opened gives the marker "<missing>" instead of empty bytes, so it cannot
// be mistaken for an existing empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held. The file is closed on return, so the data is on disk before the
// caller loads it. A failed check here records the failure but returns only from this helper, not
// from the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QStringList allFiles(const QString &dir)
{
    QStringList files;
    // Hidden and system entries are included so that leftovers such as a temporary file are seen
    // too.
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // The iterator promises no order, so the list is sorted to be comparable with an expected one.
    files.sort();
    return files;
}

// A curves filter that no longer has its default curves.
void bend(CurvesFilter *f)
{
    // Neither -0.37 nor most of the coordinates below have an exact binary form, so a save that
    // rounds its numbers shows up as a difference.
    f->setSaturation(-0.37f);
    f->rCurve()->insertPoint(1, 0.25f, 0.3f);
    f->gCurve()->setPoint(0, 0.0f, 0.1f);
    f->bCurve()->insertPoint(1, 0.6f, 0.4f);
    // Also inserted at 1, ahead of the point at 0.6 placed there just before, which keeps the
    // points in rising x order: 0.2, then 0.6.
    f->bCurve()->insertPoint(1, 0.2f, 0.45f);
}

// The answer asker gives in place of a dialog. A test sets it before each save or load, and an
// empty path plays the cancelled dialog.
QString askedPath;
// Ignores its argument, so saving and loading are given the same path.
QString asker(bool)
{
    return askedPath;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once for each row of the function with
// its name plus "_data". The tests share dir, so each uses file names of its own there; a new test
// must do the same.
class TestFilterPresets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerFilterClasses();
        // Almost every test writes below this folder, so without it the run stops here.
        QVERIFY(dir.isValid());
    }

    void cleanupTestCase()
    {
        // roundTrip does not destroy the filters it creates, so they are left to this call, which
        // comes after the last test.
        deleteAllFilters();
    }

    // Pins the exact text of a preset: parameters in alphabetical order, four-space indents and a
    // final newline. The Name attribute is the file name up to its first dot, so "My.Look.acp"
    // gives "My".
    void savedText()
    {
        ThresholdFilter f;
        f.setThreshold(100);
        f.setSoftness(0.5f);
        const QString path = dir.filePath(QStringLiteral("My.Look.acp"));
        QString error;
        QVERIFY2(saveFilterPreset(&f, path, &error), qPrintable(error));
        QCOMPARE(QString::fromUtf8(readAll(path)),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<FilterPreset Filter=\"Threshold\" Name=\"My\">\n"
                                "    <Params Type=\"Map\">\n"
                                "        <Element Name=\"preBlur\" Type=\"Real\" Value=\"0\"/>\n"
                                "        <Element Name=\"showPreview\" Type=\"Bool\" Value=\"True\"/>\n"
                                "        <Element Name=\"showSelectionMask\" Type=\"Bool\" Value=\"False\"/>\n"
                                "        <Element Name=\"softness\" Type=\"Real\" Value=\"0.5\"/>\n"
                                "        <Element Name=\"threshold\" Type=\"Int\" Value=\"100\"/>\n"
                                "    </Params>\n"
                                "</FilterPreset>\n"));
    }

    // The params of a row are set on the filter before it is saved. They cover nested maps, point
    // lists, an empty list, booleans, integers and reals.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QVariant>("params");
        const QVariant bent = QVariantList{QPointF(0, 0.1), QPointF(0.3, 0.45), QPointF(1, 0.9)};
        QTest::newRow("curves") << "CurvesFilter"
                                << QVariant(QVariantMap{{"Base", QVariantMap{{"saturation", 0.125}, {"showPreview", false}}},
                                                        {"RGBCurve", bent}, {"RCurve", bent},
                                                        {"GCurve", QVariantList{QPointF(0, 1), QPointF(1, 0)}},
                                                        {"BCurve", QVariantList{}}});
        QTest::newRow("brightness/contrast")
            << "BrightnessContrastFilter" << QVariant(QVariantMap{{"contrast", -0.3}, {"brightness", 0.7}, {"range", 2}});
        QTest::newRow("threshold") << "ThresholdFilter"
                                   << QVariant(QVariantMap{{"threshold", 77}, {"preBlur", 12.5}, {"showSelectionMask", true}});
    }

    // A saved preset loaded into a fresh filter of the same class gives the
    // same parameters.
    void roundTrip()
    {
        QFETCH(QString, className);
        QFETCH(QVariant, params);
        Filter *saved = createFilter(className);
        saved->setParameters(params);
        // Comes after the row's parameters, so the saturation that gets saved is -0.37 and not the
        // row's 0.125, and the extra points go on top of the row's curves.
        if (auto *curves = qobject_cast<CurvesFilter *>(saved))
            bend(curves);
        const QString path = dir.filePath(className + QStringLiteral(".preset"));
        QVERIFY(saveFilterPreset(saved, path));
        Filter *loaded = createFilter(className);
        // The fresh filter has to differ at first, or the last comparison would pass even if
        // loading did nothing.
        QVERIFY(loaded->parameters() != saved->parameters());
        QString error;
        QVERIFY2(loadFilterPreset(loaded, path, &error), qPrintable(error));
        QCOMPARE(loaded->parameters(), saved->parameters());
    }

    // The file sets threshold, leaves out softness and names a parameter the filter does not have.
    // Loading succeeds, the unknown name is skipped and softness stays at 0.4. The Filter
    // attribute "X" does not stop the load either.
    void missingParameterKeepsItsValue()
    {
        const QString path = dir.filePath(QStringLiteral("partial.xml"));
        writeFile(path, R"(<?xml version="1.0"?><FilterPreset Filter="X" Name="partial"><Params Type="Map">)"
                        R"(<Element Name="threshold" Type="Int" Value="9"/><Element Name="nope" Type="Int" Value="1"/>)"
                        R"(</Params></FilterPreset>)");
        ThresholdFilter f;
        f.setSoftness(0.4f);
        QVERIFY(loadFilterPreset(&f, path));
        QCOMPARE(f.threshold(), 9);
        QCOMPARE(f.softness(), 0.4f);
    }

    // A curves filter loading another filter's preset keeps everything: its
    // own map has no "Base" and no curve.
    void foreignPresetChangesNothing()
    {
        ThresholdFilter t;
        // A curves filter has a showPreview too, but inside its "Base" map. The one saved here
        // sits at the top level, so it must not be picked up.
        t.setShowPreview(false);
        const QString path = dir.filePath(QStringLiteral("threshold.acp"));
        QVERIFY(saveFilterPreset(&t, path));
        CurvesFilter c;
        bend(&c);
        const QVariant before = c.parameters();
        // Loading reports success even though no parameter applies.
        QVERIFY(loadFilterPreset(&c, path));
        QCOMPARE(c.parameters(), before);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Leaves the FilterPreset element open; each row below closes it, cuts it short or adds to
        // it.
        const QByteArray head = R"(<?xml version="1.0"?><FilterPreset Filter="C" Name="n">)";
        QTest::newRow("empty") << QByteArray();
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end after "RIFF": 4 letters, 4 zeros, "garbage" with 7 and 2 last bytes make 17.
        QTest::newRow("not xml") << QByteArray("RIFF\0\0\0\0garbage\xff\xfe", 17);
        QTest::newRow("another kind of file") << QByteArray(R"(<GradientPresets><Params Type="Map"/></GradientPresets>)");
        QTest::newRow("no parameters") << head + "</FilterPreset>";
        QTest::newRow("cut inside the curves")
            << head + R"(<Params Type="Map"><Element Name="RCurve" Type="List"><Element Type="PointF" Value="0 1"/>)";
        // The parameters are complete here and only the closing root tag is missing, so a loader
        // must not apply them before it has reached the end of the document.
        QTest::newRow("cut after the parameters") << head + R"(<Params Type="Map"/>)";
        QTest::newRow("junk after the document") << head + R"(<Params Type="Map"/></FilterPreset><More/>)";
        // Each entity repeats the one before it 16 times, so &d; unfolds to 16 * 16 * 16 = 4096
        // copies of the text of a. Apart from that the preset is complete, so it is the expansion
        // that must be refused.
        QTest::newRow("entity expansion")
            << QByteArray(R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)"
                          R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
                          R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
                          R"(<FilterPreset Filter="&d;" Name="x"><Params Type="Map"><Element Name="RCurve" Type="List"/></Params></FilterPreset>)");
        QByteArray deep = head + R"(<Params Type="Map">)";
        for (int i = 0; i < 100000; ++i)
            deep += R"(<Element Name="RCurve" Type="List">)";
        // With 100000 open elements, a reader that recursed once per level could run out of stack
        // instead of returning an error.
        QTest::newRow("deep and unterminated") << deep;
        QByteArray huge = head + R"(<Params Type="Map"><Element Name="RCurve" Type="List"/></Params></FilterPreset>)";
        // Spaces after the root element are legal XML, so the document itself is sound and only
        // its size, the limit plus the preset's own text, can make the load fail.
        huge += QByteArray(FilterPresetMaxBytes, ' ');
        QTest::newRow("larger than any preset") << huge;
    }

    // Nothing is applied from a file that fails anywhere, and the reason is
    // given.
    void unreadableFiles()
    {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(QStringLiteral("bad.acp"));
        writeFile(path, content);
        CurvesFilter f;
        // Starts from values that are not the defaults, so a failed load that reset the filter
        // would be noticed as well.
        bend(&f);
        const QVariant before = f.parameters();
        QString error;
        QVERIFY(!loadFilterPreset(&f, path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(f.parameters(), before);
    }

    void notFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << dir.filePath(QStringLiteral("missing.acp"));
        QTest::newRow("a folder") << dir.path();
        // Opens like a file but never reaches an end, so a loader that read until the end would
        // not return.
        QTest::newRow("an endless device") << QStringLiteral("/dev/zero");
    }

    void notFiles()
    {
        QFETCH(QString, path);
        ThresholdFilter f;
        QString error;
        QVERIFY(!loadFilterPreset(&f, path, &error));
        QVERIFY(!error.isEmpty());
        // 128 is the threshold of a new filter, so nothing was applied.
        QCOMPARE(f.threshold(), 128);
    }

    // Every prefix of a preset either fails or, once the document is whole,
    // loads all of it: never a part.
    void truncatedAtEveryLength()
    {
        CurvesFilter source;
        bend(&source);
        const QString full = dir.filePath(QStringLiteral("full.acp"));
        QVERIFY(saveFilterPreset(&source, full));
        const QByteArray data = readAll(full);
        const QString cut = dir.filePath(QStringLiteral("cut.acp"));
        CurvesFilter f;
        const QVariant untouched = f.parameters();
        // Tries the lengths 0, 7, 14 and so on. The saved text ends with a newline, so a cut that
        // loses only that character still leaves a whole document, which may load; the check
        // therefore picks the expected parameters by the result of the load.
        for (int n = 0; n < data.size(); n += 7) {
            writeFile(cut, data.left(n));
            const bool loaded = loadFilterPreset(&f, cut);
            QVERIFY2(f.parameters() == (loaded ? source.parameters() : untouched), qPrintable(QString::number(n)));
            // The next round expects the untouched parameters again after a failed load, so a
            // filter that did load is first put back to them.
            if (loaded)
                f.initForTarget(nullptr, nullptr);
        }
    }

    // The loaded column is what the property must read after the load: 132 where the stored number
    // is kept, 0 for the gradient, whose stored 5 is not taken.
    void storedValuesOutsideAnEnum_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<int>("loaded");
        const auto preset = [](const char *className, const QByteArray &params) {
            return QByteArray("<?xml version=\"1.0\"?><FilterPreset Filter=\"") + className
                   + "\" Name=\"n\"><Params Type=\"Map\">" + params + "</Params></FilterPreset>";
        };
        QTest::newRow("brightness/contrast range")
            << "BrightnessContrastFilter"
            << preset("BrightnessContrast", "<Element Name=\"range\" Type=\"Int\" Value=\"132\"/>") << QByteArray("range")
            << 132;
        QTest::newRow("channel to select from")
            << "SelectFromChannelFilter"
            << preset("SelectFromChannel", "<Element Name=\"channel\" Type=\"Int\" Value=\"132\"/>")
            << QByteArray("channel") << 132;
        // The gradient's type is checked against its range, and keeps its own.
        QTest::newRow("gradient type")
            << "GenerateGradient"
            << preset("GenerateGradient",
                      "<Element Name=\"Base\" Type=\"Map\"><Element Name=\"type\" Type=\"Int\" Value=\"5\"/>"
                      "</Element>")
            << QByteArray("type") << 0;
        // What the fuzzer found, after the two bytes its harness read first.
        const QByteArray found = readAll(QStringLiteral(":/filterpresets-regressions/filterpreset-levels-mousemode-132"));
        QTest::newRow("filterpreset-levels-mousemode-132")
            << "LevelsFilter" << found.mid(found.indexOf("<?xml")) << QByteArray("mouseMode") << 132;
    }
    // A preset may set an enum-typed parameter to any int. The value is held
    // as it is, acted on as each filter defines for values outside the
    // names, and saved back unchanged, without the undefined behaviour of an
    // enum holding a value beyond its range.
    void storedValuesOutsideAnEnum()
    {
        QFETCH(QString, className);
        QFETCH(QByteArray, preset);
        QFETCH(QByteArray, property);
        QFETCH(int, loaded);
        const QString path = dir.filePath(QStringLiteral("outside.preset"));
        writeFile(path, preset);
        // The deleter destroys the filter even when a failed check leaves the test early.
        const std::unique_ptr<Filter, decltype(&destroyFilter)> filter(createFilter(className), destroyFilter);
        QVERIFY(filter);
        QString error;
        QVERIFY2(loadFilterPreset(filter.get(), path, &error), qPrintable(error));
        QCOMPARE(filter->property(property.constData()).toInt(), loaded);
        const QString again = dir.filePath(QStringLiteral("again.preset"));
        QVERIFY(saveFilterPreset(filter.get(), again));
        // A second, new filter, so that a 132 read from it can only have come through the file
        // saved just above.
        const std::unique_ptr<Filter, decltype(&destroyFilter)> reloaded(createFilter(className), destroyFilter);
        QVERIFY(loadFilterPreset(reloaded.get(), again));
        QCOMPARE(reloaded->property(property.constData()).toInt(), loaded);
    }

    // What the fuzzer found: a project whose brightness/contrast adjustment
    // layer has the range 132, which opens and is saved back as it is.
    void projectKeepsAValueOutsideAnEnum()
    {
        QFile file(QStringLiteral(":/filterpresets-regressions/project-brightnesscontrast-range-132.dkw"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // The first pass opens the stored project and the second opens what the first one wrote,
        // so the value is checked both after reading and after saving.
        for (int pass = 0; pass < 2; ++pass) {
            QBuffer in(&bytes);
            QVERIFY(in.open(QIODevice::ReadOnly));
            Project *opened = nullptr;
            QCOMPARE(loadProjectFromDevice(&in, &opened), int(ProjectFileOk));
            // Takes ownership at once, so the project is freed at the end of each pass and when a
            // later check fails.
            const std::unique_ptr<Project> project(opened);
            AdjustmentLayer *adjustment = nullptr;
            // The const view keeps the loop from detaching the project's layer list.
            for (Layer *layer : std::as_const(project->layers)) {
                if (auto *a = qobject_cast<AdjustmentLayer *>(layer))
                    adjustment = a;
            }
            QVERIFY(adjustment && adjustment->filter());
            QCOMPARE(adjustment->filter()->property("range").toInt(), 132);
            QByteArray saved;
            QBuffer out(&saved);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(writeProjectToDevice(&out, project.get()), int(ProjectFileOk));
            bytes = saved;
        }
    }

    void failedSaveKeepsThePreviousFile()
    {
        LabelFilter f;
        const QString path = dir.filePath(QStringLiteral("keep/label.preset"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("keep"))));
        QVERIFY(saveFilterPreset(&f, path));
        const QByteArray good = readAll(path);
        f.setLabel(QStringLiteral("bell\x07"));
        QString error;
        QVERIFY(!saveFilterPreset(&f, path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), good);
        // The earlier preset is the only file in the folder, so the failed save left no temporary
        // file beside it.
        QCOMPARE(allFiles(dir.filePath(QStringLiteral("keep"))), QStringList{path});
        QVERIFY(!saveFilterPreset(&f, dir.filePath(QStringLiteral("no/such/folder/x.preset"))));
    }

    void folderSaveListLoadDelete()
    {
        FilterPresetFolder folder(dir.filePath(QStringLiteral("user/Curves")), QStringLiteral("acp"));
        // The folder does not exist yet. That counts as having no presets, and the first save
        // creates it.
        QCOMPARE(folder.names(), QStringList());
        CurvesFilter f;
        bend(&f);
        QString error;
        for (const char *name : {"Warm", "Cold", "My.Look"})
            QVERIFY2(folder.save(&f, QString::fromLatin1(name), &error), qPrintable(error));
        writeFile(folder.folder() + QStringLiteral("/notes.txt"), "x");
        // Neither this hidden file nor the one with another extension may appear among the names.
        writeFile(folder.folder() + QStringLiteral("/.hidden.acp"), "x");
        // Sorted by name, not in the order of saving, which was Warm, Cold, My.Look.
        QCOMPARE(folder.names(), QStringList({"Cold", "My.Look", "Warm"}));
        // The listed name comes from the file name and keeps its dot, while the Name attribute
        // inside the file stops at the dot.
        QVERIFY(readAll(folder.pathOf(QStringLiteral("My.Look"))).contains("Name=\"My\""));

        CurvesFilter g;
        QVERIFY(folder.load(&g, QStringLiteral("Warm"), &error));
        QCOMPARE(g.parameters(), f.parameters());
        QVERIFY(folder.remove(QStringLiteral("Warm")));
        QCOMPARE(folder.names(), QStringList({"Cold", "My.Look"}));
        // Removing or loading a preset that is already gone reports failure.
        QVERIFY(!folder.remove(QStringLiteral("Warm"), &error));
        QVERIFY(!folder.load(&g, QStringLiteral("Warm"), &error));
    }

    void namesNeverLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("self") << QStringLiteral(".");
        QTest::newRow("up and out") << QStringLiteral("../escaped");
        QTest::newRow("absolute") << QStringLiteral("/tmp/escaped");
        QTest::newRow("sub folder") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("..\\escaped");
        QTest::newRow("hidden") << QStringLiteral(".profile");
        QTest::newRow("leading blank") << QStringLiteral(" name");
        QTest::newRow("trailing blank") << QStringLiteral("name ");
        QTest::newRow("line break") << QStringLiteral("a\nb");
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        // Half of a surrogate pair is not a character and has no valid UTF-8 form.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
        QTest::newRow("too long") << QString(101, u'n');
    }

    void namesNeverLeaveTheFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        // The preset folder lies two levels below root, so a name like "../escaped" would put its
        // file in root/a, still inside the tree that is searched at the end.
        FilterPresetFolder folder(root.filePath(QStringLiteral("a/Presets")), QStringLiteral("acp"));
        QVERIFY(!FilterPresetFolder::isValidName(name));
        // An empty path marks a refused name; save, load and remove have to refuse the same names.
        QVERIFY(folder.pathOf(name).isEmpty());
        ThresholdFilter f;
        QString error;
        QVERIFY(!folder.save(&f, name, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!folder.load(&f, name));
        QVERIFY(!folder.remove(name));
        // Covers the whole tree and not just the preset folder, so a file written one level too
        // high is found.
        QCOMPARE(allFiles(root.path()), QStringList());
    }

    // A link inside the folder is not listed and cannot be saved to, loaded or removed by its
    // name. Both ends are checked afterwards: the target keeps its content and the link is still a
    // link.
    void linksAreNotPresets()
    {
        QTemporaryDir root;
        const QString outside = root.filePath(QStringLiteral("outside.acp"));
        writeFile(outside, "precious");
        FilterPresetFolder folder(root.filePath(QStringLiteral("Presets")), QStringLiteral("acp"));
        // Nothing has been saved yet, so the folder has to be made before a link can be put in it.
        QVERIFY(QDir().mkpath(folder.folder()));
        QVERIFY(QFile::link(outside, folder.folder() + QStringLiteral("/Link.acp")));
        QCOMPARE(folder.names(), QStringList());
        ThresholdFilter f;
        QVERIFY(!folder.save(&f, QStringLiteral("Link")));
        QVERIFY(!folder.load(&f, QStringLiteral("Link")));
        QVERIFY(!folder.remove(QStringLiteral("Link")));
        QCOMPARE(readAll(outside), QByteArray("precious"));
        QVERIFY(QFileInfo(folder.folder() + QStringLiteral("/Link.acp")).isSymLink());
    }

    // The dialogs' buttons: the asked name is used, a cancelled dialog does
    // nothing.
    void askedFileNames()
    {
        // The asker in use before is kept so that it can be put back at the end.
        const PresetFileAsker before = setPresetFileAsker(asker);
        ThresholdFilter f;
        f.setThreshold(42);
        askedPath = dir.filePath(QStringLiteral("asked.preset"));
        f.savePreset();
        ThresholdFilter g;
        g.loadPreset();
        QCOMPARE(g.threshold(), 42);

        // From here each dialog counts as cancelled. The threshold is changed to 43 first, so a
        // save that went ahead anyway would show as 43 in the file or in g, where 42 must remain.
        askedPath.clear();
        f.setThreshold(43);
        f.savePreset();
        g.loadPreset();
        // An empty path handed over directly must do nothing either.
        f.savePreset(QString());
        g.loadPreset(QString());
        QCOMPARE(g.threshold(), 42);
        QVERIFY(readAll(dir.filePath(QStringLiteral("asked.preset"))).contains("Value=\"42\""));
        setPresetFileAsker(before);
    }

private:
    // Removed with all its contents when the test object is destroyed.
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(TestFilterPresets)

} // namespace tst_filterpresets

#include "tst_filterpresets.moc"
