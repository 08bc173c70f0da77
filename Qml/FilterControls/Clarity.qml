import QtQuick

// Clarity and skin softening have nothing to place on the canvas.
Item {
}
