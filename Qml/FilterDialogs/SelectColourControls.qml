import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Select By Color dialog: the colour (click the image to pick
// it), how far around it counts as inside, and how soft the edge is.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Select By Color")

    function setController(c) { filter = c }

    width: content.width + Theme.grid * 8
    height: content.height + Theme.grid * 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: Theme.grid * 2

        Text {
            text: qsTr("Color")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        ColourSliders {
            width: 260
            colour: body.filter ? body.filter.targetCol : "#000000"
            PropertyLink {
                id: targetColLink
                target: body.filter
                propertyName: "targetCol"
            }
            onEdited: function(c) { targetColLink.set(c) }
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "tolerance"
            label: qsTr("Tolerance")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "softness"
            label: qsTr("Softness")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
