#include "ImageProvider.h"

IconProvider::IconProvider(const QString &path, QObject *parent)
    : ImageProvider(parent), m_path(path)
{
}

IconProvider::IconProvider(const QImage &image, QObject *parent)
    : ImageProvider(parent), m_image(image), m_loaded(true)
{
}

QImage IconProvider::image()
{
    // Loaded on first use: most icons are never shown.
    if (!m_loaded) {
        m_image = QImage(m_path);
        m_loaded = true;
    }
    return m_image;
}
