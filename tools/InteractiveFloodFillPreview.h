#ifndef DAUBRICK_INTERACTIVEFLOODFILLPREVIEW_H
#define DAUBRICK_INTERACTIVEFLOODFILLPREVIEW_H

#include "ImageSurface.h"

#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QThread>
#include <QTimer>

#include <atomic>

class ImageCanvas;
class Project;
class QPainter;

// The live preview of the flood fill and the magic wand. At the press a
// worker thread computes, for every pixel, the smallest tolerance that takes
// it (a bottleneck distance from the seed when contiguous, the pixel's own
// colour distance otherwise) into a 16-bit distance map; any tolerance is
// then shown by one comparison a pixel in the compositor. The visible area is
// computed first at the view's sampling step, then the whole image.
//
// Map cell: the low 16 bits hold the quick pass's value, the high 16 bits
// the full pass's; Unreached in a half means not computed yet.
class InteractiveFloodFillPreview : public QObject
{
    Q_OBJECT
public:
    // Unreached marks a half not computed; Far holds every distance of 65535
    // or more, which no tolerance of 1 or less takes.
    static constexpr unsigned int Unreached = 0xffff;
    static constexpr unsigned int Far = 0xfffe;

    // The map value of a colour distance. A distance of exactly 65534 is
    // held one lower, so that Far can stand apart from it; the two are only
    // told apart by a threshold of exactly 65533.
    static unsigned int storedDistance(int distance)
    {
        if (distance >= 65535)
            return Far;
        return unsigned(distance < 0 ? 0 : distance == 65534 ? 65533 : distance);
    }
    // The value a cell stands for: the full pass's once it has reached the
    // pixel, else the quick pass's.
    static unsigned int cellValue(unsigned int cell)
    {
        const unsigned int full = cell >> 16;
        return full != Unreached ? full : cell & 0xffff;
    }
    // The largest value a tolerance (0 to 1) takes.
    static unsigned int threshold(float tolerance);
    static bool shows(unsigned int value, unsigned int threshold) { return value != Far && threshold >= value; }

    class FloodComputeThread : public QThread
    {
    public:
        // Both passes, as the thread runs them.
        void compute();
        // The minimax path distances from the seed over rect at its step,
        // into the quick or the full half of the map.
        void floodDistances(const StepRect &rect, bool quick);
        // Every pixel's own distance to the seed colour, into both halves.
        void globalDistances(const StepRect &rect);
        // Waits for run() to end; what it wrote is then in sight.
        void join();

        std::atomic<bool> abort{false};
        const ImageSurfaceBase *sample = nullptr;
        ImageSurfaceBase *distanceMap = nullptr;
        int seedX = 0;
        int seedY = 0;
        StepRect visibleRect;
        bool contiguous = true;
        bool lumaOnly = false;

    protected:
        void run() override;
    };

    InteractiveFloodFillPreview();
    ~InteractiveFloodFillPreview() override;

    // Starts a new computation for a press at seed (image pixels). The map
    // covers the image at origin (0, 0) and is not owned.
    void start(ImageCanvas *canvas, Project *project, const float seed[2], ImageSurfaceBase *distanceMap,
               const ImageSurfaceBase *sample, QRgb colour, int blendMode, float opacity, bool contiguous,
               bool lumaOnly);
    // Stops the repaints and the computation; the map keeps what was
    // computed.
    void stop();
    // Clears the distance map, which lives in the project's stroke buffer,
    // for the tools that paint there next, and has the image drawn again
    // without the preview. Only after stop().
    void releaseMap();
    // Waits for the computation to end by itself.
    void waitForComputation() { computeThread.join(); }

    float tolerance() const { return m_tolerance.load(std::memory_order_relaxed); }
    void setTolerance(float tolerance) { m_tolerance.store(tolerance, std::memory_order_relaxed); }

    // The taken pixels in the colour over base into dst within rect, through
    // the mask (null: everywhere). scratch is the high plane of the stroke
    // buffer; it is left clear.
    ImageSurfaceBase *composite(ImageSurfaceBase *dst, const ImageSurfaceBase *base, ImageSurfaceBase *scratch,
                                const ImageSurfaceBase *mask, const StepRect &rect);
    // The tolerance line from the seed towards the pointer and its label.
    void paintOverlay(QPainter *painter, ImageCanvas *canvas, int maxLength, int pointerX, int pointerY);

public slots:
    void onRepaint();

private:
    QPoint m_seedViewPos;
    std::atomic<float> m_tolerance{0.0f};
    QRgb m_colour = 0;
    int m_blendMode = 0;
    float m_opacity = 0.0f;
    ImageSurfaceBase *m_distanceMap = nullptr;
    Project *m_project = nullptr;
    FloodComputeThread computeThread;
    QTimer repaintTimer;
};

#endif
