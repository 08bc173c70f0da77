import QtQuick
import "../Widgets"

// Fractal Noise: grey clouds, their size and how much fine detail they carry.
FilterControls {
    id: body
    title: qsTr("Fractal Noise")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Size")
        target: body.filter
        propertyName: "size"
        minimum: 1
        maximum: 10000
        stepSize: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        objectName: "detail"
        text: qsTr("Detail")
        target: body.filter
        propertyName: "detail"
        minimum: 0
        maximum: 1
        decimals: 2
    }
}
