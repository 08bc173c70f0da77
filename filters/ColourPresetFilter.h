#ifndef DAUBRICK_COLOURPRESETFILTER_H
#define DAUBRICK_COLOURPRESETFILTER_H

#include "CurvesFilter.h"

#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

class FilterPreviewProvider;
class ObjectModel;

// A one-click look: a curves adjustment whose curves and saturation come
// from a fixed list of curve presets, shown as thumbnails, blended with the
// source and darkened towards the corners by a built-in vignette.
class ColourPresetFilter : public CurvesFilter
{
    Q_OBJECT
    Q_PROPERTY(int presetIdx READ presetIdx WRITE setPresetIdx NOTIFY presetIdxChanged)
    Q_PROPERTY(float blendAmount READ blendAmount WRITE setBlendAmount NOTIFY blendAmountChanged)
    Q_PROPERTY(float vignette READ vignette WRITE setVignette NOTIFY vignetteChanged)
    Q_PROPERTY(QObject *presets READ presets CONSTANT)
public:
    ColourPresetFilter();
    ~ColourPresetFilter() override;

    // Stores the preset files and renders one thumbnail per file over the
    // preview image, each with the default blend and vignette.
    void setPresetFiles(const QImage &preview, const QStringList &files);
    QStringList presetFiles() const { return m_files; }

    int presetIdx() const { return m_presetIdx; }
    // Brought into the list's range; choosing another preset loads it.
    void setPresetIdx(int index);
    float blendAmount() const { return m_blendAmount; }
    void setBlendAmount(float v);
    float vignette() const { return m_vignette; }
    void setVignette(float v);
    QObject *presets() const;

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void presetIdxChanged();
    void blendAmountChanged();
    void vignetteChanged();

private:
    FilterPassTablesPtr makeTables() const;

    QStringList m_files;
    int m_presetIdx = -1;
    float m_blendAmount = 1.0f;
    float m_vignette = 0.5f;
    ObjectModel *m_presets = nullptr;
    std::unique_ptr<ImageSurfaceBase> m_thumbnailSource;
    std::vector<FilterPreviewProvider *> m_providers;
};

class QuickColourFilter : public ColourPresetFilter
{
    Q_OBJECT
public:
    QuickColourFilter();

    static QStringList presetNames();
};

class MonochromeFilter : public ColourPresetFilter
{
    Q_OBJECT
public:
    MonochromeFilter();

    static QStringList presetNames();
};

#endif
