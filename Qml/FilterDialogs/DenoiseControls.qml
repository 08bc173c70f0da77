import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Reduce Noise: how much noise is taken out; the effect shows only when zoomed in.
Column {
    id: body

    property string title: qsTr("Reduce Noise")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "strength"
        text: qsTr("Strength")
        maximum: 1
        decimals: 2
    }
    Text {
        visible: body.filter !== null && body.filter.isViewZoomedIn === false
        text: qsTr("Zoom in to see the effect of this filter")
        color: Theme.textDim
        font.pointSize: Theme.fontSize
    }
}
