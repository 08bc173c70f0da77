import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The dodge and burn brush's option bar: dodge or burn, the tonal range,
// the amount and the brush size.
Row {
    id: bar

    property var tool: null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        ToolButton {
            objectName: "dodgeButton"
            text: qsTr("Dodge")
            tooltip: qsTr("Dodge (Z)")
            checked: bar.tool !== null && bar.tool.isDodgeMode
            onClicked: if (bar.tool) bar.tool.isDodgeMode = true
        }
        ToolButton {
            objectName: "burnButton"
            text: qsTr("Burn")
            tooltip: qsTr("Burn (Z)")
            checked: bar.tool !== null && !bar.tool.isDodgeMode
            onClicked: if (bar.tool) bar.tool.isDodgeMode = false
        }
    }
    ComboBox {
        objectName: "rangeBox"
        width: 110
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "range"
        undoName: qsTr("Dodge/Burn Range")
        model: [qsTr("Highlights"), qsTr("Midtones"), qsTr("Shadows")]
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Amount")
        }
        Slider {
            objectName: "amountSlider"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            target: bar.tool
            propertyName: "amount"
            undoName: qsTr("Dodge/Burn Amount")
            displayScale: 100
            suffix: "%"
        }
    }
    BrushSize {
        anchors.verticalCenter: parent.verticalCenter
        tool: bar.tool
    }
}
