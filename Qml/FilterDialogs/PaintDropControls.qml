import QtQuick
import "../Widgets"

// Circles, Squares and Paint Splatter: the size of the drops.
FilterControls {
    id: body
    title: filter ? filter.name : qsTr("Paint Drops")

    LabelledSlider {
        objectName: "size"
        text: qsTr("Size")
        target: body.filter
        propertyName: "size"
        minimum: 10
        maximum: 100
        decimals: 1
        suffix: qsTr("px")
    }
}
