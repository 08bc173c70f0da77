import QtQuick

// The lasso's option bar: its polygon is committed when it closes, so it has
// no Accept and Cancel.
SelectionOptions {
    pendingShapes: false
}
