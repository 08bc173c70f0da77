import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Shown while no project is open: starting a new project, opening one, and
// the recently used files with their previews.
Item {
    id: welcome

    readonly property var window: (typeof app !== "undefined") ? app : null
    readonly property var recent: window ? window.recentProjects : null
    property bool shown: true

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
    }

    // Nothing under the welcome screen reacts to the pointer.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Rectangle {
        id: panel
        objectName: "welcomePanel"
        anchors.centerIn: parent
        width: Math.max(380, recentBlock.visible ? recentFlow.width + 48 : 0)
        height: column.height + 48
        radius: 10
        color: "#3c3c3c"
        border.color: "#474747"

        Column {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            spacing: 12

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
                color: Theme.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("No project is open")
                color: Theme.textDim
                font.pointSize: Theme.fontSize
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                PushButton {
                    objectName: "newProjectButton"
                    text: qsTr("New Project...")
                    primary: true
                    onClicked: if (welcome.window) welcome.window.onNewProject()
                }
                PushButton {
                    objectName: "openProjectButton"
                    text: qsTr("Open...")
                    onClicked: if (welcome.window) welcome.window.onOpenProject()
                }
            }

            Column {
                id: recentBlock
                visible: welcome.recent !== null && welcome.recent.count > 0
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                Item { width: 1; height: 4 }
                Text {
                    text: qsTr("Recent")
                    color: Theme.textDim
                    font.pointSize: Theme.fontSize
                }

                Flow {
                    id: recentFlow
                    objectName: "recentFiles"
                    width: Math.min(4, Math.max(1, repeater.count)) * 134 - 10
                    spacing: 10

                    Repeater {
                        id: repeater
                        model: welcome.recent

                        Rectangle {
                            objectName: "recentFile" + index
                            width: 124
                            height: 100
                            radius: 4
                            color: tileMouse.containsMouse ? "#4a4a4a" : "#333333"
                            border.color: tileMouse.containsMouse ? Theme.accent : "#2c2c2c"

                            Thumbnail {
                                x: 6
                                y: 6
                                width: parent.width - 12
                                height: parent.height - 12
                                imageProvider: modelData ? modelData.preview : null
                                border.width: 0
                                color: "transparent"
                            }

                            // The file's name, shown while the pointer is on it.
                            Rectangle {
                                visible: tileMouse.containsMouse
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                anchors.margins: 1
                                height: 20
                                color: "#d0202020"
                                Text {
                                    anchors.fill: parent
                                    anchors.leftMargin: 5
                                    anchors.rightMargin: 5
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideMiddle
                                    text: modelData ? modelData.filename : ""
                                    color: Theme.text
                                    font.pointSize: Theme.smallFontSize
                                }
                            }

                            MouseArea {
                                id: tileMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: if (welcome.window && modelData) welcome.window.openProject(modelData.fullPath)
                            }
                        }
                    }
                }
            }
        }
    }
}
