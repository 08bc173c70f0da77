import QtQuick
import "../Widgets"

// Halftone: the spacing of the dots.
FilterControls {
    id: body
    title: qsTr("Halftone")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Dot Size")
        target: body.filter
        propertyName: "size"
        minimum: 1
        maximum: 100
        stepSize: 1
        suffix: qsTr("px")
    }
}
