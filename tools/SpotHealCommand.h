#ifndef DAUBRICK_SPOTHEALCOMMAND_H
#define DAUBRICK_SPOTHEALCOMMAND_H

#include "BitmapCommand.h"
#include "KissRandom.h"

#include <array>

class SpotHealTool;

// Colour histograms of 32 bins a channel (a bin is the channel value over 8).
struct HealHistograms {
    std::array<float, 32> red {};
    std::array<float, 32> green {};
    std::array<float, 32> blue {};

    void add(unsigned int pixel)
    {
        red[(pixel >> 19) & 31u] += 1.0f;
        green[(pixel >> 11) & 31u] += 1.0f;
        blue[(pixel >> 3) & 31u] += 1.0f;
    }
    float redMass() const;
};

// The histograms of the target's pixels where the grey mask is partial
// (1..254), scaled to carry the weight of the whole rectangle r. All zero
// when no mask value in r is partial.
HealHistograms ringHistograms(const ImageSurfaceBase *target, const ImageSurfaceBase *greyMask, const QRect &r);
// How far a candidate's colours lie from the ring's: the sum over channels
// and bins of (ring - candidate)^2 / max(ring, candidate).
float histogramDistance(const HealHistograms &ring, const HealHistograms &candidate);

// The generator of the heal's source search: one for the program, set once,
// so that heals draw different sources within a run.
KissRandom &spotHealRandom();
void initSpotHealRandom();

// Heals the area a spot-heal stroke painted: the area is replaced by a
// nearby stretch of the layer whose colours best match the stroke's soft
// edge, its colours shifted so that it meets the surroundings without a
// seam. Runs on the GUI thread; undo swaps the saved pixels back.
class SpotHealCommand : public BitmapCommand {
    Q_OBJECT
public:
    SpotHealCommand();
    explicit SpotHealCommand(SpotHealTool *tool);

    void apply(Project *project) override;

    SpotHealTool *tool = nullptr;

private:
    bool heal(ImageSurfaceBase *surface, ImageSurfaceBase *greyMask);
};

#endif
