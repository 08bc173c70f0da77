import QtQuick
import "../Widgets/Theme.js" as Theme

// Surface Blur: the smoothing radius and how strongly edges hold it back.
Column {
    id: body

    property string title: qsTr("Surface Blur")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "radius"
        label: qsTr("Blur Size")
        maximum: 100
        decimals: 1
    }
    FilterSlider {
        filter: body.filter
        propertyName: "threshold"
        label: qsTr("Edge Sensitivity")
        maximum: 1
        decimals: 2
    }
}
