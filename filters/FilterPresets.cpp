/*
 * Stores a filter's parameters as XML preset files and applies them again, by path, through a file
 * dialog or by name inside one folder. Saving and loading pass the parameter map through the same
 * key filter. The folder class turns a name into a checked path and then calls the path-based
 * functions. Failures come back as false, or as an invalid variant or an empty path, with the
 * reason in an optional string. The function that asks for a file name is one pointer shared by
 * the whole process.
 */
#include "FilterPresets.h"

#include "Filter.h"
#include "VariantXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FilterPresets", text);
}

// Returns false so that a bool function can report and leave in one statement. A null error drops
// the reason.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

QString askWithDialog(bool forSaving)
{
    return forSaving ? QFileDialog::getSaveFileName(nullptr) : QFileDialog::getOpenFileName(nullptr);
}

// Never null, since setPresetFileAsker puts the dialogs back for a null argument; the calls below
// rely on that.
PresetFileAsker presetFileAsker = askWithDialog;

// Characters an XML attribute can carry; the writer would silently drop
// others and leave a file that no longer reads.
bool isXmlText(const QString &text)
{
    // Lone surrogates are refused here, so the loop can judge single code units: a valid pair such
    // as 0xD83D 0xDE00 matches none of its tests.
    if (!text.isValidUtf16())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Only the parameters that belong in presets.
QVariantMap presetParameters(Filter *filter, const QVariantMap &params)
{
    QVariantMap kept;
    // The Latin-1 copy of the key lives only until the call returns, so a pointer to it must not
    // be kept.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        if (filter->isPresetParameter(it.key().toLatin1().constData()))
            kept.insert(it.key(), it.value());
    return kept;
}

} // namespace

bool saveFilterPreset(Filter *filter, const QString &path, QString *error)
{
    if (!filter || path.isEmpty())
        return fail(error, tr("No filter or file name"));
    // The preset's name is the file's, up to its first dot.
    const QString presetName = QFileInfo(path).baseName();
    // Both strings are checked before the file is opened, so a refusal here creates nothing on
    // disk.
    if (!isXmlText(presetName) || !isXmlText(filter->name()))
        return fail(error, tr("The name cannot be stored in a preset"));

    // Data goes to a temporary file that replaces path only in commit(); returning earlier
    // discards it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, tr("Cannot write %1: %2").arg(path, file.errorString()));
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("FilterPreset"));
    writer.writeAttribute(QStringLiteral("Filter"), filter->name());
    writer.writeAttribute(QStringLiteral("Name"), presetName);
    writer.writeStartElement(QStringLiteral("Params"));
    // The result is kept until the open elements are closed, then tested together with the
    // stream's own error state.
    const bool written = variantToXml(presetParameters(filter, filter->parameters().toMap()), &writer);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    if (!written || writer.hasError()) {
        file.cancelWriting();
        return fail(error, tr("The parameters of %1 cannot be stored in a preset").arg(filter->name()));
    }
    // Errors that show up only when the data is flushed or the file renamed surface here, so
    // success is not certain before this.
    if (!file.commit())
        return fail(error, tr("Cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

QVariant readFilterPreset(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, tr("Cannot open %1: %2").arg(path, file.errorString()));
        return {};
    }
    // A pipe or device could feed us forever.
    if (file.isSequential()) {
        fail(error, tr("%1 is not a file").arg(path));
        return {};
    }
    if (file.size() > FilterPresetMaxBytes) {
        fail(error, tr("%1 is too large for a preset").arg(path));
        return {};
    }
    // Asks for one byte over the limit: a file of 4194304 bytes is accepted, while one that grew
    // after the size check yields 4194305 and is refused.
    const QByteArray data = file.read(FilterPresetMaxBytes + 1);
    if (data.size() > FilterPresetMaxBytes) {
        fail(error, tr("%1 is too large for a preset").arg(path));
        return {};
    }

    QXmlStreamReader reader(data);
    // Captures the reader by reference, so the line number and message are those at the moment of
    // the call.
    auto damaged = [&]() {
        fail(error, tr("%1 is damaged (line %2: %3)")
                        .arg(path).arg(reader.lineNumber()).arg(reader.errorString()));
        return QVariant();
    };
    if (!reader.readNextStartElement())
        return reader.hasError() ? damaged() : (fail(error, tr("%1 is empty").arg(path)), QVariant());
    if (reader.name() != u"FilterPreset") {
        fail(error, tr("%1 is not a filter preset").arg(path));
        return {};
    }
    // Moves to the root's first child, because variantFromXml takes over from the element the
    // reader stands on.
    if (!reader.readNextStartElement()) {
        if (reader.hasError())
            return damaged();
        fail(error, tr("%1 holds no parameters").arg(path));
        return {};
    }
    QVariant params = variantFromXml(&reader);
    // Read on to the end, so that a file damaged or cut short anywhere is
    // refused whole rather than half applied.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return damaged();
    // Parameters that are not a map set nothing; hand over an empty map so
    // that the caller can tell this from a failure.
    if (params.typeId() != QMetaType::QVariantMap)
        params = QVariantMap();
    return params;
}

bool loadFilterPreset(Filter *filter, const QString &path, QString *error)
{
    if (!filter || path.isEmpty())
        return fail(error, tr("No filter or file name"));
    const QVariant params = readFilterPreset(path, error);
    // An empty map is still a valid variant, so a preset without parameters goes on to
    // setParameters and counts as loaded.
    if (!params.isValid())
        return false;
    // Filtered again on loading, because a file can hold keys that saving would have left out.
    filter->setParameters(presetParameters(filter, params.toMap()));
    return true;
}

PresetFileAsker setPresetFileAsker(PresetFileAsker asker)
{
    const PresetFileAsker before = presetFileAsker;
    presetFileAsker = asker ? asker : askWithDialog;
    return before;
}

// A cancelled dialog gives an empty name, which the overload below ignores.
void Filter::savePreset()
{
    savePreset(presetFileAsker(true));
}

void Filter::savePreset(const QString &filename)
{
    if (!filename.isEmpty())
        saveFilterPreset(this, filename);
}

void Filter::loadPreset()
{
    loadPreset(presetFileAsker(false));
}

void Filter::loadPreset(const QString &filename)
{
    if (!filename.isEmpty())
        loadFilterPreset(this, filename);
}

FilterPresetFolder::FilterPresetFolder(const QString &folder, const QString &suffix)
    : m_folder(folder), m_suffix(suffix)
{
}

// Only builds the path; the folder itself is created by the first save.
QString FilterPresetFolder::userFolder(const QString &kind)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/Presets/") + kind;
}

bool FilterPresetFolder::isValidName(const QString &name)
{
    // The length counts UTF-16 units, so 50 emoji outside the basic plane already fill the limit.
    // Refusing an empty name first is what allows front() and back() below.
    if (name.isEmpty() || name.size() > 100 || !name.isValidUtf16())
        return false;
    // Hidden files, "." and "..".
    if (name.startsWith(u'.'))
        return false;
    if (name.front().isSpace() || name.back().isSpace())
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == 0xFFFE || u == 0xFFFF)
            return false;
        // Separators of every system the file may travel to, and the
        // characters some of them refuse.
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

QString FilterPresetFolder::pathOf(const QString &name) const
{
    if (!isValidName(name) || m_folder.isEmpty())
        return QString();
    const QDir dir(m_folder);
    // With the suffix "acp", the name "soft.v2" becomes "soft.v2.acp" in the folder. The file need
    // not exist.
    const QString path = dir.absoluteFilePath(name + u'.' + m_suffix);
    // The name holds no separator; still, never hand out a path whose folder
    // is not this one.
    if (QFileInfo(path).absolutePath() != dir.absolutePath())
        return QString();
    return path;
}

// Save, load and remove all get their path here, and an empty result means the reason is already
// set. A missing file passes, since a first save has to create it.
QString FilterPresetFolder::checkedPath(const QString &name, QString *error) const
{
    const QString path = pathOf(name);
    if (path.isEmpty()) {
        fail(error, tr("\"%1\" is not a valid preset name").arg(name));
        return QString();
    }
    // A link would lead a save, load or delete somewhere else.
    if (QFileInfo(path).isSymLink()) {
        fail(error, tr("%1 is a link, not a preset").arg(path));
        return QString();
    }
    return path;
}

QStringList FilterPresetFolder::names() const
{
    QStringList result;
    if (m_folder.isEmpty())
        return result;
    const QString ending = u'.' + m_suffix;
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList({u'*' + ending}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Cuts by length rather than at a dot: "soft.v2.acp" loses four characters and gives
        // "soft.v2", which pathOf maps back to the same file.
        const QString name = entry.fileName().chopped(ending.size());
        if (isValidName(name))
            result.append(name);
    }
    return result;
}

bool FilterPresetFolder::save(Filter *filter, const QString &name, QString *error) const
{
    const QString path = checkedPath(name, error);
    if (path.isEmpty())
        return false;
    // Runs after the name check, so a refused name leaves no new folder behind. An existing folder
    // counts as success.
    if (!QDir().mkpath(m_folder))
        return fail(error, tr("Cannot create the folder %1").arg(m_folder));
    return saveFilterPreset(filter, path, error);
}

bool FilterPresetFolder::load(Filter *filter, const QString &name, QString *error) const
{
    const QString path = checkedPath(name, error);
    if (path.isEmpty())
        return false;
    return loadFilterPreset(filter, path, error);
}

bool FilterPresetFolder::remove(const QString &name, QString *error) const
{
    const QString path = checkedPath(name, error);
    if (path.isEmpty())
        return false;
    // Deleting a preset that does not exist fails with a reason.
    QFile file(path);
    if (!file.remove())
        return fail(error, tr("Cannot delete %1: %2").arg(path, file.errorString()));
    return true;
}
