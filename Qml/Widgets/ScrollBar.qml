import QtQuick
import "Theme.js" as Theme

// A thin bar beside a Flickable that shows which part of its content is in
// view; dragging the handle scrolls the content. Hidden while everything is
// in view.
Item {
    id: bar

    property var flickable: null
    readonly property real viewHeight: flickable ? flickable.height : 0
    readonly property real contentHeight: flickable ? flickable.contentHeight : 0
    readonly property real range: Math.max(0, contentHeight - viewHeight)

    visible: range > 0.5
    width: 8

    Rectangle {
        id: handle
        objectName: "scrollHandle"
        x: 2
        width: parent.width - 4
        radius: width / 2
        height: Math.max(20, bar.height * bar.viewHeight / Math.max(1, bar.contentHeight))
        y: bar.range > 0 ? (bar.height - height) * bar.flickable.contentY / bar.range : 0
        color: handleMouse.pressed ? Theme.accent : handleMouse.containsMouse ? Theme.textDim : Theme.controlHover

        MouseArea {
            id: handleMouse
            anchors.fill: parent
            anchors.margins: -2
            hoverEnabled: true
            preventStealing: true
            property real startY: 0
            property real startContentY: 0
            onPressed: function(mouse) {
                startY = mapToItem(bar, mouse.x, mouse.y).y
                startContentY = bar.flickable.contentY
            }
            onPositionChanged: function(mouse) {
                const track = bar.height - handle.height
                if (!pressed || track <= 0)
                    return
                const moved = mapToItem(bar, mouse.x, mouse.y).y - startY
                bar.flickable.contentY = Math.max(0, Math.min(bar.range, startContentY + moved * bar.range / track))
            }
        }
    }
}
