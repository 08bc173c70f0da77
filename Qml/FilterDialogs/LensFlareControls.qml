import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// Light Effects: the built-in looks as thumbnails beside the glow, sparkle,
// streak and iris settings; the light is placed by clicking or dragging on
// the canvas.
Row {
    id: body

    property var filter: null
    property string title: qsTr("Lens Flare")

    function setController(controller) { filter = controller }

    spacing: Theme.grid * 4

    PropertyLink {
        id: presetLink
        target: body.filter
        propertyName: "presetIdx"
    }

    Column {
        spacing: Theme.grid * 2

        GridView {
            id: grid
            width: 3 * cellWidth
            height: 3 * cellHeight
            cellWidth: 96
            cellHeight: 64
            clip: true
            model: body.filter ? body.filter.presets : null
            delegate: Thumbnail {
                required property var item
                required property int index
                width: grid.cellWidth - Theme.grid
                height: grid.cellHeight - Theme.grid
                imageProvider: item
                selected: body.filter !== null && body.filter.presetIdx === index
                MouseArea {
                    anchors.fill: parent
                    onClicked: presetLink.set(index)
                }
            }
        }

        // Saving and loading looks of one's own is a development aid.
        Row {
            objectName: "presetButtons"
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
    }

    Column {
        spacing: Theme.grid * 2
        Column {
            spacing: Theme.grid
            OptionLabel { text: qsTr("Glow") }
            LabelledSlider {
                target: body.filter
                propertyName: "glowStrength"
                text: qsTr("Strength")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "glowSize"
                text: qsTr("Size")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            ColourSliders {
                colour: body.filter ? body.filter.glowCol : "#ffffff"
                onEdited: function(c) { if (body.filter) body.filter.glowCol = c }
            }
        }
        Column {
            spacing: Theme.grid
            OptionLabel { text: qsTr("Sparkle") }
            LabelledSlider {
                target: body.filter
                propertyName: "sparkleStrength"
                text: qsTr("Strength")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "sparkleSize"
                text: qsTr("Size")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "sparkleDensity"
                text: qsTr("Density")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            ColourSliders {
                colour: body.filter ? body.filter.sparkleCol : "#ffffff"
                onEdited: function(c) { if (body.filter) body.filter.sparkleCol = c }
            }
        }
    }
    Column {
        spacing: Theme.grid * 2
        Column {
            spacing: Theme.grid
            OptionLabel { text: qsTr("Streak") }
            LabelledSlider {
                target: body.filter
                propertyName: "streakStrength"
                text: qsTr("Strength")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "streakSize"
                text: qsTr("Size")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "streakHeight"
                text: qsTr("Height")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            ColourSliders {
                colour: body.filter ? body.filter.streakCol : "#ffffff"
                onEdited: function(c) { if (body.filter) body.filter.streakCol = c }
            }
        }
        Column {
            spacing: Theme.grid
            OptionLabel { text: qsTr("Iris") }
            LabelledSlider {
                target: body.filter
                propertyName: "irisStrength"
                text: qsTr("Strength")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "irisSize"
                text: qsTr("Size")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "irisDensity"
                text: qsTr("Density")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "irisSizeVariation"
                text: qsTr("Size Variation")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            LabelledSlider {
                target: body.filter
                propertyName: "irisColVariation"
                text: qsTr("Color Variation")
                minimum: 0
                maximum: 1
                decimals: 2
            }
            ColourSliders {
                colour: body.filter ? body.filter.irisCol : "#ffffff"
                onEdited: function(c) { if (body.filter) body.filter.irisCol = c }
            }
        }
        LabelledSlider {
            target: body.filter
            propertyName: "globalOpacity"
            text: qsTr("Opacity")
            minimum: 0
            maximum: 1
            decimals: 2
        }
    }
}
