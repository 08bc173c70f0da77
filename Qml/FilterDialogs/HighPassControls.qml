import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// High Pass: the detail finer than the radius, around mid grey.
Column {
    id: body

    property string title: qsTr("High Pass")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "radius"
        text: qsTr("Radius")
        maximum: 1000
        decimals: 1
        suffix: qsTr("px")
    }
}
