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
        text: bar.controller && bar.controller.okText ? bar.controller.okText : qsTr("Ok")
        primary: true
        onClicked: bar.okClicked()
    }
    PushButton {
        text: bar.controller && bar.controller.cancelText ? bar.controller.cancelText : qsTr("Cancel")
        onClicked: bar.cancelClicked()
    }
}
