import QtQuick
import "Theme.js" as Theme

// A slider with its name on the left, as filter dialogs list their
// parameters. Bound like a Slider; a filter's parameters are written without
// history entries, the dialog's Ok being the one entry.
Row {
    id: row

    property alias text: label.text
    property alias target: slider.target
    property alias propertyName: slider.propertyName
    property alias undoEnabled: slider.undoEnabled
    property alias minimum: slider.minimum
    property alias maximum: slider.maximum
    property alias middle: slider.middle
    property alias stepSize: slider.stepSize
    property alias displayScale: slider.displayScale
    property alias decimals: slider.decimals
    property alias suffix: slider.suffix
    property alias value: slider.value
    property alias slider: slider
    property real labelWidth: 84

    spacing: Theme.grid * 2
    height: Theme.rowHeight

    Text {
        id: label
        width: row.labelWidth
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        color: Theme.textDim
        font.pointSize: Theme.fontSize
    }
    Slider {
        id: slider
        objectName: row.objectName.length > 0 ? row.objectName + "Slider" : ""
        width: 200
        anchors.verticalCenter: parent.verticalCenter
        undoEnabled: false
    }
}
