import QtQuick
import "../Widgets/Theme.js" as Theme

// Drop Shadow: the shadow's offset, softness and opacity.
Column {
    id: body

    property string title: qsTr("Drop Shadow")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "distance"
        label: qsTr("Distance")
        maximum: 100
        decimals: 1
        suffix: qsTr("px")
    }
    FilterSlider {
        filter: body.filter
        propertyName: "radius"
        label: qsTr("Softness")
        maximum: 100
        decimals: 1
        suffix: qsTr("px")
    }
    FilterSlider {
        filter: body.filter
        propertyName: "opacity"
        label: qsTr("Opacity")
        maximum: 1
        decimals: 2
    }
    FilterSlider {
        filter: body.filter
        propertyName: "angle"
        label: qsTr("Angle")
        maximum: 360
        stepSize: 1
        suffix: qsTr("°")
    }
}
