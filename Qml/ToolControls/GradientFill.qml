import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The gradient tool's option bar: the gradient (a click opens its editor),
// its shape, opacity, blend mode, repetition and direction.
Row {
    id: bar

    property var tool: null
    readonly property var gradient: tool ? tool.gradient : null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Item {
        width: 90
        height: 22
        anchors.verticalCenter: parent.verticalCenter

        GradientPreview {
            objectName: "gradientButton"
            anchors.fill: parent
            gradient: bar.gradient

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: Theme.radius
                border.color: editorMouse.containsMouse || editorPopup.visible ? Theme.accentLight : Theme.fieldBorder
            }
            MouseArea {
                id: editorMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: editorPopup.visible = !editorPopup.visible
            }
        }
        Rectangle {
            id: editorPopup
            objectName: "gradientEditorPopup"
            visible: false
            y: parent.height + 6
            width: popupEditor.width + Theme.grid * 6
            // Room below the editor for the close button.
            height: popupEditor.height + Theme.grid * 6 + Theme.controlHeight + 4
            color: Theme.panel
            radius: Theme.radius
            border.color: Theme.panelLine

            // Clicks inside stay inside.
            MouseArea { anchors.fill: parent }
            GradientEditor {
                id: popupEditor
                x: Theme.grid * 3
                y: Theme.grid * 3
                gradient: bar.gradient
            }
            ToolButton {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: Theme.grid * 2
                anchors.bottomMargin: Theme.grid
                iconName: "close"
                tooltip: qsTr("Close the gradient editor")
                onClicked: editorPopup.visible = false
            }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid
        Repeater {
            model: [
                { type: ColourGradient.Linear, icon: "gradientLinear", tip: qsTr("Linear Gradient") },
                { type: ColourGradient.Radial, icon: "gradientRadial", tip: qsTr("Radial Gradient") },
                { type: ColourGradient.Angle, icon: "gradientAngle", tip: qsTr("Angle Gradient") }
            ]
            delegate: ToolButton {
                iconName: modelData.icon
                tooltip: modelData.tip
                checked: bar.tool !== null && bar.tool.type === modelData.type
                onClicked: if (bar.tool) bar.tool.type = modelData.type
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
            undoName: qsTr("Gradient Opacity")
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
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "wrap"
        undoName: qsTr("Repeat")
        text: qsTr("Repeat")
        tooltip: qsTr("Repeat the gradient")
    }
    CheckBox {
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "reverse"
        undoName: qsTr("Reverse")
        text: qsTr("Reverse")
        tooltip: qsTr("Reverse the gradient")
    }
}
