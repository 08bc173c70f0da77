import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Motion Blur: how far and in which direction the image is smeared. The
// angle is kept in radians and shown in degrees.
Column {
    id: body

    property string title: qsTr("Motion Blur")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "distance"
        text: qsTr("Distance")
        maximum: 1000
        suffix: qsTr("px")
    }
    LabelledSlider {
        target: body.filter
        propertyName: "angle"
        text: qsTr("Angle")
        minimum: -Math.PI
        maximum: Math.PI
        displayScale: 180 / Math.PI
        suffix: qsTr("°")
    }
}
