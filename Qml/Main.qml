import QtQuick
import Daubrick 1.0
import "Widgets"

// The main view: the tool option bar, the canvas with the welcome screen over
// it, and the status line. Everything is laid out at the window size divided
// by the interface scale and then scaled up by it.
Item {
    id: root

    readonly property real uiScale: (app && app.uiScale > 0) ? app.uiScale : 1
    readonly property var currentTool: app && app.tools ? app.tools.currentTool() : null
    // The context property, under a name the canvas's own "project" does not hide.
    readonly property var currentProject: (typeof project !== "undefined") ? project : null

    function showToolTip() { toolTip.showFor(view.toolTipItem()) }
    function hideToolTip() { toolTip.hide() }

    function showStatusTip(text, isError) {
        statusText.text = text
        statusText.isError = isError === true
    }

    // The chooser of open projects arrives with project switching.
    function showProjectChooser() {}

    function showWelcomeScreen() { welcome.shown = true }
    function hideWelcomeScreen() { welcome.shown = false }

    Rectangle {
        anchors.fill: parent
        color: "#323232"
    }

    Item {
        id: content
        width: root.width / root.uiScale
        height: root.height / root.uiScale
        scale: root.uiScale
        transformOrigin: Item.TopLeft

        // The option bar of the current tool.
        Rectangle {
            id: optionBar
            objectName: "optionBar"
            anchors.left: parent.left
            anchors.right: parent.right
            height: 34
            color: "#3a3a3a"

            Loader {
                id: toolOptions
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                source: root.currentTool && root.currentTool.basicControls ? root.currentTool.basicControls : ""
                onLoaded: item.tool = root.currentTool
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#262626"
            }
        }

        Item {
            id: canvasArea
            objectName: "canvasArea"
            anchors.top: optionBar.bottom
            anchors.bottom: statusBar.top
            anchors.left: parent.left
            anchors.right: parent.right
            clip: true

            ImageCanvas {
                id: imageCanvas
                objectName: "imageCanvas"
                anchors.fill: parent
                project: root.currentProject
            }

            Item {
                id: welcome
                objectName: "welcomeScreen"
                property bool shown: true
                anchors.fill: parent
                visible: opacity > 0
                opacity: shown ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 150 } }

                Rectangle {
                    anchors.centerIn: parent
                    width: 360
                    height: 150
                    radius: 10
                    color: "#3c3c3c"
                    border.color: "#474747"

                    Column {
                        anchors.centerIn: parent
                        spacing: 10

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Daubrick"
                            color: "#e8e8e8"
                            font.family: "Aldrich"
                            font.pointSize: 26
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 48
                            height: 3
                            radius: 1.5
                            color: "#4c98e8"
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("No project is open")
                            color: "#a8a8a8"
                            font.pointSize: 10
                        }
                    }
                }
            }
        }

        // The status line: tips and errors of the tools, menus and commands.
        Rectangle {
            id: statusBar
            objectName: "statusBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: "#2a2a2a"

            Rectangle {
                width: parent.width
                height: 1
                color: "#202020"
            }

            Text {
                id: statusText
                objectName: "statusText"
                property bool isError: false
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 10
                elide: Text.ElideRight
                color: isError ? "#f07a62" : "#c8c8c8"
                font.pointSize: 9
            }
        }

        ToolTip {
            id: toolTip
        }
    }
}
