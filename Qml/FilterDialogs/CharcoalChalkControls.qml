import QtQuick
import "../Widgets"

// Charcoal and Chalk: stroke size and scatter, how bright the picture reads, how densely it is
// stroked, and the paper colour.
FilterControls {
    id: body
    title: qsTr("Charcoal and Chalk")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Size")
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
    LabelledSlider {
        objectName: "brightness"
        text: qsTr("Brightness")
        target: body.filter
        propertyName: "brightness"
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        objectName: "strokeDensity"
        text: qsTr("Stroke Density")
        target: body.filter
        propertyName: "strokeDensity"
        minimum: 0
        maximum: 1
        decimals: 2
    }
    ColourSliders {
        colour: body.filter ? body.filter.bgCol : "#a5916b"
        onEdited: function(c) { if (body.filter) body.filter.bgCol = c }
    }
}
