// The recently used files and folders: the Recent submenu, the welcome
// screen's list and the folders the file dialogs start in.
#include "Daubrick.h"

#include "MainWindowForm.h"
#include "Project.h"
#include "RecentItem.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSettings>

namespace {
const char *const recentFilesKey = "RecentFiles";
const char *const recentDirsKey = "RecentDirs";
constexpr int recentFileCount = 8;
constexpr int recentDirCount = 5;

QStringList storedRecentFiles()
{
    return QSettings().value(QLatin1String(recentFilesKey)).toStringList();
}
} // namespace

void Daubrick::addRecentFile(Project *project)
{
    if (!project || project->filename().isEmpty())
        return;
    // A project without a file (an untitled one exported to a flat format)
    // has nothing to reopen; an empty entry would only push a real file off
    // the list.
    const QString path = QFileInfo(project->filename()).canonicalFilePath();
    if (path.isEmpty())
        return;

    // The cached preview is rewritten at every open and save. A project just
    // opened has not drawn its thumbnail yet: its preview is written once it
    // has, while the file is still on the list.
    if (!project->thumbnailDirty) {
        RecentItem(path).savePreviewFromProject(project);
    } else {
        QPointer<Project> guard(project);
        connect(
            project, &Project::thumbChanged, this,
            [guard, path] {
                if (guard && storedRecentFiles().contains(path))
                    RecentItem(path).savePreviewFromProject(guard);
            },
            Qt::SingleShotConnection);
    }

    QStringList files = storedRecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > recentFileCount) {
        RecentItem(files.last()).deletePreview();
        files.removeLast();
    }
    QSettings().setValue(QLatin1String(recentFilesKey), files);
    updateRecentFilesMenu();
}

void Daubrick::addRecentDir(const QString &folder)
{
    const QString path = QDir(folder).canonicalPath();
    if (path.isEmpty())
        return;
    QSettings settings;
    QStringList dirs = settings.value(QLatin1String(recentDirsKey)).toStringList();
    dirs.removeAll(path);
    dirs.prepend(path);
    while (dirs.size() > recentDirCount)
        dirs.removeLast();
    settings.setValue(QLatin1String(recentDirsKey), dirs);
}

void Daubrick::createRecentFileActions()
{
    for (int i = 0; i < recentFileCount; ++i) {
        auto *action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &Daubrick::onOpenRecentFile);
        m_form->menuRecent->addAction(action);
        m_filterEditDisabledActions.append(action);
        m_recentFileActions.append(action);
    }
    m_form->menuRecent->addSeparator();
    QAction *clear = m_form->menuRecent->addAction(tr("Clear Recent Files"));
    connect(clear, &QAction::triggered, this, &Daubrick::onClearRecentFiles);
    updateRecentFilesMenu();
}

void Daubrick::updateRecentFilesMenu()
{
    const QStringList files = storedRecentFiles();
    m_recentProjects.deleteAll();
    int shown = 0;
    // Files that are gone are skipped but stay on the list: the disk they
    // are on may only be away for now.
    for (const QString &entry : files.mid(0, recentFileCount)) {
        const QString path = QFileInfo(entry).absoluteFilePath();
        auto *item = new RecentItem(path);
        if (!item->isValid() || shown >= m_recentFileActions.size()) {
            delete item;
            continue;
        }
        QAction *action = m_recentFileActions.at(shown);
        // An ampersand of the name is shown, not taken as the entry's key.
        QString name = QFileInfo(entry).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        action->setText(tr("&%1 %2").arg(QString::number(shown + 1), name));
        action->setData(path);
        action->setVisible(true);
        item->loadPreview();
        m_recentProjects.append(item);
        ++shown;
    }
    for (int i = shown; i < m_recentFileActions.size(); ++i)
        m_recentFileActions.at(i)->setVisible(false);
    m_form->menuRecent->setEnabled(shown > 0);
}

void Daubrick::onOpenRecentFile()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        openProject(action->data().toString());
}

void Daubrick::onClearRecentFiles()
{
    // Every cached preview goes, those of files since deleted too.
    const QStringList files = storedRecentFiles();
    QSettings().setValue(QLatin1String(recentFilesKey), QStringList());
    for (const QString &entry : files)
        RecentItem(entry).deletePreview();
    updateRecentFilesMenu();
}
