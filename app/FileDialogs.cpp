/*
 * Each request goes to the installed runner if there is one, and otherwise to Qt's static dialog
 * functions. The runners live in function-local statics, shared by the whole process and empty at
 * first; a setter swaps one and returns the last, so that a caller can put it back.
 */
#include "FileDialogs.h"

#include <QFileDialog>

namespace {
FileDialogs::OpenRunner &openRunner()
{
    static FileDialogs::OpenRunner instance;
    return instance;
}

FileDialogs::SaveRunner &saveRunner()
{
    static FileDialogs::SaveRunner instance;
    return instance;
}
} // namespace

QStringList FileDialogs::openFileNames(const Request &request)
{
    if (openRunner())
        return openRunner()(request);
    QString selected = request.selectedFilter;
    return QFileDialog::getOpenFileNames(request.parent, request.caption, request.folder, request.filters,
                                         &selected);
}

QString FileDialogs::saveFileName(const Request &request)
{
    if (saveRunner())
        return saveRunner()(request);
    // Qt writes the final filter back through this pointer, so a copy is passed.
    QString selected = request.selectedFilter;
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.folder, request.filters,
                                        selected.isEmpty() ? nullptr : &selected);
}

FileDialogs::OpenRunner FileDialogs::setOpenRunner(OpenRunner runner)
{
    OpenRunner previous = openRunner();
    openRunner() = std::move(runner);
    return previous;
}

FileDialogs::SaveRunner FileDialogs::setSaveRunner(SaveRunner runner)
{
    SaveRunner previous = saveRunner();
    saveRunner() = std::move(runner);
    return previous;
}
