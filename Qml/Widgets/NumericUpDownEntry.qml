import QtQuick
import "Theme.js" as Theme

// A number typed into a field or stepped with its arrows. Bound to an
// object's property (target and propertyName) each typed value and each
// arrow click is one history entry through the window's undo operations;
// holding an arrow repeats the step, and the whole hold is one entry.
// Unbound it keeps `value` itself. moved(value) follows every change the
// user makes.
Rectangle {
    id: entry

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property real minimum: 0
    property real maximum: 100
    property real value: 0
    property real stepSize: 1
    property int decimals: 0
    property string suffix
    property string tooltip
    // Whether a value is being typed into the field.
    readonly property bool editing: input.activeFocus
    signal moved(real value)

    implicitWidth: 70
    implicitHeight: Theme.controlHeight
    radius: Theme.radius
    color: Theme.field
    border.color: input.activeFocus ? Theme.accentLight : Theme.fieldBorder
    opacity: enabled ? 1 : 0.5

    function clamp(v) {
        v = Math.max(minimum, Math.min(maximum, v))
        var f = Math.pow(10, decimals)
        return Math.round(v * f) / f
    }
    function setValue(v) {
        v = clamp(v)
        if (link.bound)
            link.set(v)
        else
            value = v
        moved(v)
        input.text = value.toFixed(decimals)
    }
    function stepTo(v) {
        v = clamp(v)
        if (link.bound)
            link.update(v)
        else
            value = v
        moved(v)
    }
    function commitText() {
        var v = parseFloat(input.text)
        if (isNaN(v) || clamp(v) === value)
            input.text = value.toFixed(decimals)
        else
            setValue(v)
    }

    Binding {
        target: entry
        property: "value"
        value: Number(link.current)
        when: link.bound
    }

    PropertyLink { id: link }

    onValueChanged: if (!input.activeFocus) input.text = value.toFixed(decimals)
    Component.onCompleted: input.text = value.toFixed(decimals)

    TextInput {
        id: input
        objectName: "input"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.right: unit.left
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        color: Theme.text
        selectionColor: Theme.accent
        selectByMouse: true
        clip: true
        font.pointSize: Theme.fontSize
        validator: DoubleValidator { bottom: entry.minimum; top: entry.maximum; decimals: entry.decimals }
        onAccepted: entry.commitText()
        onActiveFocusChanged: if (!activeFocus) entry.commitText()
        Keys.onUpPressed: entry.setValue(entry.value + entry.stepSize)
        Keys.onDownPressed: entry.setValue(entry.value - entry.stepSize)
        Keys.onEscapePressed: text = entry.value.toFixed(entry.decimals)
    }

    Text {
        id: unit
        anchors.right: arrows.left
        anchors.rightMargin: entry.suffix.length > 0 ? 4 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: entry.suffix
        color: Theme.textDim
        font.pointSize: Theme.fontSize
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
                id: arrowButton
                objectName: index === 0 ? "upArrow" : "downArrow"
                readonly property real direction: index === 0 ? 1 : -1
                width: 14
                height: (entry.height - 2) / 2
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
                    property bool repeating: false
                    onPressed: { repeating = false; holdTimer.start() }
                    onReleased: {
                        holdTimer.stop()
                        repeatTimer.stop()
                        if (repeating)
                            link.finish()
                        else if (containsMouse)
                            entry.setValue(entry.value + arrowButton.direction * entry.stepSize)
                        repeating = false
                    }
                    onCanceled: { holdTimer.stop(); repeatTimer.stop(); link.finish(); repeating = false }

                    Timer {
                        id: holdTimer
                        interval: 400
                        onTriggered: {
                            arrowMouse.repeating = true
                            repeatTimer.start()
                            entry.stepTo(entry.value + arrowButton.direction * entry.stepSize)
                        }
                    }
                    Timer {
                        id: repeatTimer
                        interval: 60
                        repeat: true
                        onTriggered: entry.stepTo(entry.value + arrowButton.direction * entry.stepSize)
                    }
                }
            }
        }
    }
}
