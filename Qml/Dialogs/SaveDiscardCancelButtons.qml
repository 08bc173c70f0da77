import QtQuick
import "../Widgets"

Row {
    id: bar

    property var controller: null
    signal okClicked
    signal discardClicked
    signal cancelClicked

    function setController(c) { controller = c }

    spacing: 6

    PushButton {
        objectName: "saveButton"
        text: qsTr("Save")
        primary: true
        onClicked: bar.okClicked()
    }
    PushButton {
        objectName: "discardButton"
        text: qsTr("Discard")
        onClicked: bar.discardClicked()
    }
    PushButton {
        objectName: "cancelButton"
        text: qsTr("Cancel")
        onClicked: bar.cancelClicked()
    }
}
