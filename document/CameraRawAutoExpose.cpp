#include "CameraRawLayer.h"

#include "AppServices.h"
#include "Project.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <optional>

float histogramPercentile64(const int bins[64], float fraction)
{
    qint64 total = 0;
    for (int i = 0; i < 64; ++i)
        total += std::max(bins[i], 0);
    const float wanted = float(total) * fraction;
    qint64 before = 0;
    for (int i = 0; i < 64; ++i) {
        const qint64 count = std::max(bins[i], 0);
        // An empty bin can only be reached by a fraction of 0 or an empty
        // histogram; interpolating in it would divide by zero.
        if (count > 0 && wanted <= float(before + count))
            return ((wanted - float(before)) / float(count) + float(i)) / 64.0f;
        before += count;
    }
    return 1.0f;
}

AutoExposureSettings autoExposureFromHistogram(const int bins[64])
{
    AutoExposureSettings s;
    const float middle = std::max(0.001f, (histogramPercentile64(bins, 0.1f) + histogramPercentile64(bins, 0.9f)) * 0.5f);
    // Moves the middle of the histogram three quarters of the way to 0.25.
    s.exposure = std::clamp(std::log2((0.75f * (0.25f - middle) + middle) / middle), -4.0f, 4.0f);
    s.blackLevel = std::clamp(std::sqrt(10.0f * histogramPercentile64(bins, 0.02f)), 0.0f, 0.18f);
    s.recovery = std::clamp(0.1f * s.exposure, 0.0f, 0.35f);
    s.fillLight = s.exposure > 0.0f ? 0.05f * s.exposure : 0.03f * -s.exposure;
    return s;
}

void CameraRawLayer::autoExpose()
{
    int bins[64] = {};
    {
        std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
        if (m_project)
            locker.emplace(&m_project->projectMutex);
        FIBITMAP *level = m_mips[mipLevelCount - 1];
        if (!level)
            return;
        const int w = int(FreeImage_GetWidth(level));
        const int h = int(FreeImage_GetHeight(level));
        if (w <= 0 || h <= 0)
            return;
        // 128 rows of 256 samples over the central half of the picture.
        for (int r = 0; r < 128; ++r) {
            const int y = std::min(int((0.25f + float(r) / 256.0f) * float(h)), h - 1);
            const auto *samples = reinterpret_cast<const FIRGB16 *>(FreeImage_GetScanLine(level, y));
            for (int c = 0; c < 256; ++c) {
                const int x = std::min(int((0.25f + 0.5f * float(c) / 256.0f) * float(w)), w - 1);
                const FIRGB16 &s = samples[x];
                const float luminance = 0.2126f * float(s.red) + 0.7152f * float(s.green) + 0.0722f * float(s.blue);
                ++bins[std::clamp(int(luminance) >> 10, 0, 63)];
            }
        }
    }

    const AutoExposureSettings s = autoExposureFromHistogram(bins);
    const std::pair<const char *, float> changes[] = {
        {"exposure", s.exposure},   {"blackLevel", s.blackLevel},   {"recovery", s.recovery},
        {"fillLight", s.fillLight}, {"temperatureAdjust", 0.0f},
    };
    AppServices *services = AppServices::instance();
    if (!services) {
        // No window, no history: apply the values directly.
        for (const auto &[name, value] : changes)
            setProperty(name, value);
        return;
    }
    // The five changes are one step on the history.
    services->startCompositeCommand(tr("Auto Expose"));
    for (const auto &[name, value] : changes)
        services->setUndoCommand(this, QString::fromLatin1(name), QVariant(value));
    services->endCommand();
}
