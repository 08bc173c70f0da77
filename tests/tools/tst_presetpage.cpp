/*
 * Checks that brush preset pages survive writing and reading, and that bad input adds nothing to
 * the BrushPresetManager singleton. writePage() and readPage() work on memory buffers, makePage()
 * builds a sample page through the manager, and handMade() writes stream elements directly for
 * pages with unusual content. init() and cleanup() give each test row a new manager with six tips
 * and no pages, the base for the counts compared here. Some tests also replace the manager
 * halfway, so that the reader knows nothing of the writer's tips; pointers taken from the old
 * manager must not be used after that.
 */
#include "BrushPresets.h"
#include "BrushSettings.h"
#include "ImageSurface.h"
#include "TaggedStream.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <cmath>
#include <functional>

namespace tst_presetpage {

namespace {

QByteArray writePage(const BrushPresetPage *page, PresetPageResult expected = PresetPageResult::Ok)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QCOMPARE leaves its function with a bare return on failure, which does not compile in one
    // that returns a value, hence the lambda. A mismatch marks the test as failed, but writePage()
    // goes on and returns whatever bytes were written.
    [&] { QCOMPARE(BrushPresetManager::instance()->writePresetPage(page, &buffer), expected); }();
    return bytes;
}

PresetPageResult readPage(const QByteArray &bytes)
{
    // QBuffer needs a QByteArray it may modify, so the constant input is copied first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return BrushPresetManager::instance()->readPresetPage(&buffer);
}

// A page with a preset on an image tip, one on a round tip of its own and one
// on the default tip.
BrushPresetPage *makePage()
{
    BrushPresetManager *m = BrushPresetManager::instance();
    QImage source(9, 5, QImage::Format_ARGB32);
    source.fill(Qt::black);
    // One fully transparent pixel in the black picture, so that the tip is not uniform.
    source.setPixel(2, 2, 0u);
    const ImageSurfaceBase picture(source);
    // A new manager holds tips 0 to 5, so this one becomes tip 6 and the round one below tip 7.
    // roundTrip() relies on that order.
    BrushDabSurface *image = m->defineDab(&picture);
    auto *round = new BrushDabSurface(12.0f, 0.4f);
    m->addDab(round);
    BrushPresetPage *page = m->newPage(QStringLiteral("Mine"));
    // The null id stands for the default tip; roundTrip() checks that it leads to tip 0.
    const QUuid ids[] = {image->id, round->id, QUuid()};
    for (int i = 0; i < 3; ++i) {
        BrushSettings s;
        s.setBrush(ids[i]);
        // Sizes 10, 11 and 12 keep the three parameter maps distinct, so presets read back in the
        // wrong order would be noticed.
        s.setSize(10.0f + float(i));
        s.setSizeControl(BrushSettings::Speed);
        s.setSurfaceType(BrushSettings::Canvas);
        auto *preset = new BrushPreset;
        preset->captureFrom(&s);
        // The other two presets keep a null name, which has to come back as null.
        if (i == 0)
            preset->name = QStringLiteral("Stamp");
        page->addPreset(preset);
    }
    return page;
}

// Stream bytes of a hand-made page.
QByteArray handMade(const std::function<void(TaggedStream &)> &body, bool close = true)
{
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    TaggedStream s;
    s.attach(&ds);
    s.openElement("PrP");
    body(s);
    if (close)
        s.closeElement("PrP");
    return bytes;
}

QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    ImageSurfaceBase surface(image);
    return surface.toPng();
}

// Writes a tip that carries a picture. A round tip has Size and Hard in place of Data, as in
// valuesClamped().
void tipElement(TaggedStream &s, const QUuid &id, const QByteArray &png)
{
    s.openElement("Dab");
    s.writeString("DbId", id.toString());
    s.writeBytes("Data", png);
    s.closeElement("Dab");
}

} // namespace

class TestPresetPage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row, not just once for a test function,
    // so no page or tip leaks from one row into the next.
    void init() { BrushPresetManager::createInstance(); }
    void cleanup() { BrushPresetManager::destroyInstance(); }

    // Written, then read in a new process (the built-in tips other than the
    // default get new ids): presets find their tips by the ids the file carries.
    void roundTrip()
    {
        BrushPresetPage *page = makePage();
        BrushPresetManager *m = BrushPresetManager::instance();
        // Tip 6 is the image tip from makePage(). Its picture, the ids and the parameters are
        // copied as values because the manager is destroyed before they are compared.
        const QByteArray picture = m->dab(6)->image->toPng();
        QList<QUuid> ids;
        QList<QVariantMap> params;
        for (BrushPreset *p : page->presetList()) {
            ids.append(p->dabId);
            params.append(p->params);
        }
        const QByteArray bytes = writePage(page);

        BrushPresetManager::destroyInstance();
        BrushPresetManager::createInstance();
        // The old pointer went stale with the destroyed instance and has to be fetched again.
        m = BrushPresetManager::instance();
        QCOMPARE(readPage(bytes), PresetPageResult::Ok);
        QCOMPARE(m->pageCount(), 1);
        // Six built-in tips and the two carried by the file; the default tip of the third preset
        // is not written, so it adds none.
        QCOMPARE(m->dabCount(), 8);
        const QList<BrushPreset *> read = m->page(0)->presetList();
        QCOMPARE(m->page(0)->name(), QStringLiteral("Mine"));
        QCOMPARE(read.size(), 3);
        QCOMPARE(read[0]->name, QStringLiteral("Stamp"));
        // isNull() is stricter than isEmpty(): an unnamed preset must not turn into one with an
        // empty name.
        QVERIFY(read[1]->name.isNull());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read[i]->dabId, ids[i]);
            QCOMPARE(read[i]->params, params[i]);
            // Compares pointers: the settings must use the very tip object the manager holds, not
            // an equal copy.
            QCOMPARE(read[i]->settings()->brushDab(), m->findDab(ids[i]));
        }
        BrushDabSurface *image = m->findDab(ids[0]);
        QVERIFY(!image->isProcedural());
        QCOMPARE(image->image->toPng(), picture);
        BrushDabSurface *round = m->findDab(ids[1]);
        QVERIFY(round->isProcedural());
        QCOMPARE(round->size(), 12.0f);
        QCOMPARE(round->hardness, 0.4f);
        QCOMPARE(read[2]->settings()->brushDab(), m->dab(0));
        QCOMPARE(read[0]->settings()->sizeControl(), BrushSettings::Speed);

        // The same file again: a second page, no second copy of any tip;
        // written again, the same bytes.
        QCOMPARE(readPage(bytes), PresetPageResult::Ok);
        // Reading appends, so the second copy is page 1. Its tip ids are already known, and the
        // tip count stays at 8.
        QCOMPARE(m->pageCount(), 2);
        QCOMPARE(m->dabCount(), 8);
        QCOMPARE(writePage(m->page(1)), bytes);
    }

    void defaultTipOnlyWritesNoTip()
    {
        BrushPresetManager *m = BrushPresetManager::instance();
        BrushPresetPage *page = m->newPage(QStringLiteral("Plain"));
        auto *preset = new BrushPreset;
        BrushSettings s;
        preset->captureFrom(&s);
        page->addPreset(preset);
        const QByteArray bytes = writePage(page);
        // Opening tags are a zero byte and three letters, closing tags start with 0x80. The
        // explicit length is needed because a literal that starts with a zero byte would otherwise
        // count as empty.
        QVERIFY(!bytes.contains(QByteArray("\0Dab", 4)));
        // An attribute is a four-letter name, a big-endian length and the value: here DabC, length
        // 4 and the integer 0. The count is written even when there are no tips.
        QVERIFY(bytes.contains(QByteArray("DabC\0\0\0\4\0\0\0\0", 12)));
    }

    // Each row cuts the file shift bytes after the first occurrence of marker. Until the four
    // bytes of the root tag are complete the answer is NotAPage, from then on Damaged.
    void truncated_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("expected");
        const auto add = [](const char *name, const char *marker, int shift, PresetPageResult r) {
            // The markers contain zero bytes, so the length 4 is given. The expected result
            // travels as an int, which needs no metatype declaration for the enumeration.
            QTest::newRow(name) << QByteArray(marker, 4) << shift << int(r);
        };
        add("empty", "\0PrP", 0, PresetPageResult::NotAPage);
        add("inside root tag", "\0PrP", 2, PresetPageResult::NotAPage);
        add("after root tag", "\0PrP", 4, PresetPageResult::Damaged);
        // Name and length take 8 bytes, so a shift of 9 leaves one byte of the text. In the same
        // way PreC with 10 keeps two of the integer's four bytes.
        add("inside page name", "Name", 9, PresetPageResult::Damaged);
        add("before preset count", "PreC", 0, PresetPageResult::Damaged);
        add("inside preset count", "PreC", 10, PresetPageResult::Damaged);
        add("after tip opening", "\0Dab", 4, PresetPageResult::Damaged);
        add("inside tip id", "DbId", 20, PresetPageResult::Damaged);
        add("inside tip png", "Data", 30, PresetPageResult::Damaged);
        // The literal is split because a hex escape takes in all hex digits that follow, and D, a
        // and b are such digits. P is not, so the other closing tags can stay in one piece.
        add("before tip closing",
            "\x80"
            "Dab",
            0, PresetPageResult::Damaged);
        add("after tip",
            "\x80"
            "Dab",
            4, PresetPageResult::Damaged);
        add("after preset opening", "\0Pre", 4, PresetPageResult::Damaged);
        add("inside parameter map", "\0MEl", 6, PresetPageResult::Damaged);
        add("before map closing", "\x80Par", 0, PresetPageResult::Damaged);
        add("before preset closing", "\x80Pre", 0, PresetPageResult::Damaged);
        add("before page closing", "\x80PrP", 0, PresetPageResult::Damaged);
        add("inside page closing", "\x80PrP", 3, PresetPageResult::Damaged);
    }

    // A file cut off anywhere adds nothing: no page, no tip.
    void truncated()
    {
        QFETCH(QByteArray, marker);
        QFETCH(int, shift);
        QFETCH(int, expected);
        // Written with the first manager, then read with a new one, so that a tip left behind by a
        // failed read would show in the count.
        const QByteArray bytes = writePage(makePage());
        BrushPresetManager::destroyInstance();
        BrushPresetManager::createInstance();
        BrushPresetManager *m = BrushPresetManager::instance();
        const qsizetype at = bytes.indexOf(marker);
        // A marker that is not found gives -1, and the cut would then fall at a meaningless place.
        QVERIFY(at >= 0);
        QCOMPARE(int(readPage(bytes.left(at + shift))), expected);
        QCOMPARE(m->pageCount(), 0);
        QCOMPARE(m->dabCount(), 6);
        // The sweep below does not depend on the row, so one row runs it for all.
        if (qstrcmp(QTest::currentDataTag(), "empty") != 0)
            return;
        // Tries each proper prefix; the full length is left out because that file is valid. The
        // same manager serves all rounds, so the counts after the loop prove that none of them
        // added anything.
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            const PresetPageResult r = readPage(bytes.left(n));
            QVERIFY2(r == PresetPageResult::Damaged || r == PresetPageResult::NotAPage, qPrintable(QString::number(n)));
        }
        QCOMPARE(m->pageCount(), 0);
        QCOMPARE(m->dabCount(), 6);
    }

    void hostile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");
        const auto row = [](const char *name, PresetPageResult r, const std::function<void(TaggedStream &)> &body) {
            QTest::newRow(name) << handMade(body) << int(r);
        };
        row("negative preset count", PresetPageResult::Damaged, [](TaggedStream &s) { s.writeInt("PreC", -1); });
        // Only the root's closing tag follows, so the claimed number of presets cannot fit in the
        // remaining bytes.
        row("preset count beyond the bytes", PresetPageResult::Damaged,
            [](TaggedStream &s) { s.writeInt("PreC", 0x7fffffff); });
        row("tip count beyond the bytes", PresetPageResult::Damaged, [](TaggedStream &s) { s.writeInt("DabC", 1000); });
        row("too many presets", PresetPageResult::TooLarge, [](TaggedStream &s) {
            // The bound is inclusive, which gives MaxPagePresets + 1 empty presets, one more than
            // allowed.
            for (int i = 0; i <= BrushPresetManager::MaxPagePresets; ++i) {
                s.openElement("Pre");
                s.closeElement("Pre");
            }
        });
        // One pixel too wide and a single row high, so the width alone causes the refusal and the
        // picture stays small.
        row("tip wider than allowed", PresetPageResult::TooLarge,
            [](TaggedStream &s) { tipElement(s, QUuid::createUuid(), pngOf(BrushPresetManager::MaxTipSide + 1, 1)); });
        row("tip data not a png", PresetPageResult::Damaged,
            [](TaggedStream &s) { tipElement(s, QUuid::createUuid(), QByteArray("not a picture")); });
        // The tip's width is exactly at the limit, and one preset more than 24 is far from needing
        // many bytes, as they share one tip. The refusal comes from what the 25 presets would hold
        // together.
        row("presets holding too much of a large tip", PresetPageResult::TooLarge, [](TaggedStream &s) {
            const QUuid id = QUuid::createUuid();
            tipElement(s, id, pngOf(BrushPresetManager::MaxTipSide, 8));
            for (int i = 0; i < 25; ++i) {
                s.openElement("Pre");
                s.writeString("DbId", id.toString());
                s.closeElement("Pre");
            }
        });
        QByteArray huge = handMade([](TaggedStream &s) { s.writeString("Name", QStringLiteral("x")); });
        // The root tag fills bytes 0 to 3 and the attribute name 4 to 7, so the length field
        // starts at byte 8. It now claims 0xfffffff0 bytes.
        huge.replace(8, 4, QByteArray("\xff\xff\xff\xf0", 4));
        QTest::newRow("attribute longer than the file") << huge << int(PresetPageResult::Damaged);
        // The 200 elements are opened inside one another and never closed.
        QByteArray deep = handMade([](TaggedStream &s) {
            for (int i = 0; i < 200; ++i)
                s.openElement("Xyz");
        });
        QTest::newRow("nesting too deep") << deep << int(PresetPageResult::Damaged);
        // The first tag is not PrP, so the data is refused as another kind of file, not as a
        // damaged page.
        QTest::newRow("not a page") << QByteArray("\0Dkw\x80\0Dkw", 8) << int(PresetPageResult::NotAPage);
    }

    void hostile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        BrushPresetManager *m = BrushPresetManager::instance();
        QCOMPARE(int(readPage(bytes)), expected);
        QCOMPARE(m->pageCount(), 0);
        QCOMPARE(m->dabCount(), 6);
        // Each refusal in the table must also have a message for the user.
        QVERIFY(!presetPageErrorText(PresetPageResult(expected)).isEmpty());
    }

    // Values beyond their ranges come back clamped, enumeration values
    // outside their enumerations as the defaults; unknown keys are dropped.
    // Tips are added before presets are made, wherever their elements stand.
    void valuesClamped()
    {
        // Chosen before the stream is written because the preset names this tip ahead of the tip's
        // own element.
        const QUuid tip = QUuid::createUuid();
        const QByteArray bytes = handMade([&](TaggedStream &s) {
            s.openElement("Pre");
            s.writeString("DbId", tip.toString());
            QVariantMap params;
            // Nine keys go in. Size 1e9 becomes 500 and flow -2 becomes 0, while NaN has no
            // nearest bound, and spacing comes back as 0.15. The smudgeControl value 2 is valid
            // and must survive as Speed.
            params.insert(QStringLiteral("size"), 1e9f);
            params.insert(QStringLiteral("flow"), -2.0f);
            params.insert(QStringLiteral("spacing"), std::nanf(""));
            params.insert(QStringLiteral("blendMode"), 99);
            params.insert(QStringLiteral("surfaceType"), 9);
            params.insert(QStringLiteral("sizeControl"), -4);
            params.insert(QStringLiteral("smudgeControl"), 2);
            params.insert(QStringLiteral("bogus"), 1);
            // A property name of QObject, but no brush parameter, so it has to be dropped just
            // like the invented key.
            params.insert(QStringLiteral("objectName"), QStringLiteral("x"));
            s.writeVariant("Par", params);
            s.closeElement("Pre");
            // After the preset that uses it: the preset still finds it.
            s.openElement("Dab");
            s.writeString("DbId", tip.toString());
            // Without Data this is a round tip. Both values are out of range: the size -5 is
            // raised to 1 and the hardness 7 lowered to 1.
            s.writeFloat("Size", -5.0f);
            s.writeFloat("Hard", 7.0f);
            s.closeElement("Dab");
        });
        BrushPresetManager *m = BrushPresetManager::instance();
        QCOMPARE(readPage(bytes), PresetPageResult::Ok);
        BrushDabSurface *dab = m->findDab(tip);
        QCOMPARE(dab->size(), 1.0f);
        QCOMPARE(dab->hardness, 1.0f);
        const BrushPreset *p = m->page(0)->presetList().value(0);
        // Nine keys less the two unknown ones. Parameters that the file lacks are not filled in.
        QCOMPARE(p->params.size(), 7);
        QCOMPARE(p->size(), 500.0f);
        QCOMPARE(p->params.value(QStringLiteral("flow")).toFloat(), 0.0f);
        QCOMPARE(p->params.value(QStringLiteral("spacing")).toFloat(), 0.15f);
        QCOMPARE(p->params.value(QStringLiteral("blendMode")).toInt(), 0);
        QCOMPARE(p->params.value(QStringLiteral("surfaceType")).toInt(), int(BrushSettings::NoTexture));
        QCOMPARE(p->params.value(QStringLiteral("sizeControl")).toInt(), int(BrushSettings::Constant));
        QCOMPARE(p->params.value(QStringLiteral("smudgeControl")).toInt(), int(BrushSettings::Speed));
        // Settings made from the preset must carry the corrected values too, not just the stored
        // map.
        QCOMPARE(p->settings()->size(), 500.0f);
        QCOMPARE(p->settings()->smudgeControl(), BrushSettings::Speed);
        QCOMPARE(p->settings()->brushDab(), dab);
    }

    // A write that fails leaves the file that was there.
    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.abr"));
        BrushPresetPage *page = makePage();
        BrushPresetManager *m = BrushPresetManager::instance();
        QCOMPARE(m->writePresetPage(page, path), PresetPageResult::Ok);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Closed so that the same QFile can be opened again below; the new open starts reading at
        // the beginning.
        file.close();
        // An invalid colour cannot be stored, so the second write fails although the path is
        // writable and a good page is already there.
        page->presetList().value(0)->params.insert(QStringLiteral("baseCol"), QColor());
        QCOMPARE(m->writePresetPage(page, path), PresetPageResult::Unstorable);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // The folder "none" does not exist, so the file cannot be created, and the cause is
        // reported as access, not content.
        QCOMPARE(m->writePresetPage(page, dir.filePath(QStringLiteral("none/page.abr"))), PresetPageResult::NoAccess);
        QCOMPARE(m->readPresetPage(dir.filePath(QStringLiteral("missing.abr"))), PresetPageResult::NoAccess);
    }

    // Files that once read but could not be written back: what a page reads,
    // it writes again, and reads back to the same bytes.
    void regressions_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(":/regressions"));
        // One row for each file in the resource folder, named after it, so a file added there is
        // tested without a change here.
        for (const QString &name : dir.entryList(QDir::Files))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }

    void regressions()
    {
        QFETCH(QString, path);
        BrushPresetManager *m = BrushPresetManager::instance();
        QCOMPARE(m->readPresetPage(path), PresetPageResult::Ok);
        // The comparison starts from this first rewrite, not from the file itself, whose bytes may
        // differ from what the writer makes of the same content. The second read appends page 1,
        // which must give equal bytes.
        const QByteArray once = writePage(m->page(0));
        QCOMPARE(readPage(once), PresetPageResult::Ok);
        QCOMPARE(writePage(m->page(1)), once);
    }

    void builtInPages_data()
    {
        QTest::addColumn<QString>("name");
        // The second string is the file's base name, so it has to match the spelling on disk.
        QTest::newRow("basic") << QStringLiteral("Basic");
        QTest::newRow("paint") << QStringLiteral("Paint");
        QTest::newRow("dry media") << QStringLiteral("DryMedia");
    }

    void builtInPages()
    {
        QFETCH(QString, name);
        // The folder is fixed at compile time through a macro, so the pages are read from disk and
        // not from the program's resources.
        const QString dir = QStringLiteral(DAUBRICK_PRESET_DIR);
        BrushPresetManager *m = BrushPresetManager::instance();
        QCOMPARE(m->readPresetPage(dir + QStringLiteral("/Presets/") + name + QStringLiteral(".abr")),
                 PresetPageResult::Ok);
        const QList<BrushPreset *> presets = m->page(0)->presetList();
        QVERIFY(presets.size() >= 4);
        for (const BrushPreset *p : presets) {
            QVERIFY(p->dabSurface());
            // An exact count: a built-in page whose presets lack a parameter, or lose one in
            // reading, fails here.
            QCOMPARE(p->params.size(), 25);
            // The type picks the texture to load. texturePath() loses its first character below so
            // that the rest can follow dir, as a resource path such as ":/a.png" would become
            // "/a.png". A null QImage means that the file is absent or unreadable.
            const auto type = BrushSettings::SurfaceType(p->params.value(QStringLiteral("surfaceType")).toInt());
            if (type != BrushSettings::NoTexture)
                QVERIFY(!QImage(dir + BrushSettings::texturePath(type).mid(1)).isNull());
        }
    }
};

QTEST_MAIN(TestPresetPage)

} // namespace tst_presetpage

#include "tst_presetpage.moc"
