import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Photocopy: the size of the detail kept and how dark it prints.
Column {
    id: body

    property string title: qsTr("Photocopy")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Detail")
        minimum: 1
        maximum: 250
        decimals: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "strength"
        text: qsTr("Strength")
        minimum: 0.2
        maximum: 20
        decimals: 1
    }
}
