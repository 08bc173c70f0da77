import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Vignette Blur: the blur at the image's corners; the sharp centre is placed
// by clicking or dragging on the canvas.
Column {
    id: body

    property string title: qsTr("Vignette Blur")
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
}
