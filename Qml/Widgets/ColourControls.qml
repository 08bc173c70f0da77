import QtQuick
import Daubrick 1.0
import "Theme.js" as Theme

// A colour chosen on a hue ring and triangle, or picked from the screen with
// the dropper. `colour` is the owner's to set; edited(colour) follows every
// change the user makes.
Row {
    id: controls

    property color colour: "#ffffff"
    signal edited(color colour)

    spacing: Theme.grid * 2

    // The dropper's colours arrive here (see the dropper button).
    function setColour(c) {
        picker.colour = c
    }

    ColourPicker {
        id: picker
        objectName: "colourPicker"
        width: 180
        height: 180
        colour: controls.colour
        onColourChanged: if (!Qt.colorEqual(colour, controls.colour)) controls.edited(colour)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: function(mouse) { picker.onMousePressed(mouse.x, mouse.y, mouse.button) }
            onReleased: function(mouse) { picker.onMouseReleased(mouse.x, mouse.y, mouse.button) }
            onPositionChanged: function(mouse) { picker.onMouseMoved(mouse.x, mouse.y, mouse.buttons) }
        }
    }
    ToolButton {
        objectName: "dropperButton"
        anchors.bottom: parent.bottom
        text: qsTr("Pick")
        tooltip: qsTr("Pick a colour from the screen")
        onClicked: {
            if (typeof app === "undefined" || !app || !app.enableColourDropping)
                return
            app.enableColourDropping()
            app.colourPicked.connect(controls.setColour)
        }
    }
}
