import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the colour dialog. Every change is written to the controller
// at once, which shows it on whatever is being edited; the colour the
// dialog started with stays on show, and a click on it takes it back.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Select Color")
    property color startColour: "#ffffff"

    function setController(c) {
        controller = c
        if (c)
            startColour = c.colour
    }

    readonly property color colour: controller ? controller.colour : "#ffffff"

    width: content.width + 2 * Theme.grid * 4
    height: content.height + Theme.grid * 7

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        spacing: Theme.grid * 3

        Row {
            spacing: Theme.grid * 2

            Text {
                width: 64
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Before")
                color: Theme.textDim
                font.pointSize: Theme.fontSize
            }
            Rectangle {
                objectName: "startSwatch"
                width: 116
                height: Theme.controlHeight
                radius: Theme.radius
                color: body.startColour
                border.color: Theme.fieldBorder

                MouseArea {
                    anchors.fill: parent
                    onClicked: if (body.controller) body.controller.colour = body.startColour
                }
            }
        }

        ColourControls {
            objectName: "colourControls"
            colour: body.colour
            onEdited: function(c) { if (body.controller) body.controller.colour = c }
        }

        ColourSliders {
            objectName: "colourSliders"
            colour: body.colour
            onEdited: function(c) { if (body.controller) body.controller.colour = c }
        }
    }
}
