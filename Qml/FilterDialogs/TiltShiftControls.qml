import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Tilt Shift: the blur away from the focus line and where it is full; the focus line is placed
// by clicking or dragging on the canvas.
Column {
    id: body

    property string title: qsTr("Tilt Shift")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Blur Size")
        maximum: 1000
        decimals: 1
    }
    LabelledSlider {
        target: body.filter
        propertyName: "falloff"
        text: qsTr("Falloff")
        maximum: 2
        decimals: 2
    }
}
