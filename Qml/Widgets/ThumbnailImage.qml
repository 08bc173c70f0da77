import QtQuick
import Daubrick 1.0

// The preview item itself, fitted into the thumbnail's frame.
ImagePreview {
}
