/*
 * Writes and reads a tagged binary format over a QDataStream. An attribute is a four-byte tag, a
 * four-byte length and its payload; an element is an opening tag, its contents and the same tag
 * with ClosingBit set. Variants are stored as elements that hold a type, an optional name and
 * either a value or nested variant elements. The attribute readers start at the length, so the
 * caller must have consumed the tag first. Failures set m_error, which later calls leave set until
 * attach() resets it, so a caller can do a run of calls and check once.
 */
#include "TaggedStream.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QPointF>
#include <QTransform>
#include <QVariant>
#include <QVarLengthArray>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

namespace {

// Marks a null string or byte array, which is kept apart from an empty one of length 0.
constexpr quint32 NullLength = 0xFFFFFFFFu;
constexpr quint32 LargestLength = 0xFFFFFFFEu;

// Variant type numbers as stored in files. They are the numbers of the
// original format and must never follow the running Qt's meta-type ids.
enum StreamType : qint32 {
    StreamInvalid = 0,
    StreamBool = 1,
    StreamInt = 2,
    StreamDouble = 6,
    StreamMap = 8,
    StreamList = 9,
    StreamString = 10,
    StreamPoint = 25,
    StreamPointF = 26,
    StreamColour = 67,
    StreamUser = 127,
    StreamFloat = 135,
};

// Pairs a meta-type id of the running Qt with the number written to files; only the second may
// reach the stream.
struct TypeNumber
{
    int metaType;
    qint32 stored;
};

// Types that carry no value in the stream still keep their historical number,
// so files stay comparable with those written before.
constexpr TypeNumber typeNumbers[] = {
    {QMetaType::Bool, StreamBool},
    {QMetaType::Int, StreamInt},
    {QMetaType::UInt, 3},
    {QMetaType::LongLong, 4},
    {QMetaType::ULongLong, 5},
    {QMetaType::Double, StreamDouble},
    {QMetaType::QChar, 7},
    {QMetaType::QVariantMap, StreamMap},
    {QMetaType::QVariantList, StreamList},
    {QMetaType::QString, StreamString},
    {QMetaType::QStringList, 11},
    {QMetaType::QByteArray, 12},
    {QMetaType::QBitArray, 13},
    {QMetaType::QDate, 14},
    {QMetaType::QTime, 15},
    {QMetaType::QDateTime, 16},
    {QMetaType::QUrl, 17},
    {QMetaType::QLocale, 18},
    {QMetaType::QRect, 19},
    {QMetaType::QRectF, 20},
    {QMetaType::QSize, 21},
    {QMetaType::QSizeF, 22},
    {QMetaType::QLine, 23},
    {QMetaType::QLineF, 24},
    {QMetaType::QPoint, StreamPoint},
    {QMetaType::QPointF, StreamPointF},
    {QMetaType::QRegularExpression, 27},
    {QMetaType::QVariantHash, 28},
    {QMetaType::QEasingCurve, 29},
    {QMetaType::QFont, 64},
    {QMetaType::QPixmap, 65},
    {QMetaType::QBrush, 66},
    {QMetaType::QColor, StreamColour},
    {QMetaType::QPalette, 68},
    {QMetaType::QIcon, 69},
    {QMetaType::QImage, 70},
    {QMetaType::QPolygon, 71},
    {QMetaType::QRegion, 72},
    {QMetaType::QBitmap, 73},
    {QMetaType::QCursor, 74},
    {QMetaType::QSizePolicy, 75},
    {QMetaType::QKeySequence, 76},
    {QMetaType::QPen, 77},
    {QMetaType::QTextLength, 78},
    {QMetaType::QTextFormat, 79},
    {QMetaType::QTransform, 81},
    {QMetaType::QMatrix4x4, 82},
    {QMetaType::QVector2D, 83},
    {QMetaType::QVector3D, 84},
    {QMetaType::QVector4D, 85},
    {QMetaType::QQuaternion, 86},
    {QMetaType::VoidStar, 128},
    {QMetaType::Long, 129},
    {QMetaType::Short, 130},
    {QMetaType::Char, 131},
    {QMetaType::ULong, 132},
    {QMetaType::UShort, 133},
    {QMetaType::UChar, 134},
    {QMetaType::Float, StreamFloat},
    {QMetaType::QObjectStar, 136},
    {QMetaType::QVariant, 138},
};

bool isEnum(const QVariant &value)
{
    return value.metaType().flags().testFlag(QMetaType::IsEnumeration);
}

qint32 streamType(const QVariant &value)
{
    if (!value.isValid())
        return StreamInvalid;
    // Enum properties arrive as their own type; they are stored as the ints they were.
    if (isEnum(value))
        return StreamInt;
    const int id = value.typeId();
    for (const TypeNumber &t : typeNumbers) {
        if (t.metaType == id)
            return t.stored;
    }
    // A type missing from the table is written under this number and without a value.
    return StreamUser;
}

// A finite double that single precision would turn into an infinity.
bool overflowsFloat(double v)
{
    // NaN and the infinities pass, since single precision can hold them.
    return std::isfinite(v) && std::fabs(v) > double(FLT_MAX);
}

// Checks the whole tree before writeVariant() writes a byte, so a refused value leaves the stream
// untouched. The top value has depth 1, and the container limit is the same one
// readVariantElement() applies.
bool canWrite(const QVariant &value, int depth)
{
    switch (streamType(value)) {
    case StreamDouble:
        return !overflowsFloat(value.toDouble());
    case StreamPointF: {
        const QPointF p = value.toPointF();
        return !overflowsFloat(p.x()) && !overflowsFloat(p.y());
    }
    case StreamColour:
        // An invalid colour would come back as a valid one, because readColour() sets all four
        // channels.
        return value.value<QColor>().isValid();
    case StreamMap: {
        if (depth > TaggedStream::MaxDepth)
            return false;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // A key is stored as the entry's name, and the writer leaves out empty names; the
            // reader rejects an entry without one.
            if (it.key().isEmpty() || !canWrite(it.value(), depth + 1))
                return false;
        }
        return true;
    }
    case StreamList: {
        if (depth > TaggedStream::MaxDepth)
            return false;
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            if (!canWrite(item, depth + 1))
                return false;
        }
        return true;
    }
    // Types that carry no value pass as well; just their number is written.
    default:
        return true;
    }
}

// Truncation toward zero, held inside int: an integer point near the int
// limits comes back from single precision just past them.
int truncateToInt(double v)
{
    // INT_MAX itself becomes 2147483648 in single precision, which an int cannot hold. NaN passes
    // both tests, so the caller has to rule it out first.
    if (v >= 2147483648.0)
        return INT_MAX;
    // Values between -2147483649 and -2147483648 still truncate to INT_MIN, so the limit lies one
    // further out.
    if (v <= -2147483649.0)
        return INT_MIN;
    return int(v);
}

// The size can come from a length in the file, so a failed allocation is reported as false instead
// of thrown on.
bool resizeBuffer(QByteArray &buffer, qint64 size)
{
    try {
        buffer.resize(qsizetype(size));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// These must match the names writeVariantElement() passes, as readVariantElement() compares
// against them.
const quint32 TypeTag = TaggedStream::tag("Type");
const quint32 NameTag = TaggedStream::tag("Name");
const quint32 ValueTag = TaggedStream::tag("VVal");
const quint32 ListItemTag = TaggedStream::elementTag("LEl");
const quint32 MapEntryTag = TaggedStream::elementTag("MEl");

// Raw transfers go through QDataStream's int-sized calls.
constexpr qint64 RawChunk = qint64(1) << 30;
// Without a known size the payload grows with the bytes that really arrive.
constexpr qint64 GrowChunk = qint64(1) << 20;

} // namespace

void TaggedStream::attach(QDataStream *stream)
{
    m_stream = stream;
    if (m_stream) {
        // The methods here pack their own big-endian bytes; these settings affect the stream
        // operators used on the same stream. A null stream is accepted, and later transfers then
        // set the error.
        m_stream->setByteOrder(QDataStream::BigEndian);
        m_stream->setFloatingPointPrecision(QDataStream::SinglePrecision);
    }
    // Elements left open on an earlier stream must not count against this one.
    m_openElements.clear();
    m_error = false;
}

// ---- writing ----

void TaggedStream::writeRaw(const char *data, qint64 size)
{
    if (!m_stream) {
        m_error = true;
        return;
    }
    while (size > 0) {
        // The step is held to 1 GiB so that it fits the int parameter.
        const int step = int(qMin(size, RawChunk));
        if (m_stream->writeRawData(data, step) != step) {
            m_error = true;
            return;
        }
        data += step;
        size -= step;
    }
    // The status stays bad once set, so this also catches a failure from before this call.
    if (m_stream->status() != QDataStream::Ok)
        m_error = true;
}

void TaggedStream::writeU32(quint32 value)
{
    // Most significant byte first, whatever the host: 0x01020304 is written as 01 02 03 04.
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    writeRaw(bytes, 4);
}

void TaggedStream::writeAttributeHeader(const char *name, quint32 length)
{
    const quint32 t = tag(name);
    // Such a tag would be read back as the start or end of an element.
    if (isOpeningTag(t) || isClosingTag(t))
        m_error = true;
    writeU32(t);
    // The length counts the payload alone, without the tag and the length field.
    writeU32(length);
}

void TaggedStream::openElement(const char *id)
{
    writeU32(elementTag(id));
    // Exactly three characters are copied, so an id needs at least that many.
    m_openElements.append(QByteArray(id, 3));
}

void TaggedStream::closeElement(const char *id)
{
    // A close that does not match the open element leaves a file whose
    // structure cannot be read back.
    if (m_openElements.isEmpty() || m_openElements.last() != QByteArray(id, 3))
        m_error = true;
    // Even on a mismatch one level is popped and the closing tag is written; the error flag is
    // what marks the output as bad.
    if (!m_openElements.isEmpty())
        m_openElements.removeLast();
    writeU32(closingTag(id));
}

void TaggedStream::writeBool(const char *name, bool value)
{
    writeAttributeHeader(name, 1);
    const char byte = value ? 1 : 0;
    writeRaw(&byte, 1);
}

void TaggedStream::writeInt(const char *name, qint32 value)
{
    writeAttributeHeader(name, 4);
    // The cast keeps the bits, so -1 is stored as FF FF FF FF and readInt() turns it back.
    writeU32(quint32(value));
}

void TaggedStream::writeFloat(const char *name, float value)
{
    writeAttributeHeader(name, 4);
    // Stores the bit pattern itself, so the float comes back exactly, NaN included.
    writeU32(std::bit_cast<quint32>(value));
}

void TaggedStream::writeColour(const char *name, const QColor &value)
{
    writeAttributeHeader(name, 4);
    // Eight bits per channel in the order red, green, blue, alpha; readColour() relies on it.
    const char bytes[4] = {char(value.red()), char(value.green()), char(value.blue()), char(value.alpha())};
    writeRaw(bytes, 4);
}

void TaggedStream::writePoint(const char *name, float x, float y)
{
    writeAttributeHeader(name, 8);
    writeU32(std::bit_cast<quint32>(x));
    writeU32(std::bit_cast<quint32>(y));
}

void TaggedStream::writeTransform(const char *name, const QTransform &value)
{
    writeAttributeHeader(name, 36);
    // Row by row, with dx and dy as the first two entries of the third row. readTransform() hands
    // the nine values to the constructor in this order; nine floats make the 36 bytes.
    const qreal m[9] = {value.m11(), value.m12(), value.m13(), value.m21(), value.m22(),
                        value.m23(), value.dx(), value.dy(), value.m33()};
    for (qreal v : m)
        writeU32(std::bit_cast<quint32>(float(v)));
}

void TaggedStream::writePayload(const char *name, const char *data, qint64 size)
{
    // The one length that cannot be stored is the null marker itself.
    if (quint64(size) > LargestLength) {
        // Nothing is written in this case. A negative size ends up here too, since the cast makes
        // it huge.
        m_error = true;
        return;
    }
    writeAttributeHeader(name, quint32(size));
    writeRaw(data, size);
}

void TaggedStream::writeBytes(const char *name, const QByteArray &value)
{
    if (value.isNull())
        writeAttributeHeader(name, NullLength);
    else
        writePayload(name, value.constData(), value.size());
}

void TaggedStream::writeString(const char *name, const QString &value)
{
    if (value.isNull()) {
        writeAttributeHeader(name, NullLength);
        return;
    }
    // The length is the number of UTF-8 bytes, not of characters. A string that is empty but not
    // null gets length 0.
    const QByteArray utf8 = value.toUtf8();
    writePayload(name, utf8.constData(), utf8.size());
}

bool TaggedStream::writeVariant(const char *id, const QVariant &value, const QString &name)
{
    if (!canWrite(value, 1)) {
        m_error = true;
        return false;
    }
    writeVariantElement(elementTag(id), value, name);
    // Also false when an earlier call had already failed.
    return !m_error;
}

void TaggedStream::writeVariantElement(quint32 open, const QVariant &value, const QString &name)
{
    const qint32 type = streamType(value);
    writeU32(open);
    // The type goes first because the reader needs it before it can interpret the rest.
    writeInt("Type", type);
    // List items arrive with an empty name and get none; the reader treats a name on a list item
    // as an error.
    if (!name.isEmpty())
        writeString("Name", name);
    switch (type) {
    case StreamBool:
        writeBool("VVal", value.toBool());
        break;
    case StreamInt:
        writeInt("VVal", value.toInt());
        break;
    case StreamDouble:
        // Narrowed to single precision, so digits are lost; canWrite() has already refused finite
        // values beyond its range.
        writeFloat("VVal", float(value.toDouble()));
        break;
    case StreamFloat:
        writeFloat("VVal", value.toFloat());
        break;
    case StreamString:
        writeString("VVal", value.toString());
        break;
    case StreamPoint: {
        const QPoint p = value.toPoint();
        // Integer points travel as floats and are exact up to 16777216; 16777217 comes back as
        // 16777216.
        writePoint("VVal", float(p.x()), float(p.y()));
        break;
    }
    case StreamPointF: {
        const QPointF p = value.toPointF();
        writePoint("VVal", float(p.x()), float(p.y()));
        break;
    }
    case StreamColour:
        writeColour("VVal", value.value<QColor>());
        break;
    case StreamMap: {
        const QVariantMap map = value.toMap();
        // A map has no value attribute of its own; each entry is a nested element named after its
        // key.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            writeVariantElement(MapEntryTag, it.value(), it.key());
        break;
    }
    case StreamList: {
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            writeVariantElement(ListItemTag, item, QString());
        break;
    }
    // An invalid variant or a type without a stored value ends with no value attribute, and the
    // reader returns an invalid variant for it.
    default:
        break;
    }
    writeU32(open | ClosingBit);
}

// ---- reading ----

qint64 TaggedStream::bytesLeft() const
{
    QIODevice *device = m_stream ? m_stream->device() : nullptr;
    if (!device)
        return 0;
    // A sequential device cannot tell its size; -1 means unknown, as opposed to 0 for nothing
    // left.
    if (device->isSequential())
        return -1;
    return qMax<qint64>(0, device->size() - device->pos());
}

bool TaggedStream::readRaw(char *data, qint64 size)
{
    if (!m_stream) {
        m_error = true;
        return false;
    }
    while (size > 0) {
        const int step = int(qMin(size, RawChunk));
        // A short read is an error, and the buffer may then be partly filled.
        if (m_stream->readRawData(data, step) != step) {
            m_error = true;
            return false;
        }
        data += step;
        size -= step;
    }
    return true;
}

bool TaggedStream::readU32(quint32 &value)
{
    uchar b[4];
    if (!readRaw(reinterpret_cast<char *>(b), 4)) {
        // A failed read gives a defined 0, for callers such as readTag() that do not look at the
        // result.
        value = 0;
        return false;
    }
    value = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    return true;
}

bool TaggedStream::expectLength(quint32 length)
{
    quint32 stored = 0;
    if (!readU32(stored))
        return false;
    // Values of fixed size accept no other length; a differing one is an error and is not skipped
    // over.
    if (stored != length) {
        m_error = true;
        return false;
    }
    return true;
}

QByteArray TaggedStream::readPayload(quint32 length)
{
    const qint64 left = bytesLeft();
    // Checked before any allocation, so a false length cannot claim memory beyond what the device
    // holds.
    if (left >= 0 && qint64(length) > left) {
        m_error = true;
        return {};
    }
    QByteArray out;
    qint64 done = 0;
    while (done < qint64(length)) {
        // With a known size the buffer is allocated once. Otherwise it grows by 1 MiB per round: a
        // payload of 2.5 MiB is read up to 1, 2 and then 2.5 MiB.
        const qint64 want = left >= 0 ? qint64(length) : qMin(qint64(length), done + GrowChunk);
        if (!resizeBuffer(out, want)) {
            m_error = true;
            return {};
        }
        if (!readRaw(out.data() + done, want - done))
            return {};
        done = want;
    }
    return out;
}

void TaggedStream::skipBytes(quint32 length)
{
    QIODevice *device = m_stream ? m_stream->device() : nullptr;
    if (!device) {
        m_error = true;
        return;
    }
    const qint64 left = bytesLeft();
    if (left >= 0) {
        // The length is compared first because some devices, files among them, allow seeking past
        // their end.
        if (qint64(length) > left || !device->seek(device->pos() + length))
            m_error = true;
        return;
    }
    // An unseekable device has to read the bytes and drop them; fewer than asked for means the
    // data ended early.
    if (device->skip(length) != qint64(length))
        m_error = true;
}

quint32 TaggedStream::readTag()
{
    // A failed read returns 0, so the caller has to check the error state before using the tag.
    quint32 t = 0;
    readU32(t);
    return t;
}

quint32 TaggedStream::readElementTag()
{
    quint32 t = 0;
    // For places where only an element may start or end. An attribute tag sets the error but is
    // still returned.
    if (readU32(t) && !isOpeningTag(t) && !isClosingTag(t))
        m_error = true;
    return t;
}

bool TaggedStream::readBool()
{
    char byte = 0;
    // The byte is read only once the length has matched; the other fixed-size readers chain their
    // steps in the same way.
    if (!expectLength(1) || !readRaw(&byte, 1))
        return false;
    return byte != 0;
}

qint32 TaggedStream::readInt()
{
    quint32 v = 0;
    if (!expectLength(4) || !readU32(v))
        return 0;
    return qint32(v);
}

float TaggedStream::readFloat()
{
    quint32 v = 0;
    if (!expectLength(4) || !readU32(v))
        return 0.0f;
    return std::bit_cast<float>(v);
}

QColor TaggedStream::readColour()
{
    uchar b[4];
    // On failure the result is an invalid colour, not black.
    if (!expectLength(4) || !readRaw(reinterpret_cast<char *>(b), 4))
        return QColor();
    QColor c;
    c.setRgb(b[0], b[1], b[2], b[3]);
    return c;
}

QPointF TaggedStream::readPoint()
{
    quint32 x = 0, y = 0;
    if (!expectLength(8) || !readU32(x) || !readU32(y))
        return QPointF(0, 0);
    return QPointF(std::bit_cast<float>(x), std::bit_cast<float>(y));
}

QTransform TaggedStream::readTransform()
{
    // Failure at any point gives the identity transform, not a half-filled matrix.
    if (!expectLength(36))
        return QTransform();
    float m[9];
    for (float &v : m) {
        quint32 bits = 0;
        if (!readU32(bits))
            return QTransform();
        v = std::bit_cast<float>(bits);
    }
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

QString TaggedStream::readString()
{
    quint32 length = 0;
    if (!readU32(length))
        return QString();
    if (length == NullLength)
        return QString();
    // Built from a non-null pointer so that the string is empty but not null, as it was when
    // written. readBytes() keeps the same difference.
    if (length == 0)
        return QString::fromUtf8(QByteArrayView("", 0));
    const QByteArray bytes = readPayload(length);
    if (m_error)
        return QString();
    return QString::fromUtf8(bytes);
}

QByteArray TaggedStream::readBytes()
{
    quint32 length = 0;
    if (!readU32(length))
        return QByteArray();
    if (length == NullLength)
        return QByteArray();
    if (length == 0)
        return QByteArray("", 0);
    return readPayload(length);
}

// Returns the payload bytes passed over. Since 0 stands for an empty payload and for a failure,
// the error state tells them apart.
qint64 TaggedStream::skipAttribute()
{
    quint32 length = 0;
    if (!readU32(length))
        return 0;
    // An empty payload is legal (an empty string or thumbnail); a null one has no bytes.
    if (length == 0 || length == NullLength)
        return 0;
    skipBytes(length);
    return m_error ? 0 : qint64(length);
}

// Passes over whatever belongs to a tag that has just been read: an attribute's length and
// payload, or an element down to its closing tag.
void TaggedStream::skip(quint32 t)
{
    if (!isOpeningTag(t)) {
        skipAttribute();
        return;
    }
    // Iterative, so that the nesting a file claims costs no stack.
    QVarLengthArray<quint32, MaxDepth + 1> closing;
    // The stack holds the closing tags still awaited, innermost last; the element is done when it
    // is empty.
    closing.append(t | ClosingBit);
    while (!m_error && !closing.isEmpty()) {
        const quint32 next = readTag();
        if (m_error)
            break;
        if (next == closing.last()) {
            closing.removeLast();
        } else if (!isOpeningTag(next)) {
            skipAttribute();
        } else if (closing.size() > MaxDepth) {
            // Pushing stops at MaxDepth + 1 open elements, which is just what the array holds
            // without going to the heap.
            m_error = true;
        } else {
            closing.append(next | ClosingBit);
        }
    }
}

QVariant TaggedStream::readVariant(const char *id, QString *name)
{
    // The opening tag must have been read already; reading goes on up to the closing tag built
    // from the id.
    return readVariantElement(closingTag(id), name, 1);
}

QVariant TaggedStream::readVariantValue(qint32 type)
{
    switch (type) {
    case StreamString:
        return readString();
    case StreamInt:
        return readInt();
    case StreamBool:
        return readBool();
    case StreamPointF:
        return readPoint();
    case StreamPoint: {
        const QPointF p = readPoint();
        if (m_error)
            return {};
        // Only a hand-made file puts a NaN where an integer was written.
        if (std::isnan(p.x()) || std::isnan(p.y())) {
            m_error = true;
            return {};
        }
        return QPoint(truncateToInt(p.x()), truncateToInt(p.y()));
    }
    case StreamColour:
        return readColour();
    case StreamDouble:
    // A stored double comes back as a float variant, as only single precision was written.
    case StreamFloat:
        return readFloat();
    default:
        // A value attribute under a type number that has no value format is an error.
        m_error = true;
        return {};
    }
}

QVariant TaggedStream::readVariantElement(quint32 closing, QString *name, int depth)
{
    // Cleared first so that an unnamed variant does not leave the caller with an old name.
    if (name)
        name->clear();
    if (readTag() != TypeTag) {
        m_error = true;
        return {};
    }
    const qint32 type = readInt();
    if (m_error)
        return {};
    // Tested before any child is read, which bounds the recursion below however deep the file
    // claims to nest.
    if ((type == StreamMap || type == StreamList) && depth > MaxDepth) {
        m_error = true;
        return {};
    }

    QVariant value;
    QVariantList list;
    QVariantMap map;
    while (!m_error) {
        const quint32 t = readTag();
        if (m_error || t == closing)
            break;
        if (t == NameTag) {
            // A null name pointer means that no name is expected, as for list items, and finding
            // one is then an error.
            const QString n = readString();
            if (name)
                *name = n;
            else
                m_error = true;
        } else if (t == ValueTag) {
            // Interpreted by the type read at the start; if the attribute is repeated, the last
            // value counts.
            value = readVariantValue(type);
        } else if (t == ListItemTag) {
            if (type != StreamList) {
                m_error = true;
                break;
            }
            // An error inside the item ends the loop, and the list is then dropped as a whole.
            const QVariant item = readVariantElement(ListItemTag | ClosingBit, nullptr, depth + 1);
            list.append(item);
        } else if (t == MapEntryTag) {
            if (type != StreamMap) {
                m_error = true;
                break;
            }
            QString key;
            // The entry's name becomes the key. A repeated key replaces the earlier entry.
            const QVariant item = readVariantElement(MapEntryTag | ClosingBit, &key, depth + 1);
            if (key.isEmpty())
                m_error = true;
            else
                map.insert(key, item);
        } else {
            // Unknown attributes and elements are passed over, so additions to a variant do not
            // stop it from being read.
            skip(t);
        }
    }

    // A broken variant hands out nothing of what was read before the fault.
    if (m_error) {
        if (name)
            name->clear();
        return {};
    }
    // Decided by the type, not by the contents, so a list or map without children comes back empty
    // rather than invalid.
    if (type == StreamList)
        return list;
    if (type == StreamMap)
        return map;
    return value;
}
