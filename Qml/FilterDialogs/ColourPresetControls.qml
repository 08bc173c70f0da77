import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Quick Color and Monochrome dialogs: the looks as pages of
// thumbnails (the arrow keys move the choice by one, up and down by a row of
// three), and the blend with the image and the vignette.
Item {
    id: body

    property var filter: null
    property string title: filter ? filter.name : ""
    readonly property int columns: 3

    function setController(c) { filter = c }

    function choose(index) {
        if (!filter || !filter.presets)
            return
        var count = filter.presets.count
        index = Math.max(0, Math.min(count - 1, index))
        if (index !== filter.presetIdx)
            presetLink.set(index)
        grid.positionViewAtIndex(index, GridView.Contain)
    }

    PropertyLink {
        id: presetLink
        target: body.filter
        propertyName: "presetIdx"
    }

    width: content.width + Theme.grid * 8
    height: content.height + Theme.grid * 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: Theme.grid * 2

        GridView {
            id: grid
            width: body.columns * cellWidth
            height: 3 * cellHeight
            cellWidth: 96
            cellHeight: 72
            clip: true
            focus: true
            model: body.filter ? body.filter.presets : null
            currentIndex: body.filter ? body.filter.presetIdx : -1
            delegate: Thumbnail {
                required property var item
                required property int index
                width: grid.cellWidth - Theme.grid
                height: grid.cellHeight - Theme.grid
                imageProvider: item
                selected: body.filter !== null && body.filter.presetIdx === index
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        grid.forceActiveFocus()
                        body.choose(index)
                    }
                }
            }
            Keys.onPressed: function(event) {
                if (!body.filter)
                    return
                var step = 0
                if (event.key === Qt.Key_Left)
                    step = -1
                else if (event.key === Qt.Key_Right)
                    step = 1
                else if (event.key === Qt.Key_Up)
                    step = -body.columns
                else if (event.key === Qt.Key_Down)
                    step = body.columns
                if (step !== 0) {
                    body.choose(body.filter.presetIdx + step)
                    event.accepted = true
                }
            }
        }
        SliderUpDown {
            width: grid.width
            target: body.filter
            propertyName: "blendAmount"
            label: qsTr("Blend")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            suffix: "%"
        }
        SliderUpDown {
            width: grid.width
            target: body.filter
            propertyName: "vignette"
            label: qsTr("Vignette")
            minimum: 0
            maximum: 1
            stepSize: 0.01
            displayScale: 100
            suffix: "%"
        }
    }
}
