#ifndef DAUBRICK_FILTERPRESETS_H
#define DAUBRICK_FILTERPRESETS_H

#include <QString>
#include <QStringList>
#include <QVariant>

class Filter;

// A preset file is XML: a root "FilterPreset" naming the filter and the
// preset, holding the filter's parameters in the variant XML form under
// "Params". Presets come from users and from other machines, so reading
// refuses anything larger than this before parsing it.
inline constexpr qint64 FilterPresetMaxBytes = 4 * 1024 * 1024;

// Writes the filter's parameters to path. The previous file stays intact
// until the new one is complete. On failure returns false with a reason.
bool saveFilterPreset(Filter *filter, const QString &path, QString *error = nullptr);
// The parameters a preset file holds, or an invalid variant with a reason
// when the file cannot be read, is not a preset, or is damaged anywhere.
QVariant readFilterPreset(const QString &path, QString *error = nullptr);
// Reads a preset and applies it through Filter::setParameters; only the
// parameters the filter has take effect. A file that fails to read changes
// nothing.
bool loadFilterPreset(Filter *filter, const QString &path, QString *error = nullptr);

// Asks for a preset file name; forSaving picks the save dialog. An empty
// answer means the user cancelled.
using PresetFileAsker = QString (*)(bool forSaving);
// Replaces the file dialogs (tests, scripted runs); null restores them.
// Returns the asker in place before.
PresetFileAsker setPresetFileAsker(PresetFileAsker asker);

// A folder of presets of one kind, named by the user. A name is a plain file
// name (no separators, not hidden, no control characters), so no name can
// reach outside the folder.
class FilterPresetFolder
{
public:
    // suffix without the dot, for example "acp".
    FilterPresetFolder(const QString &folder, const QString &suffix);

    // The user's folder for presets of a kind, under the application's data.
    static QString userFolder(const QString &kind);
    static bool isValidName(const QString &name);

    QString folder() const { return m_folder; }
    QString suffix() const { return m_suffix; }
    // Empty for a name that is not valid.
    QString pathOf(const QString &name) const;
    // The presets in the folder, sorted; files that are not presets by their
    // name (other suffixes, hidden files, links) are left out.
    QStringList names() const;

    bool save(Filter *filter, const QString &name, QString *error = nullptr) const;
    bool load(Filter *filter, const QString &name, QString *error = nullptr) const;
    bool remove(const QString &name, QString *error = nullptr) const;

private:
    QString checkedPath(const QString &name, QString *error) const;

    QString m_folder;
    QString m_suffix;
};

#endif
