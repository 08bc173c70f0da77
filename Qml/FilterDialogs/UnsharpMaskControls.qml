import QtQuick
import "../Widgets/Theme.js" as Theme

// Sharpen: how far the luminance is pushed, the blur it is pushed from and
// the luminance difference below which it is left alone.
Column {
    id: body

    property string title: qsTr("Sharpen")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "amount"
        label: qsTr("Amount")
        maximum: 5
        displayScale: 100
        suffix: qsTr("%")
    }
    FilterSlider {
        filter: body.filter
        propertyName: "radius"
        label: qsTr("Radius")
        minimum: 0.1
        maximum: 20
        decimals: 1
        suffix: qsTr("px")
    }
    FilterSlider {
        filter: body.filter
        propertyName: "threshold"
        label: qsTr("Threshold")
        maximum: 255
        stepSize: 1
    }
}
