import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Light Glow: a glow with sparkle rays in one colour; the light is placed by clicking or dragging on the canvas.
Column {
    id: body

    property var filter: null
    property string title: filter ? filter.name : ""

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "glowStrength"
        text: qsTr("Glow")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "glowSize"
        text: qsTr("Glow Size")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "sparkleStrength"
        text: qsTr("Sparkle")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "sparkleSize"
        text: qsTr("Sparkle Size")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "sparkleDensity"
        text: qsTr("Sparkle Rays")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "globalOpacity"
        text: qsTr("Opacity")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    ColourSliders {
        colour: body.filter ? body.filter.lightCol : "#ffffff"
        onEdited: function(c) { if (body.filter) body.filter.lightCol = c }
    }
}
