import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Soften Skin: how much fine detail is smoothed away.
Column {
    id: body

    property string title: qsTr("Soften Skin")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    LabelledSlider {
        target: body.filter
        propertyName: "strength"
        text: qsTr("Strength")
        maximum: 1
        decimals: 2
    }
}
