#ifndef DAUBRICK_SELECTION_H
#define DAUBRICK_SELECTION_H

#include <QObject>
#include <QRect>

class ImageSurfaceBase;

// A project's selection: a grey mask the size of the image whose low byte is
// each pixel's coverage (0 unselected, 255 fully selected), with the bounds of
// the selected pixels. Writers change the mask directly and then call
// updateBounds(); isClear() and bounds() are only as fresh as that call.
class Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isClear READ isClear NOTIFY isClearChanged)

public:
    Selection();
    ~Selection() override;

    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

    ImageSurfaceBase *mask() const { return m_mask; }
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

    ImageSurfaceBase *m_mask;
    bool m_isClear = true;
    QRect m_bounds = emptyBounds();

    static QRect emptyBounds() { return QRect(QPoint(0, 0), QPoint(-1, -1)); }
};

#endif
