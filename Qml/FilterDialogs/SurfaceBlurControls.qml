import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Surface Blur: the smoothing radius and how strongly edges hold it back.
Column {
    id: body

    property string title: qsTr("Surface Blur")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Blur Size")
        maximum: 100
        decimals: 1
    }
    LabelledSlider {
        target: body.filter
        propertyName: "threshold"
        text: qsTr("Edge Sensitivity")
        maximum: 1
        decimals: 2
    }
}
