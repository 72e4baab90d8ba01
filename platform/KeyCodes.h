#pragma once
// Windows key numbers from Qt key events. The windows keep the key numbers of
// the original keyboard handling (VK_F1 = 112, VK_RETURN = 13, the JIS kana
// keys 186 to 226, ...), so every key handler translates through here.

#include <QtGlobal>
#include <qnamespace.h>

class QKeyEvent;

namespace quenlar {

enum WindowsKey : int {
    VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
    VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
    VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
    VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110,
    VK_DIVIDE = 111, VK_F1 = 112, VK_F24 = 135,
    VK_OEM_1 = 186, VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190,
    VK_OEM_2 = 191, VK_OEM_3 = 192, VK_OEM_4 = 219, VK_OEM_5 = 220, VK_OEM_6 = 221, VK_OEM_7 = 222,
    VK_OEM_102 = 226,
};

// The Windows key number of a Qt key on a JIS keyboard. The native scan code
// (an X11 key code) decides for the punctuation keys where it is known, since
// the Qt key there depends on the layout and on Shift; keypad keys are told
// apart by the keypad flag. 0 when the key has no number.
int windowsVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
int windowsVirtualKey(const QKeyEvent &event);

} // namespace quenlar
