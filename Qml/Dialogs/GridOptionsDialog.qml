import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Grid Options dialog: whether the grid shows and snaps, and
// the size of its cells. Every change shows on the canvas at once.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Grid Options")

    function setController(c) { controller = c }

    readonly property int xRes: controller ? controller.xRes : 1
    readonly property int yRes: controller ? controller.yRes : 1
    readonly property bool showGrid: controller ? controller.showGrid : false
    readonly property bool snapToGrid: controller ? controller.snapToGrid : false

    width: content.width + 2 * Theme.grid * 4
    height: content.height + Theme.grid * 7

    // One cell size: a slider over the whole range and a field for the
    // exact number.
    component SizeRow: Row {
        id: sizeRow

        property string label
        property int size: 1
        signal picked(int size)

        spacing: Theme.grid * 2

        Text {
            width: 48
            anchors.verticalCenter: parent.verticalCenter
            text: sizeRow.label
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        Slider {
            id: sizeSlider
            objectName: "slider"
            width: 180
            anchors.verticalCenter: parent.verticalCenter
            minimum: 1
            maximum: 10000
            stepSize: 1
            showValue: false
            value: sizeRow.size
            onMoved: function(v) {
                sizeRow.picked(Math.round(v))
                sizeSlider.value = Qt.binding(function() { return sizeRow.size })
            }
        }
        NumericUpDownEntry {
            id: sizeEntry
            objectName: "entry"
            width: 76
            minimum: 1
            maximum: 10000
            suffix: qsTr("px")
            value: sizeRow.size
            onMoved: function(v) {
                sizeRow.picked(Math.round(v))
                sizeEntry.value = Qt.binding(function() { return sizeRow.size })
            }
        }
    }

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        spacing: Theme.grid * 3

        CheckBox {
            id: showBox
            objectName: "showGridBox"
            text: qsTr("Show Grid")
            checked: body.showGrid
            onToggled: function(on) {
                if (body.controller)
                    body.controller.showGrid = on
                showBox.checked = Qt.binding(function() { return body.showGrid })
            }
        }
        CheckBox {
            id: snapBox
            objectName: "snapToGridBox"
            text: qsTr("Snap To Grid")
            checked: body.snapToGrid
            onToggled: function(on) {
                if (body.controller)
                    body.controller.snapToGrid = on
                snapBox.checked = Qt.binding(function() { return body.snapToGrid })
            }
        }
        SizeRow {
            objectName: "xResRow"
            label: qsTr("Width")
            size: body.xRes
            onPicked: function(size) { if (body.controller) body.controller.xRes = size }
        }
        SizeRow {
            objectName: "yResRow"
            label: qsTr("Height")
            size: body.yRes
            onPicked: function(size) { if (body.controller) body.controller.yRes = size }
        }
    }
}
