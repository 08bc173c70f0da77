import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Sketch: the length of the displaced strokes.
Column {
    id: body

    property var filter: null
    property string title: filter ? filter.name : ""

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "amount"
        text: qsTr("Stroke Length")
        minimum: 0
        maximum: 200
        decimals: 0
    }
}
