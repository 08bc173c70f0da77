import QtQuick
import "../Widgets/Theme.js" as Theme

// The body of a dialog that asks for a name. The field writes the name when
// it loses the focus or Return ends the edit.
Item {
    id: body

    property var controller: null
    property string title: controller ? controller.title : qsTr("Set Name")

    function setController(c) {
        controller = c
        input.forceActiveFocus()
        input.selectAll()
    }

    width: 300
    height: content.height + Theme.grid * 7

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        width: body.width - 2 * x
        spacing: Theme.grid * 2

        Text {
            text: qsTr("Name")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }

        Rectangle {
            width: parent.width
            height: Theme.rowHeight
            radius: Theme.radius
            color: Theme.field
            border.color: input.activeFocus ? Theme.accentLight : Theme.fieldBorder

            TextInput {
                id: input
                objectName: "nameInput"
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                color: Theme.text
                selectionColor: Theme.accent
                selectByMouse: true
                font.pointSize: Theme.fontSize
                text: body.controller ? body.controller.name : ""
                onEditingFinished: if (body.controller) body.controller.name = text
            }
        }
    }
}
