import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The effect brush's option bar: the effect, its colour, amount or radius
// where the effect has one, and the brush size and opacity.
Row {
    id: bar

    property var tool: null
    readonly property int mode: tool ? tool.mode : 0
    readonly property var settings: tool ? tool.settings : null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    ComboBox {
        objectName: "modeBox"
        width: 130
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "mode"
        undoName: qsTr("Fx Brush Effect")
        model: [qsTr("Saturate"), qsTr("Desaturate"), qsTr("Colorize"), qsTr("Blur"), qsTr("Sharpen"),
            qsTr("Surface Blur"), qsTr("Boost Detail"), qsTr("Boost Clarity"), qsTr("Smooth Skin")]
    }
    Item {
        visible: bar.mode === 2
        width: 22
        height: 22
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            objectName: "colourSwatch"
            anchors.fill: parent
            radius: Theme.radius
            border.color: swatchMouse.containsMouse || colourPopup.visible ? Theme.accentLight : Theme.fieldBorder
            color: bar.tool ? bar.tool.colour : "black"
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
            width: colourSliders.width + Theme.grid * 6
            height: colourSliders.height + Theme.grid * 6
            color: Theme.panel
            radius: Theme.radius
            border.color: Theme.panelLine
            // Clicks inside stay inside.
            MouseArea { anchors.fill: parent }
            ColourSliders {
                id: colourSliders
                x: Theme.grid * 3
                y: Theme.grid * 3
                colour: bar.tool ? bar.tool.colour : "white"
                onEdited: function(c) { if (bar.tool) bar.tool.colour = c }
            }
        }
    }
    Row {
        visible: bar.mode !== 3 && bar.mode !== 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Amount")
        }
        Slider {
            objectName: "amountSlider"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            target: bar.tool
            propertyName: "amount"
            undoName: qsTr("Fx Brush Amount")
            minimum: 0.01
            maximum: 1
            displayScale: 100
            suffix: "%"
        }
    }
    Row {
        visible: bar.mode === 3 || bar.mode === 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        OptionLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Radius")
        }
        Slider {
            objectName: "radiusSlider"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            target: bar.tool
            propertyName: "radius"
            undoName: qsTr("Fx Brush Radius")
            minimum: 1
            maximum: 50
            stepSize: 1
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
}
