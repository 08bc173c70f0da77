import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Drop Shadow: the shadow's offset, softness and opacity.
Column {
    id: body

    property string title: qsTr("Drop Shadow")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "distance"
        text: qsTr("Distance")
        maximum: 100
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Softness")
        maximum: 100
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "opacity"
        text: qsTr("Opacity")
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "angle"
        text: qsTr("Angle")
        maximum: 360
        stepSize: 1
        suffix: qsTr("°")
    }
}
