import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Tile: where the copies of the layer start.
Column {
    id: body

    property string title: qsTr("Tile")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "xOffset"
        text: qsTr("X-Offset")
        minimum: -10000
        maximum: 10000
        stepSize: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "yOffset"
        text: qsTr("Y-Offset")
        minimum: -10000
        maximum: 10000
        stepSize: 1
        suffix: qsTr("px")
    }
}
