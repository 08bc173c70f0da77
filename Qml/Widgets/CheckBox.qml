import QtQuick

// A check box with its label on the right.
Item {
    id: box

    property string text
    property bool checked: false
    signal toggled(bool checked)

    implicitWidth: mark.width + 6 + label.implicitWidth
    implicitHeight: Math.max(mark.height, label.implicitHeight)

    Rectangle {
        id: mark
        width: 16
        height: 16
        radius: 3
        anchors.verticalCenter: parent.verticalCenter
        color: box.checked ? "#4c98e8" : "#2c2c2c"
        border.color: mouse.containsMouse ? "#9cc8f4" : "#5a5a5a"

        // A tick drawn from two bars.
        Rectangle {
            visible: box.checked
            x: 3; y: 8; width: 5; height: 2; radius: 1
            rotation: 45
            color: "#ffffff"
        }
        Rectangle {
            visible: box.checked
            x: 5; y: 6.5; width: 9; height: 2; radius: 1
            rotation: -50
            color: "#ffffff"
        }
    }

    Text {
        id: label
        anchors.left: mark.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        color: "#e0e0e0"
        font.pointSize: 9
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            box.checked = !box.checked
            box.toggled(box.checked)
        }
    }
}
