import QtQuick
import "../Widgets"

FilterControls {
    id: body
    title: qsTr("Feather Selection")

    LabelledSlider {
        objectName: "radius"
        text: qsTr("Radius")
        target: body.filter
        propertyName: "radius"
        minimum: 0
        maximum: 1000
        middle: 20
        decimals: 1
    }
}
