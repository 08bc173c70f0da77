import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Photo Filter dialog: the filter colour, its strength, and
// whether each pixel keeps its luminosity.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Photo Filter")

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
            colour: body.filter ? body.filter.colour : "#000000"
            PropertyLink {
                id: colourLink
                target: body.filter
                propertyName: "colour"
            }
            onEdited: function(c) { colourLink.set(c) }
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "strength"
            label: qsTr("Density")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        CheckBox {
            target: body.filter
            propertyName: "preserveLum"
            text: qsTr("Preserve Luminosity")
        }
    }
}
