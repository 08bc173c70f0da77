/*
 * Converts a QVariant to Type and Value attributes or nested Element children, and back. Writing
 * takes two walks: canWriteXml judges the whole tree, and only then does write emit it, so a
 * refused value leaves the writer untouched. kindOf picks the form in both walks, which keeps them
 * in agreement. Reading starts in readValue, which parses plain values itself and hands maps and
 * lists to readContainer, which calls it back for each child. Both directions count depth from 1
 * against the same limit.
 */
#include "VariantXml.h"

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// None stands both for an invalid variant and for a type without an XML form.
enum class Kind { None, Bool, Int, Real, String, Point, PointF, Rect, Colour, Map, List };

Kind kindOf(const QVariant &value)
{
    if (!value.isValid())
        return Kind::None;
    // Enum properties arrive as their own type; they are written as the ints they were.
    if (value.metaType().flags().testFlag(QMetaType::IsEnumeration))
        return Kind::Int;
    // Float and double share one form, while integer types other than int fall through to None.
    switch (value.typeId()) {
    case QMetaType::Bool: return Kind::Bool;
    case QMetaType::Int: return Kind::Int;
    case QMetaType::Double:
    case QMetaType::Float: return Kind::Real;
    case QMetaType::QString: return Kind::String;
    case QMetaType::QPoint: return Kind::Point;
    case QMetaType::QPointF: return Kind::PointF;
    case QMetaType::QRect: return Kind::Rect;
    case QMetaType::QColor: return Kind::Colour;
    case QMetaType::QVariantMap: return Kind::Map;
    case QMetaType::QVariantList: return Kind::List;
    default: return Kind::None;
    }
}

// The characters XML 1.0 can carry; QXmlStreamWriter drops any other and
// leaves the document unreadable past that point.
bool isXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return false;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            // Steps over the low half just checked; the next round would otherwise reject it as a
            // lone surrogate.
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

QString realText(double v)
{
    // Six significant digits, so 0.1234567 is stored as 0.123457 and reads back rounded.
    return QString::number(v, 'g', 6);
}

// Points are kept in single precision; a coordinate beyond it is no point.
bool fitsFloat(double v)
{
    return std::isfinite(v) && std::fabs(v) <= double(FLT_MAX);
}

// A coordinate that parses as a NaN or an infinity (an overflow does), or
// lies beyond single precision, gives no point; unparsable text counts as 0,
// as it does for a real.
bool pointCoordinate(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Tested before ok is consulted: 1e999 converts to an infinity with ok false and is refused,
    // while "abc" converts to 0 with ok false and passes as 0.
    if (!fitsFloat(v))
        return false;
    *out = ok ? v : 0.0;
    return true;
}

bool fitsInt(qint64 v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// Depth is the level of value itself, 1 at the top. A single unwritable item anywhere refuses the
// whole tree.
bool canWriteXml(const QVariant &value, int depth)
{
    switch (kindOf(value)) {
    case Kind::String:
        return isXmlText(value.toString());
    case Kind::Real:
        return std::isfinite(value.toDouble());
    case Kind::PointF: {
        const QPointF p = value.toPointF();
        return fitsFloat(p.x()) && fitsFloat(p.y());
    }
    case Kind::Rect: {
        const QRect r = value.toRect();
        // The size is taken in 64 bits because int could overflow: edges at -2000000000 and
        // 2000000000 give 4000000001, which readRect would take for 0.
        return fitsInt(qint64(r.right()) - r.left() + 1) && fitsInt(qint64(r.bottom()) - r.top() + 1);
    }
    case Kind::Colour:
        return value.value<QColor>().isValid();
    case Kind::Map: {
        // Only containers are limited: the 64th nested one passes and may hold plain values, a
        // 65th is refused.
        if (depth > VariantXmlMaxDepth)
            return false;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isXmlText(it.key()) || !canWriteXml(it.value(), depth + 1))
                return false;
        }
        return true;
    }
    case Kind::List: {
        if (depth > VariantXmlMaxDepth)
            return false;
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            if (!canWriteXml(item, depth + 1))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// Makes no checks of its own, so canWriteXml must have accepted the value. The writer's start
// element must still be open for attributes, with no child written yet.
void write(const QVariant &value, QXmlStreamWriter *writer)
{
    auto plain = [writer](const QString &type, const QString &text) {
        writer->writeAttribute(QStringLiteral("Type"), type);
        writer->writeAttribute(QStringLiteral("Value"), text);
    };
    switch (kindOf(value)) {
    case Kind::Bool:
        plain(QStringLiteral("Bool"), value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        break;
    case Kind::Int:
        plain(QStringLiteral("Int"), QString::number(value.toInt()));
        break;
    case Kind::Real:
        plain(QStringLiteral("Real"), realText(value.toDouble()));
        break;
    case Kind::String:
        plain(QStringLiteral("String"), value.toString());
        break;
    case Kind::Point: {
        const QPoint p = value.toPoint();
        plain(QStringLiteral("Point"), QStringLiteral("%1 %2").arg(p.x()).arg(p.y()));
        break;
    }
    case Kind::PointF: {
        const QPointF p = value.toPointF();
        // Narrowed to float first. Even FLT_MAX becomes 3.40282e+38, which is still in range for
        // pointCoordinate.
        plain(QStringLiteral("PointF"), realText(float(p.x())) + u' ' + realText(float(p.y())));
        break;
    }
    case Kind::Rect: {
        const QRect r = value.toRect();
        // QRect's right and bottom edges are inclusive: left 10 and right 19 make a width of 10.
        const qint64 width = qint64(r.right()) - r.left() + 1;
        const qint64 height = qint64(r.bottom()) - r.top() + 1;
        plain(QStringLiteral("Rect"), QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(width).arg(height));
        break;
    }
    case Kind::Colour: {
        const QColor c = value.value<QColor>();
        // Stored as 8-bit RGB and alpha, so finer components or another colour model are not kept.
        plain(QStringLiteral("Colour"),
              QStringLiteral("%1 %2 %3 %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
        break;
    }
    case Kind::Map: {
        // Must precede the children, since the first child closes this element's start tag.
        writer->writeAttribute(QStringLiteral("Type"), QStringLiteral("Map"));
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writer->writeStartElement(QStringLiteral("Element"));
            writer->writeAttribute(QStringLiteral("Name"), it.key());
            write(it.value(), writer);
            writer->writeEndElement();
        }
        break;
    }
    case Kind::List: {
        writer->writeAttribute(QStringLiteral("Type"), QStringLiteral("List"));
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            writer->writeStartElement(QStringLiteral("Element"));
            write(item, writer);
            writer->writeEndElement();
        }
        break;
    }
    // The surrounding Element is still written, so a list keeps its length and a map its key.
    case Kind::None:
        break;
    }
}

int intOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

// Unparsable text reads as 0; so does an overflow or a NaN, which would
// otherwise travel on into filter arithmetic.
double realOrZero(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QStringList parts(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

// Like a point in floating point, a part that reads as a NaN or an infinity
// gives no point; any other text that is not an int counts as 0.
bool pointPart(const QString &text, int *out)
{
    // The conversion to double is only a probe: "nan" is refused, but "2.5" is finite and then
    // counts as 0.
    if (!std::isfinite(text.toDouble()))
        return false;
    *out = intOrZero(text);
    return true;
}

QVariant readPoint(const QString &text)
{
    const QStringList p = parts(text);
    int x = 0, y = 0;
    if (p.size() != 2 || !pointPart(p[0], &x) || !pointPart(p[1], &y))
        return {};
    return QPoint(x, y);
}

QVariant readPointF(const QString &text)
{
    const QStringList p = parts(text);
    double x = 0, y = 0;
    if (p.size() != 2 || !pointCoordinate(p[0], &x) || !pointCoordinate(p[1], &y))
        return {};
    return QPointF(x, y);
}

QVariant readRect(const QString &text)
{
    const QStringList p = parts(text);
    if (p.size() != 4)
        return {};
    const qint64 left = intOrZero(p[0]);
    const qint64 top = intOrZero(p[1]);
    // Summed in 64 bits before the range check: left 2147483647 with width 2 gives 2147483648,
    // which is refused rather than wrapped.
    const qint64 right = left + intOrZero(p[2]) - 1;
    const qint64 bottom = top + intOrZero(p[3]) - 1;
    if (!fitsInt(right) || !fitsInt(bottom))
        return {};
    return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
}

QVariant readColour(const QString &text)
{
    const QStringList p = parts(text);
    if (p.size() != 4)
        return {};
    int c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = intOrZero(p[i]);
        // QColor would complain on the console and turn invalid.
        if (c[i] < 0 || c[i] > 255)
            return {};
    }
    return QColor(c[0], c[1], c[2], c[3]);
}

QVariant readValue(QXmlStreamReader *reader, int depth);

// Reads the children of the map or list element the reader stands on, up to
// that element's end. A reader error or the end of the document first gives
// an invalid variant, never the part read so far.
QVariant readContainer(QXmlStreamReader *reader, int depth, bool isMap)
{
    QVariantMap map;
    QVariantList list;
    while (!reader->atEnd()) {
        const QXmlStreamReader::TokenType token = reader->readNext();
        // Each child is consumed up to its own end below, so an end seen here is the container's.
        if (token == QXmlStreamReader::EndElement)
            return isMap ? QVariant(map) : QVariant(list);
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Skipped with all its descendants, so an Element nested inside a foreign one is not
        // picked up.
        if (reader->name() != u"Element") {
            reader->skipCurrentElement();
            continue;
        }
        // Copied out before readValue moves the reader on. A list ignores the name; in a map a
        // later duplicate replaces the earlier entry.
        const QString key = reader->attributes().value(QLatin1StringView("Name")).toString();
        const QVariant item = readValue(reader, depth + 1);
        // A plain value leaves the reader on the start element, a container on its end. Skipping
        // from the end would swallow the following siblings.
        if (!reader->isEndElement())
            reader->skipCurrentElement();
        // Checked before storing, because the skip above can fail too.
        if (reader->hasError())
            break;
        if (isMap)
            map.insert(key, item);
        else
            list.append(item);
    }
    return {};
}

QVariant readValue(QXmlStreamReader *reader, int depth)
{
    const QXmlStreamAttributes attributes = reader->attributes();
    const QStringView type = attributes.value(QLatin1StringView("Type"));
    if (type == u"Map" || type == u"List") {
        if (depth > VariantXmlMaxDepth) {
            // Leaves the reader on the element's end, just as readContainer does on success.
            reader->skipCurrentElement();
            return {};
        }
        return readContainer(reader, depth, type == u"Map");
    }
    // A missing Value acts as empty text: numbers become 0, a Bool false, and points, rectangles
    // and colours invalid.
    const QString text = attributes.value(QLatin1StringView("Value")).toString();
    if (type == u"Bool")
        return QVariant(text == u"True");
    if (type == u"String")
        return text;
    if (type == u"Int")
        return intOrZero(text);
    if (type == u"Real")
        return realOrZero(text);
    if (type == u"Point")
        return readPoint(text);
    if (type == u"PointF")
        return readPointF(text);
    if (type == u"Rect")
        return readRect(text);
    if (type == u"Colour")
        return readColour(text);
    // An unknown or absent Type ends here, including the elements written for Kind::None.
    return {};
}

} // namespace

bool variantToXml(const QVariant &value, QXmlStreamWriter *writer)
{
    if (!writer || !canWriteXml(value, 1))
        return false;
    write(value, writer);
    // Unlike a refusal above, an error reported here can follow attributes or children already
    // written.
    return !writer->hasError();
}

// An invalid result may also come from a stored value that had no XML form, so it does not by
// itself prove a reader error.
QVariant variantFromXml(QXmlStreamReader *reader)
{
    if (!reader)
        return {};
    return readValue(reader, 1);
}
