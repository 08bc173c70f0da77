import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The eraser's option bar: a sample stroke, size and opacity.
Row {
    id: bar

    property var tool: null
    readonly property var settings: tool ? tool.settings : null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    // A sample stroke of the current settings, repainted on every change.
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 82
        height: 30
        radius: Theme.radius
        color: Theme.field
        border.color: Theme.fieldBorder

        BrushPreview {
            objectName: "brushPreview"
            anchors.fill: parent
            anchors.margins: 1
            brush: bar.settings
        }
    }

    BrushSize {
        anchors.verticalCenter: parent.verticalCenter
        tool: bar.tool
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Opacity")
        }
        Slider {
            objectName: "opacitySlider"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            target: bar.settings
            propertyName: "opacity"
            undoName: qsTr("Eraser Opacity")
            displayScale: 100
            suffix: "%"
        }
    }
}
