import QtQuick
import Daubrick 1.0

// A hue picked on a hue and saturation wheel; isEditing holds from press to
// release.
Item {
    id: wheel

    property alias hue: picker.hue
    readonly property alias isEditing: picker.isEditing

    width: 160
    height: 160

    HueSaturationPicker {
        id: picker
        objectName: "hueSaturationPicker"
        anchors.fill: parent

        MouseArea {
            anchors.fill: parent
            onPressed: function(mouse) { picker.onMousePressed(mouse.x, mouse.y, mouse.button) }
            onReleased: function(mouse) { picker.onMouseReleased(mouse.x, mouse.y, mouse.button) }
            onPositionChanged: function(mouse) { picker.onMouseMoved(mouse.x, mouse.y, mouse.buttons) }
        }
    }
}
