import QtQuick
import "../Widgets"

// The spot heal tool's option bar: the brush size, up to 100 pixels.
Row {
    id: bar

    property var tool: null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    BrushSize {
        anchors.verticalCenter: parent.verticalCenter
        tool: bar.tool
        maximum: 100
    }
}
