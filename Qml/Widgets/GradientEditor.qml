import QtQuick
import Daubrick 1.0
import "Theme.js" as Theme

// Edits a gradient's stops: the strip shows the gradient, a click on it adds
// a stop of the colour there, the markers below it select and drag the
// stops; the selected stop's colour and opacity are set below, and the
// presets at the bottom replace the whole gradient (Ctrl+click also offers
// to remove one, Save keeps the current gradient as a preset).
Column {
    id: editor

    property var gradient: null
    readonly property var stop: gradient ? gradient.selectedStop : null

    width: 260
    spacing: Theme.grid * 2

    Item {
        width: editor.width
        height: 24 + 14

        GradientPreview {
            id: strip
            objectName: "gradientStrip"
            x: 6
            width: parent.width - 12
            height: 24
            gradient: editor.gradient

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.color: Theme.fieldBorder
            }
            MouseArea {
                anchors.fill: parent
                onClicked: function(mouse) {
                    if (!editor.gradient)
                        return
                    var p = Math.max(0, Math.min(1, mouse.x / Math.max(1, strip.width)))
                    editor.gradient.addStop(editor.gradient.evaluateCol(p), editor.gradient.evaluateAlpha(p), p)
                }
            }
        }
        Repeater {
            model: editor.gradient
            delegate: Item {
                id: marker
                readonly property var stopItem: model.item
                readonly property bool selected: editor.stop === stopItem
                x: strip.x + (stopItem ? stopItem.pos : 0) * strip.width - width / 2
                y: strip.height + 1
                width: 12
                height: 13

                Rectangle {
                    x: 4
                    width: 4
                    height: 4
                    color: marker.selected ? Theme.accent : Theme.icon
                }
                Rectangle {
                    y: 3
                    width: 12
                    height: 10
                    radius: 2
                    color: marker.stopItem ? marker.stopItem.col : "black"
                    border.width: marker.selected ? 2 : 1
                    border.color: marker.selected ? Theme.accent : Theme.fieldBorder
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -2
                    onPressed: editor.gradient.selectedStop = marker.stopItem
                    onPositionChanged: function(mouse) {
                        if (!pressed || !marker.stopItem)
                            return
                        var p = mapToItem(strip, mouse.x, 0).x / Math.max(1, strip.width)
                        marker.stopItem.pos = Math.max(0, Math.min(1, p))
                    }
                    onReleased: editor.gradient.sortStops()
                }
            }
        }
    }

    ColourSliders {
        width: editor.width
        enabled: editor.stop !== null
        colour: editor.stop ? editor.stop.col : "#000000"
        onEdited: function(c) { if (editor.stop) editor.stop.col = c }
    }
    Row {
        spacing: Theme.grid * 2
        enabled: editor.stop !== null
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Opacity")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        Slider {
            objectName: "stopOpacity"
            width: 150
            anchors.verticalCenter: parent.verticalCenter
            target: editor.stop
            propertyName: "alpha"
            undoEnabled: false
            displayScale: 100
            suffix: "%"
        }
        ToolButton {
            objectName: "removeStop"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "trash"
            tooltip: qsTr("Remove the selected stop")
            enabled: editor.gradient !== null && editor.gradient.numStops > 2
            onClicked: editor.gradient.removeStop(editor.stop)
        }
    }

    Row {
        spacing: Theme.grid * 2
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Presets")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        ToolButton {
            objectName: "savePreset"
            text: qsTr("Save")
            tooltip: qsTr("Keep this gradient among the presets")
            enabled: editor.gradient !== null
            onClicked: editor.gradient.saveAsPreset()
        }
    }
    GridView {
        id: presetGrid
        objectName: "presetGrid"
        width: editor.width
        height: 52
        clip: true
        cellWidth: 43
        cellHeight: 18
        model: editor.gradient ? editor.gradient.presets : null
        delegate: Item {
            width: presetGrid.cellWidth
            height: presetGrid.cellHeight
            GradientPreview {
                anchors.fill: parent
                anchors.margins: 2
                gradient: model.item
            }
            MouseArea {
                anchors.fill: parent
                onClicked: function(mouse) {
                    editor.gradient.loadFromPreset(index)
                    if (mouse.modifiers & Qt.ControlModifier)
                        editor.gradient.removePreset(index)
                }
            }
        }
    }
}
