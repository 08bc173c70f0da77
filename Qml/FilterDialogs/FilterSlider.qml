import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// One labelled slider of a filter dialog, bound to a property of the filter
// and written through the window's undo operations.
Row {
    id: row

    property var filter: null
    property string propertyName
    property string label
    property real minimum: 0
    property real maximum: 1
    property real stepSize: 0
    property real displayScale: 1
    property int decimals: 0
    property string suffix

    spacing: Theme.grid * 2

    Text {
        width: 110
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: Theme.textDim
        font.pointSize: Theme.fontSize
    }
    Slider {
        objectName: row.propertyName
        width: 220
        anchors.verticalCenter: parent.verticalCenter
        target: row.filter
        propertyName: row.propertyName
        undoName: row.label
        minimum: row.minimum
        maximum: row.maximum
        stepSize: row.stepSize
        displayScale: row.displayScale
        decimals: row.decimals
        suffix: row.suffix
    }
}
