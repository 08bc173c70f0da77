import QtQuick
import "../Widgets/Theme.js" as Theme

// Tilt Shift: the blur away from the focus line and where it is full; the focus line is placed
// by clicking or dragging on the canvas.
Column {
    id: body

    property string title: qsTr("Tilt Shift")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "radius"
        label: qsTr("Blur Size")
        maximum: 1000
        decimals: 1
    }
    FilterSlider {
        filter: body.filter
        propertyName: "falloff"
        label: qsTr("Falloff")
        maximum: 2
        decimals: 2
    }
}
