import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Vibrance dialog: how far colours move from grey, and whether
// colours already saturated are pushed less.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Vibrance")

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
            propertyName: "saturation"
            label: qsTr("Vibrance")
            minimum: -1
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }

        CheckBox {
            target: body.filter
            propertyName: "limitOverSaturation"
            text: qsTr("Limit Over Saturation")
        }
    }
}
