import QtQuick
import "Theme.js" as Theme

// A value field: drag across it to change the value (Shift for fine steps),
// click its arrows to step it, double-click it to type a value. Bound to an
// object's property (target and propertyName) every change goes through the
// window's undo operations: an arrow click or a typed value is one history
// entry, and a drag is one entry that ends half a second after the release,
// so that a double click can still take the drag back (the value returns to
// where it was) before the field opens for typing. Unbound it keeps `value`
// itself. moved(value) follows every change the user makes.
Rectangle {
    id: field

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property string label
    property real minimum: 0
    property real maximum: 100
    property real value: 0
    property real stepSize: 1
    property real displayScale: 1
    property int decimals: 0
    property string suffix
    property string tooltip
    // Read by tests: whether a drag's history entry is still open.
    readonly property bool dragOpen: link.open
    readonly property bool editing: editor.visible
    signal moved(real value)

    implicitWidth: 120
    implicitHeight: Theme.controlHeight
    radius: Theme.radius
    color: Theme.field
    border.color: activeFocus || editor.activeFocus ? Theme.accentLight : Theme.fieldBorder
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: true

    function clamp(v) {
        v = Math.max(minimum, Math.min(maximum, v))
        if (stepSize > 0)
            v = minimum + Math.round((v - minimum) / stepSize) * stepSize
        return Math.max(minimum, Math.min(maximum, v))
    }
    function text(v) { return (v * displayScale).toFixed(decimals) + suffix }
    readonly property real fraction: maximum > minimum ? (value - minimum) / (maximum - minimum) : 0

    function setValue(v) {
        v = clamp(v)
        endTimer.stop()
        if (link.bound)
            link.set(v)
        else
            value = v
        moved(v)
    }
    function dragTo(v) {
        v = clamp(v)
        if (link.bound)
            link.update(v)
        else
            value = v
        moved(v)
    }
    function finishDrag() {
        endTimer.stop()
        link.finish()
    }
    function startEditing() {
        editor.text = (value * displayScale).toFixed(decimals)
        editor.visible = true
        editor.forceActiveFocus()
        editor.selectAll()
    }
    function commitEditing() {
        if (!editor.visible)
            return
        editor.visible = false
        var v = parseFloat(editor.text)
        if (!isNaN(v))
            setValue(v / displayScale)
    }

    Binding {
        target: field
        property: "value"
        value: Number(link.current)
        when: link.bound
    }

    PropertyLink { id: link }

    // The drag's entry stays open this long after the release.
    Timer {
        id: endTimer
        interval: 500
        onTriggered: link.finish()
    }

    Component.onDestruction: finishDrag()

    // How far along its range the value is.
    Rectangle {
        x: 1
        y: 1
        width: Math.max(0, Math.min(1, field.fraction)) * (arrows.x - 1)
        height: parent.height - 2
        radius: Theme.radius - 1
        color: "#34506e"
    }

    Text {
        visible: !editor.visible
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.right: valueText.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: field.label
        color: Theme.textDim
        font.pointSize: Theme.fontSize
    }

    Text {
        id: valueText
        objectName: "valueText"
        visible: !editor.visible
        anchors.right: arrows.left
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        text: field.text(field.value)
        color: Theme.text
        font.pointSize: Theme.fontSize
    }

    MouseArea {
        id: dragArea
        objectName: "dragArea"
        anchors.left: parent.left
        anchors.right: arrows.left
        height: parent.height
        preventStealing: true
        cursorShape: Qt.SizeHorCursor
        property real lastX: 0
        property real dragValue: 0
        onPressed: function(m) {
            field.forceActiveFocus()
            // A second press soon after a drag continues that drag's entry.
            endTimer.stop()
            lastX = m.x
            dragValue = field.value
        }
        onPositionChanged: function(m) {
            if (!pressed)
                return
            var fine = (m.modifiers & Qt.ShiftModifier) ? 0.1 : 1
            dragValue += (m.x - lastX) / Math.max(1, width) * (field.maximum - field.minimum) * fine
            dragValue = Math.max(field.minimum, Math.min(field.maximum, dragValue))
            lastX = m.x
            if (field.clamp(dragValue) !== field.value)
                field.dragTo(dragValue)
        }
        onReleased: if (link.open) endTimer.restart()
        onCanceled: field.finishDrag()
        onDoubleClicked: {
            endTimer.stop()
            link.cancel()
            field.startEditing()
        }
    }

    Column {
        id: arrows
        anchors.right: parent.right
        anchors.rightMargin: 1
        anchors.verticalCenter: parent.verticalCenter
        width: 14

        Repeater {
            model: 2
            Rectangle {
                objectName: index === 0 ? "upArrow" : "downArrow"
                width: 14
                height: (field.height - 2) / 2
                radius: 2
                color: arrowMouse.pressed ? Theme.controlPressed : arrowMouse.containsMouse ? Theme.controlHover : "transparent"

                Icon {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    name: index === 0 ? "up" : "down"
                    color: Theme.textDim
                }

                MouseArea {
                    id: arrowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: field.setValue(field.value + (index === 0 ? 1 : -1) * Math.max(field.stepSize, (field.maximum - field.minimum) / 100))
                }
            }
        }
    }

    TextInput {
        id: editor
        objectName: "editor"
        visible: false
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.right: arrows.left
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        color: Theme.text
        selectionColor: Theme.accent
        selectByMouse: true
        font.pointSize: Theme.fontSize
        validator: DoubleValidator { }
        onAccepted: field.commitEditing()
        onActiveFocusChanged: if (!activeFocus) field.commitEditing()
        Keys.onEscapePressed: { visible = false; field.forceActiveFocus() }
    }

    Keys.onUpPressed: setValue(value + Math.max(stepSize, (maximum - minimum) / 100))
    Keys.onDownPressed: setValue(value - Math.max(stepSize, (maximum - minimum) / 100))
}
