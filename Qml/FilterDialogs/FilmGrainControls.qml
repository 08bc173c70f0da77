import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Film Grain: how strongly the grain shows.
Column {
    id: body

    property string title: qsTr("Film Grain")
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
