import QtQuick
import Daubrick 1.0
import "../Widgets"

// The body of the New Project dialog: the size of the image in pixels,
// inches, centimetres or millimetres at the chosen resolution, and its
// background; or the image on the clipboard to start from.
Item {
    id: body

    property var controller: null
    property string title: qsTr("New Project")

    function setController(c) { controller = c }

    readonly property int pixelWidth: controller ? controller.projectWidth : 800
    readonly property int pixelHeight: controller ? controller.projectHeight : 600
    readonly property int dpi: controller && controller.projectDpi > 0 ? controller.projectDpi : 72
    readonly property bool hasClipboard: controller ? controller.hasClipboardImage : false
    readonly property bool fromClipboard: controller ? controller.createFromClipboard : false
    readonly property bool transparent: controller ? controller.fillTransparent : false
    readonly property color fillColour: controller ? controller.fillCol : "#ffffff"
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
    function toPixels(value) { return Math.round(value * pixelsPerUnit()) }

    width: 392
    height: content.height + 28

    component Label: Text {
        color: "#c8c8c8"
        font.pointSize: 9
    }

    // A number typed in. It reports every acceptable edit; the value it is
    // given back for that edit leaves the typed text alone until the field
    // loses the focus, any other change of the value shows at once.
    component NumberField: Rectangle {
        id: field

        property real value: 0
        property int decimals: 0
        property real minimum: 0
        property real maximum: 10000
        property bool reporting: false
        signal edited(real value)

        function format(v) { return decimals > 0 ? Number(v).toFixed(decimals) : String(Math.round(v)) }

        width: 84
        height: 24
        radius: 3
        color: "#2c2c2c"
        border.color: input.activeFocus ? "#4c98e8" : "#5a5a5a"

        onValueChanged: if (!reporting) input.text = format(value)
        onDecimalsChanged: if (!reporting) input.text = format(value)

        TextInput {
            id: input
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            selectByMouse: true
            color: "#e6e6e6"
            selectionColor: "#4c98e8"
            font.pointSize: 9
            validator: DoubleValidator {
                bottom: field.minimum
                top: field.maximum
                decimals: field.decimals
                notation: DoubleValidator.StandardNotation
                locale: "C"
            }
            onTextEdited: {
                if (!acceptableInput)
                    return
                field.reporting = true
                field.edited(Number(text))
                field.reporting = false
            }
            onActiveFocusChanged: if (!activeFocus) text = field.format(field.value)
            Component.onCompleted: text = field.format(field.value)
        }
    }

    // One choice of a few, shown as joined buttons.
    component Choice: Row {
        id: choice

        property var options: []
        property int current: 0
        signal chosen(int index)

        Repeater {
            model: choice.options

            Rectangle {
                id: option
                required property int index
                required property string modelData

                width: Math.max(52, optionText.implicitWidth + 18)
                height: 24
                color: index === choice.current ? "#4c98e8" : (optionMouse.containsMouse ? "#585858" : "#4a4a4a")
                border.color: "#353535"

                Text {
                    id: optionText
                    anchors.centerIn: parent
                    text: option.modelData
                    color: option.index === choice.current ? "#ffffff" : "#e0e0e0"
                    font.pointSize: 9
                }
                MouseArea {
                    id: optionMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: choice.chosen(option.index)
                }
            }
        }
    }

    Column {
        id: content
        x: 14
        y: 14
        width: body.width - 28
        spacing: 12

        // The image on the clipboard, offered as the new project's content.
        Row {
            visible: body.hasClipboard
            spacing: 12

            Rectangle {
                width: 112
                height: 76
                radius: 3
                color: "#2c2c2c"
                border.color: "#5a5a5a"

                ImagePreview {
                    objectName: "clipboardPreview"
                    anchors.fill: parent
                    anchors.margins: 2
                    imageProvider: body.controller ? body.controller.clipboardImage : null
                }
            }

            CheckBox {
                id: clipboardBox
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Create from the clipboard image")
                checked: body.fromClipboard
                onToggled: {
                    if (body.controller)
                        body.controller.createFromClipboard = checked
                    checked = Qt.binding(function() { return body.fromClipboard })
                }
            }
        }

        // The clipboard image's size, in place of the size fields.
        Rectangle {
            visible: body.fromClipboard
            width: content.width
            height: 56
            radius: 4
            color: "#353535"
            border.color: "#4a4a4a"

            Label {
                anchors.centerIn: parent
                text: qsTr("Clipboard image, %1 x %2 pixels").arg(body.pixelWidth).arg(body.pixelHeight)
            }
        }

        Grid {
            visible: !body.fromClipboard
            columns: 3
            columnSpacing: 10
            rowSpacing: 8
            verticalItemAlignment: Grid.AlignVCenter

            Label { text: qsTr("Width") }
            NumberField {
                objectName: "widthField"
                value: body.toUnits(body.pixelWidth)
                decimals: body.unitDecimals[body.unit]
                maximum: body.toUnits(body.maximumPixels)
                onEdited: function(v) { if (body.controller) body.controller.projectWidth = body.toPixels(v) }
            }
            Choice {
                options: [qsTr("px"), qsTr("in"), qsTr("cm"), qsTr("mm")]
                current: body.unit
                onChosen: function(index) { body.unit = index }
            }

            Label { text: qsTr("Height") }
            NumberField {
                objectName: "heightField"
                value: body.toUnits(body.pixelHeight)
                decimals: body.unitDecimals[body.unit]
                maximum: body.toUnits(body.maximumPixels)
                onEdited: function(v) { if (body.controller) body.controller.projectHeight = body.toPixels(v) }
            }
            Item { width: 1; height: 1 }

            Label { text: qsTr("Resolution") }
            NumberField {
                objectName: "dpiField"
                value: body.dpi
                minimum: 1
                onEdited: function(v) { if (body.controller) body.controller.projectDpi = Math.round(v) }
            }
            Label { text: qsTr("pixels per inch") }
        }

        Column {
            visible: !body.fromClipboard
            spacing: 8

            Label { text: qsTr("Background") }

            Row {
                spacing: 12

                Choice {
                    options: [qsTr("Transparent"), qsTr("Solid Color")]
                    current: body.transparent ? 0 : 1
                    onChosen: function(index) { if (body.controller) body.controller.fillTransparent = index === 0 }
                }

                Row {
                    visible: !body.transparent
                    spacing: 4

                    Repeater {
                        model: ["#ffffff", "#c0c0c0", "#808080", "#000000"]

                        Rectangle {
                            id: swatch
                            required property string modelData
                            width: 24
                            height: 24
                            radius: 3
                            color: modelData
                            border.width: Qt.colorEqual(body.fillColour, modelData) ? 2 : 1
                            border.color: Qt.colorEqual(body.fillColour, modelData) ? "#4c98e8" : "#5a5a5a"

                            MouseArea {
                                anchors.fill: parent
                                onClicked: if (body.controller) body.controller.fillCol = swatch.modelData
                            }
                        }
                    }

                    // Any other colour, typed as #rrggbb.
                    Rectangle {
                        width: 76
                        height: 24
                        radius: 3
                        color: "#2c2c2c"
                        border.color: hexInput.activeFocus ? "#4c98e8" : "#5a5a5a"

                        TextInput {
                            id: hexInput
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            verticalAlignment: TextInput.AlignVCenter
                            color: "#e6e6e6"
                            selectionColor: "#4c98e8"
                            selectByMouse: true
                            font.pointSize: 9
                            text: String(body.fillColour)
                            validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{0,6}/ }
                            onTextEdited: {
                                const hex = text.replace("#", "")
                                if (hex.length === 6 && body.controller)
                                    body.controller.fillCol = "#" + hex
                            }
                            onActiveFocusChanged: if (!activeFocus) text = String(body.fillColour)
                        }
                    }
                }
            }
        }

        Label {
            color: "#9a9a9a"
            text: qsTr("%1 x %2 pixels, %3 Mb").arg(body.pixelWidth).arg(body.pixelHeight)
                  .arg((body.pixelWidth * body.pixelHeight * 4 / 1048576).toFixed(1))
        }
    }
}
