import QtQuick
import "../Widgets"

// Vignette: the size and roundness of the bright middle, how soft its edge is and how strongly
// the border darkens (below 0) or brightens (above 0).
FilterControls {
    id: body
    title: qsTr("Vignette")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Size")
        target: body.filter
        propertyName: "size"
        minimum: 0.5
        maximum: 1.5
        decimals: 2
    }
    LabelledSlider {
        objectName: "shape"
        text: qsTr("Roundness")
        target: body.filter
        propertyName: "shape"
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        objectName: "softness"
        text: qsTr("Softness")
        target: body.filter
        propertyName: "softness"
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        objectName: "amount"
        text: qsTr("Strength")
        target: body.filter
        propertyName: "amount"
        minimum: -1
        maximum: 1
        decimals: 2
    }
}
