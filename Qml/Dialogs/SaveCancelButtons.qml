import QtQuick
import "../Widgets"

Row {
    id: bar

    property var controller: null
    signal okClicked
    signal cancelClicked

    function setController(c) { controller = c }

    spacing: 6

    PushButton {
        text: qsTr("Save")
        primary: true
        onClicked: bar.okClicked()
    }
    PushButton {
        text: qsTr("Cancel")
        onClicked: bar.cancelClicked()
    }
}
