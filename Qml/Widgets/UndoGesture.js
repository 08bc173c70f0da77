.pragma library

// The one gesture that holds the window's open property command. A widget
// starting a gesture while another one's is still open (a SliderUpDown waits
// half a second after the release) closes that one first, so the other's late
// end cannot cut the new gesture short.

var owner = null

function claim(link) {
    if (owner !== null && owner !== link) {
        var previous = owner
        owner = null
        try {
            previous.finish()
        } catch (e) {
            // The widget went away with its gesture; nothing is left to end.
        }
    }
    owner = link
}

function release(link) {
    if (owner === link)
        owner = null
}
