#ifndef DAUBRICK_COLOURDROPPER_H
#define DAUBRICK_COLOURDROPPER_H

#include <QColor>
#include <QPoint>

// A view's colour-dropping mode: while it is on, the dropper cursor stands
// over the whole program (pushed once when the mode starts, popped once when
// it ends); the colours come from the screen.
class ColourDropper
{
public:
    ColourDropper() = default;
    ~ColourDropper() { setOn(false); }
    ColourDropper(const ColourDropper &) = delete;
    ColourDropper &operator=(const ColourDropper &) = delete;

    bool isOn() const { return m_on; }
    // Returns whether the mode changed.
    bool setOn(bool on);

    // The colour of the screen at a global point; invalid where the screen
    // cannot be read.
    static QColor screenColour(const QPoint &global);

private:
    bool m_on = false;
};

#endif
