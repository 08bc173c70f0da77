import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Colorize dialog: the hue and saturation the luma is mapped
// onto, a lift towards white or black, and the blend with the image.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Colorize")

    function setController(c) { filter = c }

    width: content.width + Theme.grid * 8
    height: content.height + Theme.grid * 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: Theme.grid * 2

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
            propertyName: "amount"
            label: qsTr("Blend")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
