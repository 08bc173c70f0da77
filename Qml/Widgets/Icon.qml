import QtQuick
import "Theme.js" as Theme

// The interface's icons, drawn from plain shapes on a 16-unit grid in one
// stroke weight, so that they stay sharp at every interface scale.
Item {
    id: icon

    property string name
    property color color: Theme.icon
    property real stroke: 1.5

    implicitWidth: 16
    implicitHeight: 16

    Item {
        id: grid
        width: 16
        height: 16
        anchors.centerIn: parent
        scale: Math.min(icon.width, icon.height) / 16

        Loader {
            anchors.fill: parent
            sourceComponent: {
                switch (icon.name) {
                case "eye": return eye
                case "eyeOff": return eyeOff
                case "plus": return plus
                case "minus": return minus
                case "trash": return trash
                case "duplicate": return duplicate
                case "mask": return mask
                case "adjust": return adjust
                case "link": return link
                case "dots": return dots
                case "check": return check
                case "up": return up
                case "down": return down
                case "close": return close
                case "fit": return fit
                case "actual": return actual
                case "folder": return folder
                case "page": return page
                case "merge": return merge
                case "layers": return layers
                case "gradientLinear": return gradientLinear
                case "gradientRadial": return gradientRadial
                case "gradientAngle": return gradientAngle
                case "selectReplace": return selectReplace
                case "selectAdd": return selectAdd
                case "selectSubtract": return selectSubtract
                default: return null
                }
            }
        }
    }

    Component {
        id: eye
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1; y: 4; width: 14; height: 8; radius: 4 }
            Rectangle { color: icon.color; antialiasing: true; radius: width / 2; x: 6; y: 6; width: 4; height: 4 }
        }
    }
    Component {
        id: eyeOff
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1; y: 4; width: 14; height: 8; radius: 4; opacity: 0.35 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 1; y: 7.25; width: 14; rotation: -35 }
        }
    }
    Component {
        id: plus
        Item {
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 3; y: 7.25; width: 10 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 3; y: 7.25; width: 10; rotation: 90 }
        }
    }
    Component {
        id: minus
        Item { Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 3; y: 7.25; width: 10 } }
    }
    Component {
        id: trash
        Item {
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 2; y: 3; width: 12 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 6; y: 1.5; width: 4 }
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 4; y: 5; width: 8; height: 9.5; radius: 1 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 5.5; y: 9; width: 5; rotation: 90 }
        }
    }
    Component {
        id: duplicate
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1.5; y: 1.5; width: 9; height: 9; radius: 1.5; opacity: 0.6 }
            Rectangle { x: 5.5; y: 5.5; width: 9; height: 9; radius: 1.5; color: icon.color; antialiasing: true }
        }
    }
    Component {
        id: mask
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1.5; y: 1.5; width: 13; height: 13; radius: 2 }
            Rectangle { color: icon.color; antialiasing: true; radius: width / 2; x: 4.5; y: 4.5; width: 7; height: 7 }
        }
    }
    Component {
        id: adjust
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1.5; y: 1.5; width: 13; height: 13; radius: 6.5 }
            Item {
                x: 1.5; y: 1.5; width: 6.5; height: 13
                clip: true
                Rectangle { color: icon.color; antialiasing: true; radius: width / 2; width: 13; height: 13 }
            }
        }
    }
    Component {
        id: link
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1; y: 5; width: 8; height: 6; radius: 3 }
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 7; y: 5; width: 8; height: 6; radius: 3 }
        }
    }
    Component {
        id: dots
        Item {
            Rectangle { color: icon.color; antialiasing: true; radius: width / 2; x: 2; y: 6.75; width: 2.5; height: 2.5 }
            Rectangle { color: icon.color; antialiasing: true; radius: width / 2; x: 6.75; y: 6.75; width: 2.5; height: 2.5 }
            Rectangle { color: icon.color; antialiasing: true; radius: width / 2; x: 11.5; y: 6.75; width: 2.5; height: 2.5 }
        }
    }
    Component {
        id: check
        Item {
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 2; y: 9; width: 6; rotation: 45 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 5; y: 7; width: 10; rotation: -50 }
        }
    }
    Component {
        id: up
        Item {
            Item {
                x: 3
                y: 5.5
                width: 10
                height: 5
                clip: true
                Rectangle { x: 1.5; y: 1.5; width: 7; height: 7; rotation: 45; antialiasing: true; color: icon.color }
            }
        }
    }
    Component {
        id: down
        Item {
            Item {
                x: 3
                y: 5.5
                rotation: 180
                width: 10
                height: 5
                clip: true
                Rectangle { x: 1.5; y: 1.5; width: 7; height: 7; rotation: 45; antialiasing: true; color: icon.color }
            }
        }
    }
    Component {
        id: close
        Item {
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 2.5; y: 7.25; width: 11; rotation: 45 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 2.5; y: 7.25; width: 11; rotation: -45 }
        }
    }
    Component {
        id: fit
        Item {
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 1.5; y: 1.5; width: 5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: -0.75; y: 3.75; width: 5; rotation: 90 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 9.5; y: 1.5; width: 5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 11.75; y: 3.75; width: 5; rotation: 90 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 1.5; y: 13; width: 5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: -0.75; y: 10.75; width: 5; rotation: 90 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 9.5; y: 13; width: 5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 11.75; y: 10.75; width: 5; rotation: 90 }
        }
    }
    Component {
        id: actual
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1.5; y: 3; width: 13; height: 10; radius: 1.5 }
            Text {
                anchors.centerIn: parent
                text: "1:1"
                color: icon.color
                font.pixelSize: 7
                font.bold: true
            }
        }
    }
    Component {
        id: folder
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 1.5; y: 4; width: 13; height: 9.5; radius: 1.5 }
            Rectangle { x: 1.5; y: 2.5; width: 6; height: 3; radius: 1; color: icon.color; antialiasing: true }
        }
    }
    Component {
        id: page
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 3; y: 1.5; width: 10; height: 13; radius: 1.5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 5.5; y: 7.25; width: 5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 5.5; y: 7.25; width: 5; rotation: 90 }
        }
    }
    Component {
        id: merge
        Item {
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 4; y: 5; width: 8; rotation: 90 }
            Item {
                x: 3
                y: 8
                rotation: 180
                width: 10
                height: 5
                clip: true
                Rectangle { x: 1.5; y: 1.5; width: 7; height: 7; rotation: 45; antialiasing: true; color: icon.color }
            }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 2; y: 14; width: 12 }
        }
    }
    Component {
        id: layers
        Item {
            Rectangle { color: "transparent"; antialiasing: true; border.color: icon.color; border.width: icon.stroke; x: 3; y: 1.5; width: 10; height: 8; radius: 1.5; opacity: 0.6 }
            Rectangle { x: 1.5; y: 6; width: 13; height: 8.5; radius: 1.5; color: icon.color; antialiasing: true }
        }
    }
    // The three gradient shapes: bands across, rings about a centre, a
    // sweep about a centre.
    Component {
        id: gradientLinear
        Item {
            Rectangle { x: 1.5; y: 2.5; width: 3; height: 11; color: icon.color; opacity: 0.25; antialiasing: true }
            Rectangle { x: 4.5; y: 2.5; width: 3.5; height: 11; color: icon.color; opacity: 0.5; antialiasing: true }
            Rectangle { x: 8; y: 2.5; width: 3.5; height: 11; color: icon.color; opacity: 0.75; antialiasing: true }
            Rectangle { x: 11.5; y: 2.5; width: 3; height: 11; color: icon.color; antialiasing: true }
        }
    }
    Component {
        id: gradientRadial
        Item {
            Rectangle { x: 1.5; y: 1.5; width: 13; height: 13; radius: 6.5; color: icon.color; opacity: 0.3; antialiasing: true }
            Rectangle { x: 4; y: 4; width: 8; height: 8; radius: 4; color: icon.color; opacity: 0.6; antialiasing: true }
            Rectangle { x: 6.25; y: 6.25; width: 3.5; height: 3.5; radius: 1.75; color: icon.color; antialiasing: true }
        }
    }
    Component {
        id: gradientAngle
        Item {
            Rectangle { x: 1.5; y: 1.5; width: 13; height: 13; radius: 6.5; color: "transparent"; border.color: icon.color; border.width: icon.stroke; antialiasing: true }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; x: 8; y: 7.25; width: 6.5 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; x: 8; y: 7.25; width: 6.5; rotation: -60; transformOrigin: Item.Left; opacity: 0.5 }
        }
    }
    Component {
        id: selectReplace
        Item {
            Rectangle { x: 2; y: 2; width: 12; height: 12; radius: 1.5; color: icon.color; antialiasing: true }
        }
    }
    Component {
        id: selectAdd
        Item {
            Rectangle { x: 1.5; y: 1.5; width: 9; height: 9; radius: 1.5; color: "transparent"; border.color: icon.color; border.width: icon.stroke; antialiasing: true }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 9; y: 11.25; width: 6 }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 9; y: 11.25; width: 6; rotation: 90 }
        }
    }
    Component {
        id: selectSubtract
        Item {
            Rectangle { x: 1.5; y: 1.5; width: 9; height: 9; radius: 1.5; color: "transparent"; border.color: icon.color; border.width: icon.stroke; antialiasing: true }
            Rectangle { color: icon.color; antialiasing: true; height: icon.stroke; radius: icon.stroke / 2; x: 9; y: 11.25; width: 6 }
        }
    }
}
