import QtQuick
import Daubrick 1.0
import "Theme.js" as Theme

// The navigator panel: the whole image small, with the part the canvas shows
// framed (drag the frame to move the view, turn the wheel to zoom, double-
// click to fit the image, with Ctrl for actual pixels), and the zoom
// controls, and the histogram of the composite image below them.
Item {
    id: panel

    // The canvas element of the main view, with its zoom functions.
    property var canvas: null
    readonly property var currentProject: (typeof project !== "undefined") ? project : null
    readonly property real zoom: canvas ? canvas.zoom : 1

    implicitWidth: 235
    implicitHeight: histogramFrame.y + histogramFrame.height + 8
    // The page the overview shows: 0 the navigator, 1 the pixel information.
    property int page: 0

    function zoomBy(step) {
        if (!canvas)
            return
        if (step > 0)
            canvas.zoomIn()
        else
            canvas.zoomOut()
    }
    readonly property var zoomChoices: [0.25, 0.5, 1, 2, 4, 8]

    Rectangle {
        id: header
        width: parent.width
        height: 24
        color: Theme.panelHeader

        Row {
            x: 10
            height: parent.height
            spacing: 14

            Repeater {
                model: [qsTr("Navigator"), qsTr("Info")]

                Text {
                    objectName: index === 0 ? "navigatorTab" : "infoTab"
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    color: panel.page === index ? Theme.text : Theme.textDim
                    font.pointSize: Theme.fontSize
                    font.bold: panel.page === index

                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: panel.page = index
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.panelLine
        }
    }

    Rectangle {
        id: overview
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: 212
        height: 132
        color: "#2c2c2c"
        radius: 3

        // A widget of the window draws the pixel information over this
        // place while the page is shown and a project is open.
        InfoItem {
            id: info
            objectName: "infoItem"
            anchors.fill: parent
            infoWidget: (typeof app !== "undefined" && app && app.infoWidget) ? app.infoWidget : null
            opacity: panel.page === 1 && panel.visible && panel.currentProject ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
            onOpacityChanged: updateWidget()
            onWidthChanged: updateWidget()
            Component.onCompleted: updateWidget()
        }

        Navigator {
            id: navigator
            objectName: "navigator"
            visible: panel.page === 0
            anchors.centerIn: parent
            canvas: panel.canvas
            project: panel.currentProject

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
                preventStealing: true
                onPressed: function(mouse) { navigator.onMousePressed(mouse.x, mouse.y, mouse.button) }
                onReleased: function(mouse) { navigator.onMouseReleased(mouse.x, mouse.y, mouse.button) }
                onPositionChanged: function(mouse) { navigator.onMouseMoved(mouse.x, mouse.y, mouse.buttons) }
                onDoubleClicked: function(mouse) {
                    if (!panel.canvas)
                        return
                    if (mouse.modifiers & Qt.ControlModifier)
                        panel.canvas.zoomActualPixels()
                    else
                        panel.canvas.zoomFit()
                }
            }
        }
    }

    Row {
        id: controls
        anchors.top: overview.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        height: 26
        spacing: 2

        ToolButton {
            objectName: "zoomOutButton"
            iconName: "minus"
            tooltip: qsTr("Zoom Out")
            anchors.verticalCenter: parent.verticalCenter
            onClicked: panel.zoomBy(-1)
        }

        MenuButton {
            id: zoomChoice
            objectName: "zoomChoice"
            width: 72
            anchors.verticalCenter: parent.verticalCenter
            text: (Math.round(panel.zoom * 1000) / 10) + "%"
            tooltip: qsTr("Zoom")
            model: [qsTr("Zoom Fit Window"), qsTr("Zoom 1:1"), "---"].concat(
                       panel.zoomChoices.map(function(z) { return (z * 100) + "%" }))
            onTriggered: function(index) {
                if (!panel.canvas)
                    return
                if (index === 0)
                    panel.canvas.zoomFit()
                else if (index === 1)
                    panel.canvas.zoomActualPixels()
                else if (index > 2)
                    panel.canvas.zoom = panel.zoomChoices[index - 3]
            }
        }

        ToolButton {
            objectName: "zoomInButton"
            iconName: "plus"
            tooltip: qsTr("Zoom In")
            anchors.verticalCenter: parent.verticalCenter
            onClicked: panel.zoomBy(1)
        }

        Item { width: 8; height: 1 }

        ToolButton {
            objectName: "zoomFitButton"
            iconName: "fit"
            tooltip: qsTr("Zoom Fit Window")
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (panel.canvas) panel.canvas.zoomFit()
        }

        ToolButton {
            objectName: "zoomActualButton"
            iconName: "actual"
            tooltip: qsTr("Zoom 1:1")
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (panel.canvas) panel.canvas.zoomActualPixels()
        }
    }

    // The project's histogram, kept up to date by its compositor.
    Rectangle {
        id: histogramFrame
        anchors.top: controls.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: overview.width
        height: 72
        color: "#2c2c2c"
        radius: 3

        HistogramItem {
            objectName: "histogram"
            anchors.fill: parent
            anchors.margins: 1
            histogram: panel.currentProject ? panel.currentProject.histogram : null
        }
    }
}
