import QtQuick
import "../Widgets"

// Pixelate: the size of the blocks.
FilterControls {
    id: body
    title: qsTr("Pixelate")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Size")
        target: body.filter
        propertyName: "size"
        minimum: 1
        maximum: 1000
        stepSize: 1
        suffix: qsTr("px")
    }
}
