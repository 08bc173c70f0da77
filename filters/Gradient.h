#ifndef DAUBRICK_GRADIENT_H
#define DAUBRICK_GRADIENT_H

#include "TsanAnnotations.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPoint>
#include <QVariant>

#include <array>
#include <vector>

class ImageSurfaceBase;
class ObjectModel;
struct StepRect;

// One colour stop of a gradient: its colour (only red, green and blue count),
// its opacity and its place along the gradient, both 0..1.
class GradientStop : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor col READ col WRITE setCol NOTIFY somethingChanged)
    Q_PROPERTY(float alpha READ alpha WRITE setAlpha NOTIFY somethingChanged)
    Q_PROPERTY(float pos READ pos WRITE setPos NOTIFY somethingChanged)
public:
    GradientStop(const QColor &col, float alpha, float pos, QObject *parent);

    QColor col() const { return m_col; }
    void setCol(const QColor &col);
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha);
    float pos() const { return m_pos; }
    void setPos(float pos);

signals:
    void somethingChanged();

private:
    QColor m_col;
    float m_alpha;
    float m_pos;
};

// A list of colour stops, kept in ascending position, shared by the gradient
// fill filter, the gradient tool and the gradient editor. The editor changes
// the stops on the GUI thread while fills read them on pool threads; a
// read-write lock guards the list.
class Gradient : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int numStops READ numStops NOTIFY numStopsChanged)
    Q_PROPERTY(QObject *selectedStop READ selectedStop WRITE setSelectedStop NOTIFY selectedStopChanged)
    Q_PROPERTY(int selectedStopIdx READ selectedStopIdx WRITE setSelectedStopIdx NOTIFY selectedStopChanged)
    Q_PROPERTY(QObject *presets READ presets CONSTANT)
public:
    // Stored in presets and projects, which may hold any int: every int is a
    // value of the type, so that one can be read and refused.
    enum GradientType : int { Linear = 0, Radial = 1, Angle = 2 };
    Q_ENUM(GradientType)

    enum Roles { ItemRole = Qt::UserRole + 1 };

    // The values of one stop, the colour as fractions of 255.
    struct StopValues
    {
        float pos, alpha, red, green, blue;
    };
    // Alpha, red, green and blue, each 0..1.
    using Values = std::array<float, 4>;
    static constexpr int TableSize = 1024;
    // The stops a gradient keeps at most, and the presets a file may hold:
    // bounds on what a hostile file or variant can make us allocate.
    static constexpr int MaxStops = 256;
    static constexpr int MaxPresets = 4096;
    static constexpr qint64 MaxPresetFileBytes = 8 * 1024 * 1024;

    Gradient();
    ~Gradient() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int numStops() const { return int(m_stops.size()); }
    QObject *selectedStop() const { return m_selected; }
    void setSelectedStop(QObject *stop);
    int selectedStopIdx() const;
    void setSelectedStopIdx(int idx);
    QObject *presets() const;

    Q_INVOKABLE GradientStop *getStop(int idx) const;
    Q_INVOKABLE void addStop(const QColor &col, float alpha, float pos);
    Q_INVOKABLE void removeStop(GradientStop *stop);
    Q_INVOKABLE void sortStops();
    Q_INVOKABLE QColor evaluateCol(float pos);
    Q_INVOKABLE float evaluateAlpha(float pos);
    Q_INVOKABLE void loadFromPreset(int presetIdx);
    Q_INVOKABLE void saveAsPreset();
    // The editor calls this on a control-click; built-in presets stay.
    Q_INVOKABLE void removePreset(int presetIdx);

    QVariant toVariant() const;
    // Replaces the stops by those of a variant list (at most MaxStops) and
    // selects the first; views of the model are reset.
    void fromVariant(const QVariant &list);

    // Evaluation on stops already sorted by position.
    static Values evaluate(float pos, const QList<GradientStop *> &stops);
    static Values evaluate(float pos, const std::vector<StopValues> &stops);

    // The stops sorted by position, read under the lock.
    std::vector<StopValues> sortedValues() const;
    // The 1024 colours of the gradient, entry j at position j / 1023.
    std::vector<Values> colourTable() const;

    // Renders the gradient into rect of dst (clipped to dst), replacing the
    // pixels: Linear along the line from start to end, Radial about start out
    // to the distance of end, Angle about start from the direction of end.
    // wrap repeats it every unit, reverse runs it backwards, dither adds a
    // random fraction of a level to each colour, seeded from rect's corner so
    // that the same rectangle always gets the same pixels.
    void fill(ImageSurfaceBase *dst, const QPoint &start, const QPoint &end, bool dither, bool wrap, bool reverse,
              GradientType type, const StepRect &rect) const;
    // The same from a table colourTable made.
    static void fillFromTable(const std::vector<Values> &table, ImageSurfaceBase *dst, const QPoint &start,
                              const QPoint &end, bool dither, bool wrap, bool reverse, GradientType type,
                              const StepRect &rect);
    // The table index a value of t gives (before reversal).
    static int tableIndex(float t, bool wrap);

    // Replaces the process-wide preset list by the gradients of the file at
    // path. A file that cannot be read, is too large, is damaged or has
    // another root leaves the list empty and returns false with the reason.
    static bool loadPresets(const QString &path, QString *error = nullptr);
    static ObjectModel *presetList();

signals:
    void numStopsChanged();
    void selectedStopChanged();
    void gradientChanged();

private:
    GradientStop *makeStop(const QColor &col, float alpha, float pos);
    void sortLocked();

    QList<GradientStop *> m_stops;
    GradientStop *m_selected = nullptr;
    mutable Tsan::ReadWriteLock m_lock{QReadWriteLock::Recursive};
};

#endif
