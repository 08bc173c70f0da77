import QtQuick
import "Theme.js" as Theme

// The name beside a control in an option bar or a dialog. Its size is given
// in the unscaled layout's units: the application font is already enlarged
// by the interface scale for the menu bar and widgets, and a text that took
// it would be enlarged a second time with the view.
Text {
    color: Theme.text
    font.pointSize: Theme.fontSize
}
