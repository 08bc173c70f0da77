import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Median: the window's radius and the percentile each channel takes.
Column {
    id: body

    property string title: qsTr("Smooth (Median)")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Radius")
        minimum: 1
        maximum: 50
        stepSize: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "percentile"
        text: qsTr("Percentile")
        maximum: 1
        decimals: 2
    }
}
