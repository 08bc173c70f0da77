#include "FileDialogs.h"

#include <QFileDialog>

namespace {
FileDialogs::OpenRunner &openRunner()
{
    static FileDialogs::OpenRunner instance;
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

FileDialogs::OpenRunner FileDialogs::setOpenRunner(OpenRunner runner)
{
    OpenRunner previous = openRunner();
    openRunner() = std::move(runner);
    return previous;
}
