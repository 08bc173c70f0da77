// Feeds arbitrary text to the variant XML reader, starting it on every start
// element it meets, as the preset and command-log readers do for their values.
//
// Beyond "no crash, no hang, no sanitizer report" it checks that whatever
// the reader accepts the writer takes, and that the written form reads back
// to the same text.
//
// Long runs: the heap stays level, but AddressSanitizer keeps every distinct
// allocation stack until exit, and its frame-pointer unwinder, walking through
// Qt's frames (built without frame pointers), takes stale stack words for
// return addresses, so nearly every stack is new. A half-hour run's resident
// memory climbs to about 1 GB that way. ASAN_OPTIONS=malloc_context_size=0
// keeps it level and runs faster; replay a finding without it to see where
// its memory came from.

#include "VariantXml.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdint>
#include <cstdlib>

namespace {

QString encode(const QVariant &value)
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement(QStringLiteral("V"));
    if (!variantToXml(value, &writer))
        abort();
    writer.writeEndElement();
    if (writer.hasError())
        abort();
    return out;
}

QVariant decode(const QString &xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement())
        abort();
    const QVariant value = variantFromXml(&reader);
    if (reader.hasError())
        abort();
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QXmlStreamReader reader(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QVariant value = variantFromXml(&reader);
        if (reader.hasError()) {
            // A broken map or list hands out nothing of what it had read.
            if (value.isValid())
                abort();
            break;
        }
        const QString once = encode(value);
        if (encode(decode(once)) != once)
            abort();
    }
    return 0;
}
