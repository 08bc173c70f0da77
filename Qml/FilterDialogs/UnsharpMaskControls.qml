import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Sharpen: how far the luminance is pushed, the blur it is pushed from and
// the luminance difference below which it is left alone.
Column {
    id: body

    property string title: qsTr("Sharpen")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "amount"
        text: qsTr("Amount")
        maximum: 5
        displayScale: 100
        suffix: qsTr("%")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Radius")
        minimum: 0.1
        maximum: 20
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "threshold"
        text: qsTr("Threshold")
        maximum: 255
        stepSize: 1
    }
}
