import QtQuick
import "../Widgets"

// Brush Strokes: the size of the strokes and how far the detail strokes turn.
FilterControls {
    id: body
    title: qsTr("Brush Strokes")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Brush Size")
        target: body.filter
        propertyName: "size"
        minimum: 10
        maximum: 100
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        objectName: "rotVariation"
        text: qsTr("Scatter")
        target: body.filter
        propertyName: "rotVariation"
        minimum: 0
        maximum: 1
        decimals: 2
    }
}
