#ifndef DAUBRICK_FILTERSTROKETEXTURES_H
#define DAUBRICK_FILTERSTROKETEXTURES_H

#include <QString>

#include <functional>

class QImage;

using TextureWriter = std::function<bool(const QString &path, const QImage &image)>;

// Writes the drop and stroke tips of the paint-drop filters (256 x 256 grey,
// 0 full paint, 255 none) and the tileable pencil hatching of the sketch
// filter into the folder of filter textures through save. False when a file
// cannot be written.
bool writeFilterStrokeTextures(const QString &folder, const TextureWriter &save);

#endif
