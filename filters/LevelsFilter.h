#ifndef DAUBRICK_LEVELSFILTER_H
#define DAUBRICK_LEVELSFILTER_H

#include "Filter.h"

#include <QColor>
#include <array>
#include <functional>

// One set of levels: input black and white points, a midpoint bias and the
// output levels of the two points.
class LevelInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int blackIn READ blackIn WRITE setBlackIn NOTIFY valueChanged)
    Q_PROPERTY(int whiteIn READ whiteIn WRITE setWhiteIn NOTIFY valueChanged)
    Q_PROPERTY(int blackOut READ blackOut WRITE setBlackOut NOTIFY valueChanged)
    Q_PROPERTY(int whiteOut READ whiteOut WRITE setWhiteOut NOTIFY valueChanged)
    Q_PROPERTY(float midpoint READ midpoint WRITE setMidpoint NOTIFY valueChanged)
public:
    using QObject::QObject;

    int blackIn() const { return m_blackIn; }
    void setBlackIn(int v);
    int whiteIn() const { return m_whiteIn; }
    void setWhiteIn(int v);
    int blackOut() const { return m_blackOut; }
    void setBlackOut(int v);
    int whiteOut() const { return m_whiteOut; }
    void setWhiteOut(int v);
    float midpoint() const { return m_midpoint; }
    void setMidpoint(float v);

    // Every field back to its default, without a signal.
    void reset();
    // The five fields from a map as stored, without a signal; an absent key
    // reads as 0. Values are brought into the dialog's ranges (levels
    // 0..255, midpoint -0.99..0.99).
    void fromMap(const QVariantMap &map);
    QVariantMap toMap() const;

    // The output level of input level v (0..255), always 0..255.
    int map(int v) const;
    // The midpoint that carries a channel value c onto the luma l.
    static float midpointFor(int c, int l);

    // Stored directly by the picks, without a signal.
    void store(int blackIn, int whiteIn, int blackOut, int whiteOut, float midpoint);

    // Runs each write of the fields; the levels filter passes them through
    // its parameter mutex, since its passes are prepared from these fields.
    using Writer = std::function<void(const std::function<void()> &)>;
    void setWriter(Writer writer) { m_writer = std::move(writer); }

signals:
    void valueChanged();

private:
    void write(const std::function<void()> &change);
    template<class T>
    bool replace(T &field, T value)
    {
        if (field == value)
            return false;
        write([&] { field = value; });
        return true;
    }

    Writer m_writer;
    int m_blackIn = 0;
    int m_whiteIn = 255;
    int m_blackOut = 0;
    int m_whiteOut = 255;
    float m_midpoint = 0.0f;
};

// The four tables of a levels pass, red, green, blue and alpha (the
// identity).
struct LevelsTables : FilterPassTables
{
    std::array<std::array<unsigned char, 256>, 4> tables;
};

// Per-channel levels followed by a master set, read through tables with a
// random dither between neighbouring entries so that stretched levels do not
// band. Black, white and grey points can be picked on the canvas.
class LevelsFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(LevelInfo *rgbLevels READ rgbLevels NOTIFY levelsChanged)
    Q_PROPERTY(LevelInfo *redLevels READ redLevels NOTIFY levelsChanged)
    Q_PROPERTY(LevelInfo *greenLevels READ greenLevels NOTIFY levelsChanged)
    Q_PROPERTY(LevelInfo *blueLevels READ blueLevels NOTIFY levelsChanged)
    Q_PROPERTY(MouseMode mouseMode READ mouseMode WRITE setMouseMode NOTIFY mouseModeChanged)
    Q_PROPERTY(bool updateUI READ updateUI NOTIFY updateUIChanged)
public:
    // Stored with the other parameters, which may hold any int.
    enum MouseMode : int { None = 0, SetBlackPoint = 1, SetWhitePoint = 2, SetMidpoint = 3 };
    Q_ENUM(MouseMode)

    LevelsFilter();

    LevelInfo *rgbLevels() const { return m_levels[0]; }
    LevelInfo *redLevels() const { return m_levels[1]; }
    LevelInfo *greenLevels() const { return m_levels[2]; }
    LevelInfo *blueLevels() const { return m_levels[3]; }
    MouseMode mouseMode() const { return m_mouseMode; }
    void setMouseMode(MouseMode mode);
    bool updateUI() const { return m_updateUI; }

    void pickBlackPoint(const QColor &colour);
    void pickWhitePoint(const QColor &colour);
    void pickGreyPoint(const QColor &colour);

    // The tables of the levels as they are now.
    std::shared_ptr<LevelsTables> buildTables() const;

    QString controls() override;
    int cursorIndex() override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QVariant parameters() override;
    void setParameters(const QVariant &value) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void levelsChanged();
    void mouseModeChanged();
    void updateUIChanged();

private:
    // Resets for a black or white pick; true when anything changed.
    bool resetForPointPick();
    void pickDone(bool unsignalledChange);

    std::array<LevelInfo *, 4> m_levels{};
    MouseMode m_mouseMode = None;
    bool m_updateUI = false;
};

#endif
