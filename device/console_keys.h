// The key bytes a Windows console's _getch gives: what the console device's
// keys must look like to the game, whoever makes them (the key decoder from
// a terminal's sequences, a key script, the real console). A plain key is
// one byte; an extended key is two, a prefix and then its scan code.
// Nothing here depends on anything: any room that makes, reads or names
// key bytes includes it.
#pragma once

namespace device::keys {

// The prefixes: kExtended before the arrows and the editing keys (Home,
// End, Page Up and Down, Insert, Delete, F11, F12), kFunction before F1 to
// F10, Shift-Tab and Ctrl-@.
inline constexpr unsigned char kExtended = 224;
inline constexpr unsigned char kFunction = 0;

// Scan codes after kExtended.
inline constexpr unsigned char kUp = 72, kLeft = 75, kRight = 77, kDown = 80;
inline constexpr unsigned char kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr unsigned char kInsert = 82, kDelete = 83;
inline constexpr unsigned char kF11 = 133, kF12 = 134;

// Scan codes after kFunction: F1 to F10 are kF1 to kF1 + 9.
inline constexpr unsigned char kF1 = 59;
inline constexpr unsigned char kShiftTab = 15;
inline constexpr unsigned char kCtrlAt = 3;  // Ctrl-@ (Ctrl-2 on many layouts)

// Keys of one byte.
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kEnter = 13;
inline constexpr unsigned char kEsc = 27;
inline constexpr unsigned char kSpace = 32;

}  // namespace device::keys
