import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Generate Grunge: how much grunge and how dark; Randomise lays it anew.
Column {
    id: body

    property var filter: null
    property string title: filter ? filter.name : ""

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "density"
        text: qsTr("Density")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    LabelledSlider {
        target: body.filter
        propertyName: "opacity"
        text: qsTr("Opacity")
        minimum: 0
        maximum: 1
        decimals: 2
    }
    PushButton {
        text: qsTr("Randomise")
        onClicked: if (body.filter) body.filter.randomiseSeed()
    }
}
