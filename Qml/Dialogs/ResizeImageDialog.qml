import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Resize Image dialog: the new size in pixels, percent of
// the present size, inches, centimetres or millimetres at the image's
// resolution, which can change too. While the proportions are kept, a new
// width gives the height of the same shape and the other way round.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Resize Image")

    function setController(c) { controller = c }

    readonly property int originalWidth: controller && controller.originalWidth > 0 ? controller.originalWidth : 1
    readonly property int originalHeight: controller && controller.originalHeight > 0 ? controller.originalHeight : 1
    readonly property int pixelWidth: controller ? controller.projectWidth : 1
    readonly property int pixelHeight: controller ? controller.projectHeight : 1
    readonly property int dpi: controller && controller.projectDpi > 0 ? controller.projectDpi : 72
    readonly property bool constrain: controller ? controller.constrainProportions : true
    readonly property int maximumPixels: 10000

    // 0 pixels, 1 percent, 2 inches, 3 centimetres, 4 millimetres.
    property int unit: 0
    readonly property var unitDecimals: [0, 1, 2, 2, 1]

    function pixelsPerUnit(original) {
        switch (unit) {
        case 1: return original / 100
        case 2: return dpi
        case 3: return dpi / 2.54
        case 4: return dpi / 25.4
        default: return 1
        }
    }
    function toUnits(pixels, original) { return pixels / pixelsPerUnit(original) }
    function toPixels(value, original) {
        return Math.max(1, Math.min(maximumPixels, Math.round(value * pixelsPerUnit(original))))
    }
    function keepShape(pixels, from, to) { return Math.max(1, Math.min(maximumPixels, Math.round(pixels * to / from))) }

    function setWidth(value) {
        if (!controller)
            return
        var w = toPixels(value, originalWidth)
        controller.projectWidth = w
        if (constrain)
            controller.projectHeight = keepShape(w, originalWidth, originalHeight)
    }
    function setHeight(value) {
        if (!controller)
            return
        var h = toPixels(value, originalHeight)
        controller.projectHeight = h
        if (constrain)
            controller.projectWidth = keepShape(h, originalHeight, originalWidth)
    }

    width: content.width + 2 * Theme.grid * 4
    height: content.height + Theme.grid * 7

    component Label: Text {
        color: Theme.textDim
        font.pointSize: Theme.fontSize
    }

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        spacing: Theme.grid * 3

        Grid {
            columns: 3
            columnSpacing: Theme.grid * 2
            rowSpacing: Theme.grid * 2
            verticalItemAlignment: Grid.AlignVCenter

            Label { text: qsTr("Width") }
            NumericUpDownEntry {
                id: widthEntry
                objectName: "widthEntry"
                width: 96
                minimum: 0
                maximum: body.toUnits(body.maximumPixels, body.originalWidth)
                decimals: body.unitDecimals[body.unit]
                value: body.toUnits(body.pixelWidth, body.originalWidth)
                onMoved: function(v) {
                    body.setWidth(v)
                    widthEntry.value = Qt.binding(function() { return body.toUnits(body.pixelWidth, body.originalWidth) })
                }
            }
            ComboBox {
                objectName: "unitBox"
                width: 112
                model: [qsTr("pixels"), qsTr("percent"), qsTr("inches"), qsTr("cm"), qsTr("mm")]
                currentIndex: body.unit
                onActivated: function(index) { body.unit = index }
            }

            Label { text: qsTr("Height") }
            NumericUpDownEntry {
                id: heightEntry
                objectName: "heightEntry"
                width: 96
                minimum: 0
                maximum: body.toUnits(body.maximumPixels, body.originalHeight)
                decimals: body.unitDecimals[body.unit]
                value: body.toUnits(body.pixelHeight, body.originalHeight)
                onMoved: function(v) {
                    body.setHeight(v)
                    heightEntry.value = Qt.binding(function() { return body.toUnits(body.pixelHeight, body.originalHeight) })
                }
            }
            Item { width: 1; height: 1 }

            Label { text: qsTr("Resolution") }
            NumericUpDownEntry {
                id: dpiEntry
                objectName: "dpiEntry"
                width: 96
                minimum: 1
                maximum: 10000
                value: body.dpi
                onMoved: function(v) {
                    if (body.controller)
                        body.controller.projectDpi = Math.round(v)
                    dpiEntry.value = Qt.binding(function() { return body.dpi })
                }
            }
            Label { text: qsTr("pixels/inch") }
        }

        CheckBox {
            id: constrainBox
            objectName: "constrainBox"
            text: qsTr("Constrain proportions")
            checked: body.constrain
            onToggled: function(on) {
                if (body.controller)
                    body.controller.constrainProportions = on
                constrainBox.checked = Qt.binding(function() { return body.constrain })
            }
        }

        Label {
            objectName: "summary"
            text: qsTr("New size %1 x %2 pixels, now %3 x %4")
                  .arg(body.pixelWidth).arg(body.pixelHeight).arg(body.originalWidth).arg(body.originalHeight)
        }
    }
}
