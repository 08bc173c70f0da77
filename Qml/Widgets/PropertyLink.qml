import QtQuick
import "UndoGesture.js" as Gesture

// Ties a widget to one Qt property of an object, written through the
// window's undo operations: set() makes one history entry, begin()/update()/
// finish() make one entry for a whole drag, cancel() drops the drag and puts
// the value from before it back. With undo turned off every change is
// written without an entry. Without a window (a bare engine) the property is
// written directly.
QtObject {
    id: link

    property var target: null
    property string propertyName
    property string undoName
    property bool undoEnabled: true

    readonly property bool bound: target !== null && target !== undefined && propertyName.length > 0
    // The property's value, kept current through its change signal.
    readonly property var current: bound ? target[propertyName] : undefined
    // Whether a drag of this widget is open.
    property bool open: false
    property var startValue

    readonly property var window: (typeof app !== "undefined") ? app : null
    // The filter a dialog is editing records nothing: accepting the dialog
    // is its one history entry.
    readonly property bool editedFilter: window !== null && !!window.activeFilter && window.activeFilter === target
    readonly property bool recording: undoEnabled && window !== null && !editedFilter

    function write(value) {
        if (!bound)
            return
        if (window)
            window.setNoUndo(target, propertyName, value)
        else
            target[propertyName] = value
    }

    function set(value) {
        if (!bound)
            return
        finish()
        Gesture.claim(link)
        Gesture.release(link)
        if (recording)
            window.setWithUndo(undoName, target, propertyName, value)
        else
            write(value)
    }

    function begin() {
        if (!bound || open)
            return
        Gesture.claim(link)
        startValue = current
        open = true
        if (recording)
            window.startCommand(undoName, target, propertyName)
    }

    function update(value) {
        if (!bound)
            return
        if (!open)
            begin()
        if (recording)
            window.setUndoCommand(target, propertyName, value)
        else
            write(value)
    }

    function finish() {
        if (!open)
            return
        open = false
        Gesture.release(link)
        if (recording)
            window.endCommand()
    }

    function cancel() {
        if (!open)
            return
        open = false
        Gesture.release(link)
        if (recording)
            window.cancelCommand()
        write(startValue)
    }

    Component.onDestruction: finish()
}
