import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Color Balance dialog: red, green and blue offsets of the
// shadows, midtones and highlights.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Color Balance")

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
            propertyName: "redOffsetShadow"
            label: qsTr("Shadows Red")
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
            propertyName: "greenOffsetShadow"
            label: qsTr("Shadows Green")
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
            propertyName: "blueOffsetShadow"
            label: qsTr("Shadows Blue")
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
            propertyName: "redOffset"
            label: qsTr("Midtones Red")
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
            propertyName: "greenOffset"
            label: qsTr("Midtones Green")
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
            propertyName: "blueOffset"
            label: qsTr("Midtones Blue")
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
            propertyName: "redOffsetHilight"
            label: qsTr("Highlights Red")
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
            propertyName: "greenOffsetHilight"
            label: qsTr("Highlights Green")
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
            propertyName: "blueOffsetHilight"
            label: qsTr("Highlights Blue")
            minimum: -1
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
