import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Levels dialog: a channel chooser (the master set or one
// colour channel), the histogram of that channel, the five values of the chosen set, and the droppers that
// pick the black, grey and white points from the image.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Levels")
    // 0 master, 1 red, 2 green, 3 blue.
    property int channel: 0
    readonly property var levels: {
        if (!filter)
            return null
        // Re-read after every pick on the canvas.
        var toggled = filter.updateUI
        switch (channel) {
        case 1: return filter.redLevels
        case 2: return filter.greenLevels
        case 3: return filter.blueLevels
        default: return filter.rgbLevels
        }
    }

    // An adjustment layer shows the histogram of what lies below it.
    readonly property var histogramSource: typeof project === "undefined" || !project ? null
                                         : filter && filter.isAdjustmentLayer ? project.currentLayerHistogram
                                         : project.histogram

    function setController(c) { filter = c }

    width: content.width + Theme.grid * 8
    height: content.height + Theme.grid * 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: Theme.grid * 2

        ComboBox {
            width: 140
            visible: !(body.filter && body.filter.isMonochromeSurface)
            model: [qsTr("RGB"), qsTr("R"), qsTr("G"), qsTr("B")]
            currentIndex: body.channel
            onActivated: function(index) { body.channel = index }
        }
        Rectangle {
            width: 260
            height: 100
            color: Theme.field
            HistogramItem {
                objectName: "histogram"
                anchors.fill: parent
                histogram: body.histogramSource
                channelsDisplay: [HistogramItem.RGB, HistogramItem.Red, HistogramItem.Green, HistogramItem.Blue][body.channel]
            }
        }
        SliderUpDown {
            width: 260
            target: body.levels
            propertyName: "blackIn"
            label: qsTr("Input Black")
            minimum: 0
            maximum: 255
        }
        SliderUpDown {
            width: 260
            target: body.levels
            propertyName: "midpoint"
            label: qsTr("Midpoint")
            minimum: -0.99
            maximum: 0.99
            stepSize: 0.01
            decimals: 2
        }
        SliderUpDown {
            width: 260
            target: body.levels
            propertyName: "whiteIn"
            label: qsTr("Input White")
            minimum: 0
            maximum: 255
        }
        SliderUpDown {
            width: 260
            target: body.levels
            propertyName: "blackOut"
            label: qsTr("Output Black")
            minimum: 0
            maximum: 255
        }
        SliderUpDown {
            width: 260
            target: body.levels
            propertyName: "whiteOut"
            label: qsTr("Output White")
            minimum: 0
            maximum: 255
        }
        Row {
            spacing: Theme.grid * 2
            visible: !(body.filter && body.filter.isMonochromeSurface)

            Repeater {
                model: [
                    { text: qsTr("Black Point"), mode: 1 },
                    { text: qsTr("Grey Point"), mode: 3 },
                    { text: qsTr("White Point"), mode: 2 }
                ]
                delegate: PushButton {
                    required property var modelData
                    text: modelData.text
                    primary: body.filter !== null && body.filter.mouseMode === modelData.mode
                    // Clicking the chosen dropper again puts it away.
                    onClicked: {
                        if (body.filter)
                            body.filter.mouseMode = body.filter.mouseMode === modelData.mode ? 0 : modelData.mode
                    }
                }
            }
        }
    }
}
