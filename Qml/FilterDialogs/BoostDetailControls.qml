import QtQuick
import "../Widgets/Theme.js" as Theme

// Boost Detail: how much of the detail the surface blur removes is added
// back, and the blur that finds it.
Column {
    id: body

    property string title: qsTr("Boost Detail")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "boost"
        label: qsTr("Boost Amount")
        maximum: 4
        decimals: 2
    }
    FilterSlider {
        filter: body.filter
        propertyName: "radius"
        label: qsTr("Blur Size")
        minimum: 0.1
        maximum: 10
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
