import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Light Spots: how many spots, how strong, how large and how soft; Randomise scatters them anew.
Column {
    id: body

    property var filter: null
    property string title: filter ? filter.name : ""

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "density"
        text: qsTr("Density")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "opacity"
        text: qsTr("Opacity")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "size"
        text: qsTr("Size")
        minimum: 10
        maximum: 500
        decimals: 0
    }
    LabelledSlider {
        target: body.filter
        propertyName: "sizeVariation"
        text: qsTr("Size Variation")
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
    PushButton {
        text: qsTr("Randomise")
        onClicked: if (body.filter) body.filter.randomiseSeed()
    }
}
