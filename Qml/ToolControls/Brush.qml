import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The paintbrush's option bar: a sample stroke, colour, size, opacity and
// blend mode.
Row {
    id: bar

    property var tool: null
    readonly property var settings: tool ? tool.settings : null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    // A sample stroke of the current settings, repainted on every change.
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 82
        height: 30
        radius: Theme.radius
        color: Theme.field
        border.color: Theme.fieldBorder

        BrushPreview {
            objectName: "brushPreview"
            anchors.fill: parent
            anchors.margins: 1
            brush: bar.settings
        }
    }

    // The brush colour; a click opens the colour dialog on it.
    Rectangle {
        objectName: "colourSwatch"
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: Theme.radius
        border.color: swatchMouse.containsMouse ? Theme.accentLight : Theme.fieldBorder
        color: bar.settings ? bar.settings.baseCol : "black"

        property string tooltip: qsTr("Brush colour")

        MouseArea {
            id: swatchMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (typeof app !== "undefined" && app && app.pickColourFromDialog && bar.settings)
                           app.pickColourFromDialog(bar.settings, "baseCol")
        }
    }
    BrushSize {
        anchors.verticalCenter: parent.verticalCenter
        tool: bar.tool
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Opacity")
        }
        Slider {
            objectName: "opacitySlider"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            target: bar.settings
            propertyName: "opacity"
            undoName: qsTr("Brush Opacity")
            displayScale: 100
            suffix: "%"
        }
    }
    ComboBox {
        objectName: "blendModeBox"
        width: 130
        anchors.verticalCenter: parent.verticalCenter
        target: bar.settings
        propertyName: "blendMode"
        undoName: qsTr("Brush Blend Mode")
        model: [qsTr("Normal"), qsTr("Multiply"), qsTr("Screen"), qsTr("Overlay"), qsTr("Soft Light"),
            qsTr("Hard Light"), qsTr("Color Burn"), qsTr("Color Dodge"), qsTr("Linear Burn"), qsTr("Add"),
            qsTr("Subtract"), qsTr("Difference"), qsTr("Lighten"), qsTr("Darken"), qsTr("Luminance"),
            qsTr("Color"), qsTr("Linear Light"), qsTr("Pin Light"), qsTr("Vivid Light"), qsTr("Exclusion")]
        values: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]
    }
}
