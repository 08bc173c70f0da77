import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The brush size slider; while it is dragged the size ring shows at the
// centre of the canvas, fading in and out.
Row {
    id: sizeRow

    property var tool: null
    property real maximum: 500

    spacing: 6

    OptionLabel {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Size")
    }
    Slider {
        id: sizeSlider
        objectName: "sizeSlider"
        width: 140
        anchors.verticalCenter: parent.verticalCenter
        target: sizeRow.tool ? sizeRow.tool.settings : null
        propertyName: "size"
        undoName: qsTr("Brush Size")
        minimum: 1
        maximum: sizeRow.maximum
        stepSize: 1
        suffix: qsTr("px")
        onPressedChanged: {
            fade.stop()
            fade.to = pressed ? 1 : 0
            fade.start()
        }
    }
    NumberAnimation {
        id: fade
        target: sizeRow.tool
        property: "sizePreviewOpacity"
        duration: 200
    }
}
