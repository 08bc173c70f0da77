import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Tint dialog: the colours the shadows and highlights map to,
// and how much of the result covers the image.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Tint")

    function setController(c) { filter = c }

    width: content.width + Theme.grid * 8
    height: content.height + Theme.grid * 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: Theme.grid * 2

        Text {
            text: qsTr("Shadows")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        ColourSliders {
            width: 260
            colour: body.filter ? body.filter.shadows : "#000000"
            PropertyLink {
                id: shadowsLink
                target: body.filter
                propertyName: "shadows"
            }
            onEdited: function(c) { shadowsLink.set(c) }
        }

        Text {
            text: qsTr("Highlights")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        ColourSliders {
            width: 260
            colour: body.filter ? body.filter.highlights : "#000000"
            PropertyLink {
                id: highlightsLink
                target: body.filter
                propertyName: "highlights"
            }
            onEdited: function(c) { highlightsLink.set(c) }
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "amount"
            label: qsTr("Amount")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
