import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Grid: black lines along the top and left edge of every cell.
Column {
    id: body

    property string title: qsTr("Grid")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "size"
        text: qsTr("Size")
        minimum: 1
        maximum: 10000
        stepSize: 1
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "thickness"
        text: qsTr("Thickness")
        maximum: 1
        decimals: 2
    }
    CheckBox {
        target: body.filter
        propertyName: "keepAlpha"
        undoName: qsTr("Keep Alpha")
        text: qsTr("Keep Alpha")
    }
}
