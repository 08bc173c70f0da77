import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Replace Color dialog: the colour to replace (click the image
// to pick it), the hue and saturation it becomes, a lightness change and the
// softness of the match.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Replace Color")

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
            propertyName: "hue"
            label: qsTr("Hue")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 360
            decimals: 0
            suffix: "°"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "saturation"
            label: qsTr("Saturation")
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
            propertyName: "lightness"
            label: qsTr("Lightness")
            minimum: -1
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
