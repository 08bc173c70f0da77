#ifndef DAUBRICK_SELECTION_H
#define DAUBRICK_SELECTION_H

#include <QMutex>
#include <QObject>
#include <QRect>

#include <atomic>

class ImageSurfaceBase;

// A project's selection: a grey mask the size of the image whose low byte is
// each pixel's coverage (0 unselected, 255 fully selected), with the bounds of
// the selected pixels. Writers change the mask directly and then call
// updateBounds(); isClear() and bounds() are only as fresh as that call.
//
// A mask that holds nothing but unselected pixels after a resize is made only
// when mask() is first asked for: opening an image gives every project an
// empty selection, and filling a canvas-sized mask nobody reads would touch
// that much fresh memory. The queries below answer for it without making it.
class Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isClear READ isClear NOTIFY isClearChanged)

public:
    Selection();
    ~Selection() override;

    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

    // Safe to call from several threads at once.
    ImageSurfaceBase *mask() const
    {
        if (m_deferred.load(std::memory_order_acquire))
            makeDeferredMask();
        return m_mask;
    }
    bool isClear() const { return m_isClear; }
    QRect bounds() const { return m_bounds; }

    void selectAll();
    void clear();
    // The bounding rectangle of the selected pixels, empty when there are
    // none. A pure query: the stored bounds and isClear change only through
    // updateBounds(), so that they never disagree with each other.
    QRect computeBounds() const;
    void updateBounds();
    // Gives the mask r's size, keeping the selected pixels over the same image
    // content; the mask itself stays at (0, 0).
    void resize(const QRect &r);
    bool isUniform(unsigned int value) const;

signals:
    void selectionChanged();
    void isClearChanged();

private:
    void setState(const QRect &bounds);
    void makeDeferredMask() const;

    ImageSurfaceBase *m_mask;
    // While set, the mask stands for m_deferredSize pixels, all unselected,
    // and m_mask itself is still 0 x 0.
    mutable std::atomic<bool> m_deferred{false};
    QSize m_deferredSize;
    mutable QMutex m_deferLock;
    bool m_isClear = true;
    QRect m_bounds = emptyBounds();

    static QRect emptyBounds() { return QRect(QPoint(0, 0), QPoint(-1, -1)); }
};

#endif
