/*
 * Fixes the byte format that TaggedStream writes and how it reads that format back, damaged input
 * included. An attribute is a four-byte tag, a four-byte length and a payload; an element is an
 * opening and a closing tag around its content, and variants are stored as elements. Tests get
 * their bytes from written() or from hex text and read them through a Reader, over a seekable
 * buffer or a pipe-like device. Errors collect in a flag on the stream, so a test can read on and
 * look at the flag afterwards.
 */
#include <QtTest>
#include "TestMain.h"

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QTransform>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "TaggedStream.h"

namespace tst_taggedstream {

using WriteFn = std::function<void(TaggedStream &)>;

namespace {

// Byte pieces of the tables below, so that each row reads as the file does.
#define PAR_OPEN "00 506172 "
// A closing tag repeats the three letters of its opening tag, with 80 instead of 00 as the first
// byte.
#define PAR_CLOSE "80 506172 "
// Wraps one entry of a map, which must have a name as its key.
#define MEL_OPEN "00 4d456c "
#define MEL_CLOSE "80 4d456c "
// Wraps one item of a list, which must not have a name.
#define LEL_OPEN "00 4c456c "
#define LEL_CLOSE "80 4c456c "
// The complete attribute that starts a variant: tag, a length of 4 and the type number. The pieces
// are string literals that the compiler joins, so the trailing spaces keep them readable.
#define TYPE(n) "54797065 00000004 " n " "
// Just the tag, as for VVAL below; the row itself supplies the length and the payload, which lets
// it supply wrong ones.
#define NAME "4e616d65 "
#define VVAL "5656616c "

// Drops the spaces and turns each pair of digits into a byte, so "00 506172" becomes four bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Runs fn on a fresh stream over a memory buffer and returns what arrived there, even if an error
// came up on the way. The flag is read after fn has finished, so it covers all the calls made in
// it.
QByteArray written(const WriteFn &fn, bool *error = nullptr)
{
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    TaggedStream ts;
    ts.attach(&ds);
    fn(ts);
    if (error)
        *error = ts.error();
    return out;
}

// Reports through ok what writeVariant() returned, not the stream's error flag; writerRefuses()
// checks that the two agree.
QByteArray writtenVariant(const QVariant &value, const QString &name = QString(), bool *ok = nullptr)
{
    return written([&](TaggedStream &ts) {
        const bool written = ts.writeVariant("Par", value, name);
        if (ok)
            *ok = written;
    });
}

// A device that cannot seek or tell its size, like a pipe; writes to it fail.
class Pipe : public QIODevice
{
public:
    explicit Pipe(const QByteArray &data, OpenMode mode = ReadOnly)
        : m_data(data)
    {
        // Opened here because QIODevice refuses reads and writes on a device that is not open.
        open(mode);
    }
    // With this, QIODevice offers no seeking and no usable size, so a reader cannot compare a
    // claimed length with the bytes that are left.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_data.size()) - m_pos);
        // For a sequential device -1 means that no more data will ever come, whereas 0 would mean
        // none at the moment.
        if (n <= 0)
            return -1;
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    // A failed device write makes QDataStream report a write error, which TaggedStream has to pick
    // up.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    // The pipe counts its own progress, since QIODevice keeps no position for a sequential device.
    qint64 m_pos = 0;
};

// Holds a device, a data stream and a tagged stream joined in that order, so that a test can start
// reading at once.
struct Reader
{
    explicit Reader(const QByteArray &bytes, bool sequential = false)
    {
        if (sequential) {
            device = std::make_unique<Pipe>(bytes);
        } else {
            auto buffer = std::make_unique<QBuffer>();
            // The data must be set before opening, because QBuffer ignores setData() while it is
            // open.
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            device = std::move(buffer);
        }
        ds.setDevice(device.get());
        ts.attach(&ds);
    }
    // Of use with the seekable buffer only, as a sequential device reports 0 here.
    qint64 pos() const { return device->pos(); }

    // Declared first so that it is destroyed last, after the two streams that point to it.
    std::unique_ptr<QIODevice> device;
    QDataStream ds;
    TaggedStream ts;
};

// Reads back the variant written first in bytes.
QVariant readVariantFrom(const QByteArray &bytes, bool *error, QString *name = nullptr)
{
    // The opening tag is read here, and readVariant() carries on right behind it. Bytes after the
    // variant's closing tag are not looked at, and error is set on both ways out.
    Reader r(bytes);
    if (r.ts.readElementTag() != TaggedStream::elementTag("Par")) {
        *error = true;
        return {};
    }
    const QVariant v = r.ts.readVariant("Par", name);
    *error = r.ts.error();
    return v;
}

// The depth counts lists and not the number inside: 1 gives [1] and 2 gives [[1]]. A depth below 1
// still gives one list.
QVariant nestedLists(int depth)
{
    QVariant v = QVariantList{1};
    for (int i = 1; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

// A small stream with every kind of item a real file has: typed attributes,
// empty payloads, an unknown element with nested content and a variant.
QByteArray sampleDocument()
{
    return written([](TaggedStream &ts) {
        ts.openElement("Doc");
        ts.writeInt("XRes", 640);
        ts.writeString("Titl", QStringLiteral("Façade"));
        // Empty but not null, so its stored length is 0. The null string in the next item has the
        // length ffffffff instead.
        ts.writeBytes("Thmb", QByteArray(""));
        ts.writeString("Note", QString());
        // readSample() knows neither this element nor the Thmb and Note attributes, so they
        // exercise skip() on nested content and on payloads without bytes.
        ts.openElement("Unk");
        ts.writeBytes("Junk", QByteArray(10, 'j'));
        ts.openElement("Sub");
        ts.writeBool("Flag", true);
        ts.closeElement("Sub");
        ts.closeElement("Unk");
        ts.writeVariant("Par", QVariantMap{{"a", 1}, {"b", QVariantList{QStringLiteral("x"), 2.5f}},
                                           {"c", QPointF(1.75, -2)}});
        ts.writeColour("Colr", QColor(1, 2, 3, 4));
        ts.writeTransform("Xfrm", QTransform::fromTranslate(5, 6));
        ts.closeElement("Doc");
    });
}

struct Sample
{
    int xres = 0;
    QString title;
    QVariant par;
    QColor colour;
    QTransform transform;
};

// Reads sampleDocument() the way the program's file readers do. False with
// the error flag set for anything short of a complete document.
bool readSample(const QByteArray &bytes, bool sequential, Sample *out)
{
    Reader r(bytes, sequential);
    TaggedStream &ts = r.ts;
    // A document that starts with some other element is turned away before anything is stored in
    // out.
    if (ts.readElementTag() != TaggedStream::elementTag("Doc") || ts.error())
        return false;
    while (!ts.error()) {
        const quint32 t = ts.readTag();
        // After a failed read the tag means nothing, so it must not be compared with the known
        // ones.
        if (ts.error())
            break;
        // The sole way to succeed: the closing tag itself has been read, so a document cut just
        // before it fails.
        if (t == TaggedStream::closingTag("Doc"))
            return true;
        // Each branch has to consume the item's whole payload, or the next readTag() would start
        // in the middle of it. Unknown tags go to skip() for the same reason.
        if (t == TaggedStream::tag("XRes"))
            out->xres = ts.readInt();
        else if (t == TaggedStream::tag("Titl"))
            out->title = ts.readString();
        else if (t == TaggedStream::tag("Colr"))
            out->colour = ts.readColour();
        else if (t == TaggedStream::tag("Xfrm"))
            out->transform = ts.readTransform();
        else if (t == TaggedStream::elementTag("Par"))
            out->par = ts.readVariant("Par", nullptr);
        else
            ts.skip(t);
    }
    // The loop is left through the error flag, by its condition or by the break. Getting here
    // without the flag would make a cut file look like a mere refusal, so the run stops at once.
    if (!ts.error())
        qFatal("read loop ended without the error flag");
    return false;
}

} // namespace

class TestTaggedStream : public QObject
{
    Q_OBJECT

private slots:
    void writerBytes_data();
    void writerBytes();
    void variantBytes_data();
    void variantBytes();
    void typedReadsRoundTrip();
    void typedReadWithWrongLength_data();
    void typedReadWithWrongLength();
    void emptyAndNullPayloads();
    void skipping_data();
    void skipping();
    void variantRoundTrip_data();
    void variantRoundTrip();
    void integerPointAtIntLimits();
    void readVariantRejects_data();
    void readVariantRejects();
    void writerRefuses_data();
    void writerRefuses();
    void nestingLimits();
    void hostileNestingCostsNoStack();
    void truncationAtEveryOffset_data();
    void truncationAtEveryOffset();
    void hostileLengths_data();
    void hostileLengths();
    void writerMisuseSetsError();
    void readElementTagRejectsAttributeTags();
};

// Each row gives one writer call and the exact bytes it must produce. Numbers are stored with the
// high byte first, so 640 has the payload 00000280.
void TestTaggedStream::writerBytes_data()
{
    QTest::addColumn<WriteFn>("write");
    QTest::addColumn<QByteArray>("bytes");
    auto row = [](const char *name, WriteFn fn, const char *bytes) { QTest::newRow(name) << fn << hex(bytes); };
    row("int XRes 640", [](TaggedStream &ts) { ts.writeInt("XRes", 640); }, "58526573 00000004 00000280");
    row("int negative", [](TaggedStream &ts) { ts.writeInt("Offs", -2); }, "4f666673 00000004 fffffffe");
    row("bool true", [](TaggedStream &ts) { ts.writeBool("Visb", true); }, "56697362 00000001 01");
    row("bool false", [](TaggedStream &ts) { ts.writeBool("Visb", false); }, "56697362 00000001 00");
    row("float", [](TaggedStream &ts) { ts.writeFloat("Opac", 0.5f); }, "4f706163 00000004 3f000000");
    // The order is red, green, blue, alpha, one byte each, unlike QRgb, which has alpha on top.
    row("colour rgba", [](TaggedStream &ts) { ts.writeColour("Colr", QColor(0x11, 0x22, 0x33, 0x44)); },
        "436f6c72 00000004 11223344");
    row("point", [](TaggedStream &ts) { ts.writePoint("Orig", 1.0f, -2.0f); }, "4f726967 00000008 3f800000 c0000000");
    // Nine single-precision values of four bytes make 36, the 24 in the length. The distinct
    // numbers 1 to 9 would expose two swapped matrix fields.
    row("transform m11..m33", [](TaggedStream &ts) { ts.writeTransform("Xfrm", QTransform(1, 2, 3, 4, 5, 6, 7, 8, 9)); },
        "5866726d 00000024 3f800000 40000000 40400000 40800000 40a00000 40c00000 40e00000 41000000 41100000");
    row("bytes", [](TaggedStream &ts) { ts.writeBytes("Data", "abc"); }, "44617461 00000003 616263");
    row("bytes empty", [](TaggedStream &ts) { ts.writeBytes("Data", QByteArray("")); }, "44617461 00000000");
    // The length ffffffff marks a null value and has no payload behind it. An empty value has the
    // length 0, so the two stay distinct in a file.
    row("bytes null", [](TaggedStream &ts) { ts.writeBytes("Data", QByteArray()); }, "44617461 ffffffff");
    // The length counts UTF-8 bytes and not characters: this one letter takes two.
    row("string utf-8", [](TaggedStream &ts) { ts.writeString("Name", QStringLiteral("é")); }, "4e616d65 00000002 c3a9");
    row("string empty", [](TaggedStream &ts) { ts.writeString("Name", QLatin1String("")); }, "4e616d65 00000000");
    row("string null", [](TaggedStream &ts) { ts.writeString("Name", QString()); }, "4e616d65 ffffffff");
    // Attribute tags have four characters, so a shorter name is filled up with a space.
    row("tag with a space", [](TaggedStream &ts) { ts.writeInt("ISO ", 100); }, "49534f20 00000004 00000064");
    // Element tags take three letters and have no length field; an element ends where its closing
    // tag stands.
    row("element", [](TaggedStream &ts) { ts.openElement("Lyr"); ts.closeElement("Lyr"); }, "004c7972 804c7972");
}

void TestTaggedStream::writerBytes()
{
    QFETCH(WriteFn, write);
    QFETCH(QByteArray, bytes);
    // Starts as true, so the check below also proves that the flag was fetched.
    bool error = true;
    QCOMPARE(written(write, &error).toHex(' '), bytes.toHex(' '));
    QVERIFY(!error);
}

void TestTaggedStream::variantBytes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    auto row = [](const char *n, const QVariant &v, const QString &name, const char *bytes) {
        QTest::newRow(n) << v << name << hex(bytes);
    };
    row("bool", true, {}, PAR_OPEN TYPE("00000001") VVAL "00000001 01" PAR_CLOSE);
    row("int", -1, {}, PAR_OPEN TYPE("00000002") VVAL "00000004 ffffffff" PAR_CLOSE);
    // An enum takes the type number and payload of an int, so its own type is lost in the file.
    row("enum as int", QVariant::fromValue(Qt::AlignRight), {}, PAR_OPEN TYPE("00000002") VVAL "00000004 00000002" PAR_CLOSE);
    // A double is stored with four bytes, like the float in the next row. The type number still
    // differs, although both read back as float.
    row("double as single", 2.5, {}, PAR_OPEN TYPE("00000006") VVAL "00000004 40200000" PAR_CLOSE);
    row("float", 2.5f, {}, PAR_OPEN TYPE("00000087") VVAL "00000004 40200000" PAR_CLOSE);
    row("string", QStringLiteral("hi"), {}, PAR_OPEN TYPE("0000000a") VVAL "00000002 6869" PAR_CLOSE);
    // Integer points are stored as floats too: 3 is 40400000 and -7 is c0e00000. Only the type
    // number tells them from real points.
    row("integer point", QPoint(3, -7), {}, PAR_OPEN TYPE("00000019") VVAL "00000008 40400000 c0e00000" PAR_CLOSE);
    row("real point", QPointF(1.75, 2.5), {}, PAR_OPEN TYPE("0000001a") VVAL "00000008 3fe00000 40200000" PAR_CLOSE);
    row("colour", QColor(255, 0, 128, 64), {}, PAR_OPEN TYPE("00000043") VVAL "00000004 ff008040" PAR_CLOSE);
    // The name stands between the type and the value, and is left out altogether when it is empty.
    row("named", 7, QStringLiteral("k"), PAR_OPEN TYPE("00000002") NAME "00000001 6b" VVAL "00000004 00000007" PAR_CLOSE);
    // QVariantMap sorts by key, so "a" comes first although "b" is listed first. The bytes
    // therefore do not depend on the order of insertion.
    row("map in key order", QVariantMap{{"b", 2}, {"a", true}}, {},
        PAR_OPEN TYPE("00000008")
            MEL_OPEN TYPE("00000001") NAME "00000001 61" VVAL "00000001 01" MEL_CLOSE
            MEL_OPEN TYPE("00000002") NAME "00000001 62" VVAL "00000004 00000002" MEL_CLOSE
        PAR_CLOSE);
    row("list", QVariantList{QStringLiteral("x"), 1}, {},
        PAR_OPEN TYPE("00000009")
            LEL_OPEN TYPE("0000000a") VVAL "00000001 78" LEL_CLOSE
            LEL_OPEN TYPE("00000002") VVAL "00000004 00000001" LEL_CLOSE
        PAR_CLOSE);
    // An empty container is just its type, with neither entries nor a value attribute.
    row("empty map", QVariantMap(), {}, PAR_OPEN TYPE("00000008") PAR_CLOSE);
    row("invalid", QVariant(), {}, PAR_OPEN TYPE("00000000") PAR_CLOSE);
    // A type without a stored form still counts as written: writeVariant() returns true, and
    // reading gives an invalid variant.
    row("size: type only", QSize(2, 3), {}, PAR_OPEN TYPE("00000015") PAR_CLOSE);
    row("long long: type only", qlonglong(5), {}, PAR_OPEN TYPE("00000004") PAR_CLOSE);
    row("rect: type only", QRect(1, 2, 3, 4), {}, PAR_OPEN TYPE("00000013") PAR_CLOSE);
}

void TestTaggedStream::variantBytes()
{
    QFETCH(QVariant, value);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    bool ok = false;
    QCOMPARE(writtenVariant(value, name, &ok).toHex(' '), bytes.toHex(' '));
    QVERIFY(ok);
}

void TestTaggedStream::typedReadsRoundTrip()
{
    // Each number here is exact in single precision, so the values read back can be compared for
    // equality.
    const QTransform transform(1.5, 0, 0.25, 0, -2, 0, 10, 20, 1);
    const QByteArray bytes = written([&](TaggedStream &ts) {
        ts.writeBool("Bool", true);
        ts.writeInt("Int ", INT_MIN);
        ts.writeFloat("Flt ", -0.125f);
        ts.writeColour("Colr", QColor(10, 20, 30, 40));
        ts.writePoint("Pnt ", 1.5f, -3.0f);
        ts.writeTransform("Xfrm", transform);
        // The size is given because the literal starts with a zero byte and would otherwise be
        // taken as empty.
        ts.writeBytes("Byte", QByteArray("\0\1\2", 3));
        ts.writeString("Str ", QStringLiteral("ünïcødé"));
    });
    Reader r(bytes);
    TaggedStream &ts = r.ts;
    QCOMPARE(ts.readTag(), TaggedStream::tag("Bool"));
    QCOMPARE(ts.readBool(), true);
    // A typed read begins at the length field, so the tag in front must be consumed first, even
    // when nobody looks at it.
    ts.readTag();
    QCOMPARE(ts.readInt(), INT_MIN);
    ts.readTag();
    QCOMPARE(ts.readFloat(), -0.125f);
    ts.readTag();
    QCOMPARE(ts.readColour(), QColor(10, 20, 30, 40));
    ts.readTag();
    QCOMPARE(ts.readPoint(), QPointF(1.5, -3));
    ts.readTag();
    QCOMPARE(ts.readTransform(), transform);
    ts.readTag();
    QCOMPARE(ts.readBytes(), QByteArray("\0\1\2", 3));
    ts.readTag();
    QCOMPARE(ts.readString(), QStringLiteral("ünïcødé"));
    QVERIFY(!ts.error());
    // Together the reads used up each byte, so none of them took too little.
    QCOMPARE(r.pos(), qint64(bytes.size()));
    ts.readTag();
    QVERIFY2(ts.error(), "a tag read at the end of the data is an error");
}

// The kind picks the read function in the switch of the test. The bytes start with the length,
// since no tag is read there.
void TestTaggedStream::typedReadWithWrongLength_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    // The first payload byte would make a valid true, but the length has to be exactly 1.
    QTest::newRow("bool stored with length 4") << 0 << hex("00000004 01000000");
    QTest::newRow("int with length 2") << 1 << hex("00000002 0001");
    QTest::newRow("float with length 8") << 2 << hex("00000008 3f800000 3f800000");
    QTest::newRow("colour with length 3") << 3 << hex("00000003 010203");
    QTest::newRow("point with length 4") << 4 << hex("00000004 3f800000");
    QTest::newRow("transform with length 8") << 5 << hex("00000008 3f800000 3f800000");
}

void TestTaggedStream::typedReadWithWrongLength()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    Reader r(bytes);
    QVariant v;
    // Besides setting the flag, a failed read returns a neutral value: false, zero, an invalid
    // colour or the identity transform.
    switch (kind) {
    case 0: v = r.ts.readBool(); QCOMPARE(v, QVariant(false)); break;
    case 1: v = r.ts.readInt(); QCOMPARE(v, QVariant(0)); break;
    case 2: v = r.ts.readFloat(); QCOMPARE(v, QVariant(0.0f)); break;
    case 3: QVERIFY(!r.ts.readColour().isValid()); break;
    case 4: QCOMPARE(r.ts.readPoint(), QPointF(0, 0)); break;
    case 5: QVERIFY(r.ts.readTransform().isIdentity()); break;
    }
    QVERIFY(r.ts.error());
    QCOMPARE(r.pos(), qint64(4)); // the payload stays unread
}

void TestTaggedStream::emptyAndNullPayloads()
{
    // Four bare lengths for the four typed reads, then two unknown attributes with their tags, and
    // a known one to show where reading has arrived.
    const QByteArray bytes = hex("00000000 ffffffff 00000000 ffffffff"
                                 "556e6b31 00000000 556e6b32 ffffffff 58526573 00000004 00000280");
    Reader r(bytes);
    TaggedStream &ts = r.ts;
    const QString empty = ts.readString();
    const QString null = ts.readString();
    QVERIFY(empty.isEmpty() && !empty.isNull());
    QVERIFY(null.isNull());
    const QByteArray emptyBytes = ts.readBytes();
    const QByteArray nullBytes = ts.readBytes();
    QVERIFY(emptyBytes.isEmpty() && !emptyBytes.isNull());
    QVERIFY(nullBytes.isNull());
    QVERIFY(!ts.error());
    // Unknown attributes with an empty and a null payload are skipped without a fault.
    ts.skip(ts.readTag());
    // Here the length ffffffff must count as no bytes at all; taken as a number it would run far
    // past the end.
    ts.skip(ts.readTag());
    QVERIFY(!ts.error());
    QCOMPARE(ts.readTag(), TaggedStream::tag("XRes"));
    QCOMPARE(ts.readInt(), 640);
    QVERIFY(!ts.error());
}

void TestTaggedStream::skipping_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<int>("skipped");
    // The skipped count leaves out the tag that readTag() has taken: 4 bytes of length and 10 of
    // payload.
    QTest::newRow("attribute of length 10: 14 bytes after its tag")
        << hex("556e6b6e 0000000a 00112233445566778899") << 14;
    // The item has 49 bytes, less 4 for its opening tag. The second inner element has the same
    // name as the first, so the walker must track what is open and not just search for a closing
    // tag.
    QTest::newRow("element with two nested levels")
        << hex("00 556e6b 41747472 00000001 01 00 4f6e65 00 54776f 41747472 00000000 80 54776f"
               "80 4f6e65 00 4f6e65 80 4f6e65 80 556e6b")
        << 45;
    // Only the closing tag of the open element ends it. The stray one is read as an attribute of
    // length 2, so its payload abcd is passed over and the real closing tag is found.
    QTest::newRow("stray closing tag of another element taken for an attribute")
        << hex("00 556e6b 80 4c7972 00000002 abcd 80 556e6b") << 14;
    // A variant needs no special treatment in skip(), as it is made of ordinary elements and
    // attributes.
    QTest::newRow("element holding a variant")
        << hex(PAR_OPEN TYPE("00000009") LEL_OPEN TYPE("00000002") VVAL "00000004 00000001" LEL_CLOSE PAR_CLOSE)
        << 48;
}

void TestTaggedStream::skipping()
{
    QFETCH(QByteArray, item);
    QFETCH(int, skipped);
    // The attribute added behind the item shows that skip() stopped exactly at the next tag,
    // neither early nor late.
    Reader r(item + hex("58526573 00000004 00000280"));
    r.ts.skip(r.ts.readTag());
    QVERIFY(!r.ts.error());
    QCOMPARE(r.pos() - 4, qint64(skipped));
    QCOMPARE(r.ts.readTag(), TaggedStream::tag("XRes"));
    QCOMPARE(r.ts.readInt(), 640);
}

void TestTaggedStream::variantRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    // A double comes back as a float, so a second save would write another type number than the
    // first.
    QTest::newRow("double reads as float") << QVariant(2.5) << QVariant(2.5f);
    QTest::newRow("float") << QVariant(-0.1f) << QVariant(-0.1f);
    QTest::newRow("int") << QVariant(INT_MIN) << QVariant(INT_MIN);
    QTest::newRow("bool") << QVariant(false) << QVariant(false);
    QTest::newRow("enum reads as int") << QVariant::fromValue(Qt::AlignBottom) << QVariant(int(Qt::AlignBottom));
    QTest::newRow("empty string") << QVariant(QLatin1String("")) << QVariant(QLatin1String(""));
    QTest::newRow("string") << QVariant(QStringLiteral("Straße ✓")) << QVariant(QStringLiteral("Straße ✓"));
    QTest::newRow("integer point") << QVariant(QPoint(3, -7)) << QVariant(QPoint(3, -7));
    QTest::newRow("real point") << QVariant(QPointF(1.75, 2.5)) << QVariant(QPointF(1.75, 2.5));
    QTest::newRow("colour") << QVariant(QColor(1, 2, 3, 128)) << QVariant(QColor(1, 2, 3, 128));
    QTest::newRow("map by key") << QVariant(QVariantMap{{"b", 1}, {"a", QStringLiteral("s")}})
                                << QVariant(QVariantMap{{"a", QStringLiteral("s")}, {"b", 1}});
    const QVariantList strings{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    QTest::newRow("three strings in order") << QVariant(strings) << QVariant(strings);
    const QVariant nested = QVariantList{QVariantMap{{"k", QVariantList{1, true, QVariantMap()}}}, QVariantList()};
    QTest::newRow("list, map, list") << nested << nested;
    QTest::newRow("size has no value") << QVariant(QSize(1, 2)) << QVariant();
    QTest::newRow("invalid") << QVariant() << QVariant();
}

void TestTaggedStream::variantRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    bool ok = false;
    const QByteArray bytes = writtenVariant(value, {}, &ok);
    QVERIFY(ok);
    bool error = true;
    const QVariant back = readVariantFrom(bytes, &error);
    QVERIFY(!error);
    // Compared on its own because QVariant can call an int and a float equal when their numbers
    // match.
    QCOMPARE(back.typeId(), expected.typeId());
    QCOMPARE(back, expected);
}

void TestTaggedStream::integerPointAtIntLimits()
{
    // INT_MAX becomes 2^31 in single precision; it must come back as INT_MAX.
    bool error = true;
    // INT_MIN is -2^31 and exact in single precision, so this row needs holding at the upper end
    // only.
    const QVariant back = readVariantFrom(writtenVariant(QPoint(INT_MAX, INT_MIN)), &error);
    QVERIFY(!error);
    QCOMPARE(back, QVariant(QPoint(INT_MAX, INT_MIN)));
    // Far beyond int, as only a hand-made file has it: held at the limits.
    const QVariant huge = readVariantFrom(hex(PAR_OPEN TYPE("00000019") VVAL "00000008 7f000000 ff000000" PAR_CLOSE), &error);
    // A value out of range is held and is not an error, unlike the NaN in
    // readVariantRejects_data(), which has no nearest integer.
    QVERIFY(!error);
    QCOMPARE(huge, QVariant(QPoint(INT_MAX, INT_MIN)));
}

void TestTaggedStream::readVariantRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withName");
    QTest::newRow("no leading Type") << hex(PAR_OPEN VVAL "00000004 00000001" PAR_CLOSE) << true;
    QTest::newRow("Type of wrong length") << hex(PAR_OPEN "54797065 00000001 02" PAR_CLOSE) << true;
    // With withName false the test passes a null name pointer, which tells readVariant() that a
    // name at this place is a fault.
    QTest::newRow("Name where none may come") << hex(PAR_OPEN TYPE("00000002") NAME "00000001 61" PAR_CLOSE) << false;
    // A map has entries and no value, so a value attribute contradicts the type read just before.
    QTest::newRow("VVal for a map") << hex(PAR_OPEN TYPE("00000008") VVAL "00000004 00000001" PAR_CLOSE) << true;
    QTest::newRow("VVal for a size") << hex(PAR_OPEN TYPE("00000015") VVAL "00000004 00000001" PAR_CLOSE) << true;
    // The value's length has to fit the type: an int needs 4 bytes and this one has 1.
    QTest::newRow("VVal of wrong length") << hex(PAR_OPEN TYPE("00000002") VVAL "00000001 01" PAR_CLOSE) << true;
    // The container's type decides which entry element may follow, and this row and the next try
    // each kind in the wrong one.
    QTest::newRow("list item in a map")
        << hex(PAR_OPEN TYPE("00000008") LEL_OPEN TYPE("00000002") LEL_CLOSE PAR_CLOSE) << true;
    QTest::newRow("map entry in a list")
        << hex(PAR_OPEN TYPE("00000009") MEL_OPEN TYPE("00000002") NAME "00000001 61" MEL_CLOSE PAR_CLOSE) << true;
    QTest::newRow("map entry without a key")
        << hex(PAR_OPEN TYPE("00000008") MEL_OPEN TYPE("00000002") VVAL "00000004 00000001" MEL_CLOSE PAR_CLOSE) << true;
    // An empty key is as bad as a missing one; the writer refuses it too, so no file written here
    // contains it.
    QTest::newRow("map entry with an empty key")
        << hex(PAR_OPEN TYPE("00000008") MEL_OPEN TYPE("00000002") NAME "00000000" MEL_CLOSE PAR_CLOSE) << true;
    QTest::newRow("list item with a name")
        << hex(PAR_OPEN TYPE("00000009") LEL_OPEN TYPE("00000002") NAME "00000001 61" LEL_CLOSE PAR_CLOSE) << true;
    QTest::newRow("NaN in an integer point")
        << hex(PAR_OPEN TYPE("00000019") VVAL "00000008 7fc00000 00000000" PAR_CLOSE) << true;
    // The first item is fine and the second has a wrong length. The list must not be returned with
    // just the good item.
    QTest::newRow("fault after good entries")
        << hex(PAR_OPEN TYPE("00000009") LEL_OPEN TYPE("00000002") VVAL "00000004 00000001" LEL_CLOSE
                   LEL_OPEN TYPE("00000002") VVAL "00000001 01" LEL_CLOSE PAR_CLOSE)
        << true;
    QTest::newRow("no closing tag") << hex(PAR_OPEN TYPE("00000002") VVAL "00000004 00000001") << true;
}

void TestTaggedStream::readVariantRejects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withName);
    // An old name must not survive a failed read, or the caller could take it for the broken
    // variant's name.
    QString name = QStringLiteral("stale");
    bool error = false;
    const QVariant v = readVariantFrom(bytes, &error, withName ? &name : nullptr);
    QVERIFY(error);
    QVERIFY2(!v.isValid(), "a broken variant hands out nothing");
    if (withName)
        QVERIFY(name.isEmpty());
}

void TestTaggedStream::writerRefuses_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("empty map key") << QVariant(QVariantMap{{"", 1}});
    // The bad key sits two maps down, behind a good item, so a writer that checked while writing
    // would already have put out bytes.
    QTest::newRow("empty key deep inside")
        << QVariant(QVariantList{1, QVariantMap{{"a", QVariantMap{{"", QVariantList()}}}}});
    QTest::newRow("65 nested lists") << nestedLists(TaggedStream::MaxDepth + 1);
    QTest::newRow("invalid colour") << QVariant(QColor());
    // The largest single-precision number is about 3.4e38, so this double would turn into
    // infinity.
    QTest::newRow("double beyond single precision") << QVariant(1e300);
    QTest::newRow("real point beyond single precision") << QVariant(QPointF(0, -1e39));
}

void TestTaggedStream::writerRefuses()
{
    QFETCH(QVariant, value);
    // Both start out as the opposite of what is expected, so a call that set neither would fail.
    bool ok = true;
    bool error = false;
    const QByteArray bytes = written([&](TaggedStream &ts) { ok = ts.writeVariant("Par", value); }, &error);
    QVERIFY(!ok);
    QVERIFY2(error, "a save tests the flag once at its end");
    // The whole value has to be checked before its opening tag goes out. A refusal halfway would
    // leave an unclosed element in the file.
    QVERIFY2(bytes.isEmpty(), "a refused value writes nothing");
}

void TestTaggedStream::nestingLimits()
{
    // The deepest value the writer takes reads back whole...
    bool ok = false;
    const QVariant deepest = nestedLists(TaggedStream::MaxDepth);
    const QByteArray bytes = writtenVariant(deepest, {}, &ok);
    QVERIFY(ok);
    bool error = true;
    QCOMPARE(readVariantFrom(bytes, &error), deepest);
    QVERIFY(!error);
    // ...and can be skipped as an unknown element.
    {
        Reader r(bytes);
        // The innermost number is an element as well, so 64 nested lists put 64 levels below the
        // outer one, exactly what skip() allows.
        r.ts.skip(r.ts.readTag());
        QVERIFY(!r.ts.error());
        QCOMPARE(r.pos(), qint64(bytes.size()));
    }
    // One level more, made by hand, is refused by the reader.
    QByteArray deeper = hex(PAR_OPEN TYPE("00000009"));
    // The outer variant is the first list and the loop adds MaxDepth more, which makes 65.
    for (int i = 1; i < TaggedStream::MaxDepth + 1; ++i)
        deeper += hex(LEL_OPEN TYPE("00000009"));
    for (int i = 1; i < TaggedStream::MaxDepth + 1; ++i)
        deeper += hex(LEL_CLOSE);
    deeper += hex(PAR_CLOSE);
    readVariantFrom(deeper, &error);
    QVERIFY(error);

    // skip() walks 64 levels below the skipped element, no more.
    auto nestedElements = [](int levels) {
        QByteArray b;
        for (int i = 0; i <= levels; ++i)
            b += hex("00 556e6b");
        for (int i = 0; i <= levels; ++i)
            b += hex("80 556e6b");
        return b;
    };
    for (int levels : {TaggedStream::MaxDepth, TaggedStream::MaxDepth + 1}) {
        Reader r(nestedElements(levels));
        r.ts.skip(r.ts.readTag());
        // Tries both sides of the limit: 64 levels pass and 65 set the flag.
        QCOMPARE(r.ts.error(), levels > TaggedStream::MaxDepth);
    }
}

// Walkers that recursed without a limit would run out of stack here. No closing tags are needed,
// as the readers have to give up long before the data ends.
void TestTaggedStream::hostileNestingCostsNoStack()
{
    // A million nested openings: both walkers stop at their limit.
    QByteArray lists = hex(PAR_OPEN TYPE("00000009"));
    const QByteArray item = hex(LEL_OPEN TYPE("00000009"));
    const QByteArray open = hex("00 556e6b");
    QByteArray elements;
    for (int i = 0; i < 1000000; ++i) {
        lists += item;
        elements += open;
    }
    bool error = false;
    QVERIFY(!readVariantFrom(lists, &error).isValid());
    QVERIFY(error);
    Reader r(elements);
    r.ts.skip(r.ts.readTag());
    QVERIFY(r.ts.error());
    // An opening tag has 4 bytes, so stopping after 64 levels leaves the position near 260.
    QVERIFY(r.pos() < 1000);
}

void TestTaggedStream::truncationAtEveryOffset_data()
{
    // Both devices are needed: on a file a length can be checked against the size, while on a pipe
    // the shortage shows up only during reading.
    QTest::addColumn<bool>("sequential");
    QTest::newRow("file") << false;
    QTest::newRow("pipe") << true;
}

void TestTaggedStream::truncationAtEveryOffset()
{
    QFETCH(bool, sequential);
    const QByteArray whole = sampleDocument();
    Sample full;
    // The complete document has to succeed first, or the failures below would prove nothing.
    QVERIFY(readSample(whole, sequential, &full));
    QCOMPARE(full.xres, 640);
    QCOMPARE(full.title, QStringLiteral("Façade"));
    QCOMPARE(full.par, QVariant(QVariantMap{{"a", 1}, {"b", QVariantList{QStringLiteral("x"), 2.5f}},
                                            {"c", QPointF(1.75, -2)}}));
    QCOMPARE(full.colour, QColor(1, 2, 3, 4));
    QCOMPARE(full.transform, QTransform::fromTranslate(5, 6));
    // Tries each shorter length, from no bytes at all up to a document that lacks just the last
    // byte of its closing tag.
    for (int n = 0; n < whole.size(); ++n) {
        Sample cut;
        // A false result also means that the flag was set, because readSample() aborts the run
        // otherwise. The message gives the length at which a cut document was accepted.
        QVERIFY2(!readSample(whole.left(n), sequential, &cut), qPrintable(QString::number(n)));
    }
}

void TestTaggedStream::hostileLengths_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sequential");
    const char *kinds[] = {"string", "bytes", "unknown attribute"};
    // The index picks the read function in the switch of the test and must match its cases.
    for (int k = 0; k < 3; ++k) {
        QTest::addRow("%s, file", kinds[k]) << k << false;
        QTest::addRow("%s, pipe", kinds[k]) << k << true;
    }
}

void TestTaggedStream::hostileLengths()
{
    QFETCH(int, kind);
    QFETCH(bool, sequential);
    // Claims nearly 4 GiB and holds three bytes.
    for (const char *length : {"fffffffe", "7fffffff", "00000004"}) {
        // fffffffe is the largest length that does not mean null, 7fffffff is the largest signed
        // 32-bit number, and 4 is one more than the three bytes present.
        Reader r(hex(QByteArray(length).append(" 616263")), sequential);
        switch (kind) {
        // The three bytes that do exist are not handed out as a partial result.
        case 0: QVERIFY(r.ts.readString().isEmpty()); break;
        case 1: QVERIFY(r.ts.readBytes().isEmpty()); break;
        case 2: r.ts.skipAttribute(); break;
        }
        QVERIFY2(r.ts.error(), length);
    }
}

void TestTaggedStream::writerMisuseSetsError()
{
    bool error = false;
    // Each call of written() makes a new stream, so an error from one misuse cannot carry over to
    // the next.
    written([](TaggedStream &ts) { ts.closeElement("Lyr"); }, &error);
    QVERIFY2(error, "closing with nothing open");
    written([](TaggedStream &ts) { ts.openElement("Lyr"); ts.closeElement("Msk"); }, &error);
    QVERIFY2(error, "closing another element than the open one");
    // The literal is split because a, b and c are hex digits and would be taken as part of the
    // escape.
    written([](TaggedStream &ts) { ts.writeInt("\x80" "abc", 1); }, &error);
    QVERIFY2(error, "an attribute tag that reads as a closing tag");

    TaggedStream ts;
    ts.openElement("Lyr");
    QVERIFY2(ts.error(), "no stream attached");

    Pipe full({}, QIODevice::WriteOnly);
    QDataStream ds(&full);
    // Attaching a stream clears the flag left by the failed call above, so the object can be used
    // again.
    ts.attach(&ds);
    QVERIFY(!ts.error());
    // The value itself is fine here; the failure comes from the device, and writeVariant() has to
    // report it as well as the flag.
    QVERIFY(!ts.writeVariant("Par", 1));
    QVERIFY2(ts.error(), "the device refused the bytes");
}

void TestTaggedStream::readElementTagRejectsAttributeTags()
{
    Reader r(hex("58526573 004c7972 804c7972"));
    // The tag is returned as it was read, and only the flag shows that it belongs to an attribute.
    QCOMPARE(r.ts.readElementTag(), TaggedStream::tag("XRes"));
    QVERIFY(r.ts.error());
    Reader ok(hex("004c7972 804c7972"));
    QCOMPARE(ok.ts.readElementTag(), TaggedStream::elementTag("Lyr"));
    // Closing tags are accepted as well, so a caller has to compare the result to know which kind
    // it got.
    QCOMPARE(ok.ts.readElementTag(), TaggedStream::closingTag("Lyr"));
    QVERIFY(!ok.ts.error());
}

QTEST_GUILESS_MAIN(TestTaggedStream)

} // namespace tst_taggedstream

#include "tst_taggedstream.moc"

// The hex spellings above stay local to this file.
#undef PAR_OPEN
#undef PAR_CLOSE
#undef MEL_OPEN
#undef MEL_CLOSE
#undef LEL_OPEN
#undef LEL_CLOSE
#undef TYPE
#undef NAME
#undef VVAL
