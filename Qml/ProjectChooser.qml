import QtQuick
import "Widgets"
import "Widgets/Theme.js" as Theme

// The open projects side by side with their previews, over the dimmed
// window: a click (or the arrow keys and Return) makes one current, the last
// tile starts a new project, Escape or a click beside the tiles closes it.
FocusScope {
    id: chooser

    readonly property var window: (typeof app !== "undefined") ? app : null
    readonly property var projects: window ? window.openProjects : null
    readonly property int count: projects ? projects.count : 0
    readonly property bool shown: visible
    // The tile the keys are on: one per project, then the new-project tile.
    property int current: 0

    visible: false
    z: 50

    function show() {
        current = 0
        var now = (typeof project !== "undefined") ? project : null
        for (var i = 0; i < count; ++i) {
            if (projects.get(i) === now)
                current = i
        }
        visible = true
        forceActiveFocus()
    }
    function hide() {
        visible = false
    }
    function choose(i) {
        hide()
        if (!window)
            return
        if (i >= 0 && i < count)
            window.selectProject(i)
        else
            window.onNewProject()
    }

    Keys.onEscapePressed: hide()
    Keys.onLeftPressed: current = Math.max(0, current - 1)
    Keys.onRightPressed: current = Math.min(count, current + 1)
    Keys.onTabPressed: current = (current + 1) % (count + 1)
    Keys.onReturnPressed: choose(current)
    Keys.onEnterPressed: choose(current)

    Rectangle {
        anchors.fill: parent
        color: "#b0181818"
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: chooser.hide()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Rectangle {
        id: panel
        objectName: "chooserPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, tiles.naturalWidth + 40)
        height: title.height + tiles.height + 52
        radius: 10
        color: "#3c3c3c"
        border.color: "#4a4a4a"

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Text {
            id: title
            x: 20
            y: 16
            text: qsTr("Open Projects")
            color: Theme.text
            font.pointSize: 11
        }

        Flow {
            id: tiles
            x: 20
            y: title.y + title.height + 16
            width: panel.width - 40
            spacing: 12
            readonly property real naturalWidth: (chooser.count + 1) * (tileWidth + spacing) - spacing
            readonly property real tileWidth: 156

            Repeater {
                model: chooser.projects

                Rectangle {
                    id: tile
                    objectName: "projectTile" + index
                    readonly property bool isCurrent: chooser.current === index
                    width: tiles.tileWidth
                    height: 138
                    radius: 6
                    color: tileMouse.containsMouse || isCurrent ? "#4a4a4a" : "#333333"
                    border.width: isCurrent ? 2 : 1
                    border.color: isCurrent ? Theme.accent : "#2a2a2a"

                    Thumbnail {
                        x: 8
                        y: 8
                        width: parent.width - 16
                        height: 100
                        imageProvider: modelData ? modelData.preview : null
                        border.width: 0
                        color: "transparent"
                    }
                    Text {
                        x: 8
                        width: parent.width - 16
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideMiddle
                        text: modelData ? modelData.name : ""
                        color: Theme.text
                        font.pointSize: Theme.fontSize
                    }

                    MouseArea {
                        id: tileMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: chooser.current = index
                        onClicked: chooser.choose(index)
                    }
                }
            }

            Rectangle {
                objectName: "newProjectTile"
                readonly property bool isCurrent: chooser.current === chooser.count
                width: tiles.tileWidth
                height: 138
                radius: 6
                color: newMouse.containsMouse || isCurrent ? "#4a4a4a" : "transparent"
                border.width: isCurrent ? 2 : 1
                border.color: isCurrent ? Theme.accent : "#5a5a5a"

                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "plus"
                        width: 28
                        height: 28
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("New Project...")
                        color: Theme.text
                        font.pointSize: Theme.fontSize
                    }
                }

                MouseArea {
                    id: newMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: chooser.current = chooser.count
                    onClicked: chooser.choose(chooser.count)
                }
            }
        }
    }
}
