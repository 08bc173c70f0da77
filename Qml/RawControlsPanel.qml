import QtQuick
import Daubrick 1.0
import "Widgets"
import "Widgets/Theme.js" as Theme

// The develop settings of a camera-raw layer: the histogram of the image,
// exposure and tone, the tone equaliser of the composite or of one channel,
// Auto-Expose, and Convert to 8-bit, which turns the layer into a bitmap
// layer. Every change is one history entry.
Rectangle {
    id: panel

    property var rawLayer: null
    property int channel: 0

    implicitHeight: column.implicitHeight + Theme.grid * 4
    color: Theme.panel

    // Scrolls when the dock is shorter than the panel.
    Flickable {
        anchors.fill: parent
        contentHeight: panel.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: Theme.grid * 2
        y: Theme.grid * 2
        width: panel.width - Theme.grid * 4
        spacing: Theme.grid

        Text {
            text: qsTr("Camera Raw")
            color: Theme.text
            font.pointSize: Theme.fontSize
            font.bold: true
        }

        Rectangle {
            width: parent.width
            height: 60
            color: Theme.field
            HistogramItem {
                anchors.fill: parent
                histogram: typeof project !== "undefined" && project ? project.histogram : null
                channelsDisplay: HistogramItem.All
            }
        }

        component Setting: Row {
            id: setting
            property alias text: label.text
            property alias propertyName: slider.propertyName
            property alias minimum: slider.minimum
            property alias maximum: slider.maximum
            property alias displayScale: slider.displayScale
            property alias decimals: slider.decimals
            property alias suffix: slider.suffix
            spacing: Theme.grid
            Text {
                id: label
                width: 74
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                color: Theme.textDim
                font.pointSize: Theme.smallFontSize
            }
            Slider {
                id: slider
                objectName: "raw_" + propertyName
                width: column.width - 74 - Theme.grid
                anchors.verticalCenter: parent.verticalCenter
                target: panel.rawLayer
                undoName: setting.text
                minimum: -1
                maximum: 1
                displayScale: 100
                suffix: "%"
            }
        }

        Setting { text: qsTr("Exposure"); propertyName: "exposure"; minimum: -4; maximum: 4; displayScale: 1; decimals: 2; suffix: "" }
        Setting { text: qsTr("Black Level"); propertyName: "blackLevel"; minimum: 0 }
        Setting { text: qsTr("Fill Light"); propertyName: "fillLight"; minimum: 0 }
        Setting { text: qsTr("Recovery"); propertyName: "recovery"; minimum: 0 }
        Setting { text: qsTr("Temperature"); propertyName: "temperatureAdjust" }
        Setting { text: qsTr("Vibrance"); propertyName: "vibrance" }
        Setting { text: qsTr("Contrast"); propertyName: "contrast" }
        Setting { text: qsTr("Cross Process"); propertyName: "crossProcess" }

        Row {
            spacing: Theme.grid
            Repeater {
                model: [qsTr("RGB"), qsTr("R"), qsTr("G"), qsTr("B")]
                delegate: ToolButton {
                    required property string modelData
                    required property int index
                    text: modelData
                    checked: panel.channel === index
                    onClicked: panel.channel = index
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 90
            color: Theme.field
            ToneEQ {
                id: toneEq
                objectName: "rawToneEq"
                anchors.fill: parent
                rgbLevels: panel.rawLayer ? panel.rawLayer.rgbLevels : null
                redLevels: panel.rawLayer ? panel.rawLayer.redLevels : null
                greenLevels: panel.rawLayer ? panel.rawLayer.greenLevels : null
                blueLevels: panel.rawLayer ? panel.rawLayer.blueLevels : null
                activeLevels: panel.channel
                undoEnabled: true
            }
            MouseArea {
                anchors.fill: parent
                onPressed: function(mouse) { toneEq.onMousePressed(mouse.x, mouse.y, mouse.button) }
                onPositionChanged: function(mouse) { toneEq.onMouseMoved(mouse.x, mouse.y, mouse.buttons) }
                onReleased: function(mouse) { toneEq.onMouseReleased(mouse.x, mouse.y, mouse.button) }
            }
        }

        Row {
            spacing: Theme.grid
            PushButton {
                objectName: "autoExposeButton"
                text: qsTr("Auto-Expose")
                onClicked: if (panel.rawLayer) panel.rawLayer.autoExpose()
            }
            PushButton {
                objectName: "convertTo8BitButton"
                text: qsTr("Convert to 8-bit")
                onClicked: app.onRasteriseLayer()
            }
        }
    }
    }
}
