import QtQuick
import "../Widgets"

FilterControls {
    id: body
    title: qsTr("Brightness/Contrast")

    LabelledSlider {
        objectName: "brightness"
        text: qsTr("Brightness")
        target: body.filter
        propertyName: "brightness"
        minimum: -1
        maximum: 1
        displayScale: 100
        suffix: qsTr("%")
    }
    LabelledSlider {
        objectName: "contrast"
        text: qsTr("Contrast")
        target: body.filter
        propertyName: "contrast"
        minimum: -1
        maximum: 1
        displayScale: 100
        suffix: qsTr("%")
    }
}
