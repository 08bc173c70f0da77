import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The rotate and scale transform's option bar: the scales in percent, the
// angle in degrees, and Accept and Cancel. The values are the open
// transform's, written to it directly: the transform as a whole is the one
// history entry.
Row {
    id: bar

    property var tool: null
    readonly property real radiansPerDegree: Math.PI / 180
    readonly property bool isEditing: scaleXEntry.editing || scaleYEntry.editing || rotationEntry.editing

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    // Keys typed into a field (Escape, Return, the arrows) are the field's.
    onIsEditingChanged: if (tool) tool.blockKeyboardInput(isEditing)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Scale")
        }
        NumericUpDownEntry {
            id: scaleXEntry
            objectName: "scaleXEntry"
            anchors.verticalCenter: parent.verticalCenter
            minimum: -1000
            maximum: 1000
            decimals: 1
            suffix: "%"
            tooltip: qsTr("Horizontal Scale")
            onMoved: function(v) { if (bar.tool) bar.tool.scaleX = v / 100 }
        }
        NumericUpDownEntry {
            id: scaleYEntry
            objectName: "scaleYEntry"
            anchors.verticalCenter: parent.verticalCenter
            minimum: -1000
            maximum: 1000
            decimals: 1
            suffix: "%"
            tooltip: qsTr("Vertical Scale")
            onMoved: function(v) { if (bar.tool) bar.tool.scaleY = v / 100 }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Rotation")
        }
        NumericUpDownEntry {
            id: rotationEntry
            objectName: "rotationEntry"
            anchors.verticalCenter: parent.verticalCenter
            minimum: -1000
            maximum: 1000
            decimals: 1
            suffix: "\u00b0"
            tooltip: qsTr("Rotation")
            onMoved: function(v) { if (bar.tool) bar.tool.rotation = v * bar.radiansPerDegree }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid * 2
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

    Binding {
        target: scaleXEntry
        property: "value"
        value: bar.tool ? bar.tool.scaleX * 100 : 100
    }
    Binding {
        target: scaleYEntry
        property: "value"
        value: bar.tool ? bar.tool.scaleY * 100 : 100
    }
    Binding {
        target: rotationEntry
        property: "value"
        value: bar.tool ? bar.tool.rotation / bar.radiansPerDegree : 0
    }
}
