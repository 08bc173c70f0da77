import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Shown while the window waits for a filter's full-resolution result: the
// progress ring and Cancel, on a rounded panel that fades in after a moment
// (the caller may have waited already and set showDelay to 0). It follows
// the computation (the controller) every 100 ms and accepts the dialog once
// the run is complete; Cancel stops the run, which then completes.
Item {
    id: root

    readonly property real uiScale: (typeof app !== "undefined" && app && app.uiScale > 0) ? app.uiScale : 1
    readonly property var computation: typeof controller !== "undefined" ? controller : null
    property int showDelay: 500
    property real progress: 0
    property bool shown: false

    width: Math.ceil(160 * uiScale)
    height: Math.ceil(200 * uiScale)

    function poll() {
        if (!computation)
            return
        progress = computation.progress()
        if (computation.isComplete()) {
            pollTimer.stop()
            view.accept()
        }
    }

    Timer {
        id: pollTimer
        objectName: "pollTimer"
        interval: 100
        repeat: true
        running: root.computation !== null
        onTriggered: root.poll()
    }

    Timer {
        interval: Math.max(1, root.showDelay)
        running: true
        onTriggered: root.shown = true
    }

    Rectangle {
        id: panel
        objectName: "panel"
        width: 160
        height: 200
        scale: root.uiScale * (root.shown ? 1 : 0.8)
        transformOrigin: Item.TopLeft
        x: (root.width - width * root.uiScale) / 2
        radius: 10
        color: Theme.window
        border.color: Theme.panelLine
        opacity: root.shown ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

        Column {
            anchors.centerIn: parent
            spacing: Theme.grid * 2

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Filtering...")
                color: Theme.text
                font.pointSize: Theme.fontSize
            }
            ProgressRing {
                objectName: "progressRing"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 128
                height: 128
                progress: root.progress
            }
            PushButton {
                objectName: "cancelButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Cancel")
                onClicked: if (root.computation) root.computation.cancel()
            }
        }
    }
}
