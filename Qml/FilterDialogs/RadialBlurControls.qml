import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Radial Blur: the arc each pixel is smeared over, in degrees (kept in
// radians); the centre is placed by clicking or dragging on the canvas.
Column {
    id: body

    property string title: qsTr("Radial Blur")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "angle"
        text: qsTr("Angle")
        maximum: 15 * Math.PI / 180
        displayScale: 180 / Math.PI
        decimals: 1
        suffix: qsTr("°")
    }
}
