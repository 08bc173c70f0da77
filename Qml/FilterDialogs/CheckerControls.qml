import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Checker: squares of the chosen size, white at the image origin.
Column {
    id: body

    property string title: qsTr("Checker")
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
    CheckBox {
        target: body.filter
        propertyName: "keepAlpha"
        undoName: qsTr("Keep Alpha")
        text: qsTr("Keep Alpha")
    }
}
