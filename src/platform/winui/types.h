// Basic types of the window layer: window handles, colours, control kinds, key and mouse-pointer
// numbers, and the error numbers the layer raises.
//
// Promises:
//  - A window handle (Hwnd) is a positive 32-bit number unique to one control or form for the
//    life of the process; it is our own number, never a native window id, and never reused.
//  - Colours are the original platform's colour numbers: a plain colour is 0x00BBGGRR, a system
//    colour has bit 31 set and its index in the low byte (0x8000000F is the button face).
//  - Nothing here needs a Qt header.
#pragma once

#include <cstdint>

namespace kw {

// A control's or form's handle; 0 means none.
using Hwnd = std::int32_t;

// A colour as the original platform stored it (see above).
using OleColor = std::uint32_t;

// A plain colour from its red, green and blue parts (0-255 each).
constexpr OleColor RGB(int red, int green, int blue) {
    return static_cast<OleColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// The system colours the component uses, by their original numbers.
namespace syscolor {
inline constexpr OleColor ScrollBars = 0x80000000u;
inline constexpr OleColor Desktop = 0x80000001u;
inline constexpr OleColor ActiveTitleBar = 0x80000002u;
inline constexpr OleColor InactiveTitleBar = 0x80000003u;
inline constexpr OleColor MenuBar = 0x80000004u;
inline constexpr OleColor WindowBackground = 0x80000005u;
inline constexpr OleColor WindowFrame = 0x80000006u;
inline constexpr OleColor MenuText = 0x80000007u;
inline constexpr OleColor WindowText = 0x80000008u;
inline constexpr OleColor TitleBarText = 0x80000009u;
inline constexpr OleColor ActiveBorder = 0x8000000Au;
inline constexpr OleColor InactiveBorder = 0x8000000Bu;
inline constexpr OleColor ApplicationWorkspace = 0x8000000Cu;
inline constexpr OleColor Highlight = 0x8000000Du;
inline constexpr OleColor HighlightText = 0x8000000Eu;
inline constexpr OleColor ButtonFace = 0x8000000Fu;
inline constexpr OleColor ButtonShadow = 0x80000010u;
inline constexpr OleColor GrayText = 0x80000011u;
inline constexpr OleColor ButtonText = 0x80000012u;
inline constexpr OleColor InactiveCaptionText = 0x80000013u;
inline constexpr OleColor ButtonHighlight = 0x80000014u;
inline constexpr OleColor ThreeDDarkShadow = 0x80000015u;
inline constexpr OleColor ThreeDLight = 0x80000016u;
inline constexpr OleColor InfoText = 0x80000017u;
inline constexpr OleColor InfoBackground = 0x80000018u;
}  // namespace syscolor

// Whether a colour number names a system colour.
constexpr bool IsSystemColor(OleColor color) {
    return (color & 0x80000000u) != 0;
}

// The kinds of control the layer offers.
enum class ControlKind {
    Label,
    TextBox,
    ComboBox,
    CheckBox,
    OptionButton,
    CommandButton,
    Frame,
    ScrollBar,
    Line,
    TabStrip,
    ListView,
};

// Text alignment of labels and text boxes (a check box uses 0 = box left, 1 = box right).
namespace align {
inline constexpr int Left = 0;
inline constexpr int Right = 1;
inline constexpr int Center = 2;
}  // namespace align

// Check box values.
namespace check {
inline constexpr int Unchecked = 0;
inline constexpr int Checked = 1;
inline constexpr int Grayed = 2;
}  // namespace check

// Combo box styles.
namespace combostyle {
inline constexpr int DropdownCombo = 0;  // editable: typed text may match no entry
inline constexpr int DropdownList = 2;   // pick only
}  // namespace combostyle

// Mouse pointers (the Screen's and a form's MousePointer).
namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Arrow = 1;
inline constexpr int Cross = 2;
inline constexpr int IBeam = 3;
inline constexpr int SizeAll = 5;
inline constexpr int SizeNESW = 6;
inline constexpr int SizeNS = 7;
inline constexpr int SizeNWSE = 8;
inline constexpr int SizeWE = 9;
inline constexpr int UpArrow = 10;
inline constexpr int Hourglass = 11;
inline constexpr int NoDrop = 12;
inline constexpr int ArrowHourglass = 13;
inline constexpr int ArrowQuestion = 14;
}  // namespace pointer

// Shift state bits of KeyDown/KeyUp.
namespace shiftkey {
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
}  // namespace shiftkey

// Key codes of KeyDown/KeyUp (the original platform's virtual-key numbers). Letters and digits
// are their upper-case ASCII codes.
namespace key {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18;
inline constexpr int Pause = 19;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Add = 107;
inline constexpr int Subtract = 109;
inline constexpr int F1 = 112;
inline constexpr int F12 = 123;
}  // namespace key

// How a form came to be unloaded (QueryUnload's unload mode).
namespace unloadmode {
inline constexpr int FormControlMenu = 0;  // the user closed it (title bar close button)
inline constexpr int FormCode = 1;         // the program unloaded it
inline constexpr int AppWindows = 2;       // the desktop session is ending
}  // namespace unloadmode

// Error numbers the window layer raises (through kw::Raise).
namespace winerr {
inline constexpr std::int32_t InvalidProcedureCall = 5;
inline constexpr std::int32_t ElementMissing = 340;     // control list element doesn't exist
inline constexpr std::int32_t AlreadyLoaded = 360;      // control list element already loaded
inline constexpr std::int32_t DesignTimeElement = 362;  // can't unload the designed element
inline constexpr std::int32_t InvalidPropertyValue = 380;
inline constexpr std::int32_t PropertyReadOnly = 383;
inline constexpr std::int32_t AlreadyShown = 400;  // form already shown; can't show it modally
inline constexpr std::int32_t CantFocus = 5;
}  // namespace winerr

}  // namespace kw
