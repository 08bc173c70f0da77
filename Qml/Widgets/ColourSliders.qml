import QtQuick
import "Theme.js" as Theme

// An opaque colour edited as hue, saturation and brightness, or typed as
// #rrggbb; a swatch shows the result. The hue and saturation are kept apart
// from the colour, so that they survive a grey or black on the way.
// edited(colour) follows every change the user makes; `colour` itself is the
// owner's to set.
Column {
    id: sliders

    property color colour: "#ffffff"
    signal edited(color colour)

    property real hue: 0
    property real saturation: 0
    property real brightness: 1
    property bool reporting: false

    spacing: Theme.grid

    function take(c) {
        if (reporting)
            return
        brightness = c.hsvValue
        if (c.hsvSaturation > 0 || c.hsvValue > 0)
            saturation = c.hsvSaturation
        if (c.hsvHue >= 0)
            hue = c.hsvHue
    }
    function report() {
        var c = Qt.hsva(hue, saturation, brightness, 1)
        reporting = true
        edited(Qt.rgba(c.r, c.g, c.b, 1))
        reporting = false
    }
    function hex(c) {
        function two(f) { var s = Math.round(f * 255).toString(16); return s.length < 2 ? "0" + s : s }
        return "#" + two(c.r) + two(c.g) + two(c.b)
    }

    onColourChanged: take(colour)
    Component.onCompleted: take(colour)

    component Channel: Row {
        id: channel

        property string label
        property real maximum: 100
        property real amount: 0
        property string suffix: "%"
        signal picked(real amount)

        spacing: Theme.grid * 2

        Text {
            width: 64
            anchors.verticalCenter: parent.verticalCenter
            text: channel.label
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        Slider {
            id: channelSlider
            objectName: "slider"
            width: 196
            minimum: 0
            maximum: channel.maximum
            stepSize: 1
            suffix: channel.suffix
            value: channel.amount
            onMoved: function(v) {
                channel.picked(v)
                channelSlider.value = Qt.binding(function() { return channel.amount })
            }
        }
    }

    Channel {
        objectName: "hueSlider"
        label: qsTr("Hue")
        maximum: 359
        suffix: "\u00b0"
        amount: Math.round(sliders.hue * 360) % 360
        onPicked: function(v) { sliders.hue = v / 360; sliders.report() }
    }
    Channel {
        objectName: "saturationSlider"
        label: qsTr("Saturation")
        amount: Math.round(sliders.saturation * 100)
        onPicked: function(v) { sliders.saturation = v / 100; sliders.report() }
    }
    Channel {
        objectName: "valueSlider"
        label: qsTr("Brightness")
        amount: Math.round(sliders.brightness * 100)
        onPicked: function(v) { sliders.brightness = v / 100; sliders.report() }
    }

    Row {
        spacing: Theme.grid * 2

        Text {
            width: 64
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Hex")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }

        Rectangle {
            width: 76
            height: Theme.controlHeight
            radius: Theme.radius
            color: Theme.field
            border.color: hexInput.activeFocus ? Theme.accentLight : Theme.fieldBorder

            TextInput {
                id: hexInput
                objectName: "hexInput"
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                color: Theme.text
                selectionColor: Theme.accent
                selectByMouse: true
                font.pointSize: Theme.fontSize
                text: sliders.hex(sliders.colour)
                validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{0,6}/ }
                onTextEdited: {
                    var digits = text.replace("#", "")
                    if (digits.length !== 6)
                        return
                    var c = Qt.color("#" + digits)
                    sliders.take(c)
                    sliders.report()
                }
                onActiveFocusChanged: if (!activeFocus) text = Qt.binding(function() { return sliders.hex(sliders.colour) })
            }
        }

        Rectangle {
            objectName: "swatch"
            width: 116
            height: Theme.controlHeight
            radius: Theme.radius
            border.color: Theme.fieldBorder
            color: sliders.colour
        }
    }
}
