import QtQuick
import Daubrick 1.0
import "Widgets"
import "Widgets/Theme.js" as Theme
import "Dialogs" as Dialogs

// The main view: the tool option bar, the tool bar and the canvas with the panels beside it,
// the welcome screen while no project is open, the chooser of open projects,
// and the status line. Everything is laid out at the window size divided by
// the interface scale and then scaled up by it.
Item {
    id: root

    readonly property var window: (typeof app !== "undefined") ? app : null
    readonly property real uiScale: (window && window.uiScale > 0) ? window.uiScale : 1
    readonly property var currentTool: window && window.tools ? (window.tools.selected, window.tools.currentTool()) : null
    // The context property, under a name the canvas's own "project" does not hide.
    readonly property var currentProject: (typeof project !== "undefined") ? project : null
    readonly property bool layersPanelShown: currentProject !== null && window !== null && window.isLayersPanelVisible
    readonly property bool navigatorShown: currentProject !== null && window !== null && window.isNavVisible
    // The develop settings of a selected camera-raw layer.
    readonly property var rawLayer: currentProject !== null && currentProject.selectedLayer
                                    && currentProject.selectedLayer.layerType === 4 ? currentProject.selectedLayer : null
    // The brush preset panel, opened from the option bar of a brush tool
    // while a project is open.
    readonly property bool toolHasBrush: currentProject !== null && currentTool !== null
                                         && currentTool.settings !== undefined && currentTool.settings !== null
    property bool brushPanelOpen: false

    function showToolTip() { toolTip.showFor(view.toolTipItem()) }
    function hideToolTip() { toolTip.hide() }

    function showStatusTip(tip, isError) {
        statusText.text = tip
        statusText.isError = isError === true
    }

    function showToolOptions() {
        const tool = currentTool
        const file = tool && tool.basicControls ? tool.basicControls : ""
        if (file !== "" && file === toolOptions.file && toolOptions.item) {
            toolOptions.item.tool = tool
            return
        }
        toolOptions.file = file
        if (file === "")
            toolOptions.source = ""
        else
            toolOptions.setSource(file, { "tool": tool })
    }
    onCurrentToolChanged: showToolOptions()
    Component.onCompleted: showToolOptions()

    function showProjectChooser() { chooser.show() }
    function showWelcomeScreen() { welcome.shown = true }
    function hideWelcomeScreen() { welcome.shown = false }

    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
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
            color: Theme.panel
            // Pop-ups an option bar opens lie over the canvas below it.
            z: 2

            // Loaded with the tool as its `tool`; a tool with the same file
            // as the last one is handed to the bar already shown.
            // Without a project there is nothing for the options to act on.
            Loader {
                id: toolOptions
                objectName: "toolOptions"
                property string file
                visible: root.currentProject !== null
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
            }

            Connections {
                target: root.currentTool
                ignoreUnknownSignals: true
                function onBasicControlsChanged() { root.showToolOptions() }
            }

            Rectangle {
                id: brushPanelButton
                objectName: "brushPanelButton"
                visible: root.toolHasBrush
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: brushPanelText.implicitWidth + 16
                height: 22
                radius: Theme.radius
                color: root.brushPanelOpen ? Theme.rowSelected : brushPanelMouse.containsMouse ? Theme.controlHover : Theme.control
                property string tooltip: qsTr("Brush presets and settings")
                Text {
                    id: brushPanelText
                    anchors.centerIn: parent
                    text: qsTr("Brushes")
                    color: Theme.text
                    font.pointSize: Theme.fontSize
                }
                MouseArea {
                    id: brushPanelMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.brushPanelOpen = !root.brushPanelOpen
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.panelLine
            }
        }

        Item {
            id: workArea
            anchors.top: optionBar.bottom
            anchors.bottom: statusBar.top
            anchors.left: parent.left
            anchors.right: parent.right

            // The tool set, one button a tool in the tools model's order;
            // it takes no room while there is no tool. In a window too low
            // for one column the tools go on in a second one, and so on.
            Rectangle {
                id: toolBar
                objectName: "toolBar"
                readonly property int slot: 34
                readonly property int rows: Math.max(1, Math.floor((height - 2) / slot))
                readonly property int columns: Math.max(1, Math.ceil(toolRepeater.count / rows))
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                visible: toolRepeater.count > 0
                width: visible ? columns * slot + 2 : 0
                color: Theme.panel

                Grid {
                    id: toolColumn
                    x: 2
                    y: 4
                    flow: Grid.TopToBottom
                    rows: toolBar.rows
                    spacing: 2

                    Repeater {
                        id: toolRepeater
                        model: root.window && root.window.tools ? root.window.tools : null

                        delegate: Item {
                            id: toolButton
                            required property var item
                            required property int index
                            readonly property bool current: root.currentTool === item
                            readonly property bool shown: !!item && item.showInToolPanel
                            // Read by the main view's tooltips.
                            property string tooltip: !item ? ""
                                                   : item.shortcutText !== "" ? item.toolName + " (" + item.shortcutText + ")"
                                                   : item.toolName
                            objectName: "toolButton" + index
                            width: 32
                            height: 32
                            // A hidden tool keeps its place in the column.
                            opacity: shown ? 1 : 0

                            Rectangle {
                                anchors.fill: parent
                                radius: Theme.radius
                                color: toolButton.current ? "#2e4a6b" : toolMouse.containsMouse ? Theme.controlHover : "transparent"
                            }
                            Image {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                fillMode: Image.PreserveAspectFit
                                // A tool without a picture (one kept off the bar) shows none.
                                source: {
                                    if (!toolButton.item || !toolButton.item.icon)
                                        return ""
                                    return toolButton.item.icon + (toolButton.current ? "Selected.png" : ".png")
                                }
                            }
                            MouseArea {
                                id: toolMouse
                                anchors.fill: parent
                                enabled: toolButton.shown
                                hoverEnabled: true
                                onClicked: root.window.setTool(toolButton.item)
                            }
                        }
                    }
                }

                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Theme.panelLine
                }
            }

            Item {
                id: canvasArea
                objectName: "canvasArea"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: toolBar.right
                anchors.right: dock.visible ? dock.left : parent.right
                clip: true

                ImageCanvas {
                    id: imageCanvas
                    objectName: "imageCanvas"
                    anchors.fill: parent
                    project: root.currentProject

                    // The zoom commands of the View menu. Repeated steps go
                    // on from where a running animation is heading.
                    function targetZoom() { return zoomAnimation.running ? zoomBehaviour.targetValue : zoom }
                    function zoomIn() { zoom = nextZoomInFactor(targetZoom()) }
                    function zoomOut() { zoom = nextZoomOutFactor(targetZoom()) }
                    function zoomFit() {
                        zoom = fitScreenZoom()
                        panX = 0
                        panY = 0
                    }
                    function zoomActualPixels() { zoom = 1 }

                    Behavior on zoom {
                        id: zoomBehaviour
                        NumberAnimation { id: zoomAnimation; duration: 160; easing.type: Easing.OutCubic }
                    }
                    Behavior on panX { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
                    Behavior on panY { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

                    // Pointer input, handed to the canvas in item pixels.
                    MouseArea {
                        id: canvasMouse
                        objectName: "canvasMouseArea"
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
                        hoverEnabled: true
                        onPressed: function(mouse) { imageCanvas.onMousePressed(mouse.x, mouse.y, mouse.button) }
                        onReleased: function(mouse) { imageCanvas.onMouseReleased(mouse.x, mouse.y, mouse.button) }
                        onPositionChanged: function(mouse) { imageCanvas.onMouseMoved(mouse.x, mouse.y, mouse.buttons) }
                        onEntered: imageCanvas.onMouseEntered()
                        onExited: imageCanvas.onMouseExited()
                    }
                }
            }

            // The panels beside the canvas. The layers panel keeps room for
            // a few rows; in a window too low for that below the navigator
            // the panels scroll as one column.
            Rectangle {
                id: dock
                objectName: "panelDock"
                readonly property real layersLeast: 270
                readonly property real rawLeast: 200
                visible: root.layersPanelShown || root.navigatorShown || root.rawLayer !== null
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: 236
                color: Theme.panel

                Rectangle {
                    width: 1
                    height: parent.height
                    color: Theme.panelLine
                }

                Flickable {
                    id: dockScroller
                    objectName: "dockScroller"
                    x: 1
                    width: parent.width - 1
                    height: parent.height
                    clip: true
                    contentWidth: width
                    contentHeight: dockColumn.height
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds

                    Item {
                        id: dockColumn
                        width: dockScroller.width
                        height: Math.max(dockScroller.height, navigator.height + rawControls.height
                                                              + (layers.active ? dock.layersLeast : 0))

                        Loader {
                            id: navigator
                            objectName: "navigatorLoader"
                            active: root.navigatorShown
                            visible: active
                            width: parent.width
                            height: active && item ? item.implicitHeight : 0
                            source: "Widgets/NavigatorWidget.qml"
                            onLoaded: item.canvas = imageCanvas
                        }

                        Loader {
                            id: rawControls
                            objectName: "rawControlsLoader"
                            active: root.rawLayer !== null
                            visible: active
                            anchors.top: navigator.bottom
                            width: parent.width
                            // Leaves the layers panel room for a few layers;
                            // the panel scrolls within what it is given.
                            height: active && item ? Math.min(item.implicitHeight,
                                                              Math.max(dock.rawLeast, dockScroller.height - navigator.height
                                                                                      - (layers.active ? dock.layersLeast : 0))) : 0
                            source: "RawControlsPanel.qml"
                            onLoaded: item.rawLayer = Qt.binding(function() { return root.rawLayer })
                        }

                        Loader {
                            id: layers
                            objectName: "layerPanelLoader"
                            active: root.layersPanelShown
                            visible: active
                            anchors.top: rawControls.bottom
                            anchors.bottom: parent.bottom
                            width: parent.width
                            source: "LayerPanel.qml"
                        }
                    }
                }

                ScrollBar {
                    objectName: "dockScrollBar"
                    flickable: dockScroller
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.right: parent.right
                    z: 1
                }
            }

            Loader {
                id: brushPanel
                objectName: "brushPresetPanel"
                active: root.brushPanelOpen && root.toolHasBrush
                visible: active
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 2
                anchors.rightMargin: 8
                z: 2
                source: "BrushPresetPanel.qml"
                onLoaded: {
                    item.tool = Qt.binding(function() { return root.currentTool })
                    item.maximumHeight = Qt.binding(function() { return workArea.height - 4 })
                }
            }

            Dialogs.WelcomeScreen {
                id: welcome
                objectName: "welcomeScreen"
                anchors.fill: parent
            }
        }

        // The status line: tips and errors of the tools, menus and commands,
        // and the zoom.
        Rectangle {
            id: statusBar
            objectName: "statusBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: Theme.window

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
                anchors.right: zoomText.left
                anchors.rightMargin: 10
                elide: Text.ElideRight
                color: isError ? Theme.error : "#c8c8c8"
                font.pointSize: Theme.fontSize
            }

            Text {
                id: zoomText
                objectName: "zoomText"
                visible: root.currentProject !== null
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 10
                text: qsTr("Zoom %1%").arg(Math.round(imageCanvas.zoom * 1000) / 10)
                color: Theme.textDim
                font.pointSize: Theme.fontSize
            }
        }

        ProjectChooser {
            id: chooser
            objectName: "projectChooser"
            anchors.fill: parent
        }

        ToolTip {
            id: toolTip
        }
    }
}
