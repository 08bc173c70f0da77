import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Displace, Frosted Glass, Scratch and Splash: how far pixels move and how large the pattern is.
Column {
    id: body

    property var filter: null
    property string title: filter ? filter.name : ""

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "amount"
        text: qsTr("Amount")
        minimum: 0
        maximum: 500
        decimals: 0
    }
    LabelledSlider {
        target: body.filter
        propertyName: "scale"
        text: qsTr("Scale")
        minimum: 0.25
        maximum: 4
        decimals: 2
    }
}
