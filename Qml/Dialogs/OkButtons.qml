import QtQuick
import "../Widgets"

Row {
    id: bar

    property var controller: null
    signal okClicked

    function setController(c) { controller = c }

    spacing: 6

    PushButton {
        text: bar.controller && bar.controller.okText ? bar.controller.okText : qsTr("Ok")
        primary: true
        onClicked: bar.okClicked()
    }
}
