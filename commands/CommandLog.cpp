/*
 * Writes commands to an XML log through their Qt properties and reads such a log back as plain
 * entries, without creating any command. Reading takes two passes over the same bytes: the first
 * checks size limits and well-formedness, the second collects names, types and properties. Entries
 * gather in a local list and reach the caller only once the second pass has ended without an
 * error.
 */
#include "CommandLog.h"

#include "Command.h"
#include "VariantXml.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QMetaProperty>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Free functions have no tr of their own; this one puts the messages here under a single
// translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLog", text);
}

// Drops the characters XML 1.0 cannot carry: the writer would put them out
// as they are and leave the rest of the log unreadable.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A character beyond the 16-bit range is two units, kept only as a pair: D83D DE00 passes
        // whole and the inner increment steps over its second half, while a D83D with no low half
        // after it is dropped.
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(text.at(++i));
            }
            continue;
        }
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || c.isLowSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

QString readerError(const QXmlStreamReader &reader)
{
    return tr("The command log is not well-formed XML (line %1): %2").arg(reader.lineNumber()).arg(reader.errorString());
}

// A first pass over the whole text: well-formed, and within the element and
// nesting limits, before anything is built from it.
bool checkShape(const QByteArray &xml, QString *error)
{
    // The loop also ends at the first parse error, so truncated text leaves it early and is caught
    // by the error test below.
    QXmlStreamReader reader(xml);
    int depth = 0;
    int elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Counted before the comparison, so an element count equal to the limit still passes:
            // 524288 elements are accepted and one more is refused. The root counts as one of
            // them.
            if (++elements > CommandLogMaxElements) {
                *error = tr("The command log holds too many elements");
                return false;
            }
            // The root is at depth 1, and an end tag gives its level back, so siblings do not add
            // up: depth 128 passes, 129 does not.
            if (++depth > CommandLogMaxDepth) {
                *error = tr("The command log is nested too deeply");
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        *error = readerError(reader);
        return false;
    }
    return true;
}

QVariantMap readProperties(QXmlStreamReader *reader)
{
    QVariantMap properties;
    // Stops at the end tag of the enclosing element or at a parse error; the two look alike here,
    // so the caller has to ask the reader for an error afterwards.
    while (reader->readNextStartElement()) {
        if (reader->name() != u"Property") {
            reader->skipCurrentElement();
            continue;
        }
        // The attribute has to be read before the value, because reading the value may move the
        // reader past this start tag.
        const QString key = reader->attributes().value(QLatin1StringView("Name")).toString();
        const QVariant value = variantFromXml(reader);
        // The loop expects to stand on the end tag of the property just read. If the value reader
        // stopped earlier, the rest is skipped; otherwise the next search would start inside this
        // property.
        if (!reader->isEndElement())
            reader->skipCurrentElement();
        if (!key.isEmpty())
            properties.insert(key, value);
    }
    return properties;
}

} // namespace

bool writeCommandXml(Command *command, QXmlStreamWriter *writer)
{
    if (!command || !writer)
        return false;
    const QMetaObject *meta = command->metaObject();
    // Attributes must be written before the first child element, while the start tag is still
    // open.
    writer->writeAttribute(QStringLiteral("Name"), xmlText(command->name()));
    writer->writeAttribute(QStringLiteral("Type"), QString::fromLatin1(meta->className()));
    // Index 0 is objectName, which no command uses.
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        writer->writeStartElement(QStringLiteral("Property"));
        writer->writeAttribute(QStringLiteral("Name"), QString::fromLatin1(property.name()));
        // A value without an XML form leaves the element without a type; it
        // reads back invalid, as the property's default.
        variantToXml(property.read(command), writer);
        writer->writeEndElement();
    }
    return !writer->hasError();
}

bool writeCommandLog(QIODevice *device, const QList<Command *> &commands)
{
    if (!device)
        return false;
    QXmlStreamWriter writer(device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("CaptainsLog"));
    for (Command *command : commands) {
        writer.writeStartElement(QStringLiteral("Command"));
        writeCommandXml(command, &writer);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer's error state is never reset, so one test at the end covers all the writes before
    // it.
    return !writer.hasError();
}

bool readCommandLog(QIODevice *device, QList<CommandLogEntry> *entries, QString *error)
{
    entries->clear();
    error->clear();
    if (!device || !device->isReadable()) {
        *error = tr("The command log cannot be read");
        return false;
    }
    // Asks for one byte more than allowed, which tells a log of exactly 16777216 bytes from a
    // longer one without reading the rest.
    const QByteArray xml = device->read(CommandLogMaxBytes + 1);
    if (xml.size() > CommandLogMaxBytes) {
        *error = tr("The command log is too large");
        return false;
    }
    return readCommandLog(xml, entries, error);
}

bool readCommandLog(const QByteArray &xml, QList<CommandLogEntry> *entries, QString *error)
{
    entries->clear();
    error->clear();
    // Tested again because this overload can also be called directly with bytes that did not come
    // through the device.
    if (xml.size() > CommandLogMaxBytes) {
        *error = tr("The command log is too large");
        return false;
    }
    if (!checkShape(xml, error))
        return false;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != u"CaptainsLog") {
        *error = reader.hasError() ? readerError(reader) : tr("Not a command log");
        return false;
    }
    QList<CommandLogEntry> read;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Command") {
            reader.skipCurrentElement();
            continue;
        }
        CommandLogEntry entry;
        // Copied before readProperties moves the reader on to the end of the command.
        const QXmlStreamAttributes attributes = reader.attributes();
        entry.name = attributes.value(QLatin1StringView("Name")).toString();
        entry.type = attributes.value(QLatin1StringView("Type")).toString();
        entry.properties = readProperties(&reader);
        read.append(entry);
    }
    if (reader.hasError()) {
        *error = readerError(reader);
        return false;
    }
    *entries = read;
    return true;
}
