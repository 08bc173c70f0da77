import QtQuick
import "../Widgets"

// Wave: how wide and how high the waves are, and how fast they change down the image.
FilterControls {
    id: body
    title: qsTr("Wave")

    LabelledSlider {
        objectName: "frequency"
        text: qsTr("Width")
        target: body.filter
        propertyName: "frequency"
        minimum: 1
        maximum: 1000
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        objectName: "amplitude"
        text: qsTr("Height")
        target: body.filter
        propertyName: "amplitude"
        minimum: 0
        maximum: 200
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        objectName: "variation"
        text: qsTr("Variation")
        target: body.filter
        propertyName: "variation"
        minimum: 0.01
        maximum: 2
        decimals: 2
    }
}
