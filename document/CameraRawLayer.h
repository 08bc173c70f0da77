#ifndef DAUBRICK_CAMERARAWLAYER_H
#define DAUBRICK_CAMERARAWLAYER_H

#include "Layer.h"
#include "RawDevelopSettings.h"
#include "ToneEQLevels.h"

#include <QByteArray>
#include <QImage>

#include <FreeImage.h>

class IconProvider;

// The settings auto exposure derives from a luminance histogram.
struct AutoExposureSettings
{
    float exposure = 0.0f;
    float blackLevel = 0.0f;
    float recovery = 0.0f;
    float fillLight = 0.0f;
};

// The position in 0..1 below which the given fraction of a 64-bin histogram
// lies, interpolated within its bin; 1 when no bin reaches it.
float histogramPercentile64(const int bins[64], float fraction);
AutoExposureSettings autoExposureFromHistogram(const int bins[64]);

// A camera raw photograph kept as decoded linear 16-bit RGB and developed
// every time it is composited; the develop settings are layer properties and
// only ever rebuild lookup tables. Four halved copies of the raw image let
// reduced views develop from a smaller bitmap.
//
// The raw bitmap and its levels change only under the project mutex, so a
// compositing pass never sees them change.
class CameraRawLayer : public Layer
{
    Q_OBJECT
    Q_PROPERTY(float aperture READ aperture CONSTANT)
    Q_PROPERTY(float focalLength READ focalLength CONSTANT)
    Q_PROPERTY(float shutterSpeed READ shutterSpeed CONSTANT)
    Q_PROPERTY(float iso READ iso CONSTANT)
    Q_PROPERTY(float exposure READ exposure WRITE setExposure NOTIFY exposureChanged)
    Q_PROPERTY(float blackLevel READ blackLevel WRITE setBlackLevel NOTIFY blackLevelChanged)
    Q_PROPERTY(float fillLight READ fillLight WRITE setFillLight NOTIFY fillLightChanged)
    Q_PROPERTY(float recovery READ recovery WRITE setRecovery NOTIFY recoveryChanged)
    Q_PROPERTY(float temperatureAdjust READ temperatureAdjust WRITE setTemperatureAdjust NOTIFY temperatureAdjustChanged)
    Q_PROPERTY(float vibrance READ vibrance WRITE setVibrance NOTIFY vibranceChanged)
    Q_PROPERTY(float contrast READ contrast WRITE setContrast NOTIFY contrastChanged)
    Q_PROPERTY(float clarity READ clarity WRITE setClarity NOTIFY clarityChanged)
    Q_PROPERTY(float crossProcess READ crossProcess WRITE setCrossProcess NOTIFY crossProcessChanged)
    Q_PROPERTY(ToneEQLevels *rgbLevels READ rgbLevels NOTIFY levelsChanged)
    Q_PROPERTY(ToneEQLevels *redLevels READ redLevels NOTIFY levelsChanged)
    Q_PROPERTY(ToneEQLevels *greenLevels READ greenLevels NOTIFY levelsChanged)
    Q_PROPERTY(ToneEQLevels *blueLevels READ blueLevels NOTIFY levelsChanged)
public:
    static constexpr int mipLevelCount = 4;

    // Takes the bitmap over (null for a layer a file reader fills later).
    // Bitmaps of another kind are converted to 16-bit RGB.
    CameraRawLayer(Project *project, FIBITMAP *bitmap, QObject *parent = nullptr);
    ~CameraRawLayer() override;

    float aperture() const { return m_aperture; }
    float focalLength() const { return m_focalLength; }
    float shutterSpeed() const { return m_shutterSpeed; }
    float iso() const { return m_iso; }
    // For the file reader and duplicates; the decode sets them itself.
    void setShotInformation(float aperture, float focalLength, float shutterSpeed, float iso);

    float exposure() const { return m_settings.exposure.load(std::memory_order_relaxed); }
    float blackLevel() const { return m_settings.blackLevel.load(std::memory_order_relaxed); }
    float fillLight() const { return m_settings.fillLight.load(std::memory_order_relaxed); }
    float recovery() const { return m_settings.recovery.load(std::memory_order_relaxed); }
    float temperatureAdjust() const { return m_settings.temperatureAdjust.load(std::memory_order_relaxed); }
    float vibrance() const { return m_settings.vibrance.load(std::memory_order_relaxed); }
    float contrast() const { return m_settings.contrast.load(std::memory_order_relaxed); }
    float clarity() const { return m_settings.clarity.load(std::memory_order_relaxed); }
    float crossProcess() const { return m_settings.crossProcess.load(std::memory_order_relaxed); }
    void setExposure(float value);
    void setBlackLevel(float value);
    void setFillLight(float value);
    void setRecovery(float value);
    void setTemperatureAdjust(float value);
    void setVibrance(float value);
    void setContrast(float value);
    void setClarity(float value);
    void setCrossProcess(float value);

    ToneEQLevels *rgbLevels() const { return m_settings.rgbLevels; }
    ToneEQLevels *redLevels() const { return m_settings.redLevels; }
    ToneEQLevels *greenLevels() const { return m_settings.greenLevels; }
    ToneEQLevels *blueLevels() const { return m_settings.blueLevels; }

    RawDevelopSettings &developSettings() { return m_settings; }
    const RawDevelopSettings &developSettings() const { return m_settings; }

    // The raw bitmap (level 0) or one of its halved copies (1..4); null when
    // missing.
    FIBITMAP *levelBitmap(int level) const;
    FIBITMAP *rawBitmap() const { return m_raw; }
    QSize rawSize() const { return QSize(m_width, m_height); }
    QRect rawBounds() const;

    // Adopts the bitmap as raw bitmap at (0, 0); the levels are left alone.
    // A null bitmap changes nothing; one that cannot be made 16-bit RGB is
    // released and changes nothing either.
    void setSourceBitmap(FIBITMAP *bitmap);
    void buildMipLevels();
    static int levelForScale(int step);
    // A copy of the raw bitmap for undo; null when there is none or no memory.
    FIBITMAP *cloneRawBitmap() const;
    // Replaces the raw bitmap by a copy of bitmap placed at rect's top-left.
    // Nothing changes when bitmap is null or cannot be copied.
    void setRawBitmap(FIBITMAP *bitmap, const QRect &rect);

    QImage renderThumbnail(int size);
    void updateThumbnail();

    // One channel (0 red, 1 green, 2 blue) of a rectangle as the project file
    // stores it: 16-bit big-endian samples, the lowest bits masked off. Empty
    // when the rectangle is not inside the raw bitmap.
    QByteArray tileChannelData(int x, int y, int w, int h, int channel) const;
    // Returns false, changing nothing, when the rectangle is not inside the
    // raw bitmap or the bytes are too few.
    bool setTileChannelData(int x, int y, int w, int h, int channel, const QByteArray &bytes);

    Q_INVOKABLE void autoExpose();

    // Develop r into destination from a level bitmap; the caller ran
    // RawDevelopSettings::prepare.
    void developTile(FIBITMAP *level, ImageSurfaceBase *destination, const StepRect &r) const;
    unsigned int developPixel(int x, int y, int level) const;

    ImageProvider *layerThumbnail() override;
    QRect bounds() override;
    ImageSurfaceBase *translate(const QPoint &offset) override;
    void resizeCanvas(const QRect &rect, bool clip) override;
    void resizeImage(const QRect &oldRect, const QRect &newRect) override;
    void rotateFlip(int code) override;
    // Null when the raw bitmap cannot be copied.
    Layer *duplicate() override;
    void prepareForComposite() override;
    ImageSurfaceBase *sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                    const StepRect &r) override;

signals:
    void exposureChanged();
    void blackLevelChanged();
    void fillLightChanged();
    void recoveryChanged();
    void temperatureAdjustChanged();
    void vibranceChanged();
    void contrastChanged();
    void clarityChanged();
    void crossProcessChanged();
    void levelsChanged();

private:
    using Notifier = void (CameraRawLayer::*)();
    void setParameter(std::atomic<float> &parameter, float value, Notifier notify);
    void releaseMipLevels();
    // Develops r into destination from a bitmap whose pixel (0, 0) lies at
    // origin and which covers source, read at level shift.
    void developRegion(FIBITMAP *bitmap, int shift, const QPoint &origin, const QRect &source,
                       ImageSurfaceBase *destination, const StepRect &r) const;
    // The finest level not finer than wanted that exists, and its number.
    FIBITMAP *usableLevel(int wanted, int *level) const;
    void replaceRaw(FIBITMAP *bitmap, const QPoint &position);

    int m_x = 0;
    int m_y = 0;
    int m_width = -1;
    int m_height = -1;
    FIBITMAP *m_raw = nullptr;
    FIBITMAP *m_mips[mipLevelCount] = {nullptr, nullptr, nullptr, nullptr};
    IconProvider *m_thumbnail = nullptr;
    float m_aperture = 0.0f;
    float m_focalLength = 0.0f;
    float m_shutterSpeed = 0.0f;
    float m_iso = 0.0f;
    RawDevelopSettings m_settings;
};

#endif
