#ifndef DAUBRICK_FILEDIALOGS_H
#define DAUBRICK_FILEDIALOGS_H

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every file dialog of the window goes through here, so that tests can answer
// it without a native or modal dialog blocking them.
class FileDialogs
{
public:
    struct Request
    {
        QWidget *parent = nullptr;
        QString caption;
        // The folder an Open dialog starts in; the path a Save dialog
        // proposes.
        QString folder;
        // Filters joined by ";;", and the one shown first (none when empty).
        QString filters;
        QString selectedFilter;
    };

    // The files the user chose, in the dialog's order; empty when cancelled.
    static QStringList openFileNames(const Request &request);
    // The file to write; empty when cancelled. The dialog itself asks before
    // an existing file is chosen.
    static QString saveFileName(const Request &request);

    using OpenRunner = std::function<QStringList(const Request &request)>;
    // Returns the runner that was installed before; an empty one restores
    // the real dialog.
    static OpenRunner setOpenRunner(OpenRunner runner);

    using SaveRunner = std::function<QString(const Request &request)>;
    // As setOpenRunner, for the Save dialog.
    static SaveRunner setSaveRunner(SaveRunner runner);
};

#endif
