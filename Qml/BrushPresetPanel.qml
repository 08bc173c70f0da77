import QtQuick
import Daubrick 1.0
import "Widgets"
import "Widgets/Theme.js" as Theme

// The brush preset panel: the preset pages of the brush preset manager, each
// preset drawn by the brush engine; a click gives the preset to the current
// brush tool. Below the presets the tips, and the current brush's settings
// that the option bar does not show.
Rectangle {
    id: panel

    property var tool: null
    readonly property var settings: tool && tool.settings ? tool.settings : null
    readonly property var manager: app ? app.brushPresetManager : null
    property int pageIndex: 0
    property var selectedPreset: null
    readonly property var page: manager && manager.pages && pageIndex < manager.pages.count
                                ? (manager.pages.count, manager.pages.get(pageIndex)) : null

    // The settings scroll when the panel would be taller than this.
    property real maximumHeight: 10000

    width: 300
    height: Math.min(column.implicitHeight + settingsGrid.implicitHeight + 22, maximumHeight)
    color: Theme.panel
    border.color: Theme.panelLine
    radius: Theme.radius

    // Clicks on the panel stay off the canvas below it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        // The pages, one tab each.
        Flow {
            width: parent.width
            spacing: 2
            Repeater {
                model: panel.manager ? panel.manager.pages : null
                delegate: Rectangle {
                    required property var item
                    required property int index
                    objectName: "presetPageTab" + index
                    width: tabText.implicitWidth + 14
                    height: 20
                    radius: Theme.radius
                    color: index === panel.pageIndex ? Theme.rowSelected : tabMouse.containsMouse ? Theme.controlHover : Theme.control
                    Text {
                        id: tabText
                        anchors.centerIn: parent
                        text: item ? item.name : ""
                        color: Theme.text
                        font.pointSize: Theme.smallFontSize
                    }
                    MouseArea {
                        id: tabMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            panel.pageIndex = index
                            panel.selectedPreset = null
                        }
                    }
                }
            }
        }

        // The presets of the page.
        Rectangle {
            width: parent.width
            height: 140
            color: Theme.field
            border.color: Theme.fieldBorder
            clip: true

            GridView {
                id: presetGrid
                objectName: "presetGrid"
                anchors.fill: parent
                anchors.margins: 3
                cellWidth: 46
                cellHeight: 46
                model: panel.page ? panel.page.presets : null
                boundsBehavior: Flickable.StopAtBounds
                delegate: Rectangle {
                    id: presetCell
                    required property var item
                    required property int index
                    objectName: "preset" + index
                    width: 44
                    height: 44
                    color: "transparent"
                    border.width: panel.selectedPreset === item ? 2 : 1
                    border.color: panel.selectedPreset === item ? Theme.accent : "#202020"
                    BrushPreview {
                        anchors.fill: parent
                        anchors.margins: 2
                        brush: presetCell.item ? presetCell.item.settings : null
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            panel.selectedPreset = presetCell.item
                            app.setBrushPreset(presetCell.item)
                        }
                    }
                }
            }
        }

        Row {
            spacing: 4
            PushButton {
                objectName: "addPresetButton"
                implicitWidth: 44
                text: "+"
                enabled: panel.settings !== null && panel.page !== null
                onClicked: app.saveNewPreset(panel.settings, panel.pageIndex)
            }
            PushButton {
                objectName: "removePresetButton"
                implicitWidth: 44
                text: "\u2212"
                enabled: panel.selectedPreset !== null
                onClicked: {
                    const preset = panel.selectedPreset
                    panel.selectedPreset = null
                    app.removeBrushPreset(preset)
                }
            }
            PushButton {
                text: qsTr("New Page")
                implicitWidth: 64
                onClicked: app.newPresetPage()
            }
            PushButton {
                text: qsTr("Load")
                implicitWidth: 54
                onClicked: app.loadPresetPage()
            }
            PushButton {
                text: qsTr("Save")
                implicitWidth: 54
                enabled: panel.page !== null
                onClicked: app.savePresetPage(panel.pageIndex)
            }
        }

        // The tips: a click gives the brush that tip.
        Text {
            text: qsTr("Tips")
            color: Theme.textDim
            font.pointSize: Theme.smallFontSize
        }
        Rectangle {
            width: parent.width
            height: 40
            color: Theme.field
            border.color: Theme.fieldBorder
            clip: true
            ListView {
                anchors.fill: parent
                anchors.margins: 2
                orientation: ListView.Horizontal
                spacing: 2
                model: panel.manager ? panel.manager.dabs : null
                delegate: Thumbnail {
                    required property var item
                    width: 36
                    height: 36
                    imageProvider: item ? item.icon : null
                    selected: panel.settings !== null && panel.settings.brushDab === item
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (panel.settings) panel.settings.setBrush(item.id)
                    }
                }
            }
        }
        PushButton {
            objectName: "defineBrushButton"
            text: qsTr("Define Brush from Image")
            enabled: app !== null && app.project !== null
            onClicked: app.onDefineBrush()
        }

    }

    Flickable {
        id: settingsArea
        objectName: "brushSettingsArea"
        x: 8
        anchors.top: column.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: parent.width - 16
        contentHeight: settingsGrid.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

            // The settings of the current brush.
            Grid {
                id: settingsGrid
                columns: 2
                columnSpacing: 8
                rowSpacing: 3
                visible: panel.settings !== null

                component Label: Text {
                    color: Theme.text
                    font.pointSize: Theme.smallFontSize
                    height: Theme.controlHeight
                    verticalAlignment: Text.AlignVCenter
                }
                component Setting: Slider {
                    width: 160
                    target: panel.settings
                    displayScale: 100
                    suffix: "%"
                }

                Label { text: qsTr("Hardness") }
                Setting { propertyName: "hardness"; undoName: qsTr("Brush Hardness") }
                Label { text: qsTr("Spacing") }
                Setting { propertyName: "spacing"; undoName: qsTr("Brush Spacing"); minimum: 0.01; maximum: 2 }
                Label { text: qsTr("Flow") }
                Setting { propertyName: "flow"; undoName: qsTr("Brush Flow") }
                Label { text: qsTr("Angle") }
                Setting { propertyName: "angle"; undoName: qsTr("Brush Angle"); minimum: -180; maximum: 180; displayScale: 1; suffix: "\u00b0" }
                Label { text: qsTr("Jitter") }
                Setting { propertyName: "posScatter"; undoName: qsTr("Brush Jitter") }
                Label { text: qsTr("Size Jitter") }
                Setting { propertyName: "sizeScatter"; undoName: qsTr("Brush Size Jitter") }
                Label { text: qsTr("Angle Jitter") }
                Setting { propertyName: "angleScatter"; undoName: qsTr("Brush Angle Jitter") }
                Label { text: qsTr("Colour Jitter") }
                Setting { propertyName: "colScatter"; undoName: qsTr("Brush Colour Jitter") }
                Label { text: qsTr("Smudge") }
                Setting { propertyName: "smudge"; undoName: qsTr("Brush Smudge") }
                Label { text: qsTr("Texture") }
                ComboBox {
                    width: 160
                    target: panel.settings
                    propertyName: "surfaceType"
                    undoName: qsTr("Brush Texture")
                    model: [qsTr("None"), qsTr("Paper"), qsTr("Rough Paper"), qsTr("Canvas")]
                    values: [0, 1, 2, 3]
                }
                Label { text: qsTr("Texture Depth") }
                Setting { propertyName: "surfaceHeight"; undoName: qsTr("Brush Texture Depth") }
                Label { text: qsTr("Size by") }
                ComboBox {
                    width: 160
                    target: panel.settings
                    propertyName: "sizeControl"
                    undoName: qsTr("Brush Size Control")
                    model: [qsTr("Constant"), qsTr("Pressure")]
                    values: [0, 1]
                }
                Label { text: qsTr("Flow by") }
                ComboBox {
                    width: 160
                    target: panel.settings
                    propertyName: "flowControl"
                    undoName: qsTr("Brush Flow Control")
                    model: [qsTr("Constant"), qsTr("Pressure")]
                    values: [0, 1]
                }
                Label { text: "" }
                CheckBox {
                    target: panel.settings
                    propertyName: "orientAlongPath"
                    undoName: qsTr("Brush Orientation")
                    text: qsTr("Follow the stroke")
                }
                Label { text: "" }
                CheckBox {
                    target: panel.settings
                    propertyName: "wrapEdges"
                    undoName: qsTr("Brush Wrap")
                    text: qsTr("Wrap around the edges")
                }
            }
    }
}
