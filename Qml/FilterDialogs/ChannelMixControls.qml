import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Channel Mixer dialog: each output channel as a weighted sum
// of red, green and blue plus an offset.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Channel Mixer")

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
            propertyName: "redR"
            label: qsTr("Red from Red")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "redG"
            label: qsTr("Red from Green")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "redB"
            label: qsTr("Red from Blue")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "redOffset"
            label: qsTr("Red Offset")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "greenR"
            label: qsTr("Green from Red")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "greenG"
            label: qsTr("Green from Green")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "greenB"
            label: qsTr("Green from Blue")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "greenOffset"
            label: qsTr("Green Offset")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "blueR"
            label: qsTr("Blue from Red")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "blueG"
            label: qsTr("Blue from Green")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "blueB"
            label: qsTr("Blue from Blue")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        SliderUpDown {
            width: 260
            target: body.filter
            propertyName: "blueOffset"
            label: qsTr("Blue Offset")
            minimum: -2
            maximum: 2
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
