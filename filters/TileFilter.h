#ifndef DAUBRICK_TILEFILTER_H
#define DAUBRICK_TILEFILTER_H

#include "Filter.h"

// Fills the whole image with copies of the target's content, repeated from
// the target's own origin and shifted by an offset: a layer smaller than the
// image becomes a wallpaper.
class TileFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(int xOffset READ xOffset WRITE setXOffset NOTIFY xOffsetChanged)
    Q_PROPERTY(int yOffset READ yOffset WRITE setYOffset NOTIFY yOffsetChanged)
public:
    TileFilter();

    // Pixels, -10000..10000.
    int xOffset() const { return m_xOffset; }
    void setXOffset(int offset);
    int yOffset() const { return m_yOffset; }
    void setYOffset(int offset);

    QRect affectedRect(const QRect &input) override { return input; }
    bool coversWholeImage() override { return true; }
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void xOffsetChanged();
    void yOffsetChanged();

private:
    int m_xOffset = 0;
    int m_yOffset = 0;
};

#endif
