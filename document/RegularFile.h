#ifndef DAUBRICK_REGULARFILE_H
#define DAUBRICK_REGULARFILE_H

#include <QFile>
#include <QString>

// Opens a file to be read as an image or a project: a regular file only,
// once its links are followed, so that a device, a pipe or a folder is
// refused before a byte of it is read (a pipe with no writer would never
// open, a device may never end). False, with error set when given, when it
// is not one or cannot be opened.
bool openRegularFile(QFile &file, const QString &path, QString *error = nullptr);

#endif
