import QtQuick
import "Theme.js" as Theme

// A button that opens a menu of entries under itself (texts, "---" for a
// separator, or objects { text, enabled, checked }); triggered(index) tells
// which entry was chosen.
Rectangle {
    id: button

    property string text
    property string iconName
    property string tooltip
    property alias model: menu.model
    property alias hoveredIdx: menu.hoveredIdx
    readonly property bool opened: menu.opened
    // Lets the owner refresh the entries (their enabled states) just before
    // the menu opens.
    signal aboutToShow()
    signal triggered(int index)

    implicitWidth: row.implicitWidth + (text.length > 0 ? 16 : 8)
    implicitHeight: Theme.controlHeight + 2
    radius: Theme.radius
    color: !enabled ? "transparent"
         : menu.opened ? Theme.controlPressed
         : mouse.containsMouse ? Theme.controlHover : "transparent"
    border.color: (mouse.containsMouse || menu.opened) && enabled ? Theme.fieldBorder : "transparent"
    opacity: enabled ? 1 : 0.45

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Icon {
            visible: button.iconName.length > 0
            name: button.iconName
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            visible: button.text.length > 0
            text: button.text
            color: Theme.text
            font.pointSize: Theme.fontSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        // The press is left to the menu, which takes the pointer until it
        // closes.
        onPressed: function(mouse) {
            mouse.accepted = false
            button.aboutToShow()
            menu.popup(button, 0, button.height + 2)
        }
    }

    ContextMenu {
        id: menu
        minimumWidth: button.width
        onTriggered: function(index) { button.triggered(index) }
    }
}
