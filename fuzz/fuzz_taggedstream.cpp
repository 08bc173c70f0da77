// Feeds arbitrary bytes to the tagged-stream reader in the three ways the
// program's file readers use it. The first byte picks the way.
//
// Beyond "no crash, no hang, no sanitizer report" it checks two promises:
// a failed variant read hands out nothing, and whatever a read accepts the
// writer takes and reads back to the same bytes.

#include "TaggedStream.h"

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QPointF>
#include <QTransform>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray encode(const QVariant &value, const QString &name)
{
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    TaggedStream ts;
    ts.attach(&ds);
    if (!ts.writeVariant("Par", value, name))
        abort();
    return out;
}

QVariant decode(const QByteArray &bytes, QString *name)
{
    QDataStream ds(bytes);
    TaggedStream ts;
    ts.attach(&ds);
    if (ts.readElementTag() != TaggedStream::elementTag("Par"))
        abort();
    const QVariant value = ts.readVariant("Par", name);
    if (ts.error())
        abort();
    return value;
}

void readOneVariant(TaggedStream &ts, bool withName)
{
    const quint32 open = ts.readElementTag();
    if (ts.error() || !TaggedStream::isOpeningTag(open))
        return;
    const char id[4] = {char(open >> 16), char(open >> 8), char(open), 0};
    QString name;
    const QVariant value = ts.readVariant(id, withName ? &name : nullptr);
    if (ts.error()) {
        if (value.isValid() || !name.isEmpty())
            abort();
        return;
    }
    const QByteArray once = encode(value, name);
    QString nameBack;
    if (encode(decode(once, &nameBack), nameBack) != once)
        abort();
}

// An element read as a file reader does: known tags with typed reads,
// variants, everything else skipped. Each turn consumes a tag or fails.
void readElements(TaggedStream &ts)
{
    while (!ts.error()) {
        const quint32 t = ts.readTag();
        if (ts.error())
            break;
        if (TaggedStream::isOpeningTag(t) && (t & 1)) {
            const char id[4] = {char(t >> 16), char(t >> 8), char(t), 0};
            ts.readVariant(id, nullptr);
            continue;
        }
        switch (t & 0x0f) {
        case 0: ts.readBool(); break;
        case 1: ts.readInt(); break;
        case 2: ts.readFloat(); break;
        case 3: ts.readColour(); break;
        case 4: ts.readPoint(); break;
        case 5: ts.readTransform(); break;
        case 6: ts.readString(); break;
        case 7: ts.readBytes(); break;
        default: ts.skip(t); break;
        }
    }
}

void skipAll(TaggedStream &ts)
{
    while (!ts.error())
        ts.skip(ts.readElementTag());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QDataStream ds(bytes);
    TaggedStream ts;
    ts.attach(&ds);
    switch (data[0] % 4) {
    case 0: readOneVariant(ts, false); break;
    case 1: readOneVariant(ts, true); break;
    case 2: readElements(ts); break;
    default: skipAll(ts); break;
    }
    return 0;
}
