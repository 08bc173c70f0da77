import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The option bar the selection tools share: how a new shape combines with
// the selection, its feather, and (for the tools whose shape stays pending)
// Accept and Cancel.
Row {
    id: bar

    property var tool: null
    property bool pendingShapes: false

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid
        Repeater {
            model: [
                { mode: 0, icon: "selectReplace", tip: qsTr("Replace Selection") },
                { mode: 1, icon: "selectAdd", tip: qsTr("Add To Selection") },
                { mode: 2, icon: "selectSubtract", tip: qsTr("Remove From Selection") }
            ]
            delegate: ToolButton {
                objectName: "combineMode" + modelData.mode
                iconName: modelData.icon
                tooltip: modelData.tip
                checked: bar.tool !== null && bar.tool.combineMode === modelData.mode
                onClicked: if (bar.tool) bar.tool.combineMode = modelData.mode
            }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Feather")
        }
        Slider {
            objectName: "featherSlider"
            width: 140
            anchors.verticalCenter: parent.verticalCenter
            target: bar.tool
            propertyName: "featherSize"
            undoName: qsTr("Feather")
            minimum: 0
            maximum: 250
            stepSize: 1
            middle: 40
            suffix: " px"
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid * 2
        visible: bar.pendingShapes && bar.tool !== null && bar.tool.hasMadeSelection
        PushButton {
            objectName: "acceptButton"
            text: qsTr("Accept")
            primary: true
            onClicked: if (bar.tool) bar.tool.accept()
        }
        PushButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: if (bar.tool) bar.tool.cancel()
        }
    }
}
