import QtQuick

// The box selection tool's option bar.
SelectionOptions {
    pendingShapes: true
}
