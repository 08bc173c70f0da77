import QtQuick
import "Theme.js" as Theme

// A check box with its label on the right. Bound to an object's property
// (target and propertyName) it shows the property and each click is one
// history entry through the window's undo operations; unbound it keeps
// `checked` itself. toggled(checked) follows every click.
Item {
    id: box

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property string text
    property bool checked: false
    property string tooltip
    signal toggled(bool checked)

    implicitWidth: mark.width + (text.length > 0 ? 6 + label.implicitWidth : 0)
    implicitHeight: Math.max(mark.height, label.implicitHeight)
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5

    function toggle() {
        var on = !checked
        if (link.bound)
            link.set(on)
        else
            checked = on
        toggled(on)
    }

    Binding {
        target: box
        property: "checked"
        value: link.current === true
        when: link.bound
    }

    PropertyLink { id: link }

    Rectangle {
        id: mark
        width: 16
        height: 16
        radius: 3
        anchors.verticalCenter: parent.verticalCenter
        color: box.checked ? Theme.accent : Theme.field
        border.color: mouse.containsMouse || box.activeFocus ? Theme.accentLight : "#5a5a5a"

        Icon {
            visible: box.checked
            anchors.fill: parent
            name: "check"
            color: "#ffffff"
            stroke: 2
        }
    }

    Text {
        id: label
        anchors.left: mark.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        color: Theme.text
        font.pointSize: Theme.fontSize
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: box.toggle()
    }

    Keys.onSpacePressed: toggle()
}
