import QtQuick
import "../Widgets"

FilterControls {
    id: body
    title: qsTr("Threshold")

    LabelledSlider {
        objectName: "threshold"
        text: qsTr("Threshold")
        target: body.filter
        propertyName: "threshold"
        minimum: 0
        maximum: 255
        stepSize: 1
    }
    LabelledSlider {
        objectName: "softness"
        text: qsTr("Softness")
        target: body.filter
        propertyName: "softness"
        minimum: 0
        maximum: 1
        displayScale: 100
        suffix: qsTr("%")
    }
    // An adjustment layer thresholds what lies below it unblurred.
    LabelledSlider {
        objectName: "preBlur"
        visible: !(body.filter && body.filter.isAdjustmentLayer === true)
        text: qsTr("Pre-Blur")
        target: body.filter
        propertyName: "preBlur"
        minimum: 0
        maximum: 100
        middle: 20
        decimals: 1
        suffix: qsTr("px")
    }
}
