import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Boost Detail: how much of the detail the surface blur removes is added
// back, and the blur that finds it.
Column {
    id: body

    property string title: qsTr("Boost Detail")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "boost"
        text: qsTr("Boost Amount")
        maximum: 4
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Blur Size")
        minimum: 0.1
        maximum: 10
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
