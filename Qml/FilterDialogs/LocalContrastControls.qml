import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Local Contrast: the unsharp mask over a wide radius.
Column {
    id: body

    property string title: qsTr("Local Contrast")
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
        minimum: 1
        maximum: 250
    }
}
