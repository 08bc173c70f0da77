import QtQuick

// The tip shown under an item whose "tooltip" text is not empty. It keeps at
// least `margin` inside its parent, fades in while sliding up, and hides by
// itself after two seconds.
Rectangle {
    id: tip

    property real margin: 8
    property real slide: 0

    visible: opacity > 0
    opacity: 0
    radius: 8
    color: "#101010"
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    z: 1000

    Text {
        id: label
        x: 8
        y: 4
        color: "#d0d0d0"
        font.pointSize: 9
    }

    function showFor(item) {
        if (!item || !item.tooltip) {
            hide()
            return
        }
        label.text = item.tooltip
        var below = item.mapToItem(tip.parent, item.width / 2, item.height + 2)
        var px = below.x - width / 2
        var py = below.y
        x = Math.max(margin, Math.min(px, tip.parent.width - width - margin))
        y = Math.max(margin, Math.min(py, tip.parent.height - height - margin))
        hideTimer.restart()
        showing.restart()
    }

    function hide() {
        hideTimer.stop()
        if (opacity > 0)
            hiding.restart()
    }

    transform: Translate { y: tip.slide }

    Timer {
        id: hideTimer
        interval: 2000
        onTriggered: tip.hide()
    }

    ParallelAnimation {
        id: showing
        NumberAnimation { target: tip; property: "opacity"; from: 0; to: 0.9; duration: 180; easing.type: Easing.OutQuad }
        NumberAnimation { target: tip; property: "slide"; from: 20; to: 0; duration: 180; easing.type: Easing.OutQuad }
    }

    ParallelAnimation {
        id: hiding
        NumberAnimation { target: tip; property: "opacity"; to: 0; duration: 180; easing.type: Easing.OutQuad }
        NumberAnimation { target: tip; property: "slide"; to: 20; duration: 180; easing.type: Easing.OutQuad }
    }
}
