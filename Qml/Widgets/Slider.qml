import QtQuick
import "Theme.js" as Theme

// A horizontal slider. Bound to an object's property (target and
// propertyName) it shows the property and writes it through the window's
// undo operations: a press and drag, however long, is one history entry, and
// so is each arrow key. Unbound it keeps `value` itself. moved(value) follows
// every change the user makes.
Item {
    id: slider

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property real minimum: 0
    property real maximum: 1
    property real value: 0
    // 0 for a continuous value.
    property real stepSize: 0
    property real keyStep: stepSize > 0 ? stepSize : (maximum - minimum) / 100
    // The value at the middle of the track, for ranges whose useful part
    // lies near one end; unset, the track is linear.
    property real middle: NaN
    readonly property real curve: !isNaN(middle) && middle > minimum && middle < maximum
                                  ? Math.log((middle - minimum) / (maximum - minimum)) / Math.log(0.5) : 1
    // The value as shown: scaled, with this many decimals and the suffix.
    property bool showValue: true
    property real displayScale: 1
    property int decimals: 0
    property string suffix
    property string tooltip
    readonly property bool pressed: mouse.pressed
    signal moved(real value)

    implicitWidth: 140
    implicitHeight: Theme.controlHeight
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5

    function clamp(v) {
        v = Math.max(minimum, Math.min(maximum, v))
        if (stepSize > 0)
            v = minimum + Math.round((v - minimum) / stepSize) * stepSize
        return v
    }
    function text(v) { return (v * displayScale).toFixed(decimals) + suffix }
    function fractionOf(v) {
        var t = maximum > minimum ? (v - minimum) / (maximum - minimum) : 0
        return t <= 0 ? 0 : Math.pow(Math.min(1, t), 1 / curve)
    }
    function valueAtFraction(f) { return minimum + (maximum - minimum) * Math.pow(Math.max(0, Math.min(1, f)), curve) }
    function valueAt(x) { return clamp(valueAtFraction((x - track.x) / Math.max(1, track.width))) }
    readonly property real fraction: fractionOf(value)
    // One key press: a fixed step, or a hundredth of the track when the
    // track is not linear.
    function step(direction) {
        if (curve !== 1)
            setValue(valueAtFraction(fraction + direction * 0.01))
        else
            setValue(value + direction * keyStep)
    }

    // One change that is one history entry.
    function setValue(v) {
        v = clamp(v)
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

    Binding {
        target: slider
        property: "value"
        value: Number(link.current)
        when: link.bound
    }

    PropertyLink { id: link }

    Item {
        id: track
        x: 6
        width: parent.width - 12 - (slider.showValue ? valueText.width + 6 : 0)
        height: parent.height

        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.field
            border.color: "#222222"

            Rectangle {
                width: Math.max(0, Math.min(1, slider.fraction)) * parent.width
                height: parent.height
                radius: 2
                color: slider.enabled ? Theme.accent : Theme.textDisabled
            }
        }

        Rectangle {
            id: handle
            objectName: "handle"
            width: 12
            height: 12
            radius: 6
            x: Math.max(0, Math.min(1, slider.fraction)) * parent.width - width / 2
            anchors.verticalCenter: parent.verticalCenter
            color: mouse.pressed ? Theme.accentLight : "#e8e8e8"
            border.color: slider.activeFocus ? Theme.accent : "#202020"
            antialiasing: true
        }
    }

    Text {
        id: valueText
        visible: slider.showValue
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(implicitWidth, metrics.advanceWidth)
        horizontalAlignment: Text.AlignRight
        text: slider.text(slider.value)
        color: Theme.textDim
        font.pointSize: Theme.fontSize

        TextMetrics {
            id: metrics
            font: valueText.font
            text: slider.text(Math.abs(slider.maximum) > Math.abs(slider.minimum) ? slider.maximum : slider.minimum)
        }
    }

    MouseArea {
        id: mouse
        x: 0
        width: track.width + 12
        height: parent.height
        preventStealing: true
        onPressed: function(m) {
            slider.forceActiveFocus()
            slider.dragTo(slider.valueAt(m.x))
        }
        onPositionChanged: function(m) {
            if (pressed)
                slider.dragTo(slider.valueAt(m.x))
        }
        onReleased: link.finish()
        onCanceled: link.finish()
    }

    Keys.onLeftPressed: step(-1)
    Keys.onRightPressed: step(1)
}
