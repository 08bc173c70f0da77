import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

FilterControls {
    id: body
    title: qsTr("Brightness/Contrast")

    // An adjustment layer shows the histogram of what lies below it.
    Rectangle {
        width: 256
        height: 100
        color: Theme.field
        HistogramItem {
            anchors.fill: parent
            histogram: typeof project === "undefined" || !project ? null
                     : body.filter && body.filter.isAdjustmentLayer ? project.currentLayerHistogram
                     : project.histogram
        }
    }

    LabelledSlider {
        objectName: "brightness"
        text: qsTr("Brightness")
        target: body.filter
        propertyName: "brightness"
        minimum: -1
        maximum: 1
        displayScale: 100
        suffix: qsTr("%")
    }
    LabelledSlider {
        objectName: "contrast"
        text: qsTr("Contrast")
        target: body.filter
        propertyName: "contrast"
        minimum: -1
        maximum: 1
        displayScale: 100
        suffix: qsTr("%")
    }
}
