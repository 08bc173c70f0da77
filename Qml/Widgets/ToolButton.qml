import QtQuick
import "Theme.js" as Theme

// A small flat button showing an icon (or a short text); its `tooltip`
// appears when the pointer rests on it.
Rectangle {
    id: button

    property string iconName
    property string text
    property string tooltip
    property bool checked: false
    signal clicked()

    implicitWidth: Math.max(Theme.controlHeight + 4, label.visible ? label.implicitWidth + 12 : 0)
    implicitHeight: Theme.controlHeight + 4
    radius: Theme.radius
    color: !enabled ? "transparent"
         : mouse.pressed ? Theme.controlPressed
         : checked ? "#2e4a6b"
         : mouse.containsMouse ? Theme.controlHover : "transparent"
    border.color: mouse.containsMouse && enabled ? Theme.fieldBorder : "transparent"
    opacity: enabled ? 1 : 0.4

    Icon {
        visible: button.iconName.length > 0
        anchors.centerIn: parent
        width: 16
        height: 16
        name: button.iconName
    }
    Text {
        id: label
        visible: button.text.length > 0 && button.iconName.length === 0
        anchors.centerIn: parent
        text: button.text
        color: Theme.text
        font.pointSize: Theme.fontSize
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
