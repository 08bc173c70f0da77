import QtQuick
import "../Widgets/Theme.js" as Theme

// Film Grain: how strongly the grain shows.
Column {
    id: body

    property string title: qsTr("Film Grain")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    FilterSlider {
        filter: body.filter
        propertyName: "amount"
        label: qsTr("Amount")
        maximum: 1
        decimals: 2
    }
}
