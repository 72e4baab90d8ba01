/*
 * Turns Qt key events into Windows virtual-key numbers for a JIS keyboard. windowsVirtualKey tries
 * keypad keys first when the keypad flag is set, then letters, digits, function keys and the fixed
 * named keys. Only what is left goes to the X11 scan-code table for the digit row and punctuation,
 * and last to a table keyed by the Qt symbol, so a key whose symbol changes with Shift still gets
 * one number. A key found in none of these gives 0.
 */
#include "platform/KeyCodes.h"

#include <QKeyEvent>

namespace quenlar {

namespace {

// X11 key codes (evdev code + 8) of the punctuation keys of a JIS keyboard.
int virtualKeyFromScanCode(quint32 scanCode)
{
    // The digit row, whatever Shift made of it.
    if (scanCode >= 10 && scanCode <= 18)
        return '1' + int(scanCode - 10);
    // Key code 19 follows 18 on the digit row but gives '0', so it cannot join the arithmetic
    // above (10 gives '1', 18 gives '9').
    if (scanCode == 19)
        return '0';
    switch (scanCode) {
    case 20: return VK_OEM_MINUS;   // - =
    case 21: return VK_OEM_7;       // ^ ~
    case 34: return VK_OEM_3;       // @ `
    case 35: return VK_OEM_4;       // [ {
    case 47: return VK_OEM_PLUS;    // ; +
    case 48: return VK_OEM_1;       // : *
    case 51: return VK_OEM_6;       // ] }
    case 59: return VK_OEM_COMMA;   // , <
    case 60: return VK_OEM_PERIOD;  // . >
    case 61: return VK_OEM_2;       // / ?
    case 97: return VK_OEM_102;     // \ _ (ro)
    case 132: return VK_OEM_5;      // yen |
    default: return 0;
    }
}

// The same keys by the symbol they give on a JIS layout, with or without Shift.
int virtualKeyFromSymbol(int qtKey)
{
    // Used only when the scan code gave nothing; each case pairs the unshifted and shifted symbol
    // of one key, so Shift does not change the result.
    switch (qtKey) {
    case Qt::Key_Minus: case Qt::Key_Equal: return VK_OEM_MINUS;
    case Qt::Key_AsciiCircum: case Qt::Key_AsciiTilde: return VK_OEM_7;
    case Qt::Key_At: case Qt::Key_QuoteLeft: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Semicolon: case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Colon: case Qt::Key_Asterisk: return VK_OEM_1;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Period: case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash: case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_Backslash: case Qt::Key_Underscore: return VK_OEM_102;
    case Qt::Key_yen: case Qt::Key_Bar: return VK_OEM_5;
    default: return 0;
    }
}

// The keypad meaning of a Qt key; 0 for a key that has none, which lets the caller fall through to
// the normal mapping.
int keypadKey(int qtKey)
{
    // Example: Key_5 with the keypad flag gives VK_NUMPAD0 + 5 = 101.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Enter: return VK_RETURN;
    default: return 0;
    }
}

} // namespace

int windowsVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    // Checked first, so a keypad digit becomes VK_NUMPADn rather than the top-row digit the range
    // below would give.
    if (modifiers & Qt::KeypadModifier) {
        if (const int key = keypadKey(qtKey))
            return key;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    // Example: Key_F5 gives 112 + 4 = 116; Qt's function-key codes run consecutively, as the
    // subtraction needs.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: break;
    }
    // Named keys have returned already, so the scan code decides only for the rest; a scan code of
    // 0 or one not in the table falls through to the symbol.
    if (const int key = virtualKeyFromScanCode(nativeScanCode))
        return key;
    return virtualKeyFromSymbol(qtKey);
}

// Feeds the event's key, modifiers and native scan code to the version above.
int windowsVirtualKey(const QKeyEvent &event)
{
    return windowsVirtualKey(event.key(), event.modifiers(), event.nativeScanCode());
}

} // namespace quenlar
