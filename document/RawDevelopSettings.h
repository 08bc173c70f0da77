#ifndef DAUBRICK_RAWDEVELOPSETTINGS_H
#define DAUBRICK_RAWDEVELOPSETTINGS_H

#include <QtGlobal>

#include <atomic>

class ToneEQLevels;

// Everything one develop pass reads, taken together by
// RawDevelopSettings::prepare so that a slider moved mid-pass cannot mix two
// settings in one picture.
struct RawDevelopSnapshot
{
    static constexpr int tableSize = 4096;

    float exposure = 0.0f;
    float fillLight = 0.0f;
    float contrast = 0.0f;
    float crossProcess = 0.0f;
    float vibrance = 0.0f;
    float recovery = 0.0f;
    float redGain = 1.0f;
    float greenGain = 1.0f;
    float blueGain = 1.0f;
    float blackPoint = 0.0f;
    // Exposure gain by luminance.
    float exposureTable[tableSize];
    // Output byte by processed channel value.
    unsigned char redCurve[tableSize];
    unsigned char greenCurve[tableSize];
    unsigned char blueCurve[tableSize];
};

// The develop parameters of a camera-raw layer and the tables they fold
// into. The parameters are written on the GUI thread without a lock while a
// compositing pass may be running, hence atomic; the pass sees them only
// through the snapshot that prepare() builds under the project mutex before
// any tile is developed.
class RawDevelopSettings
{
public:
    RawDevelopSettings();
    ~RawDevelopSettings();

    RawDevelopSettings(const RawDevelopSettings &) = delete;
    RawDevelopSettings &operator=(const RawDevelopSettings &) = delete;

    std::atomic<float> exposure{0.0f};
    std::atomic<float> blackLevel{0.06f};
    std::atomic<float> fillLight{0.0f};
    std::atomic<float> recovery{0.0f};
    std::atomic<float> temperatureAdjust{0.0f};
    // The colour temperature the decoded samples are taken to have.
    std::atomic<float> cameraTemperature{5200.0f};
    std::atomic<float> vibrance{0.0f};
    std::atomic<float> contrast{0.0f};
    // Kept for the layer's property; the develop does not use it.
    std::atomic<float> clarity{0.0f};
    std::atomic<float> crossProcess{0.0f};

    // Owned.
    ToneEQLevels *rgbLevels;
    ToneEQLevels *redLevels;
    ToneEQLevels *greenLevels;
    ToneEQLevels *blueLevels;

    // Rebuilds gains, black point and tables from the parameters and levels.
    void prepare();
    const RawDevelopSnapshot &snapshot() const { return m_snapshot; }

    // One entry of the exposure table, for the exposure of the last prepare().
    float highlightRolloff(float v) const;
    // One output curve (channel 0 red, 1 green, 2 blue) from the snapshot's
    // parameters, the channel's levels and the rgb levels.
    void buildToneCurves(unsigned char *curve, const ToneEQLevels *channelLevels, int channel) const;

    // The developed opaque pixel of linear 16-bit samples.
    unsigned int developSample(quint16 red, quint16 green, quint16 blue) const;

    // float to table index and to curve byte: clamped first, NaN gives 0.
    static int tableIndex(float v);
    static int curveByte(float v);
    // The sRGB transfer of a linear value.
    static float encodeSrgb(float v);

private:
    RawDevelopSnapshot m_snapshot;
};

#endif
