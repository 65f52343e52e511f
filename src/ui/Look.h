#pragma once

#include <QColor>

class QWidget;

// How the two windows look: the panel's in PanelLook.cpp, the dialog's in
// DialogLook.cpp, their painting kit in Paint.h.

// The gadget panel, drawn here whole: captions' fonts and colours, check
// boxes, buttons, divider, the list's slim scroll bar, the dotted marks of
// the keyboard's focus, and its transparency (a translucent window where the
// window system blends it with the desktop, else an opaque one over black
// masked by the artwork's alpha), so before its window is made. No style
// sheet: matching its rules against every control would slow the first frame.
void applyPanelLook(QWidget* panel);

// The settings dialog, after its style book (styles/dialog.qss, which has
// its fonts, text colours and static looks) is set: what a style sheet
// cannot give, controls whose parts fade, focus glows, the dotted marks of
// the keyboard's focus, the radio marks and the group box's broken border.
// Also makes the interface font ("Segoe UI") fall back to a packaged
// sans-serif.
void applyDialogLook(QWidget* dialog);

// Colours the look code paints with, shared with the tests.
namespace LookColour {
inline const QColor Tick{0x69, 0x69, 0x69};          // check mark of a checked box
inline const QColor StartTop{0x69, 0x69, 0x69};      // start button, top stop at rest
inline const QColor StartTopHover{0x80, 0x80, 0x80}; // pointer over it
inline const QColor StartPressFrom{0x70, 0x70, 0x70};
inline const QColor StartPressTo{0xA9, 0xA9, 0xA9};
inline const QColor ListBase{0xEF, 0xEF, 0xEF};    // drop-down lists and buttons at rest
inline const QColor ListHover{0xA5, 0xD9, 0xFF};   // drop-down lists and radio circles, pointer over
inline const QColor ButtonHover{0xA9, 0xA9, 0xA9}; // dialog buttons, pointer over
inline const QColor FlatHover{0xC0, 0xC0, 0xC0};   // the panel's flat buttons, pointer over
inline const QColor Divider{0xA9, 0xA9, 0xA9};     // the line under the gadget list
inline const QColor Thumb{0xA9, 0xA9, 0xA9};       // the gadget list's scroll bar thumb
} // namespace LookColour
