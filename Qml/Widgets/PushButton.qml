import QtQuick

// A push button in the interface's style. `primary` marks the button that
// Enter also triggers.
Rectangle {
    id: button

    property string text
    property bool primary: false
    signal clicked

    implicitWidth: Math.max(76, label.implicitWidth + 28)
    implicitHeight: 26
    radius: 4
    color: !enabled ? "#3a3a3a"
         : mouse.pressed ? (primary ? "#3a78b8" : "#3c3c3c")
         : mouse.containsMouse ? (primary ? "#5ba2ec" : "#585858")
         : (primary ? "#4c98e8" : "#4a4a4a")
    border.width: 1
    border.color: activeFocus ? "#9cc8f4" : (primary ? "#3a80cc" : "#5a5a5a")

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: button.enabled ? (button.primary ? "#ffffff" : "#e6e6e6") : "#8a8a8a"
        font.pointSize: 9
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
