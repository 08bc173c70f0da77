import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Fill Selection dialog: clear the selected pixels to
// transparency, or fill them with a solid colour.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Fill Selection")

    function setController(c) { controller = c }

    readonly property bool transparent: controller ? controller.fillTransparent : true
    readonly property color fillColour: controller ? controller.fillCol : "#ffffff"

    width: Math.max(300, content.width + 2 * Theme.grid * 4)
    height: content.height + Theme.grid * 7

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        spacing: Theme.grid * 3

        Row {
            spacing: Theme.grid * 2

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Fill with")
                color: Theme.textDim
                font.pointSize: Theme.fontSize
            }
            ComboBox {
                id: fillBox
                objectName: "fillBox"
                width: 140
                model: [qsTr("Transparent"), qsTr("Solid Color")]
                currentIndex: body.transparent ? 0 : 1
                onActivated: function(index) {
                    if (body.controller)
                        body.controller.fillTransparent = index === 0
                    fillBox.currentIndex = Qt.binding(function() { return body.transparent ? 0 : 1 })
                }
            }
        }

        ColourSliders {
            objectName: "colourSliders"
            visible: !body.transparent
            colour: body.fillColour
            onEdited: function(c) { if (body.controller) body.controller.fillCol = c }
        }
    }
}
