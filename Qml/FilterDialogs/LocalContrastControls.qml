import QtQuick
import "../Widgets/Theme.js" as Theme

// Local Contrast: the unsharp mask over a wide radius.
Column {
    id: body

    property string title: qsTr("Local Contrast")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "amount"
        label: qsTr("Amount")
        maximum: 5
        displayScale: 100
        suffix: qsTr("%")
    }
    FilterSlider {
        filter: body.filter
        propertyName: "radius"
        label: qsTr("Radius")
        minimum: 1
        maximum: 250
    }
}
