import QtQuick
import Daubrick 1.0
import "../Widgets/Theme.js" as Theme

// The second front end's whole interface: the canvas and a status line.
Rectangle {
    id: root

    readonly property var currentProject: typeof project !== "undefined" ? project : null

    width: 800
    height: 600
    color: Theme.canvas

    function showStatusTip(text, isError) {
        status.text = text
        status.color = isError === true ? Theme.error : Theme.textDim
    }

    ImageCanvas {
        id: imageCanvas
        objectName: "imageCanvas"
        anchors.fill: parent
        anchors.bottomMargin: statusBar.height
        project: root.currentProject
    }

    Rectangle {
        id: statusBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.rowHeight
        color: Theme.panel

        Text {
            id: status
            objectName: "status"
            x: Theme.grid * 2
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
    }
}
