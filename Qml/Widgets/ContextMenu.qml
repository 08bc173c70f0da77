import QtQuick
import "Theme.js" as Theme

// A pop-up menu. Entries are texts ("---" is a separator line) or objects
// { text, enabled, checked }. popup() shows the menu at a point of an item,
// above everything else in the window and kept inside it; choosing an entry
// emits triggered(index) and closes the menu; a press outside or Escape only
// closes it.
Item {
    id: menu

    property var model: []
    // The entry the pointer or the keys are on; -1 while closed.
    property int hoveredIdx: -1
    // The entry shown checked when the entries give no check state of their
    // own (the current choice of a combo box); -1 for none.
    property int checkedIdx: -1
    property real minimumWidth: 0
    readonly property bool opened: overlay !== null
    property var overlay: null

    signal triggered(int index)
    signal aboutToShow()
    signal closed()

    width: 0
    height: 0
    visible: false

    function entryText(i) {
        var e = model[i]
        return (e !== null && typeof e === "object") ? String(e.text) : String(e)
    }
    function isSeparator(i) { return entryText(i) === "---" }
    function isEnabled(i) {
        var e = model[i]
        if (isSeparator(i))
            return false
        return !(e !== null && typeof e === "object" && e.enabled === false)
    }
    function isChecked(i) {
        var e = model[i]
        if (e !== null && typeof e === "object" && e.checked !== undefined)
            return e.checked === true
        return i === checkedIdx
    }

    // Shows the menu with its top-left corner at (x, y) of `item`; with
    // `aligned` the given entry is placed at that point instead (a combo box
    // opens with its current entry over itself).
    function popup(item, x, y, aligned) {
        close()
        if (!model || model.length === 0)
            return
        var top = item
        while (top.parent)
            top = top.parent
        var origin = item.mapToItem(top, 0, 0)
        var unit = item.mapToItem(top, 100, 0)
        var s = Math.max(0.1, (unit.x - origin.x) / 100)
        var at = item.mapToItem(top, x, y)
        aboutToShow()
        overlay = overlayComponent.createObject(top, {
            "menuScale": s,
            "anchorX": at.x,
            "anchorY": at.y,
            "alignedIdx": aligned === undefined ? -1 : aligned
        })
    }

    function close() {
        if (!overlay)
            return
        var o = overlay
        overlay = null
        hoveredIdx = -1
        o.destroy()
        closed()
    }

    function choose(i) {
        if (!isEnabled(i))
            return
        close()
        triggered(i)
    }

    Component.onDestruction: close()

    Component {
        id: overlayComponent

        FocusScope {
            id: layer
            property real menuScale: 1
            property real anchorX: 0
            property real anchorY: 0
            property int alignedIdx: -1

            // Measured once: the widest text and the height of all entries.
            property real widest: 0
            property real entriesHeight: 0

            anchors.fill: parent
            z: 100000
            focus: true
            Component.onCompleted: {
                var w = 0
                for (var i = 0; i < menu.model.length; ++i) {
                    metrics.text = menu.entryText(i)
                    w = Math.max(w, metrics.advanceWidth)
                }
                widest = w
                entriesHeight = rowTop(menu.model.length)
                if (alignedIdx >= 0 && menu.isEnabled(alignedIdx)) {
                    menu.hoveredIdx = alignedIdx
                    list.positionViewAtIndex(alignedIdx, ListView.Contain)
                }
                forceActiveFocus()
            }

            function rowTop(i) {
                var y = 0
                for (var k = 0; k < i && k < menu.model.length; ++k)
                    y += menu.isSeparator(k) ? 9 : Theme.rowHeight
                return y
            }

            TextMetrics {
                id: metrics
                font.pointSize: Theme.fontSize
            }

            // A press anywhere outside the menu closes it and goes no further.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: function(mouse) { mouse.accepted = true; menu.close() }
                onWheel: function(wheel) { wheel.accepted = true }
            }

            Keys.onEscapePressed: menu.close()
            Keys.onUpPressed: step(-1)
            Keys.onDownPressed: step(1)
            Keys.onReturnPressed: if (menu.hoveredIdx >= 0) menu.choose(menu.hoveredIdx)
            Keys.onEnterPressed: if (menu.hoveredIdx >= 0) menu.choose(menu.hoveredIdx)

            function step(d) {
                var n = menu.model.length
                var i = menu.hoveredIdx
                for (var k = 0; k < n; ++k) {
                    i = (i + d + n) % n
                    if (menu.isEnabled(i)) {
                        menu.hoveredIdx = i
                        list.positionViewAtIndex(i, ListView.Contain)
                        return
                    }
                }
            }

            Rectangle {
                id: panel
                objectName: "menuPanel"
                transformOrigin: Item.TopLeft
                scale: layer.menuScale
                width: Math.max(menu.minimumWidth, layer.widest + 40)
                height: Math.min(layer.entriesHeight, layer.height / layer.menuScale - 24) + 8
                color: Theme.menu
                border.color: "#1c1c1c"
                radius: Theme.radius

                // Kept inside the window; opened upwards when there is no
                // room below.
                readonly property real shownWidth: width * scale
                readonly property real shownHeight: height * scale
                readonly property real wantedY: layer.alignedIdx >= 0
                                                ? layer.anchorY - (4 + layer.rowTop(layer.alignedIdx)) * scale
                                                : (layer.anchorY + shownHeight <= layer.height
                                                   ? layer.anchorY : layer.anchorY - shownHeight)
                // A margin for the shadow.
                readonly property real margin: 4 * scale
                x: Math.max(margin, Math.min(layer.anchorX, layer.width - shownWidth - margin))
                y: Math.max(margin, Math.min(wantedY, layer.height - shownHeight - margin))

                // Drops a soft shadow under the menu.
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.leftMargin: 2
                    anchors.rightMargin: -3
                    anchors.bottomMargin: -3
                    radius: Theme.radius + 1
                    color: "#50000000"
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: function(mouse) { mouse.accepted = true }
                }

                ListView {
                    id: list
                    x: 0
                    y: 4
                    width: parent.width
                    height: parent.height - 8
                    clip: layer.entriesHeight > height
                    interactive: layer.entriesHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    model: menu.model.length
                    currentIndex: menu.hoveredIdx

                    delegate: Item {
                        id: row
                        objectName: "menuEntry" + index
                        readonly property bool separator: menu.isSeparator(index)
                        readonly property bool usable: menu.isEnabled(index)
                        width: list.width
                        height: separator ? 9 : Theme.rowHeight

                        Rectangle {
                            visible: row.separator
                            x: 8
                            width: parent.width - 16
                            height: 1
                            anchors.verticalCenter: parent.verticalCenter
                            color: "#4a4a4a"
                        }

                        Rectangle {
                            visible: !row.separator && menu.hoveredIdx === index && row.usable
                            anchors.fill: parent
                            anchors.leftMargin: 3
                            anchors.rightMargin: 3
                            radius: 2
                            color: Theme.menuHover
                        }

                        Icon {
                            visible: !row.separator && menu.isChecked(index)
                            name: "check"
                            width: 12
                            height: 12
                            x: 7
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.accentLight
                        }

                        Text {
                            id: label
                            visible: !row.separator
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.separator ? "" : menu.entryText(index)
                            color: row.usable ? Theme.text : Theme.textDisabled
                            font.pointSize: Theme.fontSize
                        }

                        MouseArea {
                            anchors.fill: parent
                            enabled: !row.separator
                            hoverEnabled: true
                            onEntered: if (row.usable) menu.hoveredIdx = index
                            onExited: if (menu.hoveredIdx === index) menu.hoveredIdx = -1
                            onClicked: menu.choose(index)
                        }
                    }
                }
            }
        }
    }
}
