import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Gradient Fill: the gradient's stops, its shape and how it runs between the
// two handles dragged on the canvas.
FilterControls {
    id: body

    title: qsTr("Gradient Fill")

    GradientEditor {
        gradient: body.filter ? body.filter.gradient : null
    }
    Row {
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
                checked: body.filter !== null && body.filter.type === modelData.type
                onClicked: if (body.filter) body.filter.type = modelData.type
            }
        }
    }
    CheckBox {
        target: body.filter
        propertyName: "wrap"
        undoName: qsTr("Repeat")
        text: qsTr("Repeat")
        tooltip: qsTr("Repeat the gradient")
    }
    CheckBox {
        target: body.filter
        propertyName: "reverse"
        undoName: qsTr("Reverse")
        text: qsTr("Reverse")
        tooltip: qsTr("Reverse the gradient")
    }
    CheckBox {
        target: body.filter
        propertyName: "keepAlpha"
        undoName: qsTr("Keep Alpha")
        text: qsTr("Keep Alpha")
        tooltip: qsTr("Keep the alpha value from the source layer")
    }
}
