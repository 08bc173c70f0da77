import QtQuick

// The ellipse selection tool's option bar.
SelectionOptions {
    pendingShapes: true
}
