import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Resize Canvas dialog: the new canvas size in pixels,
// inches, centimetres or millimetres at the image's resolution, and which
// side or corner of it the present image keeps to.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Resize Canvas")

    function setController(c) { controller = c }

    readonly property int originalWidth: controller ? controller.originalWidth : 1
    readonly property int originalHeight: controller ? controller.originalHeight : 1
    readonly property int pixelWidth: controller ? controller.projectWidth : 1
    readonly property int pixelHeight: controller ? controller.projectHeight : 1
    readonly property int dpi: controller && controller.projectDpi > 0 ? controller.projectDpi : 72
    readonly property int alignH: controller ? controller.alignH : ResizeCanvasController.HCentre
    readonly property int alignV: controller ? controller.alignV : ResizeCanvasController.VCentre
    readonly property int maximumPixels: 10000

    // 0 pixels, 1 inches, 2 centimetres, 3 millimetres.
    property int unit: 0
    readonly property var unitDecimals: [0, 2, 2, 1]

    function pixelsPerUnit() {
        switch (unit) {
        case 1: return dpi
        case 2: return dpi / 2.54
        case 3: return dpi / 25.4
        default: return 1
        }
    }
    function toUnits(pixels) { return pixels / pixelsPerUnit() }
    function toPixels(value) { return Math.max(1, Math.min(maximumPixels, Math.round(value * pixelsPerUnit()))) }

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

        Row {
            spacing: Theme.grid * 6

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
                    maximum: body.toUnits(body.maximumPixels)
                    decimals: body.unitDecimals[body.unit]
                    value: body.toUnits(body.pixelWidth)
                    onMoved: function(v) {
                        if (body.controller)
                            body.controller.projectWidth = body.toPixels(v)
                        widthEntry.value = Qt.binding(function() { return body.toUnits(body.pixelWidth) })
                    }
                }
                ComboBox {
                    objectName: "unitBox"
                    width: 96
                    model: [qsTr("pixels"), qsTr("inches"), qsTr("cm"), qsTr("mm")]
                    currentIndex: body.unit
                    onActivated: function(index) { body.unit = index }
                }

                Label { text: qsTr("Height") }
                NumericUpDownEntry {
                    id: heightEntry
                    objectName: "heightEntry"
                    width: 96
                    minimum: 0
                    maximum: body.toUnits(body.maximumPixels)
                    decimals: body.unitDecimals[body.unit]
                    value: body.toUnits(body.pixelHeight)
                    onMoved: function(v) {
                        if (body.controller)
                            body.controller.projectHeight = body.toPixels(v)
                        heightEntry.value = Qt.binding(function() { return body.toUnits(body.pixelHeight) })
                    }
                }
                Item { width: 1; height: 1 }
            }

            // Where the present image sits in the new canvas: one of nine
            // places, the chosen one filled.
            Column {
                spacing: Theme.grid

                Label { text: qsTr("Anchor") }

                Grid {
                    id: anchorGrid
                    objectName: "anchorGrid"
                    columns: 3
                    spacing: 2

                    Repeater {
                        model: 9

                        Rectangle {
                            id: cell
                            required property int index
                            readonly property int column: index % 3
                            readonly property int row: Math.floor(index / 3)
                            readonly property bool chosen: column === body.alignH && row === body.alignV
                            objectName: "anchor" + index
                            width: 20
                            height: 20
                            radius: Theme.radius
                            color: chosen ? Theme.accent : (cellMouse.containsMouse ? Theme.controlHover : Theme.control)
                            border.color: Theme.fieldBorder

                            MouseArea {
                                id: cellMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: {
                                    if (!body.controller)
                                        return
                                    body.controller.alignH = cell.column
                                    body.controller.alignV = cell.row
                                }
                            }
                        }
                    }
                }
            }
        }

        Label { text: qsTr("Resolution %1 pixels/inch").arg(body.dpi) }

        Label {
            objectName: "summary"
            text: qsTr("New size %1 x %2 pixels, now %3 x %4")
                  .arg(body.pixelWidth).arg(body.pixelHeight).arg(body.originalWidth).arg(body.originalHeight)
        }
    }
}
