import QtQuick
import Daubrick 1.0
import "Widgets"
import "Widgets/Theme.js" as Theme

// The layers panel: the blend mode and opacity of the selected layer, the
// layer stack (top layer first) and the layer commands. Every change goes
// through the window: properties through its undo operations, one history
// entry per gesture, and the layer commands through its layer slots.
Item {
    id: panel

    readonly property var window: (typeof app !== "undefined") ? app : null
    readonly property var currentProject: (typeof project !== "undefined") ? project : null
    readonly property var layerModel: currentProject ? currentProject.layerModel : null
    readonly property var selectedLayer: currentProject ? currentProject.selectedLayer : null
    readonly property int layerCount: layerModel ? layerModel.count : 0
    readonly property real rowHeight: 46
    // The list's own area, in which drags are measured.
    readonly property alias dragArea: listArea

    // A drag of a row: the row it started on and the gap it would land in
    // (gap n is just above row n; the count is below the last row).
    property int dragFrom: -1
    property int dropGap: -1
    property real dragY: 0

    implicitWidth: 235
    implicitHeight: 400

    // Blend modes, grouped as the menu shows them; each entry's value is the
    // layer's blend mode number.
    readonly property var blendModeNames: [
        qsTr("Normal"), "---",
        qsTr("Multiply"), qsTr("Darken"), qsTr("Color Burn"), qsTr("Linear Burn"), "---",
        qsTr("Screen"), qsTr("Lighten"), qsTr("Color Dodge"), qsTr("Add"), "---",
        qsTr("Overlay"), qsTr("Soft Light"), qsTr("Hard Light"), qsTr("Vivid Light"), qsTr("Linear Light"),
        qsTr("Pin Light"), "---",
        qsTr("Difference"), qsTr("Exclusion"), qsTr("Subtract"), "---",
        qsTr("Luminance"), qsTr("Color")
    ]
    readonly property var blendModeValues: [
        0, null,
        1, 13, 6, 8, null,
        2, 12, 7, 9, null,
        3, 4, 5, 18, 16,
        17, null,
        11, 19, 10, null,
        14, 15
    ]
    function blendModeName(mode) {
        var i = blendModeValues.indexOf(Number(mode))
        return i >= 0 ? blendModeNames[i] : ""
    }

    // The adjustment layers the panel offers, by filter class.
    readonly property var adjustments: [
        [qsTr("Quick Color"), "QuickColourFilter"],
        [qsTr("Vibrance"), "SaturationFilter"],
        [qsTr("Brightness/Contrast"), "BrightnessContrastFilter"],
        [qsTr("Hue/Saturation"), "SaturationLightnessFilter"],
        [qsTr("Curves"), "CurvesFilter"],
        [qsTr("Levels"), "LevelsFilter"],
        [qsTr("Colorize"), "ColouriseFilter"],
        [qsTr("Monochrome"), "MonochromeFilter"],
        [qsTr("Temperature"), "TemperatureFilter"],
        [qsTr("Color Balance"), "ColourBalanceFilter"],
        [qsTr("Replace Color"), "ReplaceColourFilter"],
        [qsTr("Split Tone"), "SplitToneFilter"],
        [qsTr("Cross Process"), "CrossProcessFilter"],
        [qsTr("Photo Filter"), "PhotoFilter"],
        [qsTr("Channel Mixer"), "ChannelMixFilter"],
        [qsTr("Invert"), "InvertFilter"],
        [qsTr("Threshold"), "ThresholdFilter"],
        ["---", ""],
        [qsTr("Vignette"), "VignetteFilter"],
        [qsTr("Film Grain"), "FilmGrainFilter"],
        ["---", ""],
        [qsTr("Color Fill"), "GenerateFill"],
        [qsTr("Gradient Fill"), "GenerateGradient"],
        [qsTr("Checker"), "GenerateChecker"],
        [qsTr("Grid"), "GenerateGrid"],
        [qsTr("Fractal Noise"), "GenerateFractalNoise"]
    ]

    // What can be done to the selected layer now. The list's count is read so
    // that these follow every change of the stack.
    readonly property int selectedIndex: (layerCount, currentProject && selectedLayer)
                                         ? currentProject.getLayerIndex(selectedLayer) : -1
    readonly property bool canMergeDown: {
        if (selectedIndex < 0 || selectedIndex + 1 >= layerCount)
            return false
        var below = currentProject.getLayer(selectedIndex + 1)
        return below !== null && below.layerType === 0
    }

    // The menu of a layer: entries and what each does.
    property var layerMenuActions: []
    function showLayerMenu(layer, item, x, y) {
        if (!window || !layer)
            return
        var hasSelection = currentProject && currentProject.hasSelection
        var rasterisable = layer.layerType === 2 || layer.layerType === 4
        var entries = []
        var actions = []
        function add(text, enabled, action) {
            entries.push({ "text": text, "enabled": enabled })
            actions.push(action)
        }
        add(qsTr("Rename Layer"), true, function() { panel.renameLayer(layer) })
        add(qsTr("Duplicate Layer"), true, function() { window.onDuplicateLayer() })
        add(qsTr("Delete Layer"), layerCount > 1, function() { window.deleteLayerLater() })
        add("---", false, null)
        add(qsTr("Merge Down"), canMergeDown, function() { window.mergeDownLater() })
        add(qsTr("Merge All Layers"), layerCount > 1, function() { window.mergeAllLater() })
        if (rasterisable)
            add(qsTr("Rasterise Layer"), true, function() { window.onRasteriseLayer() })
        add("---", false, null)
        if (layer.hasMask) {
            add(layer.isMaskEnabled ? qsTr("Disable Mask") : qsTr("Enable Mask"), true, function() {
                if (layer.isMaskEnabled)
                    window.onDisableMask()
                else
                    window.onEnableMask()
            })
            add(qsTr("Apply Mask"), layer.layerType === 0, function() { window.onApplyMask() })
            add(qsTr("Delete Mask"), true, function() { window.onDeleteMask() })
            add(qsTr("Selection From Mask"), true, function() { window.setSelectionFromMask(layer) })
        } else {
            add(hasSelection ? qsTr("Reveal Selection") : qsTr("Reveal All"), true,
                function() { window.onAddMaskShowSelection() })
            add(hasSelection ? qsTr("Hide Selection") : qsTr("Hide All"), true,
                function() { window.onAddMaskHideSelection() })
        }
        add(qsTr("Selection From Layer"), layer.layerType === 0, function() { window.setSelectionFromLayer(layer) })
        layerMenuActions = actions
        layerMenu.model = entries
        layerMenu.popup(item, x, y)
    }
    function renameLayer(layer) {
        for (var i = 0; i < list.count; ++i) {
            var row = list.itemAtIndex(i)
            if (row && row.layerObject === layer)
                row.rename()
        }
    }

    function beginDrag(from) {
        dragFrom = from
        dropGap = from
    }
    function moveDrag(y) {
        dragY = y
        var gap = Math.round((y + list.contentY - list.originY) / rowHeight)
        dropGap = Math.max(0, Math.min(layerCount, gap))
        scroller.running = y < rowHeight / 2 || y > listArea.height - rowHeight / 2
    }
    function endDrag() {
        var from = dragFrom
        var gap = dropGap
        cancelDrag()
        // Landing just above or below itself leaves the layer where it is.
        // The move rebuilds the rows, so it waits until the row's own
        // handler has returned.
        if (window && from >= 0 && gap >= 0 && gap !== from && gap !== from + 1)
            Qt.callLater(function() { window.onReorderLayer(from, gap) })
    }
    function cancelDrag() {
        dragFrom = -1
        dropGap = -1
        scroller.running = false
    }
    function scrollBy(dy) {
        var top = list.originY
        var bottom = list.originY + Math.max(0, list.contentHeight - list.height)
        list.contentY = Math.max(top, Math.min(bottom, list.contentY + dy))
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panel
    }

    Rectangle {
        id: header
        width: parent.width
        height: 24
        color: Theme.panelHeader

        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Layers")
            color: Theme.text
            font.pointSize: Theme.fontSize
            font.bold: true
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.panelLine
        }
    }

    // The selected layer's blend mode and opacity.
    Column {
        id: properties
        anchors.top: header.bottom
        anchors.topMargin: 8
        x: 10
        width: parent.width - 20
        spacing: 6
        enabled: panel.selectedLayer !== null

        ComboBox {
            id: blendMode
            objectName: "blendModeBox"
            width: parent.width
            model: panel.blendModeNames
            values: panel.blendModeValues
            target: panel.selectedLayer
            propertyName: "blendMode"
            undoName: qsTr("Layer Blend Mode")
            tooltip: qsTr("Blend mode")
        }

        Row {
            width: parent.width
            spacing: 8
            Text {
                id: opacityLabel
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Opacity")
                color: Theme.textDim
                font.pointSize: Theme.fontSize
            }
            Slider {
                id: opacity
                objectName: "opacitySlider"
                width: parent.width - opacityLabel.width - parent.spacing
                minimum: 0
                maximum: 1
                displayScale: 100
                suffix: "%"
                target: panel.selectedLayer
                propertyName: "opacity"
                undoName: qsTr("Layer Opacity")
            }
        }
    }

    Rectangle {
        id: listTop
        anchors.top: properties.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 1
        color: Theme.panelLine
    }

    Item {
        id: listArea
        objectName: "layerList"
        anchors.top: listTop.bottom
        anchors.bottom: footer.top
        width: parent.width
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "#333333"
        }

        ListView {
            id: list
            objectName: "layerListView"
            anchors.fill: parent
            // Rows are dragged to reorder, so the list only scrolls by the
            // wheel and while a drag nears its ends.
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            model: panel.layerModel
            // The selected layer is kept in view.
            Connections {
                target: panel
                function onSelectedIndexChanged() {
                    if (panel.selectedIndex >= 0)
                        list.positionViewAtIndex(panel.selectedIndex, ListView.Contain)
                }
            }
            delegate: LayerItem {
                width: ListView.view.width
                layerObject: model.layer
                rowIndex: index
                layerPanel: panel
            }
        }

        // Where a dragged layer would land.
        Rectangle {
            objectName: "dropIndicator"
            visible: panel.dragFrom >= 0 && panel.dropGap !== panel.dragFrom && panel.dropGap !== panel.dragFrom + 1
            x: 4
            width: parent.width - 8
            height: 2
            radius: 1
            y: panel.dropGap * panel.rowHeight - list.contentY + list.originY - 1
            color: Theme.accent
        }

        WheelArea {
            anchors.fill: parent
            onWheelMoved: function(x, y, delta) { panel.scrollBy(-delta / 120 * panel.rowHeight) }
        }

        Timer {
            id: scroller
            interval: 40
            repeat: true
            onTriggered: {
                panel.scrollBy(panel.dragY < panel.rowHeight / 2 ? -8 : 8)
                panel.moveDrag(panel.dragY)
            }
        }
    }

    // The layer commands.
    Rectangle {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 30
        color: Theme.panelHeader

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.panelLine
        }

        Row {
            anchors.centerIn: parent
            spacing: 4

            ToolButton {
                objectName: "newLayerButton"
                iconName: "plus"
                tooltip: qsTr("New Layer")
                onClicked: if (panel.window) panel.window.onNewLayer()
            }
            MenuButton {
                objectName: "adjustmentButton"
                iconName: "adjust"
                tooltip: qsTr("New Adjustment Layer")
                model: panel.adjustments.map(function(a) { return a[0] })
                onTriggered: function(index) {
                    if (panel.window)
                        panel.window.onAddAdjustmentLayer(panel.adjustments[index][1])
                }
            }
            MenuButton {
                id: maskButton
                objectName: "maskButton"
                iconName: "mask"
                tooltip: qsTr("Add Mask")
                enabled: panel.selectedLayer !== null
                readonly property bool hasSelection: panel.currentProject !== null && panel.currentProject.hasSelection
                readonly property bool hasMask: panel.selectedLayer !== null && panel.selectedLayer.hasMask
                model: [
                    { "text": hasSelection ? qsTr("Reveal Selection") : qsTr("Reveal All"), "enabled": !hasMask },
                    { "text": hasSelection ? qsTr("Hide Selection") : qsTr("Hide All"), "enabled": !hasMask },
                    "---",
                    { "text": qsTr("Apply Mask"), "enabled": hasMask && panel.selectedLayer.layerType === 0 },
                    { "text": qsTr("Delete Mask"), "enabled": hasMask }
                ]
                onTriggered: function(index) {
                    var w = panel.window
                    if (!w)
                        return
                    if (index === 0)
                        w.onAddMaskShowSelection()
                    else if (index === 1)
                        w.onAddMaskHideSelection()
                    else if (index === 3)
                        w.onApplyMask()
                    else if (index === 4)
                        w.onDeleteMask()
                }
            }
            ToolButton {
                objectName: "duplicateLayerButton"
                iconName: "duplicate"
                tooltip: qsTr("Duplicate Layer")
                enabled: panel.selectedLayer !== null
                onClicked: if (panel.window) panel.window.onDuplicateLayer()
            }
            ToolButton {
                objectName: "mergeDownButton"
                iconName: "merge"
                tooltip: qsTr("Merge Down")
                enabled: panel.canMergeDown
                onClicked: if (panel.window) panel.window.mergeDownLater()
            }
            ToolButton {
                objectName: "deleteLayerButton"
                iconName: "trash"
                tooltip: qsTr("Delete Layer")
                enabled: panel.selectedLayer !== null && panel.layerCount > 1
                onClicked: if (panel.window) panel.window.deleteLayerLater()
            }
        }
    }

    ContextMenu {
        id: layerMenu
        onTriggered: function(index) {
            var action = panel.layerMenuActions[index]
            if (action)
                action()
        }
    }
}
