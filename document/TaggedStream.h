#ifndef DAUBRICK_TAGGEDSTREAM_H
#define DAUBRICK_TAGGEDSTREAM_H

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class QColor;
class QDataStream;
class QPointF;
class QString;
class QTransform;
class QVariant;

// Reader and writer of the program's big-endian element/attribute stream, the
// container of project files and brush preset pages.
//
// An element is a u32 opening tag (0x00 and three id letters), attributes and
// nested elements, and a closing tag (the opening tag | 0x80000000). An
// attribute is a four-letter u32 tag, a u32 payload length and the payload.
// Floats are always stored in single precision.
//
// Reading never trusts the data: every failure sets the error flag, which stays
// set until the next attach(). Callers test error() in every read loop; a read
// at the end of the data is such a failure, so no loop can spin on it.
//
// The writer sets the same flag when it is asked for something it could not
// read back (an unrepresentable length, a mismatched closing tag) or when the
// device refuses bytes, so a save tests error() once before replacing a file.
class TaggedStream
{
public:
    // The deepest nesting of map and list values that writeVariant() writes
    // and readVariant() accepts, and of elements that skip() walks through
    // below the skipped one. Keeps a hostile file from exhausting the stack
    // of whoever walks the result.
    static constexpr int MaxDepth = 64;

    static constexpr quint32 ClosingBit = 0x80000000u;

    // Tag of a four-character attribute name ("XRes").
    static constexpr quint32 tag(const char *name)
    {
        return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16
            | quint32(quint8(name[2])) << 8 | quint32(quint8(name[3]));
    }
    // Opening and closing tags of a three-letter element id ("Lyr").
    static constexpr quint32 elementTag(const char *id)
    {
        return quint32(quint8(id[0])) << 16 | quint32(quint8(id[1])) << 8 | quint32(quint8(id[2]));
    }
    static constexpr quint32 closingTag(const char *id) { return elementTag(id) | ClosingBit; }
    static constexpr bool isOpeningTag(quint32 t) { return (t >> 24) == 0x00; }
    static constexpr bool isClosingTag(quint32 t) { return (t >> 24) == 0x80; }

    void attach(QDataStream *stream);
    QDataStream *stream() const { return m_stream; }

    bool error() const { return m_error; }
    // For readers built on the stream that find content they cannot accept.
    void setError() { m_error = true; }

    const QList<QByteArray> &openElements() const { return m_openElements; }

    // Writing.
    void openElement(const char *id);
    void closeElement(const char *id);
    void writeBool(const char *tag, bool value);
    void writeInt(const char *tag, qint32 value);
    void writeFloat(const char *tag, float value);
    void writeColour(const char *tag, const QColor &value);
    void writePoint(const char *tag, float x, float y);
    void writeTransform(const char *tag, const QTransform &value);
    void writeBytes(const char *tag, const QByteArray &value);
    void writeString(const char *tag, const QString &value);
    // Writes value as an element with the given id. Returns false, writing
    // nothing, for a value readVariant() could not give back: an empty map
    // key, maps and lists nested deeper than MaxDepth, an invalid colour or a
    // finite double beyond single precision. Also false when the error flag
    // is set afterwards.
    bool writeVariant(const char *id, const QVariant &value, const QString &name = QString());

    // Reading.
    quint32 readElementTag();
    quint32 readTag();
    bool readBool();
    qint32 readInt();
    float readFloat();
    QColor readColour();
    QPointF readPoint();
    QTransform readTransform();
    QString readString();
    QByteArray readBytes();
    // Skips the payload of an attribute whose tag was just read; returns its
    // length in bytes.
    qint64 skipAttribute();
    void skip(quint32 tag);
    // Reads the variant element whose opening tag with this id the caller has
    // just read. name receives the entry's "Name"; pass null where none may
    // come. Any fault gives an invalid variant with the error flag set.
    QVariant readVariant(const char *id, QString *name);

private:
    bool readU32(quint32 &value);
    bool readRaw(char *data, qint64 size);
    bool expectLength(quint32 length);
    QByteArray readPayload(quint32 length);
    void skipBytes(quint32 length);
    qint64 bytesLeft() const;

    void writeU32(quint32 value);
    void writeRaw(const char *data, qint64 size);
    void writeAttributeHeader(const char *tag, quint32 length);
    void writePayload(const char *tag, const char *data, qint64 size);
    void writeVariantElement(quint32 open, const QVariant &value, const QString &name);

    QVariant readVariantElement(quint32 closing, QString *name, int depth);
    QVariant readVariantValue(qint32 type);

    QDataStream *m_stream = nullptr;
    QList<QByteArray> m_openElements;
    bool m_error = false;
};

#endif
