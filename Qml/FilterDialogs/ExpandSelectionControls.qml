import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Shrink/Expand Selection: grows the selection by a positive amount,
// shrinks it by a negative one.
Column {
    id: body

    property string title: qsTr("Shrink/Expand Selection")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Amount")
        minimum: -250
        maximum: 250
        stepSize: 1
        suffix: qsTr("px")
    }
}
