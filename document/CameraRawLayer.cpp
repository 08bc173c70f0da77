/*
 * Develops a stored raw picture into 32-bit pixels on demand and keeps its bitmap, halved levels
 * and position in step with edits to the canvas. Geometry edits make a new bitmap first, then swap
 * it in through replaceRaw, rebuild the levels and ask for a thumbnail. A compositing pass runs
 * prepareForComposite and then sourceSurface, which picks a level for the step and hands it to
 * developRegion. That method only looks samples up through m_settings, so prepare must have run
 * before any pixel is developed. The tile methods move single channels in and out of the full-size
 * bitmap.
 */
#include "CameraRawLayer.h"

#include "ImageSurface.h"
#include "Project.h"
#include "RawBitmap.h"

#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Commands reach the layer with the project mutex held; the GUI thread may
// call in without it. The mutex is recursive, so taking it again is harmless.
std::optional<QMutexLocker<Tsan::RecursiveMutex>> lockProject(Project *project)
{
    // Without a project the result is empty and nothing is locked. Callers must keep it in a named
    // variable, because the mutex is released as soon as it is destroyed.
    std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
    if (project)
        locker.emplace(&project->projectMutex);
    return locker;
}

// A float position scaled for a resize, or nullopt when it would not fit.
std::optional<int> scaledInt(int value, float factor)
{
    // 2147483520 is the largest float below 2^31. The negated comparison also refuses NaN, and
    // converting either a NaN or a larger value to int would be undefined.
    const float v = float(value) * factor;
    if (!(std::fabs(v) < 2147483520.0f))
        return std::nullopt;
    return int(v);
}

} // namespace

CameraRawLayer::CameraRawLayer(Project *project, FIBITMAP *bitmap, QObject *parent)
    : Layer(LayerType_CameraRaw, project, parent)
{
    // All four curves report through the one levelsChanged signal, so a listener can't tell from
    // it which curve moved.
    for (ToneEQLevels *levels : {rgbLevels(), redLevels(), greenLevels(), blueLevels()}) {
        connect(levels, &ToneEQLevels::valueChanged, this, &CameraRawLayer::levelsChanged);
        connect(levels, &ToneEQLevels::valueChanged, this, &Layer::layerParamChanged);
    }
    if (!bitmap)
        return;
    // Read before the bitmap is handed over, since adopting it may convert or release it.
    const ShotInformation shot = readShotInformation(bitmap);
    setShotInformation(shot.aperture, shot.focalLength, shot.shutterSpeed, shot.iso);
    setSourceBitmap(bitmap);
    buildMipLevels();
    updateThumbnail();
}

CameraRawLayer::~CameraRawLayer()
{
    // The levels are bitmaps of their own, so each is unloaded separately from m_raw.
    releaseMipLevels();
    if (m_raw)
        FreeImage_Unload(m_raw);
    delete m_thumbnail;
}

// Emits nothing: the four properties are declared CONSTANT, so bindings that have already read
// them won't see a later change.
void CameraRawLayer::setShotInformation(float aperture, float focalLength, float shutterSpeed, float iso)
{
    m_aperture = aperture;
    m_focalLength = focalLength;
    m_shutterSpeed = shutterSpeed;
    m_iso = iso;
}

// Common path of the nine setters. NaN is refused because it never equals itself, so it would pass
// the equality test each time and signal without end. An equal value returns silently, which lets
// two-way bindings settle. Values are not clamped here.
void CameraRawLayer::setParameter(std::atomic<float> &parameter, float value, Notifier notify)
{
    // Written without the project mutex: the next pass picks the value up in
    // prepareForComposite.
    if (std::isnan(value) || value == parameter.load(std::memory_order_relaxed))
        return;
    // Stored before the signals, so a slot that reads the property back gets the new value.
    parameter.store(value, std::memory_order_relaxed);
    emit(this->*notify)();
    emit layerParamChanged();
}

void CameraRawLayer::setExposure(float value)
{
    setParameter(m_settings.exposure, value, &CameraRawLayer::exposureChanged);
}

void CameraRawLayer::setBlackLevel(float value)
{
    setParameter(m_settings.blackLevel, value, &CameraRawLayer::blackLevelChanged);
}

void CameraRawLayer::setFillLight(float value)
{
    setParameter(m_settings.fillLight, value, &CameraRawLayer::fillLightChanged);
}

void CameraRawLayer::setRecovery(float value)
{
    setParameter(m_settings.recovery, value, &CameraRawLayer::recoveryChanged);
}

void CameraRawLayer::setTemperatureAdjust(float value)
{
    setParameter(m_settings.temperatureAdjust, value, &CameraRawLayer::temperatureAdjustChanged);
}

void CameraRawLayer::setVibrance(float value)
{
    setParameter(m_settings.vibrance, value, &CameraRawLayer::vibranceChanged);
}

void CameraRawLayer::setContrast(float value)
{
    setParameter(m_settings.contrast, value, &CameraRawLayer::contrastChanged);
}

void CameraRawLayer::setClarity(float value)
{
    setParameter(m_settings.clarity, value, &CameraRawLayer::clarityChanged);
}

void CameraRawLayer::setCrossProcess(float value)
{
    setParameter(m_settings.crossProcess, value, &CameraRawLayer::crossProcessChanged);
}

// Level 1 is m_mips[0], and numbers above 4 give the last entry: level 7 reads m_mips[3]. The
// result is null when that level was not built.
FIBITMAP *CameraRawLayer::levelBitmap(int level) const
{
    if (level <= 0)
        return m_raw;
    return m_mips[std::min(level, mipLevelCount) - 1];
}

// Starts at the wanted level and steps towards the full-size bitmap until one exists: with 3
// wanted and only 0 to 2 built, it returns level 2. Callers must shift coordinates by the number
// written to level, not by the one they asked for, or they would read the wrong place.
FIBITMAP *CameraRawLayer::usableLevel(int wanted, int *level) const
{
    for (int l = std::clamp(wanted, 0, mipLevelCount); l >= 0; --l) {
        if (FIBITMAP *bitmap = levelBitmap(l)) {
            *level = l;
            return bitmap;
        }
    }
    *level = 0;
    return nullptr;
}

QRect CameraRawLayer::rawBounds() const
{
    if (!m_raw)
        return QRect();
    return QRect(m_x, m_y, m_width, m_height);
}

// Takes ownership of bitmap, which must not be null, and frees the old one. Width and height
// always come from the bitmap itself. The halved levels still show the old picture until
// buildMipLevels runs.
void CameraRawLayer::replaceRaw(FIBITMAP *bitmap, const QPoint &position)
{
    if (m_raw && m_raw != bitmap)
        FreeImage_Unload(m_raw);
    m_raw = bitmap;
    m_width = int(FreeImage_GetWidth(bitmap));
    m_height = int(FreeImage_GetHeight(bitmap));
    m_x = position.x();
    m_y = position.y();
}

void CameraRawLayer::setSourceBitmap(FIBITMAP *bitmap)
{
    if (!bitmap || bitmap == m_raw)
        return;
    FIBITMAP *raw = adoptAsRawBitmap(bitmap);
    if (!raw)
        return;
    replaceRaw(raw, QPoint(0, 0));
}

void CameraRawLayer::releaseMipLevels()
{
    for (FIBITMAP *&level : m_mips) {
        if (level)
            FreeImage_Unload(level);
        // Cleared so that a later release, or a build that stops early, can't leave a pointer to a
        // freed bitmap.
        level = nullptr;
    }
}

// Each level is made from the one before, so a raw 4000 pixels wide gives 2000, 1000, 500 and 250.
// When a halving fails the loop stops and the remaining levels stay null, which usableLevel copes
// with.
void CameraRawLayer::buildMipLevels()
{
    releaseMipLevels();
    FIBITMAP *previous = m_raw;
    for (FIBITMAP *&level : m_mips) {
        if (!previous)
            break;
        level = halvedRawBitmap(previous);
        previous = level;
    }
}

// Base-2 logarithm of the step, rounded down and capped at 4: step 1 gives 0, 2 and 3 give 1, 8
// gives 3, and both 16 and 32 give 4. Rounding down never picks a bitmap coarser than the view
// needs.
int CameraRawLayer::levelForScale(int step)
{
    if (step <= 1)
        return 0;
    int level = 0;
    while (step > 1 && level < mipLevelCount) {
        step >>= 1;
        ++level;
    }
    return level;
}

FIBITMAP *CameraRawLayer::cloneRawBitmap() const
{
    return m_raw ? FreeImage_Clone(m_raw) : nullptr;
}

void CameraRawLayer::setRawBitmap(FIBITMAP *bitmap, const QRect &rect)
{
    if (!bitmap)
        return;
    // Held to the end of the method, so a compositing pass can't run between the bitmap's
    // replacement and the rebuilt levels.
    const auto locker = lockProject(m_project);
    // Works on a clone, so the caller still owns its bitmap and can apply it again.
    FIBITMAP *copy = adoptAsRawBitmap(FreeImage_Clone(bitmap));
    if (!copy)
        return;
    // The rectangle places the image; its size is the bitmap's own, so the
    // two can never disagree.
    replaceRaw(copy, rect.topLeft());
    buildMipLevels();
}

ImageProvider *CameraRawLayer::layerThumbnail()
{
    return m_thumbnail;
}

// QRect takes inclusive corners, hence the -1. Before a bitmap is set the width and height are -1,
// which makes the rectangle invalid.
QRect CameraRawLayer::bounds()
{
    return QRect(QPoint(m_x, m_y), QPoint(m_x + m_width - 1, m_y + m_height - 1));
}

ImageSurfaceBase *CameraRawLayer::translate(const QPoint &offset)
{
    ImageSurfaceBase *moved = Layer::translate(offset);
    m_x += offset.x();
    m_y += offset.y();
    return moved;
}

// The new canvas starts at rect's top-left, so a layer at x 150 moves to 50 when rect starts at
// 100. The raw bitmap is not cropped here, even with clip set, so picture parts outside the canvas
// are kept.
void CameraRawLayer::resizeCanvas(const QRect &rect, bool clip)
{
    Layer::resizeCanvas(rect, clip);
    m_x -= rect.left();
    m_y -= rect.top();
    updateThumbnail();
}

void CameraRawLayer::resizeImage(const QRect &oldRect, const QRect &newRect)
{
    Layer::resizeImage(oldRect, newRect);
    // An empty old rectangle would divide by zero below.
    if (oldRect.width() <= 0 || oldRect.height() <= 0 || !m_raw)
        return;
    const float fx = float(newRect.width()) / float(oldRect.width());
    const float fy = float(newRect.height()) / float(oldRect.height());
    // All four values are worked out before anything is replaced, so one that doesn't fit leaves
    // bitmap and position as they were. Fractions are cut towards zero: at a factor of 0.25, x 30
    // becomes 7 and -30 becomes -7.
    const std::optional<int> w = scaledInt(m_width, fx);
    const std::optional<int> h = scaledInt(m_height, fy);
    const std::optional<int> x = scaledInt(m_x, fx);
    const std::optional<int> y = scaledInt(m_y, fy);
    if (!w || !h || !x || !y)
        return;
    // A side that shrinks to 0 is kept at one pixel. The scaled bitmap replaces the raw one, so
    // successive resizes each start from the previous result.
    FIBITMAP *scaled = FreeImage_Rescale(m_raw, std::max(1, *w), std::max(1, *h), FILTER_BICUBIC);
    if (!scaled)
        return;
    replaceRaw(scaled, QPoint(*x, *y));
    buildMipLevels();
    updateThumbnail();
}

void CameraRawLayer::rotateFlip(int code)
{
    Layer::rotateFlip(code);
    if (!m_project || !m_raw)
        return;
    const int W = m_project->width;
    const int H = m_project->height;
    // m_x to m_height are copied first because replaceRaw overwrites them.
    const int x = m_x;
    const int y = m_y;
    const int w = m_width;
    const int h = m_height;
    // The canvas-centred placement every layer kind follows.
    QPoint position;
    FIBITMAP *turned = nullptr;
    switch (code) {
    case 0:
        turned = rotatedRawBitmap(m_raw, 90);
        // A clockwise quarter turn about the canvas centre. On a 100 by 60 canvas, a 20 by 10
        // picture at (10, 5) lands at (20 + 45, -20 + 10) = (65, -10).
        position = QPoint((W / 2 - H / 2) + (H - y - h), (H / 2 - W / 2) + x);
        break;
    case 1:
        turned = rotatedRawBitmap(m_raw, 180);
        position = QPoint(W - x - w, H - y - h);
        break;
    case 2:
        turned = rotatedRawBitmap(m_raw, 270);
        // The counterclockwise counterpart: the same picture lands at (5 + 20, -20 + 70) = (25,
        // 50).
        position = QPoint(y + (W / 2 - H / 2), (H / 2 - W / 2) + (W - x - w));
        break;
    case 3:
        turned = flippedRawBitmap(m_raw, true);
        position = QPoint(W - x - w, y);
        break;
    case 4:
        turned = flippedRawBitmap(m_raw, false);
        position = QPoint(x, H - y - h);
        break;
    default:
        return;
    }
    if (!turned)
        return;
    replaceRaw(turned, position);
    buildMipLevels();
    updateThumbnail();
}

Layer *CameraRawLayer::duplicate()
{
    FIBITMAP *copy = cloneRawBitmap();
    // A null copy is an error only when there was a bitmap to copy; a layer without one is
    // duplicated empty.
    if (m_raw && !copy)
        return nullptr;
    auto *layer = new CameraRawLayer(m_project, copy);
    // Overrides what the constructor read from the cloned bitmap, so values supplied through
    // setShotInformation carry over.
    layer->setShotInformation(m_aperture, m_focalLength, m_shutterSpeed, m_iso);
    layer->setExposure(exposure());
    layer->setBlackLevel(blackLevel());
    layer->setFillLight(fillLight());
    layer->setRecovery(recovery());
    layer->setTemperatureAdjust(temperatureAdjust());
    layer->setVibrance(vibrance());
    layer->setContrast(contrast());
    layer->setClarity(clarity());
    layer->setCrossProcess(crossProcess());
    // The curves are copied by value, as each layer has its own ToneEQLevels objects.
    layer->rgbLevels()->fromVariant(rgbLevels()->toVariant());
    layer->redLevels()->fromVariant(redLevels()->toVariant());
    layer->greenLevels()->fromVariant(greenLevels()->toVariant());
    layer->blueLevels()->fromVariant(blueLevels()->toVariant());
    // The copy's size is its bitmap's; only the place is copied.
    layer->m_x = m_x;
    layer->m_y = m_y;
    layer->copyPropertiesFrom(this);
    return layer;
}

void CameraRawLayer::prepareForComposite()
{
    m_settings.prepare();
}

// Ignores the surface below, as the pixels come from the raw bitmap alone. A null result means
// there is no bitmap or no scratch surface to develop into.
ImageSurfaceBase *CameraRawLayer::sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *,
                                                const StepRect &r)
{
    int level = 0;
    FIBITMAP *bitmap = usableLevel(levelForScale(r.step), &level);
    if (!bitmap || !scratch)
        return nullptr;
    developRegion(bitmap, level, QPoint(m_x, m_y), rawBounds(), scratch, r);
    return scratch;
}

// Derives the shift from r.step without checking it against the bitmap, so level must be the one
// levelForScale(r.step) names. There is no fallback to a finer level as in sourceSurface.
void CameraRawLayer::developTile(FIBITMAP *level, ImageSurfaceBase *destination, const StepRect &r) const
{
    developRegion(level, levelForScale(r.step), QPoint(m_x, m_y), rawBounds(), destination, r);
}

void CameraRawLayer::developRegion(FIBITMAP *bitmap, int shift, const QPoint &origin, const QRect &source,
                                   ImageSurfaceBase *destination, const StepRect &r) const
{
    if (!destination)
        return;
    // Cleared before any early return, so whatever the picture doesn't cover ends up empty instead
    // of keeping old pixels.
    destination->clearRect(r);
    if (!bitmap)
        return;
    QRect area = r.rect() & source & destination->bounds();
    if (area.isEmpty())
        return;
    area = alignToStep(r, area);
    if (area.isEmpty())
        return;
    const qint64 wL = FreeImage_GetWidth(bitmap);
    const qint64 hL = FreeImage_GetHeight(bitmap);
    if (wL <= 0 || hL <= 0)
        return;
    const int n = std::max(r.step, 1);
    for (int y = area.top(); y <= area.bottom(); y += n) {
        const qint64 row = std::clamp((qint64(y) - origin.y()) >> shift, qint64(0), hL - 1);
        const auto *samples = reinterpret_cast<const FIRGB16 *>(FreeImage_GetScanLine(bitmap, int(row)));
        unsigned int *out = destination->pixelPtr(area.left(), y);
        // Only one pixel in every n is written; those between stay cleared. out advances with x so
        // the two always name the same pixel.
        for (int x = area.left(); x <= area.right(); x += n, out += n) {
            const qint64 column = std::clamp((qint64(x) - origin.x()) >> shift, qint64(0), wL - 1);
            const FIRGB16 &s = samples[column];
            *out = m_settings.developSample(s.red, s.green, s.blue);
        }
    }
}

// A point outside the picture gives the nearest edge pixel, because the coordinates are clamped; 0
// is returned only when there is no usable bitmap. The settings must already be prepared.
unsigned int CameraRawLayer::developPixel(int x, int y, int level) const
{
    int shift = 0;
    FIBITMAP *bitmap = usableLevel(level, &shift);
    if (!bitmap)
        return 0;
    const qint64 wL = FreeImage_GetWidth(bitmap);
    const qint64 hL = FreeImage_GetHeight(bitmap);
    if (wL <= 0 || hL <= 0)
        return 0;
    const qint64 row = std::clamp((qint64(y) - m_y) >> shift, qint64(0), hL - 1);
    const qint64 column = std::clamp((qint64(x) - m_x) >> shift, qint64(0), wL - 1);
    const auto *samples = reinterpret_cast<const FIRGB16 *>(FreeImage_GetScanLine(bitmap, int(row)));
    const FIRGB16 &s = samples[column];
    return m_settings.developSample(s.red, s.green, s.blue);
}

QImage CameraRawLayer::renderThumbnail(int size)
{
    if (size <= 0)
        return QImage();
    const auto locker = lockProject(m_project);
    int level = 0;
    // Starts from the coarsest level there is, which keeps the rescale cheap.
    FIBITMAP *smallest = usableLevel(mipLevelCount, &level);
    if (!smallest)
        return QImage();
    const float w4 = float(FreeImage_GetWidth(smallest));
    const float h4 = float(FreeImage_GetHeight(smallest));
    // The longer side gets size and the other follows: at 160, a 300 by 200 picture becomes 160 by
    // 106. A very long panorama could round to 0, hence the minimum of 1.
    const float aspect = w4 / h4;
    int width = size;
    int height = size;
    if (aspect > 1.0f)
        height = std::max(1, int(float(size) / aspect));
    else
        width = std::max(1, int(aspect * float(size)));

    FIBITMAP *scaled = FreeImage_Rescale(smallest, width, height, FILTER_BICUBIC);
    if (!scaled)
        return QImage();
    // Rebuilds the tables that compositing also reads, so it has to happen with the project mutex
    // held.
    m_settings.prepare();
    ImageSurfaceBase surface(width, height);
    QImage image;
    if (!surface.isEmpty()) {
        // The picture, not its place in the image: read from the top-left.
        developRegion(scaled, 0, QPoint(0, 0), QRect(0, 0, width, height), &surface,
                      StepRect(0, 0, width - 1, height - 1, 1));
        image = QImage(width, height, QImage::Format_ARGB32);
        if (!image.isNull()) {
            for (int y = 0; y < height; ++y)
                std::copy_n(surface.constPixelPtr(0, y), width, reinterpret_cast<unsigned int *>(image.scanLine(y)));
        }
    }
    FreeImage_Unload(scaled);
    // Still null when the surface or the image could not be allocated.
    if (image.isNull())
        return image;
    const QImage badge(QStringLiteral(":/Qml/Images/Icons/RawIcon.png"));
    if (!badge.isNull()) {
        QPainter painter(&image);
        painter.drawImage(0, 0, badge);
    }
    return image;
}

// An existing thumbnail is kept, so the call does work only until one has been made; a failed
// render leaves the pointer null and the next call tries again.
void CameraRawLayer::updateThumbnail()
{
    if (m_thumbnail)
        return;
    const QImage image = renderThumbnail(160);
    if (image.isNull())
        return;
    m_thumbnail = new IconProvider(image);
    // Made on whatever thread ran the command; it lives with the layer.
    if (m_thumbnail->thread() != thread())
        m_thumbnail->moveToThread(thread());
    // Emitted after the move, so listeners find the provider already on the layer's thread.
    emit thumbnailChanged();
}

QByteArray CameraRawLayer::tileChannelData(int x, int y, int w, int h, int channel) const
{
    if (!rawRectFits(m_raw, x, y, w, h) || channel < 0 || channel > 2)
        return QByteArray();
    // Widened before multiplying, so a large rectangle can't overflow int.
    QByteArray bytes(qsizetype(w) * h * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    for (int row = y; row < y + h; ++row) {
        // Samples are interleaved three to a pixel, so channel c of a column lies at column * 3 +
        // c.
        const auto *samples = reinterpret_cast<const WORD *>(FreeImage_GetScanLine(m_raw, row));
        for (int column = x; column < x + w; ++column) {
            // The lowest bits are sensor noise; dropping them packs better.
            const unsigned int v = samples[qsizetype(column) * 3 + channel] & 0xfffau;
            *out++ = (unsigned char)(v >> 8);
            *out++ = (unsigned char)(v & 0xffu);
        }
    }
    return bytes;
}

// Writes straight into the raw bitmap and leaves the halved levels alone, so buildMipLevels has to
// follow once the tiles are in. It takes no lock itself. Bytes beyond w * h * 2 are ignored.
bool CameraRawLayer::setTileChannelData(int x, int y, int w, int h, int channel, const QByteArray &bytes)
{
    if (!rawRectFits(m_raw, x, y, w, h) || channel < 0 || channel > 2 || bytes.size() < qsizetype(w) * h * 2)
        return false;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (int row = y; row < y + h; ++row) {
        auto *samples = reinterpret_cast<WORD *>(FreeImage_GetScanLine(m_raw, row));
        for (int column = x; column < x + w; ++column) {
            // High byte first, whatever the machine's byte order: 0x12 then 0x34 gives 0x1234.
            samples[qsizetype(column) * 3 + channel] = WORD(in[0] << 8 | in[1]);
            in += 2;
        }
    }
    return true;
}
