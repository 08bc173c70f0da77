import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Split Tone dialog: the hue and strength of the highlight and
// shadow tints, and where they meet.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Split Tone")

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
            propertyName: "highlightHue"
            label: qsTr("Highlight Hue")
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
            propertyName: "highlightSat"
            label: qsTr("Highlight Saturation")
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
            propertyName: "shadowHue"
            label: qsTr("Shadow Hue")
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
            propertyName: "shadowSat"
            label: qsTr("Shadow Saturation")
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
            propertyName: "balance"
            label: qsTr("Balance")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
