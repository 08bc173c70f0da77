#ifndef DAUBRICK_IMAGEPROVIDER_H
#define DAUBRICK_IMAGEPROVIDER_H

#include <QImage>
#include <QObject>

// A source of one picture that the image preview item draws and redraws on
// imageChanged().
class ImageProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QImage image() = 0;

public slots:
    virtual void update() {}

signals:
    void imageChanged();
};

// A fixed picture, such as a layer kind's icon.
class IconProvider : public ImageProvider
{
    Q_OBJECT
public:
    explicit IconProvider(const QString &path, QObject *parent = nullptr);
    // A picture made in memory rather than loaded.
    explicit IconProvider(const QImage &image, QObject *parent = nullptr);

    QImage image() override;

private:
    QString m_path;
    QImage m_image;
    bool m_loaded = false;
};

#endif
