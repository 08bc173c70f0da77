/*
 * Checks that variantToXml and variantFromXml carry a QVariant through the attributes and children
 * of one XML element. The caller opens and closes that element; the writer adds Type and Value, or
 * nested Element children for maps and lists, and the reader starts from the element's start tag.
 * Helpers wrap both directions, and tables pin the exact text, the values read back and what is
 * refused. The remaining tests cover where the reader stops, the nesting limit and incomplete
 * documents, for which no partial container may be returned.
 */
#include <QtTest>
#include "TestMain.h"

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <climits>
#include <cmath>

#include "VariantXml.h"

namespace tst_variantxml {

namespace {

// The value written into an element "V".
QString toXml(const QVariant &value, bool *ok = nullptr)
{
    // The value is written as attributes, so the call must come straight after writeStartElement,
    // while the start tag is still open. If nothing is written the result is "<V/>", which the
    // refusal tests rely on.
    QString out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement(QStringLiteral("V"));
    const bool written = variantToXml(value, &writer);
    writer.writeEndElement();
    if (ok)
        *ok = written && !writer.hasError();
    return out;
}

// Reads the value of the first element and checks where the reader was left.
QVariant fromXml(const QString &xml, bool *readerError = nullptr)
{
    // Problems in the helper's own checks come back as a descriptive string, so the caller's
    // comparison fails and prints the reason. If there is no start element, readerError is left
    // untouched.
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement())
        return QVariant(QStringLiteral("no start element"));
    // name() returns a view that is only valid until the reader moves, so the name is copied
    // before the value is read.
    const QString element = reader.name().toString();
    const QVariant value = variantFromXml(&reader);
    if (readerError)
        *readerError = reader.hasError();
    // After a successful read the reader must still be on this element, at its start or its end
    // tag. The names are not compared after an error, when the position means nothing.
    if (!reader.hasError() && reader.name() != element)
        return QVariant(QStringLiteral("reader left on another element"));
    return value;
}

// Depth counts the lists, not the number inside: depth 1 is [1] and depth 3 is [[[1]]].
QVariant nestedLists(int depth)
{
    QVariant v = QVariantList{1};
    for (int i = 1; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

// Gives the text that nestedLists(depth) is written as. V itself is the first list, so the loops
// add depth - 1 Element lists around the innermost Int.
QString nestedListXml(int depth)
{
    QString xml = QStringLiteral("<V Type=\"List\">");
    for (int i = 1; i < depth; ++i)
        xml += QStringLiteral("<Element Type=\"List\">");
    xml += QStringLiteral("<Element Type=\"Int\" Value=\"1\"/>");
    for (int i = 1; i < depth; ++i)
        xml += QStringLiteral("</Element>");
    return xml + QStringLiteral("</V>");
}

} // namespace

class TestVariantXml : public QObject
{
    Q_OBJECT

private slots:
    void writtenText_data();
    void writtenText();
    void readValues_data();
    void readValues();
    void roundTrip_data();
    void roundTrip();
    void readerPositionAfterValue();
    void writerRefuses_data();
    void writerRefuses();
    void nestingLimit();
    void hostileNestingIsSkipped();
    void brokenDocumentGivesNothing_data();
    void brokenDocumentGivesNothing();
    void truncationAtEveryOffset();
};

void TestVariantXml::writtenText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("xml");
    auto row = [](const char *name, const QVariant &v, const char *xml) { QTest::newRow(name) << v << QString::fromUtf8(xml); };
    row("double 0.1", 0.1, R"(<V Type="Real" Value="0.1"/>)");
    // Reals are written with six significant digits, which is also why the float 0.1f appears as
    // 0.1 without its rounding tail.
    row("double 2/3, six digits", 2.0 / 3.0, R"(<V Type="Real" Value="0.666667"/>)");
    row("exponent form", 1.5e-7, R"(<V Type="Real" Value="1.5e-07"/>)");
    row("float is a real", 0.1f, R"(<V Type="Real" Value="0.1"/>)");
    row("bool", true, R"(<V Type="Bool" Value="True"/>)");
    row("bool false", false, R"(<V Type="Bool" Value="False"/>)");
    row("int", -42, R"(<V Type="Int" Value="-42"/>)");
    row("enum is an int", QVariant::fromValue(Qt::AlignHCenter), R"(<V Type="Int" Value="4"/>)");
    // The line feed must be written as a character reference, because an XML parser turns a raw
    // one in an attribute into a space.
    row("string escaped", QStringLiteral("a<b&\"c\n"), R"(<V Type="String" Value="a&lt;b&amp;&quot;c&#10;"/>)");
    row("integer point", QPoint(3, -7), R"(<V Type="Point" Value="3 -7"/>)");
    row("real point in single precision", QPointF(0.1, 2.5), R"(<V Type="PointF" Value="0.1 2.5"/>)");
    row("rect", QRect(10, 20, 30, 40), R"(<V Type="Rect" Value="10 20 30 40"/>)");
    row("colour with alpha", QColor(255, 0, 10, 128), R"(<V Type="Colour" Value="255 0 10 128"/>)");
    row("map in key order", QVariantMap{{"b", 2}, {"a", QStringLiteral("x")}},
        R"(<V Type="Map"><Element Name="a" Type="String" Value="x"/><Element Name="b" Type="Int" Value="2"/></V>)");
    row("list", QVariantList{true, QVariantList()},
        R"(<V Type="List"><Element Type="Bool" Value="True"/><Element Type="List"/></V>)");
    // A type with no XML form counts as success with nothing written, unlike the values in
    // writerRefuses_data, which report failure. It later reads back as an invalid QVariant.
    row("size has no form", QSize(1, 2), "<V/>");
    row("invalid", QVariant(), "<V/>");
}

void TestVariantXml::writtenText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, xml);
    bool ok = false;
    QCOMPARE(toXml(value, &ok), xml);
    QVERIFY(ok);
}

// Bad input falls into two groups. A Bool, Int or Real that cannot be read gives false or 0, while
// a Point, Rect or Colour with the wrong count or an impossible number gives an invalid QVariant.
// An unparsable part of a point is the exception and reads as 0, so "x 4" becomes (0, 4).
void TestVariantXml::readValues_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QVariant>("value");
    auto row = [](const char *name, const char *xml, const QVariant &v) { QTest::newRow(name) << QString::fromUtf8(xml) << v; };
    row("bool True", R"(<V Type="Bool" Value="True"/>)", true);
    // Only the exact text "True" means true, so hand-written lower-case XML reads as false.
    row("bool lower-case true", R"(<V Type="Bool" Value="true"/>)", false);
    row("int", R"(<V Type="Int" Value="-12"/>)", -12);
    row("int not a number", R"(<V Type="Int" Value="x"/>)", 0);
    row("int beyond int", R"(<V Type="Int" Value="99999999999"/>)", 0);
    row("real", R"(<V Type="Real" Value="0.666667"/>)", 0.666667);
    row("real not a number", R"(<V Type="Real" Value="abc"/>)", 0.0);
    row("real nan", R"(<V Type="Real" Value="nan"/>)", 0.0);
    row("real inf", R"(<V Type="Real" Value="-inf"/>)", 0.0);
    row("real overflow", R"(<V Type="Real" Value="1e999"/>)", 0.0);
    row("string", R"(<V Type="String" Value="a&#10;b"/>)", QStringLiteral("a\nb"));
    row("point", R"(<V Type="Point" Value="3 -7"/>)", QPoint(3, -7));
    row("point with two spaces", R"(<V Type="Point" Value=" 3  -7 "/>)", QPoint(3, -7));
    row("point with one number", R"(<V Type="Point" Value="3"/>)", QVariant());
    row("point with three numbers", R"(<V Type="Point" Value="1 2 3"/>)", QVariant());
    row("point nan", R"(<V Type="Point" Value="nan 1"/>)", QVariant());
    row("point inf", R"(<V Type="Point" Value="1 -inf"/>)", QVariant());
    row("point overflow", R"(<V Type="Point" Value="1e999 0"/>)", QVariant());
    row("point unparsable part", R"(<V Type="Point" Value="x 4"/>)", QPoint(0, 4));
    row("pointf", R"(<V Type="PointF" Value="0.1 2.5"/>)", QPointF(0.1, 2.5));
    row("pointf nan", R"(<V Type="PointF" Value="nan 1"/>)", QVariant());
    row("pointf inf", R"(<V Type="PointF" Value="1 inf"/>)", QVariant());
    row("pointf overflow", R"(<V Type="PointF" Value="1e999 0"/>)", QVariant());
    // 1e39 is a valid double but lies above the largest float, about 3.4e38, and PointF
    // coordinates are held to single precision.
    row("pointf beyond single precision", R"(<V Type="PointF" Value="0 1e39"/>)", QVariant());
    row("pointf unparsable part", R"(<V Type="PointF" Value="x 1.5"/>)", QPointF(0, 1.5));
    row("rect", R"(<V Type="Rect" Value="10 20 30 40"/>)", QRect(10, 20, 30, 40));
    row("rect with three numbers", R"(<V Type="Rect" Value="10 20 30"/>)", QVariant());
    // QRect stores its right edge as x + width - 1. Here that is 2147483647 + 2 - 1, one past the
    // int range; in the next row 2147483646 + 2 - 1 is exactly INT_MAX and still fits.
    row("rect past int", R"(<V Type="Rect" Value="2147483647 0 2 1"/>)", QVariant());
    row("rect at int limit", R"(<V Type="Rect" Value="2147483646 -5 2 1"/>)",
        QRect(QPoint(INT_MAX - 1, -5), QPoint(INT_MAX, -5)));
    row("colour", R"(<V Type="Colour" Value="1 2 3 128"/>)", QColor(1, 2, 3, 128));
    row("colour with three numbers", R"(<V Type="Colour" Value="1 2 3"/>)", QVariant());
    row("colour out of range", R"(<V Type="Colour" Value="256 0 0 255"/>)", QVariant());
    row("colour negative", R"(<V Type="Colour" Value="0 -1 0 255"/>)", QVariant());
    row("no type", R"(<V Value="1"/>)", QVariant());
    row("type names are case-sensitive", R"(<V Type="int" Value="1"/>)", QVariant());
    row("repeated key keeps the last",
        R"(<V Type="Map"><Element Name="k" Type="Int" Value="1"/><Element Name="k" Type="Int" Value="2"/></V>)",
        QVariantMap{{"k", 2}});
    // An Element inside a foreign child must not be taken for a list item, so Other is skipped
    // with its contents, as are text and comments.
    row("other children skipped whole",
        R"(<V Type="List"><Other><Element Type="Int" Value="9"/></Other>text<!-- c --><Element Type="Int" Value="1"/></V>)",
        QVariantList{1});
    row("map ignores other children",
        R"(<V Type="Map"><X Type="Int" Value="5"><Element Name="y" Type="Int" Value="9"/></X><Element Name="a" Type="Int" Value="1"/></V>)",
        QVariantMap{{"a", 1}});
    row("child of a plain element ignored", R"(<V Type="List"><Element Type="Int" Value="1"><Element Type="Int" Value="2"/></Element></V>)",
        QVariantList{1});
}

void TestVariantXml::readValues()
{
    QFETCH(QString, xml);
    QFETCH(QVariant, value);
    // Starting with the opposite of the wanted result makes the check fail if the helper never
    // sets the flag.
    bool error = true;
    const QVariant read = fromXml(xml, &error);
    QVERIFY(!error);
    // The types are compared separately because QVariant's == compares numbers across types, so an
    // Int 0 would pass for a Real 0.
    QCOMPARE(read.typeId(), value.typeId());
    QCOMPARE(read, value);
}

void TestVariantXml::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    auto same = [](const char *name, const QVariant &v) { QTest::newRow(name) << v << v; };
    same("bool", true);
    same("int", INT_MIN);
    same("string with markup and blanks", QStringLiteral("a<b&\"c'\n\r\t  d>"));
    same("empty string", QString());
    same("non-latin string", QStringLiteral("Ünïcödé ✓ \U0001F600"));
    same("point", QPoint(INT_MAX, INT_MIN));
    same("rect", QRect(-10, 20, 30, 40));
    same("empty rect", QRect());
    same("colour", QColor(10, 20, 30, 128));
    QTest::newRow("float becomes double") << QVariant(0.25f) << QVariant(0.25);
    QTest::newRow("double, six digits") << QVariant(2.0 / 3.0) << QVariant(0.666667);
    QTest::newRow("pointf in single precision") << QVariant(QPointF(0.1, -2.5)) << QVariant(QPointF(0.1, -2.5));
    QTest::newRow("enum as int") << QVariant::fromValue(Qt::AlignRight) << QVariant(int(Qt::AlignRight));
    const QVariant nested = QVariantList{QVariantMap{{"inner", QVariantList{1, QStringLiteral("two"), QPointF(3, 4)}},
                                                     {"empty", QVariantMap()}},
                                         QVariantList()};
    same("list holding a map holding a list", nested);
    // The write succeeds, but the type is lost and nothing comes back.
    QTest::newRow("size reads as invalid") << QVariant(QSize(3, 4)) << QVariant();
}

void TestVariantXml::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    bool ok = false;
    const QString xml = toXml(value, &ok);
    QVERIFY(ok);
    bool error = true;
    const QVariant read = fromXml(xml, &error);
    QVERIFY(!error);
    QCOMPARE(read.typeId(), expected.typeId());
    QCOMPARE(read, expected);
}

void TestVariantXml::readerPositionAfterValue()
{
    const QString xml = QStringLiteral(R"(<R><P Type="Int" Value="1"><Junk/></P>)"
                                       R"(<M Type="Map"><Element Name="a" Type="Int" Value="2"/></M><Next/></R>)");
    QXmlStreamReader reader(xml);
    QVERIFY(reader.readNextStartElement());
    QVERIFY(reader.readNextStartElement());
    // After a plain value the reader is still on the start tag, so the caller has to skip the
    // element itself, here together with its Junk child.
    QCOMPARE(variantFromXml(&reader), QVariant(1));
    QVERIFY(reader.isStartElement());
    QCOMPARE(reader.name(), u"P");
    reader.skipCurrentElement();
    QVERIFY(reader.readNextStartElement());
    // After a map or list the reader is already on the end tag. Calling skipCurrentElement here as
    // well would run on through Next and past the parent's end.
    QCOMPARE(variantFromXml(&reader), QVariant(QVariantMap{{"a", 2}}));
    QVERIFY(reader.isEndElement());
    QCOMPARE(reader.name(), u"M");
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name(), u"Next");
}

// These values have no faithful form: characters that XML 1.0 does not allow, numbers that are not
// finite or do not fit, an invalid colour and too deep nesting.
void TestVariantXml::writerRefuses_data()
{
    QTest::addColumn<QVariant>("value");
    // The literal is split because a hex escape takes in every hex digit that follows, so "\x01b"
    // would be the single character 0x1b.
    QTest::newRow("control character") << QVariant(QStringLiteral("a\x01" "b"));
    QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xD800)));
    QTest::newRow("U+FFFF") << QVariant(QString(QChar(0xFFFF)));
    QTest::newRow("bad character in a key") << QVariant(QVariantMap{{QStringLiteral("k\x02"), 1}});
    QTest::newRow("bad string deep in a list") << QVariant(QVariantList{1, QVariantList{QStringLiteral("\x1f")}});
    QTest::newRow("nan") << QVariant(std::nan(""));
    QTest::newRow("infinite float") << QVariant(INFINITY);
    QTest::newRow("pointf nan") << QVariant(QPointF(std::nan(""), 0));
    QTest::newRow("pointf beyond single precision") << QVariant(QPointF(0, 1e39));
    QTest::newRow("invalid colour") << QVariant(QColor());
    // From INT_MIN to INT_MAX inclusive the width is 2^32, which cannot be written as an int.
    QTest::newRow("rect wider than int") << QVariant(QRect(QPoint(INT_MIN, 0), QPoint(INT_MAX, 0)));
    QTest::newRow("65 nested lists") << nestedLists(VariantXmlMaxDepth + 1);
}

void TestVariantXml::writerRefuses()
{
    QFETCH(QVariant, value);
    bool ok = true;
    // Even a bad string deep inside a list leaves a bare element, so the whole value has to be
    // checked before the first attribute is written.
    QCOMPARE(toXml(value, &ok), QStringLiteral("<V/>"));
    QVERIFY(!ok);
}

// Writer and reader share the limit: whatever may be written can be read back in full. One level
// more is refused by the writer, as writerRefuses checks, while the reader keeps the outer lists
// and drops only what lies deeper.
void TestVariantXml::nestingLimit()
{
    const QVariant deepest = nestedLists(VariantXmlMaxDepth);
    bool ok = false;
    const QString xml = toXml(deepest, &ok);
    QVERIFY(ok);
    QCOMPARE(xml, nestedListXml(VariantXmlMaxDepth));
    bool error = true;
    QCOMPARE(fromXml(xml, &error), deepest);
    QVERIFY(!error);

    // One level more: the innermost list is invalid, skipped whole, and the
    // rest of the document reads on.
    QVariant expected = QVariantList{QVariant()};
    // The loop brings the list count to exactly VariantXmlMaxDepth, with an invalid QVariant in
    // place of the list that was one level too deep.
    for (int i = 1; i < VariantXmlMaxDepth; ++i)
        expected = QVariantList{expected};
    const QString deeper = QStringLiteral("<R>") + nestedListXml(VariantXmlMaxDepth + 1)
        + QStringLiteral(R"(<W Type="Int" Value="7"/></R>)");
    QXmlStreamReader reader(deeper);
    // The first call enters R and the second enters V, where the value starts.
    reader.readNextStartElement();
    reader.readNextStartElement();
    QCOMPARE(variantFromXml(&reader), expected);
    // W can be reached only if the reader left V at its end tag after skipping the list that was
    // too deep.
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(variantFromXml(&reader), QVariant(7));
    QVERIFY(!reader.hasError());
}

void TestVariantXml::hostileNestingIsSkipped()
{
    // Far beyond the limit, so a reader that recursed once per level would risk exhausting the
    // stack. The levels past the limit must be skipped without recursion and without an error.
    const int depth = 200000;
    QString xml = QStringLiteral("<V Type=\"Map\">");
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("<Element Name=\"k\" Type=\"Map\">");
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("</Element>");
    xml += QStringLiteral("</V>");
    bool error = true;
    QVariant v = fromXml(xml, &error);
    QVERIFY(!error);
    int levels = 0;
    // Counts the maps by following "k" inwards. The walk ends at the first value that is not a
    // map, which must be the invalid one just below the limit.
    while (v.typeId() == QMetaType::QVariantMap) {
        v = v.toMap().value(QStringLiteral("k"));
        ++levels;
    }
    QCOMPARE(levels, VariantXmlMaxDepth);
    QVERIFY(!v.isValid());
}

// In these rows the reader hits an XML error before the end of V. Some hold a complete entry
// first, and that entry must be dropped too, so a caller cannot mistake part of a map for all of
// it.
void TestVariantXml::brokenDocumentGivesNothing_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("ends inside a map") << QStringLiteral(R"(<V Type="Map"><Element Name="a" Type="Int" Value="1"/>)");
    QTest::newRow("ends inside a nested list")
        << QStringLiteral(R"(<V Type="List"><Element Type="List"><Element Type="Int" Value="1"/>)");
    QTest::newRow("mismatched end tag")
        << QStringLiteral(R"(<V Type="List"><Element Type="Int" Value="1"/><Element></V>)");
    QTest::newRow("malformed inside a skipped child")
        << QStringLiteral(R"(<V Type="Map"><Element Name="a" Type="Int" Value="1"/><X><Y></X></V>)");
    QTest::newRow("bad character reference")
        << QStringLiteral(R"(<V Type="List"><Element Type="String" Value="&#1;"/></V>)");
}

void TestVariantXml::brokenDocumentGivesNothing()
{
    QFETCH(QString, xml);
    // Starts as false, so the check needs the helper to report a real error.
    bool error = false;
    const QVariant v = fromXml(xml, &error);
    QVERIFY(error);
    QVERIFY2(!v.isValid(), "no partial map or list");
}

void TestVariantXml::truncationAtEveryOffset()
{
    // The outermost value has to be a container. A plain value is read from its start tag alone,
    // so cutting off its end would go unnoticed.
    const QVariant value = QVariantMap{{"list", QVariantList{1, QVariantMap{{"p", QPoint(1, 2)}}, QStringLiteral("s")}},
                                       {"real", 0.5}};
    const QString xml = toXml(value);
    bool error = true;
    QCOMPARE(fromXml(xml, &error), value);
    QVERIFY(!error);
    // Cuts the text before each character in turn, leaving out only the full length checked above.
    for (int n = 0; n < xml.size(); ++n) {
        QXmlStreamReader reader(xml.left(n));
        // A cut within the first tag, `<V Type="Map">`, leaves no start element, so there is no
        // value to read.
        if (!reader.readNextStartElement())
            continue;
        const QVariant v = variantFromXml(&reader);
        QVERIFY2(reader.hasError() && !v.isValid(), qPrintable(QString::number(n)));
    }
}

QTEST_GUILESS_MAIN(TestVariantXml)

} // namespace tst_variantxml

#include "tst_variantxml.moc"
