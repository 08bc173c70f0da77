import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Despeckle: how small a difference from every neighbour marks a speckle.
Column {
    id: body

    property string title: qsTr("Despeckle")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "threshold"
        text: qsTr("Strength")
        maximum: 100
        stepSize: 1
    }
}
