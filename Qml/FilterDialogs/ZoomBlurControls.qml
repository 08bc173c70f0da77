import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Zoom Blur: how far each pixel is smeared along the ray from the centre,
// which is placed by clicking or dragging on the canvas.
Column {
    id: body

    property string title: qsTr("Zoom Blur")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "amount"
        text: qsTr("Amount")
        maximum: 1
        decimals: 2
    }
}
