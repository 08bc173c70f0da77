import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Rotate Hue dialog: the shift in degrees (stored in radians).
Item {
    id: body

    property var filter: null
    property string title: qsTr("Rotate Hue")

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
            propertyName: "hueShift"
            label: qsTr("Hue")
            minimum: -Math.PI
            maximum: Math.PI
            stepSize: 0.01
            displayScale: 180 / Math.PI
            decimals: 0
            suffix: "°"
        }
    }
}
