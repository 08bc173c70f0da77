import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The warp tool's option bar: the mode and the brush radius.
Row {
    id: bar

    property var tool: null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    ComboBox {
        objectName: "modeBox"
        width: 100
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "mode"
        undoName: qsTr("Warp Mode")
        model: [qsTr("Pull"), qsTr("Scale"), qsTr("Rotate")]
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Size")
        }
        Slider {
            objectName: "radiusSlider"
            width: 140
            anchors.verticalCenter: parent.verticalCenter
            target: bar.tool
            propertyName: "radius"
            undoName: qsTr("Warp Size")
            minimum: 1
            maximum: 500
            stepSize: 1
            suffix: qsTr("px")
        }
    }
}
