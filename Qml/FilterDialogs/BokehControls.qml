import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Lens Bokeh: how much of the bokeh shows and how strongly it is screened over the image.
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
}
