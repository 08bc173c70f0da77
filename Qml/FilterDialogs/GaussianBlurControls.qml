import QtQuick
import "../Widgets"

FilterControls {
    id: body
    title: qsTr("Gaussian Blur")

    LabelledSlider {
        objectName: "radius"
        text: qsTr("Blur Size")
        target: body.filter
        propertyName: "radius"
        minimum: 0
        maximum: 1000
        middle: 20
        decimals: 1
    }
}
