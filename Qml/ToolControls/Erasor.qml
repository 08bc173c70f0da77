import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The eraser's option bar: size and opacity.
Row {
    id: bar

    property var tool: null
    readonly property var settings: tool ? tool.settings : null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    BrushSize {
        anchors.verticalCenter: parent.verticalCenter
        tool: bar.tool
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Opacity")
            color: Theme.text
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
