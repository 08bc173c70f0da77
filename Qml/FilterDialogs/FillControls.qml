import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Color Fill: one colour over the whole image.
Column {
    id: body

    property string title: qsTr("Color Fill")
    property var filter: null

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 2

    ColourSliders {
        colour: body.filter ? body.filter.colour : "#ffffff"
        onEdited: function(c) { if (body.filter) body.filter.colour = c }
    }
    CheckBox {
        target: body.filter
        propertyName: "keepAlpha"
        undoName: qsTr("Keep Alpha")
        text: qsTr("Keep Alpha")
    }
}
