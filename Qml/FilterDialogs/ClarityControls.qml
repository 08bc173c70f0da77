import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Enhance Clarity: positive amounts add local contrast, negative ones smooth.
Column {
    id: body

    property string title: qsTr("Enhance Clarity")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "amount"
        text: qsTr("Amount")
        minimum: -1
        maximum: 1
        decimals: 2
    }
}
