#ifndef DAUBRICK_FONTWEIGHT_H
#define DAUBRICK_FONTWEIGHT_H

// Font weights in project files and presets use the old 0..99 scale (50
// normal, 75 bold); QFont and QTextCharFormat use 1..1000 (400 normal, 700
// bold). Every stored or compared weight goes through this pair, never
// through a bare number.
//
// The named weights of both scales map onto each other exactly (Thin 0/100,
// ExtraLight 12/200, Light 25/300, Normal 50/400, Medium 57/500, DemiBold
// 63/600, Bold 75/700, ExtraBold 81/800, Black 87/900, and 99/1000 at the
// top); weights between them are interpolated, so every old weight survives a
// round trip through the new scale.
int fontWeightFromLegacy(int legacyWeight);
int fontWeightToLegacy(int weight);

#endif
