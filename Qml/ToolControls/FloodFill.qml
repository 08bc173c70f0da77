import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The flood fill's option bar: the fill colour (a click opens its panel),
// opacity, blend mode and how the region is found.
Row {
    id: bar

    property var tool: null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Item {
        width: 22
        height: 22
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            objectName: "colourSwatch"
            anchors.fill: parent
            radius: Theme.radius
            border.color: swatchMouse.containsMouse || colourPopup.visible ? Theme.accentLight : Theme.fieldBorder
            color: bar.tool && bar.tool.fillColour.a > 0 ? bar.tool.fillColour : "black"

            MouseArea {
                id: swatchMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: colourPopup.visible = !colourPopup.visible
            }
        }
        Rectangle {
            id: colourPopup
            objectName: "colourPopup"
            visible: false
            y: parent.height + 6
            width: sliders.width + Theme.grid * 6
            height: sliders.height + Theme.grid * 6 + Theme.controlHeight + 4
            color: Theme.panel
            radius: Theme.radius
            border.color: Theme.panelLine

            // Clicks inside stay inside.
            MouseArea { anchors.fill: parent }
            ColourSliders {
                id: sliders
                x: Theme.grid * 3
                y: Theme.grid * 3
                colour: bar.tool && bar.tool.fillColour.a > 0 ? bar.tool.fillColour : "black"
                onEdited: function(c) { if (bar.tool) bar.tool.fillColour = c }
            }
            ToolButton {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: Theme.grid * 2
                anchors.bottomMargin: Theme.grid
                iconName: "close"
                tooltip: qsTr("Close the colour panel")
                onClicked: colourPopup.visible = false
            }
        }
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
            target: bar.tool
            propertyName: "opacity"
            undoName: qsTr("Fill Opacity")
            minimum: 0.01
            maximum: 1
            displayScale: 100
            suffix: "%"
        }
    }
    ComboBox {
        objectName: "blendModeBox"
        width: 130
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "blendMode"
        undoEnabled: false
        model: [qsTr("Normal"), qsTr("Multiply"), qsTr("Screen"), qsTr("Overlay"), qsTr("Soft Light"),
            qsTr("Hard Light"), qsTr("Color Burn"), qsTr("Color Dodge"), qsTr("Linear Burn"), qsTr("Add"),
            qsTr("Subtract"), qsTr("Difference"), qsTr("Lighten"), qsTr("Darken"), qsTr("Luminance"),
            qsTr("Color"), qsTr("Linear Light"), qsTr("Pin Light"), qsTr("Vivid Light"), qsTr("Exclusion")]
        values: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]
    }
    CheckBox {
        objectName: "antialiasBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "antialias"
        undoName: qsTr("Antialias")
        text: qsTr("Antialias")
        tooltip: qsTr("Soften the edge of the filled region")
    }
    CheckBox {
        objectName: "contiguousBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "contiguous"
        undoName: qsTr("Contiguous")
        text: qsTr("Contiguous")
        tooltip: qsTr("Fill only the region connected to the clicked pixel")
    }
    CheckBox {
        objectName: "sampleAllLayersBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "sampleAllLayers"
        undoName: qsTr("Sample All Layers")
        text: qsTr("Sample All Layers")
        tooltip: qsTr("Compare the colours of the whole image instead of the layer")
    }
}
