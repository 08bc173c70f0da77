import QtQuick
import "Theme.js" as Theme

// A compact value box that opens a vertical slider over itself. Press the box
// and drag up or down to change the value, release to close the slider; a
// click without a drag leaves it open for further clicks and drags until a
// press outside. Bound to an object's property (target and propertyName)
// every press and drag is one history entry through the window's undo
// operations. Unbound it keeps `value` itself. moved(value) follows every
// change the user makes.
Rectangle {
    id: box

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property real minimum: 0
    property real maximum: 100
    property real value: 0
    property real stepSize: 0
    property real displayScale: 1
    property int decimals: 0
    property string suffix
    property string tooltip
    // Height of the slider's track, in the units of the box.
    property real trackLength: 120
    readonly property bool opened: popup !== null
    property var popup: null
    signal moved(real value)

    implicitWidth: 52
    implicitHeight: Theme.controlHeight
    radius: Theme.radius
    color: mouse.containsMouse || opened ? Theme.controlHover : Theme.field
    border.color: activeFocus ? Theme.accentLight : Theme.fieldBorder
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

    function dragTo(v) {
        v = clamp(v)
        if (link.bound)
            link.update(v)
        else
            value = v
        moved(v)
    }
    function setValue(v) {
        v = clamp(v)
        if (link.bound)
            link.set(v)
        else
            value = v
        moved(v)
    }

    function open() {
        close()
        var top = box
        while (top.parent)
            top = top.parent
        var origin = box.mapToItem(top, 0, 0)
        var unit = box.mapToItem(top, 100, 0)
        var s = Math.max(0.1, (unit.x - origin.x) / 100)
        var centre = box.mapToItem(top, box.width / 2, box.height / 2)
        popup = popupComponent.createObject(top, { "sliderScale": s, "centreX": centre.x, "centreY": centre.y,
                                                  "openFraction": Math.max(0, Math.min(1, fraction)) })
    }
    function close() {
        link.finish()
        if (!popup)
            return
        var p = popup
        popup = null
        p.destroy()
    }

    Binding {
        target: box
        property: "value"
        value: Number(link.current)
        when: link.bound
    }

    PropertyLink { id: link }

    Component.onDestruction: close()

    Text {
        anchors.centerIn: parent
        text: box.text(box.value)
        color: Theme.text
        font.pointSize: Theme.fontSize
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        property bool dragged: false
        property bool wasOpen: false
        onPressed: function(m) {
            box.forceActiveFocus()
            dragged = false
            wasOpen = box.opened
            if (!box.opened)
                box.open()
        }
        onPositionChanged: function(m) {
            if (!pressed || !box.popup)
                return
            var p = mapToItem(box.popup.track, m.x, m.y)
            if (!dragged && Math.abs(p.y - box.popup.track.handleY) < 3)
                return
            dragged = true
            box.dragTo(box.popup.track.valueAt(p.y))
        }
        onReleased: {
            if (dragged || wasOpen)
                box.close()
        }
        onCanceled: box.close()
    }

    Keys.onUpPressed: setValue(value + (stepSize > 0 ? stepSize : (maximum - minimum) / 100))
    Keys.onDownPressed: setValue(value - (stepSize > 0 ? stepSize : (maximum - minimum) / 100))
    Keys.onEscapePressed: close()

    Component {
        id: popupComponent

        Item {
            id: layer
            property real sliderScale: 1
            property real centreX: 0
            property real centreY: 0
            // Where the value was when the slider opened: the slider stays put
            // while the value moves along it.
            property real openFraction: 0
            property alias track: track

            anchors.fill: parent
            z: 100000

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: function(m) { m.accepted = true; box.close() }
                onWheel: function(w) { w.accepted = true }
            }

            Rectangle {
                id: panel
                objectName: "sliderPanel"
                transformOrigin: Item.TopLeft
                scale: layer.sliderScale
                width: 30
                height: box.trackLength + 20
                radius: Theme.radius
                color: Theme.menu
                border.color: "#1c1c1c"
                // The handle opens under the pointer, kept inside the window.
                readonly property real wantedY: layer.centreY - (10 + (1 - layer.openFraction) * box.trackLength) * scale
                x: Math.max(0, Math.min(layer.centreX - width * scale / 2, layer.width - width * scale))
                y: Math.max(0, Math.min(wantedY, layer.height - height * scale))

                Item {
                    id: track
                    objectName: "sliderTrack"
                    x: 0
                    y: 10
                    width: parent.width
                    height: box.trackLength
                    readonly property real handleY: (1 - Math.max(0, Math.min(1, box.fraction))) * height
                    function valueAt(y) {
                        return box.minimum + (box.maximum - box.minimum) * (1 - Math.max(0, Math.min(1, y / height)))
                    }

                    Rectangle {
                        width: 4
                        height: parent.height
                        radius: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Theme.field
                        Rectangle {
                            width: parent.width
                            radius: 2
                            height: parent.height - track.handleY
                            anchors.bottom: parent.bottom
                            color: Theme.accent
                        }
                    }
                    Rectangle {
                        width: 12
                        height: 12
                        radius: 6
                        antialiasing: true
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: track.handleY - height / 2
                        color: "#e8e8e8"
                        border.color: "#202020"
                    }

                    MouseArea {
                        anchors.fill: parent
                        anchors.topMargin: -10
                        anchors.bottomMargin: -10
                        preventStealing: true
                        onPressed: function(m) { box.dragTo(track.valueAt(m.y - 10)) }
                        onPositionChanged: function(m) { if (pressed) box.dragTo(track.valueAt(m.y - 10)) }
                        onReleased: link.finish()
                        onCanceled: link.finish()
                    }
                }
            }
        }
    }
}
