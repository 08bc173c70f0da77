import QtQuick
import "../Widgets/Theme.js" as Theme

// Tile: where the copies of the layer start.
Column {
    id: body

    property string title: qsTr("Tile")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "xOffset"
        label: qsTr("X-Offset")
        minimum: -10000
        maximum: 10000
        stepSize: 1
        suffix: qsTr("px")
    }
    FilterSlider {
        filter: body.filter
        propertyName: "yOffset"
        label: qsTr("Y-Offset")
        minimum: -10000
        maximum: 10000
        stepSize: 1
        suffix: qsTr("px")
    }
}
