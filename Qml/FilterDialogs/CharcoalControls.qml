import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Charcoal: stroke length, and the lightness and softness of the grey strokes.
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
        minimum: 10
        maximum: 150
        decimals: 0
    }
    LabelledSlider {
        target: body.filter
        propertyName: "lightness"
        text: qsTr("Lightness")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "softness"
        text: qsTr("Softness")
        minimum: 0
        maximum: 1
        decimals: 2
    }
}
