// The whole program on a virtual X display (CTest runs this under xvfb-run):
// the navigator's Info page shows the colour under the pointer in its swatch
// while the pointer is over the image, and no swatch once it leaves it.
// Screenshots are kept in DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QTemporaryDir>
#include <QTest>

class EndToEndInfoOverlay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void infoPageFollowsThePointer()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString file = home.filePath(QStringLiteral("a.png"));
        QVERIFY(e2e::quadrants(e2e::coloursA).save(file));
        e2e::Program program(home, {file});
        QVERIFY(program.process.waitForStarted());
        const e2e::OpenedImage start =
            e2e::waitForImage(program, QStringLiteral("^a\\.png - Daubrick$"), QStringLiteral("e2e_info_start.png"));
        QVERIFY2(!start.window.isEmpty(), qPrintable(program.errors()));
        QVERIFY2(start.shown.width() >= 100, "no image on the canvas");
        const e2e::WindowLayout layout = start.layout;
        const QRect shown = start.shown;

        // The panel's header: "Navigator", then the "Info" tab, which
        // replaces the navigator's page below it.
        const int navigatorTop = layout.frame.top() + 24 + 34;
        const QPoint infoTab(layout.dockLeft + 100, navigatorTop + 12);
        const QRect page(layout.dockLeft, navigatorTop + 24, layout.frame.right() - layout.dockLeft, 200);
        QVERIFY2(e2e::changesArea(page, [&infoTab] { xdoClick(infoTab); }), "the Info page did not open");
        // The swatch's middle: the overview area starts 8 below the header,
        // centred in the panel.
        const QPoint swatch(layout.dockLeft + 1 + (235 - 212) / 2 + 18, navigatorTop + 24 + 8 + 81);

        for (int i = 0; i < 4; ++i) {
            const QPoint at = e2e::onScreen(shown, e2e::samplePoints[i]);
            hover(at);
            const QImage shot = e2e::waitForScreen(QStringLiteral("e2e_info_quadrant%1.png").arg(i), [&](const QImage &s) {
                return e2e::near(s.pixel(swatch), e2e::coloursA[i], 12);
            });
            QVERIFY2(e2e::near(shot.pixel(swatch), e2e::coloursA[i], 12),
                     qPrintable(QStringLiteral("swatch %1 shows %2").arg(i).arg(e2e::describe(shot.pixel(swatch)))));
        }

        // Off the image: the swatch goes, whatever was last under the pointer.
        const QPoint outside(shown.left() - 24, shown.center().y());
        QVERIFY(!shown.contains(outside));
        hover(outside);
        const QImage off = e2e::waitForScreen(QStringLiteral("e2e_info_outside.png"), [&](const QImage &s) {
            return !e2e::near(s.pixel(swatch), e2e::coloursA[3], 40);
        });
        QVERIFY(!e2e::near(off.pixel(swatch), e2e::coloursA[3], 40));
    }

private:
    // The pointer brought there in a few steps, as a hand moves it: each
    // step is made once the pointer has reached the one before.
    static void hover(QPoint at)
    {
        for (int step = 6; step >= 0; --step) {
            e2e::xdotool({"mousemove", "--sync", QString::number(at.x() + 8 * step), QString::number(at.y() - 3 * step)});
        }
    }

    static void xdoClick(QPoint at)
    {
        e2e::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        e2e::xdotool({"click", "1"});
    }
};

QTEST_MAIN(EndToEndInfoOverlay)
#include "e2e_infooverlay.moc"
