#ifndef DAUBRICK_SELECTCOLOURFILTERS_H
#define DAUBRICK_SELECTCOLOURFILTERS_H

#include "Filter.h"

#include <QColor>
#include <memory>

// Selection filters that write the selection mask from the project's
// composite: by distance to a colour, or from one channel.
//
// Their tiles run on the pool while a compositing pass holds the project
// mutex, so they never ask the project for its composite: binding the
// filter to a target copies the composite on the GUI thread, and every pass
// reads that copy. Without a project (a bare surface) they read the pass
// source instead.
class CompositeSelectionFilter : public PointFilter
{
    Q_OBJECT
public:
    using PointFilter::PointFilter;

    bool isSelectionFilter() override { return true; }
    void initForTarget(Project *project, ImageSurfaceBase *target) override;

protected:
    // The copy of the composite taken when the filter was bound; null when
    // there is none.
    std::shared_ptr<const ImageSurfaceBase> composite() const;

private:
    // Passes are prepared off the GUI thread while a new bind may replace
    // the copy.
    mutable QMutex m_compositeLock;
    std::shared_ptr<const ImageSurfaceBase> m_composite;
};

class SelectColourFilter : public CompositeSelectionFilter
{
    Q_OBJECT
    Q_PROPERTY(QColor targetCol READ targetCol WRITE setTargetCol NOTIFY targetColChanged)
    Q_PROPERTY(float tolerance READ tolerance WRITE setTolerance NOTIFY toleranceChanged)
    Q_PROPERTY(float softness READ softness WRITE setSoftness NOTIFY softnessChanged)
public:
    SelectColourFilter();

    QColor targetCol() const { return m_targetCol; }
    void setTargetCol(const QColor &c);
    float tolerance() const { return m_tolerance; }
    void setTolerance(float v);
    float softness() const { return m_softness; }
    void setSoftness(float v);

    // The mask pixel of one composite pixel.
    static unsigned int selectPixel(unsigned int pixel, QRgb target, float tolerance, float softness);

    QString controls() override;
    int cursorIndex() override { return 23; }
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void targetColChanged();
    void toleranceChanged();
    void softnessChanged();

private:
    QColor m_targetCol = QColor(0, 0, 0);
    float m_tolerance = 0.25f;
    float m_softness = 0.25f;
};

class SelectFromChannelFilter : public CompositeSelectionFilter
{
    Q_OBJECT
    Q_PROPERTY(Channels channel READ channel WRITE setChannel NOTIFY channelChanged)
public:
    // Stored in presets and projects, which may hold any int: every int is a
    // value of the type, and one outside the names gives opaque black.
    enum Channels : int { Red = 0, Green = 1, Blue = 2, Alpha = 3 };
    Q_ENUM(Channels)

    SelectFromChannelFilter();

    Channels channel() const { return m_channel; }
    void setChannel(Channels c);

    static unsigned int channelPixel(unsigned int pixel, int channel);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void channelChanged();

private:
    Channels m_channel = Red;
};

#endif
