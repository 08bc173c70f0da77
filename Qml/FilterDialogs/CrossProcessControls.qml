import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Cross Process dialog: the strength of the look.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Cross Process")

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
            propertyName: "strength"
            label: qsTr("Strength")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            decimals: 0
            suffix: "%"
        }
    }
}
