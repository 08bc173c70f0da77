import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The Curves dialog: a curve for all three channels and one for each, drawn
// over the histogram of the chosen channel, and the saturation applied
// before the curves.
FilterControls {
    id: body
    title: qsTr("Curves")

    readonly property bool monochrome: body.filter !== null && body.filter.isMonochromeSurface === true
    property int channel: 0
    // An adjustment layer shows the histogram of what lies below it.
    readonly property var histogramSource: typeof project === "undefined" || !project ? null
                                         : body.filter && body.filter.isAdjustmentLayer ? project.currentLayerHistogram
                                         : project.histogram

    Row {
        spacing: Theme.grid * 2
        visible: typeof app !== "undefined" && app !== null && app.showDebugOptions === true
        PushButton {
            text: qsTr("Save")
            onClicked: body.filter.savePreset()
        }
        PushButton {
            text: qsTr("Load")
            onClicked: body.filter.loadPreset()
        }
    }

    LabelledSlider {
        objectName: "saturation"
        visible: !body.monochrome
        text: qsTr("Pre-Saturation")
        target: body.filter
        propertyName: "saturation"
        minimum: -1
        maximum: 1
        displayScale: 100
        suffix: qsTr("%")
    }

    Row {
        objectName: "channels"
        visible: !body.monochrome
        spacing: Theme.grid
        Repeater {
            model: [qsTr("RGB"), qsTr("R"), qsTr("G"), qsTr("B")]
            delegate: ToolButton {
                required property string modelData
                required property int index
                objectName: "channel" + index
                text: modelData
                checked: body.channel === index
                onClicked: body.channel = index
            }
        }
    }

    // The curve area with its grey scales along the left and bottom edges.
    Item {
        width: 256 + 14
        height: 256 + 14

        Rectangle {
            x: 0
            y: 0
            width: 10
            height: 256
            gradient: Gradient {
                GradientStop { position: 0; color: "white" }
                GradientStop { position: 1; color: "black" }
            }
        }
        Rectangle {
            x: 14
            y: 260
            width: 256
            height: 10
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "black" }
                GradientStop { position: 1; color: "white" }
            }
        }
        Rectangle {
            x: 14
            width: 256
            height: 256
            color: Theme.field

            HistogramItem {
                anchors.fill: parent
                opacity: 0.2
                histogram: body.histogramSource
                channelsDisplay: [HistogramItem.RGB, HistogramItem.Red, HistogramItem.Green, HistogramItem.Blue][body.channel]
            }
            CurveEditor {
                id: editor
                objectName: "curveEditor"
                anchors.fill: parent
                rgbCurve: body.filter ? body.filter.rgbCurve : null
                rCurve: body.filter ? body.filter.rCurve : null
                gCurve: body.filter ? body.filter.gCurve : null
                bCurve: body.filter ? body.filter.bCurve : null
                activeCurve: body.channel
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: function(mouse) { editor.onMousePressed(mouse.x, mouse.y, mouse.button) }
                onPositionChanged: function(mouse) { editor.onMouseMoved(mouse.x, mouse.y, mouse.buttons) }
                onReleased: function(mouse) { editor.onMouseReleased(mouse.x, mouse.y, mouse.button) }
            }
        }
    }
}
