import QtQuick
import "../Widgets"

FilterControls {
    id: body
    title: qsTr("Blur")

    LabelledSlider {
        objectName: "blurX"
        text: qsTr("Blur X")
        target: body.filter
        propertyName: "blurX"
        minimum: 0
        maximum: 1000
        middle: 20
        decimals: 1
    }
    LabelledSlider {
        objectName: "blurY"
        text: qsTr("Blur Y")
        target: body.filter
        propertyName: "blurY"
        minimum: 0
        maximum: 1000
        middle: 20
        decimals: 1
    }
}
