import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The clone tool's option bar: the button that picks a new sample point,
// size, opacity and whether each stroke starts again at the sample point.
Row {
    id: bar

    property var tool: null
    readonly property var settings: tool ? tool.settings : null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    PushButton {
        objectName: "samplePointButton"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Set Sample Point")
        onClicked: if (bar.tool) bar.tool.selectSamplePoint()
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
            undoName: qsTr("Clone Opacity")
            displayScale: 100
            suffix: "%"
        }
    }
    CheckBox {
        objectName: "keepSamplePointBox"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Keep Sample Point")
        checked: bar.tool ? bar.tool.keepSamplePoint : false
        onToggled: function(on) { if (bar.tool) bar.tool.keepSamplePoint = on }
    }
}
