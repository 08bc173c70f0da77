import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The straighten tool's option bar: the angle in degrees (the tool keeps
// radians), whether the turn crops the canvas, and Accept and Cancel while
// an angle is pending.
Row {
    id: bar

    property var tool: null
    readonly property real degree: Math.PI / 180

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Angle")
        }
        // The scope has focus while the field is being typed in, so that
        // Return and Escape edit the number, not the turn.
        FocusScope {
            width: angleField.width
            height: angleField.height
            anchors.verticalCenter: parent.verticalCenter
            onActiveFocusChanged: if (bar.tool) bar.tool.blockKeyboardInput(activeFocus)
            NumericUpDownEntry {
                id: angleField
                objectName: "angleField"
                width: 90
                minimum: -1000
                maximum: 1000
                decimals: 2
                stepSize: 0.1
                suffix: "°"
                onMoved: function(v) { if (bar.tool) bar.tool.angle = v * bar.degree }
                Binding {
                    target: angleField
                    property: "value"
                    value: bar.tool ? bar.tool.angle / bar.degree : 0
                }
            }
        }
    }
    CheckBox {
        objectName: "autoCropBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "autoCrop"
        undoEnabled: false
        text: qsTr("Auto Crop")
        tooltip: qsTr("Crop to the largest rectangle the turned image covers")
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid * 2
        visible: bar.tool !== null && bar.tool.angle !== 0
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
