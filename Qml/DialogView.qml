import QtQuick
import Daubrick 1.0
import "Widgets"

// The frame of every dialog: it loads the body that the controller names and
// the button bar, sizes the dialog to them, and closes it with a result.
FocusScope {
    id: root

    readonly property real uiScale: (app && app.uiScale > 0) ? app.uiScale : 1
    property real contentWidth: 0
    property real contentHeight: 0
    property real buttonWidth: 0
    property real buttonHeight: 0
    property bool sized: false
    property int result: DialogView.Reject
    property bool closing: false

    focus: true
    width: sized ? Math.ceil(Math.max(300, contentWidth + 8) * uiScale) : 300
    height: sized ? Math.ceil(Math.max(80, contentHeight + buttonHeight + 20) * uiScale) : 200

    function close(r) {
        if (closing)
            return
        closing = true
        background.forceActiveFocus()
        result = r
        closeTimer.start()
    }

    function connectButtons(item) {
        if (item.okClicked)
            item.okClicked.connect(function() { root.close(DialogView.Accept) })
        if (item.cancelClicked)
            item.cancelClicked.connect(function() { root.close(DialogView.Reject) })
        if (item.discardClicked)
            item.discardClicked.connect(function() { root.close(DialogView.Discard) })
    }

    function showToolTip() { toolTip.showFor(view.toolTipItem()) }
    function hideToolTip() { toolTip.hide() }

    Keys.onEscapePressed: function(event) { event.accepted = true; root.close(DialogView.Reject) }
    Keys.onReturnPressed: function(event) { event.accepted = true; root.close(DialogView.Accept) }
    Keys.onEnterPressed: function(event) { event.accepted = true; root.close(DialogView.Accept) }

    Timer {
        id: closeTimer
        interval: 80
        onTriggered: view.close(root.result)
    }

    Item {
        id: frame
        width: root.width / root.uiScale
        height: root.height / root.uiScale
        scale: root.uiScale
        transformOrigin: Item.TopLeft

        // A press outside every control takes the focus, so that a field
        // being edited commits its value.
        MouseArea {
            id: background
            anchors.fill: parent
            activeFocusOnTab: false
            onPressed: forceActiveFocus()
        }

        Rectangle {
            id: panel
            width: parent.width
            height: 0
            anchors.verticalCenter: parent.verticalCenter
            color: "#404040"
            readonly property bool open: height >= frame.height

            Behavior on height { NumberAnimation { duration: 80; easing.type: Easing.InOutQuad } }
        }

        Timer {
            interval: 10
            running: true
            onTriggered: panel.height = Qt.binding(function() { return frame.height })
        }

        Loader {
            id: body
            anchors.horizontalCenter: parent.horizontalCenter
            y: panel.y + 4
            focus: true
            opacity: panel.open && !root.closing ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 80; easing.type: Easing.InOutQuad } }
            source: controller && controller.controls ? controller.controls : ""
            onLoaded: {
                root.contentWidth = item.width
                root.contentHeight = item.height
                if (item.setController)
                    item.setController(controller)
                if (item.title)
                    view.title = item.title
                root.connectButtons(item)
                root.sized = true
            }
        }

        Connections {
            target: body.item
            ignoreUnknownSignals: true
            function onWidthChanged() { root.contentWidth = body.item.width }
            function onHeightChanged() { root.contentHeight = body.item.height }
        }

        // A bar that lays itself out after loading (a column of switches)
        // gets its final size late.
        Connections {
            target: bar.item
            ignoreUnknownSignals: true
            function onWidthChanged() { root.buttonWidth = bar.item.width }
            function onHeightChanged() { root.buttonHeight = bar.item.height }
        }

        Loader {
            id: bar
            source: buttonBarQml
            y: panel.y + panel.height - height - 8
            x: panel.width > 1.6 * width ? panel.width - width - 8 : (panel.width - width) / 2
            opacity: body.opacity
            onLoaded: {
                if (item.setController)
                    item.setController(controller)
                root.connectButtons(item)
                root.buttonWidth = item.width
                root.buttonHeight = item.height
                root.sized = true
            }
        }

        ToolTip {
            id: toolTip
        }
    }
}
